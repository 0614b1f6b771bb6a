// A table between font face names and two kinds of small font id: the local id
// this client uses (TQTextFont, the font commands) and the document id a stream,
// template or document uses. The drawing layer keeps one table of the installed
// fonts (gpSystemFontMap); each font-mapping property stream keeps its own that
// translates the ids of the stream it reads into local ids.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

// One entry: 42 bytes.
#pragma pack(push, 1)
struct tFontMapEntry {
    unsigned char face[32];  // length-prefixed, at most 31 characters
    int32_t localID;
    int32_t docID;
    uint8_t family;   // pitch and family (LOGFONT meaning)
    uint8_t charset;  // Windows font charset
};
#pragma pack(pop)
static_assert(sizeof(tFontMapEntry) == 42);

// Which id a look-up means.
enum : int {
    kFontLocalID = 1,
    kFontDocID = 0,  // any value other than 1
};

// Called for each entry in table order until it returns 1.
using TQFontEnumProc = int (*)(ConstStringPtr face, int32_t localID, int32_t docID, uint8_t charset, void* user);

class CFontMapper : public CRoot {
public:
    static constexpr int kInitialCapacity = 75;
    static constexpr int kGrowBy = 25;

    CFontMapper();
    ~CFontMapper() override;
    // Adds the machine's font families of `dc` after the entries already there.
    virtual void EnumerateLocalFonts(void* dc);

    // Updates the entry of that face or appends a new one; 1, or 0 when the
    // table cannot grow.
    int AddFont(ConstStringPtr face, int32_t docID, int32_t localID, uint8_t charset, uint8_t family);
    // Enlarges the capacity by n entries (25 when n is 0); 0 when memory fails.
    int GrowFontArray(int n);
    int GetFontIndexByFace(ConstStringPtr face) const;
    int GetFontIndexByID(int which, int32_t id) const;
    int32_t GetFontIDByIndex(int which, int index) const;
    int32_t GetFontIDByFace(int which, ConstStringPtr face) const;
    int GetFontFace(int which, int32_t id, unsigned char* face, uint8_t* family, uint8_t* charset) const;
    int GetFontFaceByIndex(int index, unsigned char* face, uint8_t* family, uint8_t* charset) const;
    uint8_t GetCharSetByID(int which, int32_t id) const;
    int32_t GetDocID(int32_t localID) const;
    int32_t GetLocalID(int32_t docID) const;
    void EnumerateFonts(TQFontEnumProc proc, void* user) const;
    void SortByName();
    // Fills the table with the machine's fonts; on failure the table is emptied
    // (its array freed) and 0 returned.
    int SetLocalFonts();
    int GetLocalFonts();
    // The same table as SetLocalFonts followed by SortByName, but only the two
    // default faces (local ids 0 and 1) are looked up now: the machine's other
    // families are enumerated, and the table sorted, when it is first read for
    // anything else. Enumerating every installed family realizes each one, most
    // of the start-up's work, and the first window needs only the defaults.
    // When a default face cannot be looked up the table is filled at once.
    int SetLocalFontsDeferred();

    int Count() const {
        Complete();
        return mCount;
    }
    int Capacity() const {
        Complete();
        return mCapacity;
    }

private:
    const tFontMapEntry* At(int index) const { return &mEntries[index]; }
    // Adds the two default faces; false when either cannot be looked up.
    bool AddDefaultFaces(void* dc);
    // Enumerates and sorts what SetLocalFontsDeferred left for later.
    void Complete() const {
        if (mFamiliesPending) const_cast<CFontMapper*>(this)->AddFamiliesNow();
    }
    void AddFamiliesNow();
    // Whether local id `id` is answered by the defaults already in the table.
    bool IsDefaultId(int which, int32_t id) const { return which == kFontLocalID && (id == 0 || id == 1); }

    tFontMapEntry* mEntries = nullptr;
    int mCapacity = 0;
    int mCount = 0;
    bool mFamiliesPending = false;
};

// The face of item 2 of a string list (606: the default face of id 0, 607: id 1),
// as a length-prefixed string; empty when the list has none.
void GetDefaultFontFace(int16_t list, unsigned char* face);
