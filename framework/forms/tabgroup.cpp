// Tab groups: the tab strip's layout (tabs shrunk to fit the group), choosing
// tabs by click, Ctrl+Tab and program calls, disabling, adding and deleting
// tabs, and drawing the strip and the page.
#include "framework/forms/tabgroup.h"

#include <algorithm>
#include <cstdio>

#include "foundation/reslookup.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/form.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/pane.h"

namespace {

// Lays out a strip of tabs above a page area and keeps one tab's page showing. CalculateTabs is
// the centre: it turns titles and icons into fRects, shows the selected page, hides the others and
// derives the fCurrent pointer from the fSelected index. Whatever alters the tabs, their titles or
// their icons through the main group runs it again, and Draw and Click then work from fRects.
// Clicks, Ctrl+Tab and program calls meet in SetSelectedTabNum, which refuses tabs that are
// disabled or out of the strip. A single tab holds its title, icon id and child boxes, and leaves
// strip and selection to its owner.
constexpr int16_t kTabGroupKeyTab = 9;
constexpr int kTabPadding = 12;
// Added to the title width like a real icon width, so a tab without an icon is 12 - 3 = 9 units
// wider than its text. DrawTab tests for a width above 0 before it draws an icon.
constexpr int kNoIconWidth = -3;
constexpr int kIconDisabled = 4;

// All four edges count as inside. Neighbouring tabs do not overlap by this, because CalculateTabs
// starts a tab one unit after the right edge of the one before.
bool Contains(const RECT& r, TQPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// TQMove works relative to the pen, so the target is turned into a distance from the pen's present
// position.
void MoveTo(int x, int y) {
    const TQPoint pen = TQGetPen();
    TQMove(x - pen.x, y - pen.y);
}

TQRGBColour SysRGB(int index) {
    const COLORREF c = GetSysColor(index);
    return TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

// The width of an icon of the id in the strip; -3 without one.
int IconWidth(int16_t id, RECT* size) {
    *size = RECT{};
    if (id == 0 || !TQGetResourceIconRect(size, id)) return kNoIconWidth;
    return size->right - size->left;
}

}  // namespace

CPropertyRoot* ClassRegCMainTabGroup() { return new CMainTabGroup; }
CPropertyRoot* ClassRegCSingleTabGroup() { return new CSingleTabGroup; }

// ---------------------------------------------------------------------------
// CMainTabGroup

const tPropListItem* CMainTabGroup::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CMainTabGroup", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CMainTabGroup)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CMainTabGroup, fChildType), 0, kPropChildType},
        {"OriginalTab", kPropInt16, QV_PROPERTY_OFFSET(CMainTabGroup, fOriginalTab), 0, kPropOriginalTab},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CMainTabGroup::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

// Null also when the child at the index is not a tab, so callers have to test the result before
// using it.
CSingleTabGroup* CMainTabGroup::GetTab(int32_t index) const {
    CBox* box = GetNthChild(index);
    return box != nullptr && box->IsA(CSingleTabGroup::kClassID) ? static_cast<CSingleTabGroup*>(box) : nullptr;
}

RECT CMainTabGroup::GetTabRect(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(fRects.size()) ? fRects[static_cast<size_t>(index)] : RECT{};
}

int32_t CMainTabGroup::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    // While a tab is current, colours, icon and a switch of the own-colours bit are meant for that
    // tab and do not reach the group itself. Without one, the group takes the property.
    if (fCurrent != nullptr) {
        if (id == kBoxPropAttrs && data != nullptr && length >= 1) {
            const uint32_t value = static_cast<uint32_t>(FormLong(data, length));
            // The XOR leaves the bits in which the new value and the tab's attributes differ. If
            // own-colours is not among them, the attributes go to the group as usual.
            if (((value ^ fCurrent->GetAttrs()) & kBoxOwnColours) != 0) {
                const int32_t result = fCurrent->SetProperty(id, data, length, kind);
                Inval(kDrawAll);
                return result;
            }
        } else if (id == kBoxPropForeClr || id == kBoxPropBackClr) {
            const int32_t result = fCurrent->SetProperty(id, data, length, kind);
            Inval(kDrawAll);
            return result;
        } else if (id == CSingleTabGroup::kPropIconID) {
            const int32_t result = fCurrent->SetProperty(id, data, length, kind);
            // The icon is part of the tab's width, so the tabs to its right may have to move.
            CalculateTabs();
            Inval(kDrawAll);
            return result;
        }
    }
    return CGroup::SetProperty(id, data, length, kind);
}

int32_t CMainTabGroup::SaveProperties(CPropertyStream* stream) {
    // The property table carries fOriginalTab but not fSelected, so the present choice is copied
    // over before the records are written.
    fOriginalTab = fSelected;
    return CGroup::SaveProperties(stream);
}

int32_t CMainTabGroup::AppendSubObject(CPropertyRoot** child) {
    // A box that is no tab goes into the current tab; with none it is refused
    // here, so that the stream disposes it.
    if (child != nullptr && *child != nullptr && !CPropertyRoot::IsInstanceOf(*child, CSingleTabGroup::kClassID) &&
        fCurrent == nullptr)
        return kPropErrKindNotHandled;
    return CGroup::AppendSubObject(child);
}

void CMainTabGroup::SetBounds(const RECT* bounds) {
    CBox::SetBounds(bounds);
    if (!fInitialised && fAllIn) CalcAreas();
}

int CMainTabGroup::GetLong(int32_t* value) {
    if (value != nullptr) *value = fSelected;
    return 1;
}

int CMainTabGroup::SetLong(int32_t value) {
    // The answer is 1 even when the tab cannot be chosen and the selection stays as it was.
    SetSelectedTabNum(value, 1);
    return 1;
}

void CMainTabGroup::CalcAreas() {
    CGroup::CalcAreas();
    // Before the properties are all in, tabs may still be arriving, so neither pages nor strip are
    // laid out yet.
    if (!fInitialised && !fAllIn) return;
    CPane* pane = GetPane();
    if (pane != nullptr) {
        // The font can be measured only between Prepare and UnPrepare. Without a pane the strip
        // keeps its earlier height. An ascent of 11 and a descent of 3 give 11 + 3 + 4 = 18, which
        // puts the top of the page at 21.
        pane->Prepare();
        SetFont();
        fStripHeight = gFUFontInfo.ascent + gFUFontInfo.descent + 4;
        pane->UnPrepare();
    }
    const RECT page{0, fStripHeight + 3, fBounds.right - fBounds.left, fBounds.bottom - fBounds.top};
    for (int32_t i = 0; i < fCount; ++i)
        if (CSingleTabGroup* tab = GetTab(i)) PlaceBox(tab, page);
    CalculateTabs();
}

int CMainTabGroup::CalculateTabs() {
    // A changed number of children means that the old rectangles no longer match by index, so the
    // list is built anew. A selection of -1 becomes the first tab.
    if (fCount != fTabCount) {
        fRects.assign(static_cast<size_t>(fCount), RECT{});
        fTabCount = fCount;
        if (fSelected == -1) fSelected = 0;
    }
    // Keeps the index on an existing tab after the group has shrunk, or at 0 when it is empty.
    if (fSelected >= fCount) fSelected = static_cast<int16_t>(fCount > 0 ? fCount - 1 : 0);
    CPane* pane = GetPane();
    if (pane != nullptr) {
        pane->Prepare();
        SetFont();
    }
    const RECT& abs = fAbsBounds;
    LONG x = abs.left + 2;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < fCount; ++i) {
        CSingleTabGroup* tab = GetTab(i);
        RECT& r = fRects[static_cast<size_t>(i)];
        // A child that is not in the strip keeps an empty rectangle, so that fRects and the
        // children still share the same index. Click and the shrinking step below pass over such
        // rectangles.
        if (tab == nullptr || !tab->IsShownInStrip()) {
            r = RECT{};
            if (tab != nullptr) tab->ShowHide(0);
            continue;
        }
        // Stands in while there is no pane to measure text with.
        int width = kUnmeasuredTabWidth;
        if (pane != nullptr) {
            char title[256];
            const int32_t length = tab->GetText(title, sizeof title);
            RECT icon{};
            width = TQTextWidth(title, std::max(length, 0)) + IconWidth(tab->GetIconID(), &icon) + kTabPadding;
        }
        // The bottom edge, strip height + 3 below the top, is where Draw begins the page, so tabs
        // and page meet.
        r = RECT{x, abs.top + 2, ClampCoord(int64_t{x} + width), abs.top + fStripHeight + 3};
        x = r.right + 1;
        if (first < 0) first = i;
        last = i;
        // Of the tabs in the strip, the selected one shows its page and the others are hidden.
        tab->ShowHide(i == fSelected);
    }
    if (pane != nullptr) pane->UnPrepare();
    if (last >= 0 && fRects[static_cast<size_t>(last)].right > abs.right) {
        // The tabs do not fit: each keeps (p - 1)% of its width.
        const int64_t span = int64_t{fRects[static_cast<size_t>(last)].right} - fRects[static_cast<size_t>(first)].left;
        // Take a group from 0 to 200 with three tabs of width 100, at 2..102, 103..203 and
        // 204..304. The span is 302, so p is 20000 / 302 = 66 and a tab keeps 65 units: 2..67,
        // 68..133 and 134..199. The one per cent taken off makes up for the gaps between tabs,
        // which do not shrink.
        const int64_t p = span > 0 ? (int64_t{abs.right - abs.left} * 100) / span : 100;
        LONG left = fRects[static_cast<size_t>(first)].left;
        for (int32_t i = first; i <= last; ++i) {
            RECT& r = fRects[static_cast<size_t>(i)];
            if (r.right <= r.left) continue;
            const int64_t width = (int64_t{r.right - r.left} * (p - 1)) / 100;
            r.left = left;
            // In a very narrow group p can be 0, which makes the width negative; the tab then gets
            // no width.
            r.right = ClampCoord(left + std::max<int64_t>(width, 0));
            left = r.right + 1;
        }
    }
    // The pointer follows the index here, which is how the two agree again after tabs were added
    // or deleted.
    fCurrent = GetTab(fSelected);
    return 1;
}

