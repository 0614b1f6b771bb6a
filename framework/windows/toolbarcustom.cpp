// Customising a toolbar: dragging buttons out of a bar and onto another place,
// another bar or the palette, making URL buttons from dropped URLs, and saving
// the changed bar as the user's own copy of its template ('QVtb' <template id>
// in the preferences file), which every window showing the bar then reloads.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/rezfmt.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/parceltoolbar.h"
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontpropertystream.h"
#include "framework/windows/app.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"

namespace {

// A saved bar is stored under this type with the template id cut to 16 bits. Save, SaveTBAsHandle
// and SetTBFromHandle have to use the same pair, or a saved bar is not found again.
constexpr TQOSType kToolbarTemplateType = FourCC('Q', 'V', 't', 'b');
constexpr TQOSType kFloatPlaceType = FourCC('Q', 'V', 'f', 'l');
constexpr int16_t kFloatPlaceID = 1;
// Half the side of the frame dragged with the mouse: with the pointer at 100, 50 the frame is 89,
// 39 to 111, 61.
constexpr int kDragHalf = 11;
// The insertion band reaches this far to both sides of a box's edge: an edge at x 60 gives a band
// from 57 to 63.
constexpr int kBandHalf = 3;
constexpr int32_t kURLButtonPropURL = 43;
constexpr int16_t kURLWebIcon = 11605;
constexpr int16_t kURLQvpIcon = 11606;
constexpr long kCmdOpenForm = 277;

bool Vertical(TBPos p) { return p == kTBLeft || p == kTBRight; }

bool Inside(const RECT& r, TQPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool SameRect(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The zeroed mInsertMark counts as empty, which is how InvertBand knows that no band is on screen.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Commands that one bar may hold several times. URL buttons share a command and differ in their
// URL, and a bar may need several spacers; for other commands AddField moves the button already
// there.
bool ToolBarForm::CanHaveDuplicates(long command) {
    return command == kCmdOpenForm || command == kCmdURLButtonWeb || command == kCmdURLButtonQvp ||
           command == kCmdToolbarSpacer;
}

// ---------------------------------------------------------------------------
// Dragging a button out

void ToolBarForm::DragButtonOut(CBox* box, TQPoint where) {
    // The root and pane boxes hold other boxes and cannot be dragged out themselves.
    if (!box || box == GetRoot() || box->IsA(CPaneBox::kClassID)) return;
    if (!TQMouseMoved()) return;
    auto* stream = new FontPropertyStream;
    if (!stream) return;
    // Set before the drag starts: a drop on this same bar runs AddField while DoLocalDrag is still
    // busy, and AddField finds the box to move here.
    mDragBox = box;
    TQPoint now;
    TQGetMouse(&now);
    GlobalToLocal(&now);
    const RECT frame{now.x - kDragHalf, now.y - kDragHalf, now.x + kDragHalf, now.y + kDragHalf};
    // The box is written as a list of one. AddField restores it below an empty pane box and
    // accepts it only if exactly one child results.
    stream->WriteListBegin();
    box->SaveProperties(stream);
    stream->WriteListEnd();
    stream->WriteEnd();
    // The grab offset is the distance the mouse has moved since the press: pressed at x 40 and now
    // at 46 gives 6.
    CParcel* parcel = new ToolBarParcel(stream, frame, tParcelGrabOffset{now.x - where.x, now.y - where.y}, this);
    if (!parcel) {
        stream->Dispose();
        mDragBox = nullptr;
        return;
    }
    // A form that is not live lends its buttons out as copies and keeps its own.
    const long allowed = mLive ? (kDragMove | kDragCopy) : kDragCopy;
    const long result = DoLocalDrag(&parcel, allowed, nullptr);
    // The form may have been destroyed while the drag ran, so no member may be touched before this
    // check.
    if (!IsValidView(this)) return;
    // Read again after the drag, because a reload or RemoveDynamicButtons clears mDragBox when it
    // deletes the boxes.
    CBox* dragged = mDragBox;
    mDragBox = nullptr;
    if (result != kDragResultMove || mPos == kTBPalette || !dragged || !IsValidBox(dragged)) return;
    // The button went elsewhere: it leaves this bar, which is saved and reloaded.
    if (mHover == dragged) mHover = nullptr;
    // Focus, hover and both maps refer to the box by its address. They have to let go before
    // DeleteChild, or they would point to freed memory and a later box at the same address could
    // inherit the caption.
    if (fFocus == dragged) fFocus = nullptr;
    mCaptions.erase(dragged);
    mTooltips.erase(dragged);
    GetRoot()->DeleteChild(dragged);
    // Saving comes before the alert, because the windows reload the bar from the saved copy.
    Save();
    AlertAll();
}

// ---------------------------------------------------------------------------
// Receiving drags

int32_t ToolBarForm::GetURLIndex(CParcel* parcel) {
    // The search runs from the last item to the first and gives -1 when none holds a URL. Item 0
    // is a valid answer, so callers compare with >= 0.
    if (!parcel) return -1;
    for (int32_t i = parcel->GetItemCount() - 1; i >= 0; --i)
        if (parcel->GetData(i, 0, dtURL) == 0) return i;
    return -1;
}

// mDropFrameShown records whether the inverted frame is on screen. A call that asks for the state
// already shown does nothing, since a second inversion would switch the frame the wrong way.
void ToolBarForm::HiliteSquare(int on) {
    if ((mDropFrameShown != 0) == (on != 0) || !mHwnd) return;
    mDropFrameShown = on;
    Prepare();
    RECT r;
    GetScrollRect(&r);
    // The frame is inverted: drawing it twice takes it away.
    const int old = SetROP2(gDC, R2_NOT);
    TQFrameRect(&r);
    SetROP2(gDC, old);
    UnPrepare();
}

// Gives the band over the nearer end of the box under the mouse. For a box from x 40 to 80 in a
// horizontal bar, a mouse at 50 is left of the middle, 60, so the band is 37 to 43 over the box's
// height. Away from all boxes the root box is measured, which puts the band at one end of the
// content.
RECT ToolBarForm::InsertBandAt(TQPoint where) {
    TBFormBox* root = GetRoot();
    CBox* box = BoxAt(where);
    if (!box) box = root;
    if (!box) return RECT{0, 0, 0, 0};
    const RECT& b = box->GetBounds();
    if (Vertical(mPos)) {
        const int y = where.y < (b.top + b.bottom) / 2 ? b.top : b.bottom;
        return RECT{b.left, y - kBandHalf, b.right, y + kBandHalf};
    }
    const int x = where.x < (b.left + b.right) / 2 ? b.left : b.right;
    return RECT{x - kBandHalf, b.top, x + kBandHalf, b.bottom};
}

// Inverting the same band twice removes it, so mInsertMark must hold exactly the band now on
// screen.
void ToolBarForm::InvertBand(const RECT& band) {
    if (EmptyRect(band) || !mHwnd) return;
    Prepare();
    RECT r = band;
    InvertRect(gDC, &r);
    UnPrepare();
}

// The effect is worked out first and in the same way for all actions; the switch then draws the
// marks and, for a drop, changes the bar. A URL takes precedence over toolbar data and is accepted
// even when the user is not customising.
long ToolBarForm::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    auto* tbParcel = dynamic_cast<ToolBarParcel*>(parcel);
    const bool hasURL = GetURLIndex(parcel) >= 0;
    // True only with a parcel of the toolbar's own class, so the branches that need hasBar can
    // call tbParcel->GetForm() without another null test.
    const bool hasBar = parcel && tbParcel && parcel->GetData(0, 0, ToolBarDataKind) == 0;
    long result;
    if (hasURL) {
        result = kDragResultCopy;
    } else if (!TBCustomizing() || !hasBar) {
        result = kDragResultNone;
    } else if (mPos == kTBPalette || tbParcel->GetForm() == this) {
        result = kDragResultMove;
    } else if (auto* from = dynamic_cast<ToolBarForm*>(tbParcel->GetForm());
               from && IsValidView(from) && from->GetTemplateID() == mTemplateID) {
        // The same toolbar in another window.
        result = kDragResultNone;
    } else {
        result = CalcStdDragResult(flags);
    }
    switch (action) {
        case kDragEnter:
            // Starts with no band, so the first move does not invert one left from an earlier
            // drag.
            mInsertMark = RECT{0, 0, 0, 0};
            HiliteSquare(1);
            break;
        case kDragOver:
            if (mPos != kTBPalette) {
                const RECT band = InsertBandAt(where);
                // While the mouse stays in the same half of a box the band is left alone.
                // Otherwise the old one is inverted away before the new one is drawn.
                if (!SameRect(band, mInsertMark)) {
                    InvertBand(mInsertMark);
                    InvertBand(band);
                    mInsertMark = band;
                }
            }
            break;
        case kDragLeave:
            HiliteSquare(0);
            InvertBand(mInsertMark);
            mInsertMark = RECT{0, 0, 0, 0};
            break;
        case kDragDrop: {
            // Both marks go before the bar changes: they are erased by inverting the same pixels,
            // which no longer works once the buttons have moved.
            HiliteSquare(0);
            InvertBand(mInsertMark);
            mInsertMark = RECT{0, 0, 0, 0};
            if (result == kDragResultNone) break;
            // Dropped on the palette: the source removes its button.
            if (mPos == kTBPalette) return kDragResultMove;
            if (hasBar && !hasURL) {
                const bool fromHere = tbParcel->GetForm() == this;
                AddField(where, tbParcel);
                // A bar's own button is reported as a copy, because AddField has already moved the
                // box and DragButtonOut would delete it on a move. A button from another bar moves
                // unless Ctrl is held.
                result = fromHere ? kDragResultCopy : ((flags & kDragCtrlKey) ? kDragResultCopy : kDragResultMove);
            } else {
                CreateURLButton(where, parcel);
                result = kDragResultCopy;
            }
            Save();
            AlertAll();
            break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Inserting boxes

int ToolBarForm::AddField(TQPoint where, ToolBarParcel* parcel) {
    TBFormBox* root = GetRoot();
    if (!root || !parcel) return 0;
    // The bar's own button is not rebuilt from the parcel: the box itself is detached and inserted
    // again, so it keeps its caption and properties. Dropping it within its own bounds changes
    // nothing and gives 0.
    if (parcel->GetForm() == this) {
        CBox* box = mDragBox;
        if (!box || !IsValidBox(box) || Inside(box->GetBounds(), where)) return 0;
        root->DetachChild(box);
        AddField(box, where, 0);
        return 1;
    }
    TQHandle h = TQNewHandle(0);
    if (!h) return 0;
    int added = 0;
    if (parcel->GetData(0, h, ToolBarDataKind) == 0) {
        FontPropertyStream stream;
        auto* group = new CPaneBox;
        if (group && stream.LoadFromHandle(h) == 0) {
            // A temporary pane box takes the restored tree. The button must be detached from it
            // before the group is disposed, or it would go with the group.
            group->IPaneBox(this, 0);
            CPropertyRoot* top = group;
            stream.RestoreObjectTree(&top);
            if (group->GetNumChildren() == 1) {
                CBox* box = group->GetNthChild(0);
                group->DetachChild(box);
                CBox* same = nullptr;
                if (!CanHaveDuplicates(box->GetCommand()))
                    for (int i = 0; i < root->GetNumChildren() && !same; ++i)
                        if (root->GetNthChild(i)->GetCommand() == box->GetCommand()) same = root->GetNthChild(i);
                if (same) {
                    // The bar has this command already: that button moves instead.
                    box->Dispose();
                    box = same;
                    if (mHover == box) mHover = nullptr;
                    root->DetachChild(box);
                    // 0 leaves the text and icon of the moved button as they are; a button new to
                    // this bar gets both from its command through SetFieldProps.
                    AddField(box, where, 0);
                } else {
                    AddField(box, where, 1);
                }
                added = 1;
            }
        }
        if (group) group->Dispose();
    }
    TQDispose(&h);
    return added;
}

// Turns the drop point into a child index. With box number 1 from x 40 to 80, a drop at 65 lies in
// its second half and gives index 2, a drop at 50 gives index 1.
void ToolBarForm::AddField(CBox* box, TQPoint where, int setTextAndIcon) {
    TBFormBox* root = GetRoot();
    if (!root || !box) return;
    int32_t index = 0;
    if (root->GetNumChildren() > 0) {
        TQPoint start;
        GetInitialOffset(&start);
        // The coordinate across the bar is set to that of the first row, so a drop slightly above
        // or below the buttons still finds the one it is level with.
        TQPoint p = where;
        if (Vertical(mPos))
            p.x = start.x;
        else
            p.y = start.y;
        CBox* under = BoxAt(p);
        if (!under) {
            // Off all boxes, a point past the start goes to the end of the bar and a point before
            // it to the front.
            const bool beyond = Vertical(mPos) ? p.y > start.y : p.x > start.x;
            index = beyond ? root->GetNumChildren() : 0;
        } else {
            const RECT& b = under->GetBounds();
            index = root->IndexOf(under);
            const bool secondHalf = Vertical(mPos) ? p.y >= (b.top + b.bottom) / 2 : p.x >= (b.left + b.right) / 2;
            if (secondHalf) ++index;
        }
    }
    SetFieldProps(box, nullptr, setTextAndIcon);
    root->InsertChild(box, index, 0);
    // Inserting shifts the boxes behind, so the whole bar is laid out again. The 1 keeps a bottom
    // or right bar at its present edge.
    SetButtonStates(nullptr, 1);
}

// Gives 0 when memory, the URL data or the button class fails. A parcel without a URL is no error
// and gives 1.
int ToolBarForm::CreateURLButton(TQPoint where, CParcel* parcel) {
    const int32_t item = GetURLIndex(parcel);
    if (item < 0) return 1;
    TQHandle url = TQNewHandle(0);
    if (!url) return 0;
    if (parcel->GetData(item, url, dtURL) != 0) {
        TQDispose(&url);
        return 0;
    }
    std::string text;
    if (const uint32_t n = TQGetHandleSize(url)) {
        const char* p = static_cast<const char*>(TQLock(url, nullptr));
        text.assign(p, p + n);
        TQUnLock(url, 0);
    }
    TQDispose(&url);
    while (!text.empty() && text.back() == 0) text.pop_back();
    CBox* button = NewBoxByClass(kURLButtonClass);
    if (!button) return 0;
    const bool qvp = text.size() >= 6 && strncasecmp(text.c_str(), "zov://", 6) == 0;
    const long cmd = qvp ? kCmdURLButtonQvp : kCmdURLButtonWeb;
    const int16_t icon = qvp ? kURLQvpIcon : kURLWebIcon;
    const RECT empty{0, 0, 0, 0};
    TBFormBox* root = GetRoot();
    // The box id is one more than the number of boxes: the fifth box gets 5. The rectangle may be
    // empty because the layout in AddField sets the bounds.
    button->IBox(0, static_cast<int16_t>((root ? root->GetNumChildren() : 0) + 1), &empty);
    const int32_t command = static_cast<int32_t>(cmd);
    button->SetProperty(kBoxPropCmd, &command, 4, kPropInt32);
    const int16_t resID = icon;
    button->SetProperty(kBoxPropResID, &resID, 2, kPropInt16);
    // With 1, SetFieldProps would label the button after the menu item of its command instead of
    // leaving the title to the code below.
    AddField(button, where, 0);
    button->SetProperty(kURLButtonPropURL, text.data(), static_cast<int32_t>(text.size()), kPropText);
    // The title is the URL's name when the parcel has one.
    std::string name;
    TQHandle h = TQNewHandle(0);
    // The name is optional: without it the button is still made, with an empty title.
    if (h && parcel->GetData(item, h, dtURLName) == 0) {
        if (const uint32_t n = TQGetHandleSize(h)) {
            const char* p = static_cast<const char*>(TQLock(h, nullptr));
            name.assign(p, p + n);
            TQUnLock(h, 0);
        }
        if (!name.empty() && name.back() == 0) name.pop_back();
    }
    if (h) TQDispose(&h);
    button->SetText(name.data(), static_cast<int32_t>(name.size()));
    // Tooltip falls back to this entry, so the name also serves as the button's tooltip.
    mCaptions[button] = name;
    return 1;
}

// ---------------------------------------------------------------------------
// The customised template

int ToolBarForm::Save() {
    // A form that is not live has nothing to save and counts as a success.
    if (!mLive) return 1;
    TBFormBox* root = GetRoot();
    // From here on each way out has to pass the IByFile call at the end, which opens the file
    // shared again.
    CRezFmt* file = OpenPrefsForWriting();
    if (!file) return 0;
    int ok = 0;
    if (root) {
        FontPropertyStream stream;
        // Position and format are written ahead of the box tree. On loading,
        // TBFormBox::SetProperty keeps the position and ignores the format.
        const int16_t position = static_cast<int16_t>(mPos);
        const int16_t format = static_cast<int16_t>(mFormat);
        stream.WriteProperty(kTBPropPosition, &position, 2, kPropInt16);
        stream.WriteProperty(kTBPropFormat, &format, 2, kPropInt16);
        TQHandle data = TQNewHandle(0);
        if (data && root->SaveProperties(&stream) == 0 && stream.WriteEnd() == 0 && stream.WriteToHandle(data) == 0) {
            const uint32_t n = TQGetHandleSize(data);
            const void* bytes = TQLock(data, nullptr);
            ok = bytes && PutPrefsResource(file, kToolbarTemplateType, static_cast<int16_t>(mTemplateID), bytes, n) == 0;
            TQUnLock(data, 0);
        }
        if (data) TQDispose(&data);
    }
    if (ok) {
        // The bar now has a saved copy that SaveTBAsHandle can hand out.
        mDirty = 1;
        if (mPos == kTBFloating) {
            RECT r{0, 0, 0, 0};
            if (CWind* w = GetWind()) w->GetInteriorRect(&r);
            // Left, then top, each as 16 bits with the high byte first: a left of 300 is stored as
            // 1, 44.
            const uint8_t place[4] = {static_cast<uint8_t>(r.left >> 8), static_cast<uint8_t>(r.left),
                                      static_cast<uint8_t>(r.top >> 8), static_cast<uint8_t>(r.top)};
            PutPrefsResource(file, kFloatPlaceType, kFloatPlaceID, place, sizeof place);
        }
        ok = file->Commit() == 0;
    }
    file->IByFile(nullptr, 1);
    return ok;
}

// Hands out the saved copy once: the flag is cleared at the first call, and later calls give 0
// until Save succeeds in storing the bar again. The caller gets its own copy of the data and must
// dispose of it.
TQHandle ToolBarForm::SaveTBAsHandle() {
    if (!mDirty) return 0;
    mDirty = 0;
    CRezFmt* file = gpPrefsRezFmt;
    if (!file) return 0;
    TQHandle h = file->GetResource(kToolbarTemplateType, static_cast<int16_t>(mTemplateID));
    if (!h) return 0;
    TQHandle copy = TQCopyHandle(h);
    file->ReleaseAResource(&h);
    return copy;
}

// Takes over the handle: it is disposed of here, except when AddResource succeeds and the file
// keeps it.
void ToolBarForm::SetTBFromHandle(TQHandle handle) {
    if (!handle) return;
    CRezFmt* file = OpenPrefsForWriting();
    if (!file) {
        TQDispose(&handle);
        return;
    }
    const int16_t id = static_cast<int16_t>(mTemplateID);
    int e;
    if (TQHandle existing = file->GetResource(kToolbarTemplateType, id)) {
        const uint32_t n = TQGetHandleSize(handle);
        const void* bytes = TQLock(handle, nullptr);
        // TQPtrAndHandle appends, so the old data is cut to nothing first. A failed copy gives -1,
        // which keeps the file from being committed.
        TQSetHandleSize(existing, 0);
        e = (bytes && TQPtrAndHandle(bytes, existing, n) == 0) ? file->ChangedResource(kToolbarTemplateType, id) : -1;
        TQUnLock(handle, 0);
        TQDispose(&handle);
    } else {
        e = file->AddResource(handle, kToolbarTemplateType, id, nullptr);
        if (e) TQDispose(&handle);
    }
    if (e == 0) file->Commit();
    file->IByFile(nullptr, 1);
    if (CView* holder = mParent) {
        // The reload command finds its template id in gCmdArg. The old value is put back so that a
        // command already running keeps its argument. Only this form's holder is told here, while
        // AlertAll reaches the windows.
        const long saved = gCmdArg;
        gCmdArg = mTemplateID;
        holder->DoCommand(kCmdReloadToolbar);
        gCmdArg = saved;
    }
}

int ToolBarForm::AlertAllCallback(CWind* window, void*) {
    if (window) window->DoCommand(kCmdReloadToolbar);
    return 0;
}

void ToolBarForm::AlertAll() {
    const long saved = gCmdArg;
    gCmdArg = mTemplateID;
    CWind::ForEach(AlertAllCallback, nullptr);
    gCmdArg = saved;
}
