// The peer's script: one directive per line, "#" starts a comment.
//
//   link KEY=VALUE ...          keywords of the peer's own data link (QVPWINSZ=32)
//   handshake [result=N] [version=N] [flags=HEX] [id=HEX] [packet=N] [window=N] [silent]
//                               take the connect request and answer it (or never
//                               answer, or refuse with an error number); id is
//                               the connection id a datagram client is given;
//                               packet and window cap the grant
//   echo CODE count=N [noise=HEX every=K]
//                               take N records of CODE, answer each with the same
//                               bytes; write the noise bytes into the stream after
//                               every K-th answer
//   expect CODE [HEX]           take one record of CODE (and check its bytes)
//   send CODE HEX               send one record of CODE
//   sink CODE [marker=M] [end=E]
//                               take records of CODE silently; answer each record
//                               of M (default CODE+1) with its own bytes; stop at E
//                               (default CODE+2)
//   noise HEX                   write raw bytes into the stream (one datagram)
//   burst N [size=S]            N raw writes (datagrams) of S bytes at once
//   loss PERCENT [seed=N]       lose that share of the datagrams received and
//                               sent from now on
//   stall [MS]                  stop serving the link (for ever without MS)
//   close                       close the connection at once
//   await-close                 keep the link served until the client closes
#pragma once

#include <map>
#include <string>
#include <vector>

namespace peer {

struct Step {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;              // positional words
    std::map<std::string, std::string> options;  // key=value words

    bool Has(const std::string& key) const { return options.count(key) != 0; }
    long Number(const std::string& key, long fallback) const;
};

// Parses the text; on a line that is not understood answers false with a message.
bool ParseScript(const std::string& text, std::vector<Step>* steps, std::string* error);

}  // namespace peer