bool CMainTabGroup::Choosable(int32_t index) const {
    CSingleTabGroup* tab = GetTab(index);
    return tab != nullptr && (tab->GetAttrs() & kBoxProtected) == 0 && tab->IsShownInStrip();
}

void CMainTabGroup::TellBoxes(CSingleTabGroup* tab, int show) {
    if (tab == nullptr) return;
    // Tells the tab's direct children, since it is the tab that owns them and not the main group.
    for (int32_t i = 0; i < tab->GetNumChildren(); ++i) tab->GetNthChild(i)->OwnerAboutToBeShownHidden(show);
}

// Returns the tab that was current before, or the unchanged current tab if the index cannot be
// chosen. Choosing the current tab again still runs through the notices, the action and the focus
// change.
CSingleTabGroup* CMainTabGroup::SetSelectedTabNum(int32_t index, int redraw) {
    if (!Choosable(index)) return fCurrent;
    CSingleTabGroup* previous = fCurrent;
    CSingleTabGroup* tab = GetTab(index);
    if (previous != nullptr) {
        TellBoxes(previous, 0);
        // The old page is hidden through its attribute bit alone; the full redraw below, or a
        // later one by the caller, paints over it.
        if (previous != tab) previous->SetAttrs(previous->GetAttrs() | kBoxHidden);
    }
    fCurrent = tab;
    // The new tab's boxes hear that they will show before the page appears when nothing is redrawn
    // here, and after the drawing otherwise.
    if (!redraw) TellBoxes(tab, 1);
    tab->ShowHide(1);
    CForm* form = GetForm();
    if (tab->SendsClick()) tab->CallActionHook(kActionTabChosen, TQPoint{0, 0}, 0, 0, form);
    fSelected = static_cast<int16_t>(index);
    if (redraw) {
        DrawImmediate(kDrawAll);
        TellBoxes(tab, 1);
    }
    // The focus must not stay in a page that is now hidden. It goes to the first editable box of
    // the new tab, or to nothing if there is none.
    if (form != nullptr && !form->SelectFirstEditable(1, tab)) form->ChangeFocus(nullptr, kActionClick);
    return previous;
}

