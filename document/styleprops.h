// The small shared properties that hang off styles: the font of a text style, a
// paragraph numbering format and a revision mark. Each is kept once per
// distinct value in a table of the style manager, found with Compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/editprop.h"

// What the document asks of the system font map (local font ids).
class CDocFontMap {
public:
    virtual ~CDocFontMap() = default;
    // The id of the face (at most 31 bytes), or -1.
    virtual int16_t GetFontIDByFace(const char* face, int length) = 0;
    // The Windows charset of the font.
    virtual uint8_t GetCharSetByID(int16_t id) = 0;
    // The face name of the id; false when the id is unknown.
    virtual bool GetFontFace(int16_t id, std::string* face) = 0;
};
// The font map fonts consult; null when there is none (every lookup then fails).
extern CDocFontMap* gpDocFontMap;

// An optional C string of the model: absent, or bytes without a terminating zero.
using tDocString = std::optional<std::string>;
// Replaces a string by a copy of the bytes up to the first zero byte; a null
// source or a length of 0 or less removes it.
void SetDocString(tDocString& target, const char* bytes, int32_t length, int32_t maxLength = INT32_MAX);

class CFontDef : public CEditProp {
public:
    CFontDef* next = nullptr;
    CFontDef* prev = nullptr;
    uint16_t charset = 0;
    int32_t direction = 0;
    int32_t contextSensitive = 0;
    int16_t fontIndex = -1;
    tDocString name;

    CFontDef() = default;
    explicit CFontDef(int16_t index);
    explicit CFontDef(const CFontDef* source);
    int32_t ClassID() const override { return kClassFontDef; }

    void CopyFromFont(const CFontDef* source);
    // 0 when equal.
    int Compare(const CFontDef* other) const;
    int32_t GetNameLen() const { return name ? int32_t(name->size()) : 0; }
    int CopyName(char* buffer, int32_t size) const;
    // At most 32 bytes are kept; 0 (and no name) for a null source or a length of 0 or less.
    int SetName(const char* bytes, int32_t length);
    int SetAttrsFromName();
    int SetIndexFromName();
    int SetAttrsFromIndex();
};

class CNumSpec : public CEditProp {
public:
    CNumSpec* next = nullptr;
    CNumSpec* prev = nullptr;
    uint32_t value1 = 0;
    int16_t shorts[5] = {0, 0, 18, 0, 10};  // the fourth holds two characters
    uint32_t value7 = 0;
    uint32_t value8 = 0;

    CNumSpec() = default;
    explicit CNumSpec(const CNumSpec* source) { CopyFromNumSpec(source); }
    int32_t ClassID() const override { return kClassNumSpec; }
    void CopyFromNumSpec(const CNumSpec* source);
    int Compare(const CNumSpec* other) const;
};

class CRevDef : public CEditProp {
public:
    CRevDef* next = nullptr;
    CRevDef* prev = nullptr;
    uint32_t date = 0;  // seconds since 1 January 1904
    tDocString author;
    tDocString url;
    tDocString comment;

    CRevDef() = default;
    explicit CRevDef(const CRevDef* source) { CopyFromRevision(source); }
    int32_t ClassID() const override { return kClassRevDef; }
    void CopyFromRevision(const CRevDef* source);
    int Compare(const CRevDef* other) const;
    void SetAuthor(const char* bytes, int32_t length) { SetDocString(author, bytes, length); }
    void SetURL(const char* bytes, int32_t length) { SetDocString(url, bytes, length); }
    void SetComment(const char* bytes, int32_t length) { SetDocString(comment, bytes, length); }
};
