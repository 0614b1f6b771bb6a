// Styled documents for the native stream's tests and its fuzz seeds, built the way producers build them (run by run through a document
// exchange), and a listing of a stream as our reader sees it, in the same form
// as the independent decoder in tests/tools/nativedoc.py prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvharness {

struct tDocFixture {
    std::string name;
    std::vector<uint8_t> stream;  // the native stream as written (charset 1252)
};

// The corpus: plain text, text styles and fonts, objects (links, labels, rules,
// page breaks, renumbering), pictures, tables (1, 3 and 300 columns), document
// properties with source information, and styles with revisions and numbering.
std::vector<tDocFixture> MakeDocFixtures();

// The stream read by our reader, listed record by record and run by run. False
// (with the reason in the listing) when the reader refuses it.
bool ListNativeStream(const std::vector<uint8_t>& stream, std::string* listing);

// Plain text (bytes in charset 1252) as a native stream.
bool PlainTextToNative(const std::vector<uint8_t>& text, std::vector<uint8_t>* stream);

// The verbs of `qvharness doc ...`.
int DocToolMain(int argc, char** argv);

}  // namespace qvharness