CSingleTabGroup* CMainTabGroup::SetSelectedTab(CSingleTabGroup* tab) {
    const int32_t index = IndexOf(tab);
    if (index < 0) return nullptr;
    return SetSelectedTabNum(index, 1);
}

void CMainTabGroup::EnableTab(int32_t index, int redraw) {
    CSingleTabGroup* tab = GetTab(index);
    if (tab == nullptr) return;
    tab->SetAttrs(tab->GetAttrs() & ~kBoxProtected);
    if (redraw) Inval(kDrawAll);
}

void CMainTabGroup::DisableTab(int32_t index, int redraw) {
    CSingleTabGroup* tab = GetTab(index);
    if (tab == nullptr) return;
    // The selection moves on before the tab is disabled, and the remainder wraps it round: with
    // three tabs, disabling tab 2 tries tab 0. A sole tab is disabled where it stands.
    if (index == fSelected && fCount >= 2) SetSelectedTabNum((index + 1) % fCount, redraw);
    tab->SetAttrs(tab->GetAttrs() | kBoxProtected);
    if (redraw) Inval(kDrawAll);
}

void CMainTabGroup::ShowTabInStrip(int32_t index, int show) {
    CSingleTabGroup* tab = GetTab(index);
    if (tab == nullptr) return;
    tab->SetShownInStrip(show);
    // The tabs after this one move up or make room, so the whole strip is laid out again.
    CalculateTabs();
    Inval(kDrawAll);
}

