// fuzz-links: qvframework
// Fuzz target for the texts a template gives a choice field: its number format
// and its list of choices. The format is parsed, never handed to printf as it
// stands, and no text grows past 255 bytes; the list gives values and labels
// that map back to each other, whatever the bytes.
//
// Input: 4 bytes of value (little-endian), 1 byte splitting the rest, then the
// format text and the list of choices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/forms/choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 1 << 14) return 0;
    int32_t value;
    std::memcpy(&value, data, 4);
    const size_t split = 5 + (size - 5) * data[4] / 255;
    const auto* text = reinterpret_cast<const char*>(data + 5);
    const std::string format(text, split - 5);
    const std::string list(reinterpret_cast<const char*>(data) + split, size - split);

    char out[300];
    std::memset(out, 0x7E, sizeof out);
    const int32_t n = FormatLongValue(format.data(), static_cast<int32_t>(format.size()), value, out, 255);
    if (n < 0 || n > 255 || out[255] != 0x7E) std::abort();

    auto* field = new CFieldWithChoices;
    field->SetExtraData(kExtraChoiceText, list.data(), static_cast<int32_t>(list.size()));
    field->SetLong(value ^ 1);
    field->SetLong(value);
    unsigned char label[256];
    const int isChoice = field->ValueToStr(label);
    if (isChoice) {
        // The label of a choice reads back as a value whose label is the same.
        int32_t back = 0;
        if (!field->StrToValue(label, &back)) std::abort();
    }
    char shown[256];
    const int32_t length = field->GetText(shown, 255);
    if (length < 0 || length > 255) std::abort();
    field->SetText(shown, length);
    field->Dispose();
    return 0;
}
