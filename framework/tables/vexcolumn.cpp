/*
 * Keeps one table column: its data-source column, width, format and title, and the property table
 * that describes its stored fields. A title given to SetTitle lives in a handle the column owns
 * and disposes of; GetTitle prefers it to the string-list item, and GetTitleWidth measures
 * whatever GetTitle yields.
 */
#include "framework/tables/vexcolumn.h"

#include <algorithm>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/reslookup.h"

CPropertyRoot* ClassRegCVexColumn() { return new CVexColumn; }

CVexColumn::CVexColumn(long dsCol, int width, const unsigned char* title, int16_t format, TQJust just,
                       tColSortDefault sortDefault, int16_t titleIcon, int16_t titleList, int16_t titleIndex)
    : mWidth(width),
      mDSCol(static_cast<int32_t>(dsCol)),
      mJust(static_cast<int16_t>(just)),
      mFormat(format),
      mSortDefault(sortDefault),
      mTitleIcon(titleIcon),
      mTitleList(titleList),
      mTitleIndex(titleIndex) {
    SetTitle(title);
}

CVexColumn::~CVexColumn() {
    if (mTitle) TQDispose(&mTitle);
}

const tPropListItem* CVexColumn::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CVexColumn", kPropCString, 0, 0, kClassID},
        {"ColWidth", kPropInt32, QV_PROPERTY_OFFSET(CVexColumn, mWidth), 0, 5},
        {"DataSourceCol", kPropInt32, QV_PROPERTY_OFFSET(CVexColumn, mDSCol), 0, 61},
        {"hTitle", kPropText, QV_PROPERTY_OFFSET(CVexColumn, mTitle), 0, 25},
        {"Justification", kPropInt16, QV_PROPERTY_OFFSET(CVexColumn, mJust), 0, 52},
        {"ColumnFormat", kPropInt16, QV_PROPERTY_OFFSET(CVexColumn, mFormat), 0, 66},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

void CVexColumn::SetTitle(const unsigned char* title) {
    if (!title) {
        if (mTitle) TQDispose(&mTitle);
        return;
    }
    if (!mTitle) mTitle = TQNewHandle(0);
    // The first byte is the length. The handle holds the bare text without it, and GetTitle puts
    // it back from the handle's size.
    if (mTitle) TQPtrToXHandle(title + 1, mTitle, title[0]);
}

void CVexColumn::GetTitle(unsigned char* buf) const {
    buf[0] = 0;
    if (mTitle) {
        // The length has to fit in one byte and the text in the 255 bytes after it.
        const uint32_t size = std::min<uint32_t>(TQGetHandleSize(mTitle), 255);
        if (const void* p = TQLock(mTitle, nullptr)) {
            std::memcpy(buf + 1, p, size);
            buf[0] = static_cast<unsigned char>(size);
            TQUnLock(mTitle, 0);
        }
        // A title that was set wins even when it is empty; the string list is not tried.
        return;
    }
    if (mTitleList && !TQGetIndString(buf, mTitleList, mTitleIndex, 255)) buf[0] = 0;
}

unsigned long CVexColumn::GetTitleWidth() const {
    unsigned char title[256];
    GetTitle(title);
    return static_cast<unsigned long>(std::max(0, TQTextWidth(reinterpret_cast<const char*>(title + 1), title[0])));
}
