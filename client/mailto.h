// Filling a new message from a "mailto:" text: To addresses before the first
// "?", then "&"- or "?"-separated key=value parts for the subject, the address
// lines, the body and attachments.
//
// The message's envelope and body editor are reached through the two small
// interfaces below, which the message window's classes provide.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Field ids of a message's envelope that mailto texts fill.
enum : int {
    kMailFieldSubject = 7,
    kMailFieldTo = 9,
    kMailFieldCc = 11,
    kMailFieldAttach = 13,
    kMailFieldBccLabel = 29,
    kMailFieldBcc = 30,
    kMailFieldBody = 43,
    kMailFieldDeleteAfterAttach = -1000,
};

inline constexpr int32_t kMailToMax = 1023;
inline constexpr int32_t kMailToValueMax = 255;
inline constexpr int32_t kMailToPathMax = 299;

// The envelope of a message being filled.
class CMailEnvelopeTarget {
public:
    virtual ~CMailEnvelopeTarget() = default;
    // Removes every name of an address field.
    virtual void RemoveNames(int fieldID) = 0;
    // Adds one name at the end of an address field and checks it against the
    // directory (a leading "mailto:" in any case is dropped there).
    virtual void Validate1Name(int fieldID, const std::string& name) = 0;
    // Shows the Bcc line (fields 29 and 30).
    virtual void ShowBcc() = 0;
    virtual int AttachByPath(const std::string& path) = 0;
    virtual void SetDeleteAfterAttaching(bool on) = 0;
    // Sets the text of a field's box (index as sub-index), validates and
    // redraws it; false when the form has no such box.
    virtual bool SetFieldText(int fieldID, int32_t index, const std::string& text) = 0;
    // Sets a number field; false when the form has no such box.
    virtual bool SetFieldLong(int fieldID, int32_t index, int32_t value) = 0;
    // Gives a blob field its bytes; false when the form has no such box.
    virtual bool SetFieldBinary(int fieldID, int32_t index, const uint8_t* data, int32_t length) = 0;
};

// The body editor of a message being filled.
class CMailBodyTarget {
public:
    virtual ~CMailBodyTarget() = default;
    virtual void PasteStyledText(const std::string& text) = 0;
    virtual void BecomeFocus() = 0;
};

// Where a mailto text came from. Only the mail shim's own channel (a program
// of the same user) may attach files, and only files of its spool folder;
// links, the desktop, drops and URL items may not.
struct tMailToOrigin {
    bool fromMailShim = false;
    std::filesystem::path spoolFolder;
    // The user's own spool folder, for a mail program whose QV_HOME differs.
    std::filesystem::path userSpoolFolder;
};

// Stores one value in the message. Attachments are taken only from `origin`'s
// spool folder when it is the mail shim; without an origin none are taken.
void PutTextIntoMessage(int fieldID, int32_t index, const char* text, int32_t length, CMailEnvelopeTarget* envelope,
                        CMailBodyTarget* body, const tMailToOrigin* origin = nullptr);

// Fills the message from the text that follows "mailto:".
void HandleMailTo(const char* text, CMailEnvelopeTarget* envelope, CMailBodyTarget* body,
                  const tMailToOrigin& origin = {});

// Whether the path names a regular file inside the folder (no ".." step, no
// way out through a link).
bool IsFileInFolder(const std::string& path, const std::filesystem::path& folder);