int32_t CMainTabGroup::NextChoosable(int backward) const {
    if (fCount < 2) return -1;
    for (int32_t step = 1; step < fCount; ++step) {
        // Adding fCount before the second remainder keeps a backward step from going negative:
        // from tab 0 of 4, -1 becomes 3. The steps stop short of fCount, so the selected tab
        // itself is not offered.
        const int32_t i = ((fSelected + (backward ? -step : step)) % fCount + fCount) % fCount;
        if (Choosable(i)) return i;
    }
    return -1;
}

int CMainTabGroup::DoKeyDownExtra(int16_t, int16_t key) {
    if (key != kTabGroupKeyTab || !gEvent.control || fCount < 2) return 0;
    CForm* form = GetForm();
    // If the editor's value is not accepted, the tab stays, but the key counts as handled so that
    // nothing else acts on it.
    if (form != nullptr && !form->ValidateEditorIntoFocus()) return 1;
    const int32_t next = NextChoosable(gEvent.shift);
    if (next >= 0) SetSelectedTabNum(next, 1);
    return 1;
}

CBox* CMainTabGroup::GetFirst(int fromEnd) const {
    // Focus moves start inside the current page, so boxes of the hidden pages are not reached.
    if (fCurrent != nullptr) return fCurrent->GetFirst(fromEnd);
    return CGroup::GetFirst(fromEnd);
}

CBox* CMainTabGroup::GetNext(const CBox* box, int backward) const {
    if (!gEvent.control) return CGroup::GetNext(box, backward);
    // With Ctrl held, a step to the next box becomes a step to the next tab. That changes the
    // selection, hence the cast in a const method. If no other tab can be chosen, the result is
    // the first box of the current one.
    auto* self = const_cast<CMainTabGroup*>(this);
    const int32_t next = NextChoosable(backward);
    if (next >= 0) self->SetSelectedTabNum(next, 1);
    return fCurrent != nullptr ? fCurrent->GetFirst(0) : nullptr;
}

void CMainTabGroup::Click(TQPoint where) {
    if (fCurrent == nullptr) {
        CGroup::Click(where);
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(fRects.size()); ++i) {
        const RECT& r = fRects[static_cast<size_t>(i)];
        // Empty rectangles need their own test: Contains counts the edges, so a rectangle of zeros
        // would take a click at 0, 0.
        if (r.right <= r.left || !Contains(r, where)) continue;
        // A click on the selected tab does nothing, which spares its boxes and the form a needless
        // change.
        if (i != fSelected) SetSelectedTabNum(i, 1);
        return;
    }
}

void CMainTabGroup::InsertChild(CBox* box, int32_t index, int grow) {
    if (box == nullptr) return;
    if (box->IsA(CSingleTabGroup::kClassID)) {
        CGroup::InsertChild(box, index, grow);
        // The first tab becomes current, provided that the base has really taken it; the owner
        // shows this.
        if (fCurrent == nullptr && box->GetOwner() == this) fCurrent = static_cast<CSingleTabGroup*>(box);
        return;
    }
    if (fCurrent == nullptr) {
        box->Dispose();  // the group owns what it is given
        return;
    }
    // Boxes are placed in the group's coordinates; the page starts below the strip.
    RECT r = box->GetBounds();
    r.top = ClampCoord(int64_t{r.top} - fStripHeight);
    r.bottom = ClampCoord(int64_t{r.bottom} - fStripHeight);
    PlaceBox(box, r);
    fCurrent->InsertChild(box, index, grow);
}

