#include "client/mailto.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/urls.h"

namespace {

struct tMailToKey {
    const char* key;
    int fieldID;
};

// A key selects the first entry that begins with it.
constexpr tMailToKey kMailToKeys[] = {
    {"subject=", kMailFieldSubject}, {"to=", kMailFieldTo},       {"cc=", kMailFieldCc},
    {"bcc=", kMailFieldBcc},         {"news=", kMailFieldTo},     {"newsgroup=", kMailFieldTo},
    {"body=", kMailFieldBody},       {"attach=", kMailFieldAttach}, {"deletefile", kMailFieldDeleteAfterAttach},
};

constexpr int kNoField = 0;

int FieldForKey(std::string_view key) {
    for (const tMailToKey& entry : kMailToKeys)
        if (std::strlen(entry.key) >= key.size() && std::strncmp(entry.key, key.data(), key.size()) == 0)
            return entry.fieldID;
    return kNoField;
}

bool IsAddressField(int fieldID) {
    return fieldID == kMailFieldTo || fieldID == kMailFieldCc || fieldID == kMailFieldBcc;
}

void PutValue(int fieldID, std::string_view value, CMailEnvelopeTarget* envelope, CMailBodyTarget* body,
              const tMailToOrigin& origin) {
    if (fieldID == kMailFieldAttach || fieldID == kMailFieldDeleteAfterAttach) {
        if (!origin.fromMailShim) {
            TQprintf("mailto: %s dropped: only the mail program may attach files\n",
                     fieldID == kMailFieldAttach ? "attach" : "deletefile");
            return;
        }
    }
    if (IsAddressField(fieldID)) {
        for (size_t at = 0;;) {
            const size_t comma = value.find(',', at);
            const std::string_view name = value.substr(at, comma == std::string_view::npos ? comma : comma - at);
            PutTextIntoMessage(fieldID, 0, name.data(), static_cast<int32_t>(std::min<size_t>(name.size(), kMailToValueMax)),
                               envelope, body, &origin);
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
        return;
    }
    PutTextIntoMessage(fieldID, 0, value.data(), static_cast<int32_t>(std::min<size_t>(value.size(), kMailToValueMax)),
                       envelope, body, &origin);
}

}  // namespace

bool IsFileInFolder(const std::string& path, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (path.empty() || folder.empty()) return false;
    const fs::path given(path);
    for (const fs::path& step : given)
        if (step == "..") return false;
    std::error_code e;
    const fs::path file = fs::canonical(given, e);
    if (e || !fs::is_regular_file(file, e)) return false;
    const fs::path root = fs::canonical(folder, e);
    if (e) return false;
    if (file.parent_path() != root) return false;
    return true;
}

void PutTextIntoMessage(int fieldID, int32_t index, const char* text, int32_t length, CMailEnvelopeTarget* envelope,
                        CMailBodyTarget* body, const tMailToOrigin* origin) {
    if (!envelope) return;
    const std::string value(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    switch (fieldID) {
        case kMailFieldBody:
            if (body) body->PasteStyledText(value);
            return;
        case kMailFieldBcc:
            envelope->ShowBcc();
            envelope->Validate1Name(fieldID, value);
            return;
        case kMailFieldTo:
        case kMailFieldCc:
            envelope->Validate1Name(fieldID, value);
            return;
        case kMailFieldAttach: {
            const std::string path = value.substr(0, kMailToPathMax);
            if (!origin || !origin->fromMailShim ||
                (!IsFileInFolder(path, origin->spoolFolder) &&
                 (origin->userSpoolFolder.empty() || !IsFileInFolder(path, origin->userSpoolFolder)))) {
                TQprintf("Attachment refused: not a file of the mail program's spool folder\n");
                return;
            }
            envelope->AttachByPath(path);
            return;
        }
        case kMailFieldDeleteAfterAttach:
            envelope->SetDeleteAfterAttaching(!value.empty() && value[0] == '1');
            return;
        default:
            envelope->SetFieldText(fieldID, index, value);
            if (fieldID == kMailFieldSubject && body) body->BecomeFocus();
            return;
    }
}

namespace {

// Decodes one raw piece of a mailto text, taking at most budget characters
// from what is left of the text's whole allowance.
std::string DecodePiece(std::string_view raw, int32_t& budget) {
    const std::string piece(raw);
    std::vector<char> out(static_cast<size_t>(budget) + 1);
    const int32_t n = CURLDetector::DecodeURI(piece.c_str(), out.data(), budget);
    budget -= n;
    return std::string(out.data(), static_cast<size_t>(n));
}

}  // namespace

void HandleMailTo(const char* text, CMailEnvelopeTarget* envelope, CMailBodyTarget* body, const tMailToOrigin& origin) {
    if (!envelope || !text || !*text) return;
    envelope->RemoveNames(kMailFieldTo);
    // The text is split at its raw delimiters first and each key and value is
    // decoded after, so an escaped "&", "=" or "?" stays inside its value and
    // never starts a part of its own.
    const std::string_view all(text);
    int32_t budget = kMailToMax;

    size_t at = 0;
    if (all[0] != '?' && all[0] != '&') {
        at = all.find('?');
        const std::string to = DecodePiece(all.substr(0, at), budget);
        PutValue(kMailFieldTo, to, envelope, body, origin);
    }
    while (at != std::string_view::npos && at < all.size() && budget > 0) {
        --budget;  // the part's "?" or "&"
        const size_t end = all.find('&', at + 1);
        const std::string_view part = all.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        const size_t equals = part.find('=');
        if (equals == std::string_view::npos) break;
        const std::string key = DecodePiece(part.substr(0, equals + 1), budget);
        if (key.empty() || key.back() != '=') break;  // the allowance ended inside the key
        const std::string value = DecodePiece(part.substr(equals + 1), budget);
        if (const int fieldID = FieldForKey(std::string_view(key).substr(0, key.size() - 1)); fieldID != kNoField)
            PutValue(fieldID, value, envelope, body, origin);
        at = end;
    }
}
