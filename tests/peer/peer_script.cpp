/*
 * Turns the text of a peer script into a list of steps, one for each line that still has words
 * once its comment is cut off. Parsing checks only the verb; arguments and options stay strings
 * until the directive that uses them runs. The steps keep the order of the text and carry their
 * line numbers, so that a step failing later can be traced to its line.
 */
#include "tests/peer/peer_script.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace peer {

long Step::Number(const std::string& key, long fallback) const {
    auto it = options.find(key);
    if (it == options.end()) return fallback;
    // Base 0 goes by the prefix: 0x20 is 32 and 010 is 8. The fallback covers only a missing key;
    // a value that does not start with a number reads as 0.
    return std::strtol(it->second.c_str(), nullptr, 0);
}

bool ParseScript(const std::string& text, std::vector<Step>* steps, std::string* error) {
    // A directive added to a peer with AddVerb must be listed here too, or scripts that use it are
    // refused.
    static const std::set<std::string> kVerbs = {"link", "handshake", "echo", "expect",
                                                 "send", "noise", "close", "await-close", "sink",
                                                 "burst", "loss", "stall",
                                                 // the client core's server (peer_core.h)
                                                 "login", "login-reply", "challenge", "serve", "logoff",
                                                 // the server of opened objects (peer_objects.h)
                                                 "open-reply", "rows", "end-of-data", "field", "take", "serve-rows"};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    steps->clear();
    while (std::getline(in, raw)) {
        ++lineNo;
        size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        Step step;
        step.line = lineNo;
        std::string w;
        while (words >> w) {
            if (step.verb.empty()) {
                step.verb = w;
                continue;
            }
            // Splits at the first "=": a=b=c is key a with value b=c, while =5 stays a positional
            // word.
            size_t eq = w.find('=');
            if (eq != std::string::npos && eq > 0) {
                step.options[w.substr(0, eq)] = w.substr(eq + 1);
            } else {
                step.args.push_back(w);
            }
        }
        if (step.verb.empty()) continue;
        if (!kVerbs.count(step.verb)) {
            *error = "line " + std::to_string(lineNo) + ": unknown directive \"" + step.verb + "\"";
            return false;
        }
        steps->push_back(step);
    }
    return true;
}

}  // namespace peer