void CMainTabGroup::DeleteChild(CBox* box) {
    const int32_t at = IndexOf(box);
    if (at < 0 || fCount < 2) return;  // the last tab stays
    // Tabs after the deleted one move down by one. Deleting tab 1 with tab 3 selected gives 2, the
    // same tab as before; deleting the selected tab 2 selects tab 1.
    if (fSelected >= at) fSelected = static_cast<int16_t>(std::max(fSelected - 1, 0));
    // Cleared before the base removes the box, so that fCurrent does not point to a deleted tab.
    // CalculateTabs sets it again from fSelected.
    if (box == fCurrent) fCurrent = nullptr;
    CGroup::DeleteChild(box);
    CalculateTabs();
    if (fCurrent != nullptr && (fCurrent->GetAttrs() & kBoxHidden) != 0) fCurrent->ShowHide(1);
    Inval(kDrawAll);
}

void CMainTabGroup::DeleteCurrentTab() {
    if (fCurrent != nullptr) DeleteChild(fCurrent);
}

CSingleTabGroup* CMainTabGroup::AddNewTab(int atEnd) {
    auto* tab = new CSingleTabGroup;
    if (tab == nullptr) return nullptr;
    CSingleTabGroup* firstTab = GetTab(0);
    // All pages cover the same area, so the new one copies the first tab's bounds or, in an empty
    // group, works them out as CalcAreas does.
    const RECT page = firstTab != nullptr
                          ? firstTab->GetBounds()
                          : RECT{0, fStripHeight + 3, fBounds.right - fBounds.left, fBounds.bottom - fBounds.top};
    tab->IBox(fAttributes & ~kBoxMarked, 0, &page);
    unsigned char label[256];
    // The label is a Pascal string with its length in the first byte. If the list gives none,
    // "Tab" is used. The number is one more than the present count, so a fourth tab is named "Tab
    // 4".
    if (!TQGetIndString(label, kTabLabelList, 2) || label[0] == 0) {
        static const char kTab[] = "Tab";
        label[0] = sizeof kTab - 1;
        std::copy(kTab, kTab + sizeof kTab - 1, label + 1);
    }
    char title[300];
    const int length = std::snprintf(title, sizeof title, "%.*s %d", label[0], reinterpret_cast<char*>(label + 1),
                                     static_cast<int>(fCount + 1));
    tab->SetText(title, std::clamp(length, 0, static_cast<int>(sizeof title) - 1));
    // Inserted while the group is hidden, so that the group does not grow.
    const uint32_t attrs = fAttributes;
    fAttributes |= kBoxHidden;
    CGroup::InsertChild(tab, atEnd ? -1 : std::max<int32_t>(fSelected, 0), 1);
    fAttributes = attrs;
    if (tab->GetOwner() != this) return nullptr;
    // A tab inserted at the selected index pushes the current one along: with tab 1 selected, the
    // new tab becomes 1 and the old one 2. Raising fSelected keeps the same page chosen.
    if (!atEnd && fSelected >= 0 && fSelected < fCount - 1 && GetTab(fSelected + 1) == fCurrent) ++fSelected;
    CalculateTabs();
    Inval(kDrawAll);
    return tab;
}

int32_t CMainTabGroup::SetTabText(const void* bytes, int32_t length) {
    if (fCurrent == nullptr) return 0;
    const int32_t taken = fCurrent->SetText(bytes, length);
    // The title sets the tab's width, so a new text means a new layout.
    CalculateTabs();
    Inval(kDrawAll);
    return taken;
}

void CMainTabGroup::Draw(int flags) {
    if ((flags & kDrawContents) == 0 || !TQIsRectVisible(&fAbsBounds)) return;
    // The loops below index fRects by child number, so the two counts have to match first.
    if (static_cast<int32_t>(fRects.size()) != fCount) CalculateTabs();
    DrawChildren();
    RECT strip = fAbsBounds;
    strip.bottom = ClampCoord(int64_t{strip.top} + fStripHeight + 3);
    DrawFramedBox(&strip, kFrameFillOnly, 0, g3DLook, 0);
    RECT page = fAbsBounds;
    page.top = strip.bottom;
    DrawFramedBox(&page, kFrameButton, 0, g3DLook, 1);
    SetFont();
    int32_t last = -1;
    for (int32_t i = 0; i < fCount; ++i)
        if (CSingleTabGroup* tab = GetTab(i); tab != nullptr && tab->IsShownInStrip()) last = i;
    for (int32_t i = 0; i < fCount; ++i) {
        CSingleTabGroup* tab = GetTab(i);
        if (tab == nullptr || !tab->IsShownInStrip() || i == fSelected) continue;
        DrawTab(&fRects[static_cast<size_t>(i)], i == last, 0, tab);
    }
    // The selected tab comes last because its frame reaches over its neighbours in the 3D look.
    if (CSingleTabGroup* selected = GetTab(fSelected); selected != nullptr && selected->IsShownInStrip())
        DrawTab(&fRects[static_cast<size_t>(fSelected)], fSelected == last, 1, selected);
}

