#pragma once
#include <string>

namespace qvtest {
// The private QV_HOME folder made for this test process (removed at exit).
const std::string& Home();
// The repository's top folder (reference files, scripts).
std::string SourceDir();
}  // namespace qvtest
