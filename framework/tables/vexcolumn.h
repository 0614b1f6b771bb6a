// One column of a table pane: which data-source column it shows, how wide it
// is, its title and how its cells are drawn.
#pragma once

#include <cstdint>

#include "foundation/property.h"
#include "framework/graphics/drawing.h"

// How a column's cells are drawn.
enum : int16_t {
    kColFormatText = 0,
    kColFormatIcon = 1,
    kColFormatDate = 16,
    kColFormatMarker = 32,
};

// Whether the first click on a column's title sorts ascending or descending.
enum tColSortDefault : int32_t {
    kColSortAscending = 0,
    kColSortDescending = 1,
};

class CVexColumn : public CPropertyRoot {
public:
    static constexpr int32_t kClassID = 55;
    static constexpr int32_t kMaxWidth = 32000;

    CVexColumn() = default;
    CVexColumn(long dsCol, int width, const unsigned char* title, int16_t format, TQJust just,
               tColSortDefault sortDefault, int16_t titleIcon, int16_t titleList, int16_t titleIndex);
    ~CVexColumn() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override { return classId == kClassID || CPropertyRoot::IsA(classId); }

    // Copies the length-prefixed title; null clears it.
    void SetTitle(const unsigned char* title);
    // The title as a length-prefixed string into buf (256 bytes): the title set,
    // else the string-list item, else empty.
    void GetTitle(unsigned char* buf) const;
    // Width of the title in the current font.
    unsigned long GetTitleWidth() const;
    void SetWidth(long width) { mWidth = static_cast<int32_t>(width); }
    // Pixels, 0 .. 32000 whatever a template held.
    long GetWidth() const { return mWidth < 0 ? 0 : (mWidth > kMaxWidth ? kMaxWidth : mWidth); }
    long GetDSCol() const { return mDSCol; }
    int16_t GetFormat() const { return mFormat; }
    void SetFormat(int16_t format) { mFormat = format; }
    TQJust GetJust() const { return static_cast<TQJust>(mJust); }
    tColSortDefault GetSortDefault() const { return mSortDefault; }
    int16_t GetTitleIcon() const { return mTitleIcon; }
    bool HasTitle() const { return mTitle != 0; }

private:
    int32_t mWidth = 1;
    int32_t mDSCol = 0;
    TQHandle mTitle = 0;
    int16_t mJust = 0;
    int16_t mFormat = 0;
    tColSortDefault mSortDefault = kColSortAscending;
    int16_t mTitleIcon = 0;
    int16_t mTitleList = 0;
    int16_t mTitleIndex = 0;
};

CPropertyRoot* ClassRegCVexColumn();
