// One style run on its way into or out of a document exchange: the run's length,
// its style, font, number spec, revision and body object as native records, and
// the strings they name. Producers fill one and hand it to
// CDocExchange::AppendStyleRun; consumers get one back from GetStyleRun.
//
// Every string is held either by reference (the caller keeps the memory alive
// until the container is reset or the string replaced) or as an owned copy;
// setting one form drops the other. Text, tab list and object data carry their
// lengths; the other strings are zero-terminated.
//
// Object data of link, table, cell and renumbering objects is in its stream
// form (see nativeformat.h); for a link only the flags of its tCmpLinkRec count,
// the three strings travel as link destination, target and title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/nativeformat.h"

// Present flags.
enum : uint8_t {
    kRunHasStyle = 0x01,
    kRunHasObject = 0x02,
    kRunHasNumSpec = 0x04,
    kRunHasRevision = 0x08,
    kRunHasFont = 0x10,
    kRunHasText = 0x20,
    kRunHasNumFont = 0x40,
};

class CRunContainer {
public:
    // A byte string held by reference or owned.
    class CBytes {
    public:
        // Owned copy; false for null bytes with a positive length.
        bool Set(const void* bytes, int32_t length);
        bool Set(std::string&& block);
        // Reference; false for a null pointer.
        bool SetRef(const void* bytes, int32_t length);
        const char* Get(int32_t* length) const;
        bool Present() const { return ref != nullptr || owned; }
        void Reset();

    private:
        const char* ref = nullptr;
        int32_t refLength = 0;
        std::string block;
        bool owned = false;
    };

    int32_t length = 0;
    tCmpStylRec style;
    tCmpFontRec font;
    tCmpFontRec numFont;
    tCmpNumSpecInfo numSpecInfo;
    tCmpRevRec revision;
    tCmpObjRec object;
    uint8_t present = 0;

    CRunContainer() = default;
    CRunContainer(const CRunContainer&) = delete;
    CRunContainer& operator=(const CRunContainer&) = delete;
    ~CRunContainer() { Reset(); }

    // Frees owned strings, drops references, clears the present flags; records
    // and length keep their values.
    void Reset();

    // Text: a length of 0 or less frees the text; the text flag is set only for a
    // positive length.
    int SetText(const char* bytes, int32_t length);
    int SetTextRef(const char* bytes, int32_t length);
    const char* GetTextRef(int32_t* length) const;

    // Tab list (16-bit entries in the processor's order).
    int SetTabList(const int16_t* tabs, int32_t count);
    int SetTabListRef(const int16_t* tabs, int32_t count);
    const int16_t* GetTabListRef(int32_t* count) const;

    // Object data (object.dataType names its format).
    int SetObjData(const void* bytes, int32_t length);
    int SetObjDataRef(const void* bytes, int32_t length);
    const void* GetObjDataRef(int32_t* length) const;

    // Zero-terminated strings: the owning setter copies, the Ref setter borrows.
#define QV_RUN_STRING(Name)                  \
    int Set##Name(const char* text);         \
    int Set##Name##Ref(const char* text);    \
    const char* Get##Name##Ref() const;
    QV_RUN_STRING(StyleName)
    QV_RUN_STRING(FontName)
    QV_RUN_STRING(NumFontName)
    QV_RUN_STRING(RevAuthor)
    QV_RUN_STRING(RevURL)
    QV_RUN_STRING(RevComment)
    QV_RUN_STRING(ObjComment)
    QV_RUN_STRING(AttachName)
    QV_RUN_STRING(LinkDest)
    QV_RUN_STRING(LinkTarget)
    QV_RUN_STRING(LinkTitle)
#undef QV_RUN_STRING

    // Records: the setters copy and set the matching flag; the getters copy out
    // and answer 0 when the flag is clear.
    void SetStyle(const tCmpStylRec& r) { style = r; present |= kRunHasStyle; }
    void SetFont(const tCmpFontRec& r) { font = r; present |= kRunHasFont; }
    void SetNumFont(const tCmpFontRec& r) { numFont = r; present |= kRunHasNumFont; }
    void SetNumSpecInfo(const tCmpNumSpecInfo& r) { numSpecInfo = r; present |= kRunHasNumSpec; }
    void SetRevision(const tCmpRevRec& r) { revision = r; present |= kRunHasRevision; }
    void SetObject(const tCmpObjRec& r) { object = r; present |= kRunHasObject; }
    int GetStyle(tCmpStylRec* out) const { return Out(kRunHasStyle, style, out); }
    int GetFont(tCmpFontRec* out) const { return Out(kRunHasFont, font, out); }
    int GetNumFont(tCmpFontRec* out) const { return Out(kRunHasNumFont, numFont, out); }
    int GetNumSpecInfo(tCmpNumSpecInfo* out) const { return Out(kRunHasNumSpec, numSpecInfo, out); }
    int GetRevision(tCmpRevRec* out) const { return Out(kRunHasRevision, revision, out); }
    int GetObject(tCmpObjRec* out) const { return Out(kRunHasObject, object, out); }

private:
    template <class T>
    int Out(uint8_t flag, const T& record, T* out) const {
        if (!(present & flag) || !out) return 0;
        *out = record;
        return 1;
    }

    CBytes text, objData;
    std::vector<int16_t> tabsOwned;
    const int16_t* tabsRef = nullptr;
    int32_t tabCount = 0;
    CBytes styleName, fontName, numFontName, revAuthor, revURL, revComment, objComment, attachName, linkDest,
        linkTarget, linkTitle;
};
