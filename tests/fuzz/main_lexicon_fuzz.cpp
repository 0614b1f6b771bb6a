// fuzz-links: qveditor
// Fuzz target for the main lexicon reader: any bytes are either refused or
// split into affix rules and a word list that write back to the same bytes.
// The same bytes also cross the code-page edge of the checker: text in code
// page 1252 that converts to UTF-8 converts back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/spellkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tMainLexicon parts;
    int16_t result = ReadMainLexicon(bytes, &parts);
    if (result != 0 && result != SSCE_FILE_READ_ERR) abort();
    if (result == 0 && WriteMainLexicon(parts.affixes, parts.words) != bytes) abort();

    std::string utf8, back;
    if (Cp1252ToUtf8(bytes, utf8) && (!Utf8ToCp1252(utf8, back) || back != bytes)) abort();
    Utf8ToCp1252(bytes, back);
    return 0;
}