void CMainTabGroup::DrawTab(const RECT* rect, int isLast, int isSelected, CSingleTabGroup* tab) {
    if (rect == nullptr || tab == nullptr) return;
    RECT r = *rect;
    // In the 3D look the selected tab spreads 2 units to both sides, so 68..133 is drawn as
    // 66..135, and the others start 2 units lower. The changes are made to a copy, so the areas
    // for clicks stay as laid out.
    if (g3DLook) {
        if (isSelected) {
            r.left -= 2;
            r.right += 2;
        } else {
            r.top += 2;
        }
    }
    const int style = isSelected ? kFrameFrontTab : (isLast && !g3DLook ? kFrameFlatOnly : kFrameBackTab);
    const bool own = (tab->GetAttrs() & kBoxOwnColours) != 0;
    if (own) {
        RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom};
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(tab->GetBackColour()));
        TQPaintRect(&inside);
        TQRGBForeColour(old);
        DrawFramedBox(&r, style, 0, g3DLook, 1);
        // The bottom line of the frame is painted over in the tab's colour, so that the selected
        // tab runs into its page without a border.
        if (isSelected) {
            const TQRGBColour before = TQRGBForeColour(LongToTQColour(tab->GetBackColour()));
            PaintLine(r.left + 1, r.bottom - 1, r.right - r.left - 2, 1);
            TQRGBForeColour(before);
        }
    } else {
        DrawFramedBox(&r, style, 0, g3DLook, 0);
    }
    RECT content = r;
    if (g3DLook) content.top += 2;
    const bool disabled = (tab->GetAttrs() & kBoxProtected) != 0;
    RECT iconSize{};
    const int iconWidth = IconWidth(tab->GetIconID(), &iconSize);
    if (iconWidth > 0) {
        const int h = iconSize.bottom - iconSize.top;
        const int left = content.left + (isSelected ? 6 : 3);
        const int top = content.top + (content.bottom - content.top - h) / 2;
        RECT icon{left, top, left + iconWidth, top + h};
        RECT clip{};
        // The icon is clipped to the tab, which may have been shrunk below the icon's width. The
        // earlier clip is put back afterwards, with null standing for an empty one.
        TQGetClipRect(&clip);
        TQClipRect(&r);
        TQDrawIcon(&icon, tab->GetIconID(), disabled ? kIconDisabled : 0);
        if (clip.right > clip.left && clip.bottom > clip.top) TQClipRect(&clip);
        else TQClipRect(nullptr);
        // The title is centred in what is left beside the icon: between 30 and 90, a text 40 wide
        // starts at 30 + (60 - 40) / 2 = 40.
        content.left = icon.right;
    }
    char title[256];
    const int32_t length = std::max(tab->GetText(title, sizeof title), 0);
    TQFontInfo info{};
    TQGetFontInfo(&info);
    const int width = TQTextWidth(title, length);
    const int x = content.left + (content.right - content.left - width) / 2;
    // Centres the line of text and then goes down by the ascent: a height of 20 with ascent 11 and
    // descent 3 puts the baseline at 3 + 11 = 14.
    const int baseline = content.top + (content.bottom - content.top - (info.ascent + info.descent)) / 2 + info.ascent;
    const TQRGBColour old = gForeColour;
    // A disabled title is drawn twice to look engraved: first one unit right and down in the
    // window's background colour, then in the shadow colour on top. The order matters, as the
    // second text has to cover the first.
    if (disabled) {
        TQSetStdColourBack(kStdColourWindowBack, 0);
        MoveTo(x + 1, baseline + 1);
        TQDrawText(title, length);
        TQRGBForeColour(SysRGB(COLOR_BTNSHADOW));
    } else if (own) {
        TQRGBForeColour(LongToTQColour(tab->GetForeColour()));
    } else {
        TQSetStdColourBack(kStdColourWindowText, 0);
    }
    MoveTo(x, baseline);
    TQDrawText(title, length);
    TQRGBForeColour(old);
}

