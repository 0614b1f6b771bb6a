// qvharness verbs for the program's exchange with other programs:
//
//   qvharness dde-request SERVICE TOPIC ITEM   one request; prints the answer's bytes
//   qvharness dde-execute SERVICE TOPIC DATA   one execute; prints whether it was processed
//   qvharness automation-open URL              the automation server's Open (UTF-8 in)
//   qvharness dde-serve [--drops N]            a running client's stand-in: registers
//       the "zov" scheme, prints "ready", serves the URL service until N drops
//       (default 1) were logged, then prints the log
//
// Each answers 0 when the exchange went through, 1 when it was refused.
#pragma once

#include <string>

namespace qvharness {
bool IsExchangeVerb(const std::string& verb);
int RunExchangeVerb(int argc, char** argv);
}  // namespace qvharness
