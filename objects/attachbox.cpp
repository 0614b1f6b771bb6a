/*
 * Draws and exports one attachment by looking its record up anew through Record at each use, so
 * the line holds no copy that could go stale. Without a record, drawing and saving do nothing and
 * the icon falls back to the default. Deleting and the menu commands are passed to the form when
 * it is an envelope, because they concern its selected lines and not just this one.
 */
#include "objects/attachbox.h"

#include <algorithm>

#include "client/mlitem.h"
#include "client/objtypeicon.h"
#include "foundation/formatting.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "framework/windows/textoutstream.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

constexpr uint16_t kAttachIncomplete = 0x0400;

// The first byte of the string is its length and the text follows; a null pointer counts as an
// empty string.
std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

TQRGBColour SysColour(int index) {
    const COLORREF c = GetSysColor(index);
    return TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

}  // namespace

std::string AttachSizeText(const tMLItem& item) {
    Str255 size = {0};
    TQNumToStringMetric(ItemSizeToLong(item.fEntry.sizeWord), 1, size);
    return PString(size);
}

// The pointer leads into the document's vector, so use it at once and do not keep it: a change to
// the list can move or remove the record.
const tMLItem* CAttachBox::Record() const {
    if (!fDocument || fIndex < 0) return nullptr;
    const std::vector<tMLItem>& list = fDocument->GetAttachments();
    return static_cast<size_t>(fIndex) < list.size() ? &list[static_cast<size_t>(fIndex)] : nullptr;
}

// The order of the tests decides: an unfinished upload hides even a valid icon of its own. The
// rectangle is not used; asking for it only shows whether the program has that icon.
int16_t CAttachBox::IconID() const {
    const tMLItem* item = Record();
    if (!item) return kDefaultAttachIcon;
    if (item->Status() & kAttachIncomplete) return kIncompleteAttachIcon;
    RECT probe{};
    if (item->fEntry.icon > 0 && TQGetResourceIconRect(&probe, item->fEntry.icon)) return item->fEntry.icon;
    // Without an icon of its own the line shows its object type's icon: an
    // attached message looks like a message, not like a file.
    const int16_t typeIcon = ObjTypeToIcon(item->fEntry.objType);
    if (TQGetResourceIconRect(&probe, typeIcon)) return typeIcon;
    return kDefaultAttachIcon;
}

int CAttachBox::GetLong(int32_t* value) {
    if (value) *value = fIndex;
    return 1;
}

int CAttachBox::SetLong(int32_t value) {
    fIndex = value;
    return 1;
}

void CAttachBox::Draw(int flags) {
    const tMLItem* item = Record();
    if (!item || !GetForm()) return;
    if (flags & kDrawFrame) DrawFrame();
    FillContents();
    SetFont();
    const RECT r = fContents;
    const int baseline = gFUFontInfo.ascent + 1;
    // The icon's bottom lies 4 below the baseline. With an ascent of 12 the baseline is 13, and
    // the icon reaches from top + 1 to top + 17.
    const RECT icon{r.left, r.top + baseline + 4 - kAttachIconSide, r.left + kAttachIconSide, r.top + baseline + 4};
    TQDrawIcon(&icon, IconID(), 0);
    const TQRGBColour oldFore = gForeColour;
    if (fAttributes & kBoxSelected) TQRGBForeColour(SysColour(COLOR_HIGHLIGHTTEXT));
    const std::string size = AttachSizeText(*item);
    const int sizeWidth = TQTextWidth(size.data(), static_cast<long>(size.size()));
    // The size is measured first because the name gets what is left. In contents from 0 to 200, a
    // size 25 wide takes 170 to 195 and the name 20 to 165. The maximum in both rectangles keeps a
    // narrow line from giving a negative start or width.
    const RECT sizeRect{std::max<LONG>(r.left, r.right - kAttachRightGap - sizeWidth), r.top,
                        r.right - kAttachRightGap, r.bottom};
    TQDrawBoundedText(&sizeRect, baseline, size.data(), static_cast<long>(size.size()), kJustLeft);
    const std::string text = FormatObjNameSubject(*item);
    const RECT textRect{r.left + kAttachTextLeft, r.top, std::max<LONG>(r.left + kAttachTextLeft, sizeRect.left - kAttachRightGap),
                        r.bottom};
    TQDrawBoundedText(&textRect, baseline, text.data(), static_cast<long>(text.size()), kJustLeft);
    TQRGBForeColour(oldFore);
    DrawFocus();
}

int CAttachBox::SaveToStream(CTextOutStream* stream) {
    const tMLItem* item = Record();
    if (!stream || !item) return 0;
    auto write = [&](const std::string& s) {
        return stream->Write(reinterpret_cast<const unsigned char*>(s.data()), static_cast<long>(s.size()));
    };
    // The first error stops the rest and is returned. A missing subject still gets its tabs, so
    // the size stays in the third column.
    int e = write(PString(item->GetObjName()));
    if (!e) e = stream->WriteTab();
    if (!e) e = write(PString(item->GetSubject()));
    if (!e) e = stream->WriteTab();
    if (!e) e = write(AttachSizeText(*item));
    return e;
}

int CAttachBox::DoKeyDownExtra(int16_t, int16_t key) {
    constexpr int16_t kKeyBackspace = 8, kKeyDelete = 0x2E;
    if (key != kKeyBackspace && key != kKeyDelete) return 0;
    auto* envelope = dynamic_cast<CEnvelope*>(GetForm());
    // Returns 1 only if the envelope deleted something; another key, or a form that is no
    // envelope, gives 0.
    return envelope && envelope->DeleteSelectedAttachments() ? 1 : 0;
}

void CAttachBox::UpdateMenus() {
    if (auto* envelope = dynamic_cast<CEnvelope*>(GetForm())) envelope->OfferAttachmentCommands();
}