// ---------------------------------------------------------------------------
// CSingleTabGroup

CSingleTabGroup::~CSingleTabGroup() {
    if (fTitle != 0) TQDispose(&fTitle);
}

const tPropListItem* CSingleTabGroup::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CSingleTabGroup", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CSingleTabGroup)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CSingleTabGroup, fChildType), 0, kPropChildType},
        {"IconID", kPropInt16, QV_PROPERTY_OFFSET(CSingleTabGroup, fIconID), 0, kPropIconID},
        {"hTabTitle", kPropText, QV_PROPERTY_OFFSET(CSingleTabGroup, fTitle), 0, kPropTitle},
        {"SendClickToServer", kPropInt16, QV_PROPERTY_OFFSET(CSingleTabGroup, fSendClick), 0, kPropSendClick},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CSingleTabGroup::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

int32_t CSingleTabGroup::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const int32_t result = CGroup::SetProperty(id, data, length, kind);
    if (id == kBoxPropAttrs && result == 0) {
        // A tab in its own colours paints its own background.
        if ((fAttributes & kBoxOwnColours) != 0) {
            fAttributes |= kBoxTransparent;
        } else {
            // Without own colours, both colours go back to 0, so values set earlier do not come
            // back when the bit is set again.
            fAttributes &= ~kBoxTransparent;
            fForeColour = 0;
            fBackColour = 0;
        }
    }
    return result;
}

int32_t CSingleTabGroup::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CGroup::PropertiesAllIn(parent, reason);
    // Ids below 1000 are not kept: 999 becomes 0, while 1000 stays.
    if (fID < 1000) fID = 0;
    return result;
}

void CSingleTabGroup::CalcAreas() {
    CGroup::CalcAreas();
    // The contents lie one unit inside the area on all sides.
    fContents.left += 1;
    fContents.top += 1;
    fContents.right -= 1;
    fContents.bottom -= 1;
}

void CSingleTabGroup::Draw(int flags) {
    if ((fAttributes & kBoxHidden) != 0) return;
    // The background is painted before the base draws, as it would otherwise cover the tab's
    // boxes.
    if ((fAttributes & kBoxOwnColours) != 0 && (flags & kDrawContents) != 0) {
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(fBackColour));
        TQPaintRect(&fAbsBounds);
        TQRGBForeColour(old);
    }
    CGroup::Draw(flags);
}

int32_t CSingleTabGroup::GetText(void* buffer, int32_t size) {
    if (fTitle == 0 || buffer == nullptr || size <= 0) return 0;
    // Holds the room in the buffer on the way in and the number of bytes copied on the way out. No
    // end mark is added here, so callers have to go by the returned length.
    uint32_t length = static_cast<uint32_t>(size);
    if (TQHandleToPtr(fTitle, buffer, &length) != 0) return 0;
    return static_cast<int32_t>(length);
}

int32_t CSingleTabGroup::SetText(const void* bytes, int32_t length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return 0;
    // The handle is made when first needed and freed by the destructor. A length of 0 is accepted
    // and empties the title, so a result of 0 can mean an empty title as well as a failure.
    if (fTitle == 0) fTitle = TQNewHandle(0);
    if (fTitle == 0 || TQPtrToXHandle(bytes, fTitle, static_cast<uint32_t>(length)) != 0) return 0;
    return length;
}

int32_t CSingleTabGroup::HowMuchText() { return fTitle != 0 ? static_cast<int32_t>(TQGetHandleSize(fTitle)) : 0; }

int CSingleTabGroup::SetLong(int32_t value) {
    // Only the low 16 bits are kept, so 65537 becomes icon 1.
    fIconID = static_cast<int16_t>(value);
    return 1;
}

CMainTabGroup* CSingleTabGroup::GetMainGroup() const {
    return fOwner != nullptr && fOwner->IsA(CMainTabGroup::kClassID) ? static_cast<CMainTabGroup*>(fOwner) : nullptr;
}

void CSingleTabGroup::BringToFront() {
    CMainTabGroup* main = GetMainGroup();
    // A tab that is already selected is left alone, so its action is not sent again.
    if (main != nullptr && main->GetSelectedTabGroup() != this) main->SetSelectedTab(this);
}
