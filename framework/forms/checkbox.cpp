// Check boxes.
#include "framework/forms/checkbox.h"

#include "framework/forms/button.h"

#include <algorithm>
#include <vector>

#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/pane.h"
#include "framework/windows/textoutstream.h"

// Runs and draws a captioned box whose State steps forward on a click or a space, and holds
// helpers for string fields with a mark beside the caption. CalcAreas splits the field into box,
// mark and caption; drawing and focus code read the rectangles it leaves, so it has to run first.
// Click and DoKeyDown end in Toggle, which changes State, redraws the mark and then tells the
// form. DrawMark picks the icon from State and the pressed flag, using the template's own icons
// while ResourceID is not 0.
CPropertyRoot* ClassRegCCheckBox() { return new CCheckBox; }

namespace {

// Moves the rectangle so that its centre lies on the other's, rounding toward
// minus infinity.
void CentreIn(RECT* r, const RECT& in) {
    // Plain division rounds toward zero, which would shift the centre differently on either side
    // of the origin. Here 3 gives 1 and -3 gives -2.
    auto half = [](long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    // The sums are twice the centres, so their difference is halved only once and no rounding
    // error builds up.
    const long dx = half((long{in.left} + in.right) - (long{r->left} + r->right));
    const long dy = half((long{in.top} + in.bottom) - (long{r->top} + r->bottom));
    MoveRect(r, static_cast<int>(dx), static_cast<int>(dy));
}

}  // namespace

int MarkedFieldOptimalSize(CStringField* field, int16_t markIcon, RECT* rect, int extraWidth, int extraHeight) {
    if (rect == nullptr) return 0;
    RECT mark{0, 0, 0, 0};
    if (!TQGetResourceIconRect(&mark, markIcon)) return 0;
    RECT caption{0, 0, 0, 0};
    if (!field->CStringField::GetOptimalSize(&caption, 0, 0)) return 0;
    // A caption 60 wide beside a mark 13 wide asks for 73 plus extraWidth. Only right and bottom
    // are set; the caller's left and top stay as the origin.
    rect->right = rect->left + (caption.right - caption.left) + (mark.right - mark.left) + extraWidth;
    rect->bottom = rect->top + std::max(caption.bottom - caption.top, mark.bottom - mark.top) + extraHeight;
    return 1;
}

void DrawMarkedFieldCaption(CStringField* field, int flags) {
    const uint32_t attrs = field->GetAttrs();
    const bool mask = (attrs & kBoxEditable) != 0 && (attrs & kBoxDefaultButton) == 0;
    if (mask) field->SetAttrs(attrs & ~static_cast<uint32_t>(kBoxEditable));
    field->CStringField::Draw(flags);
    // The attributes are read again instead of restoring attrs, so other bits changed during the
    // drawing survive.
    if (mask) field->SetAttrs(field->GetAttrs() | kBoxEditable);
}

bool CaptionFocusRect(CStringField* field, RECT* out) {
    char text[256];
    // The clamp turns a negative count into 0, which then reads as an empty caption.
    const int32_t n = std::clamp<int32_t>(field->GetText(text, 255), 0, 255);
    if (n == 0) return false;
    *out = field->GetContentsRect();
    if ((field->GetAttrs() & kBoxOwnColours) == 0) {
        // The font has to be set before TQTextWidth, or the caption would be measured in whatever
        // font was current.
        field->SetFont();
        const long right = out->left + TQTextWidth(text, n) + 5;
        // The edge only moves inward; a caption wider than the field keeps the full content
        // rectangle.
        if (right < out->right) out->right = static_cast<LONG>(right);
    }
    return true;
}

void UpdateMarkedFieldMenus(CStringField* field) {
    if (gMenuBar != nullptr) gMenuBar->EnableCmd(kFieldCmdCopy);
    field->CStringField::UpdateMenus();
}

const tPropListItem* CCheckBox::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CCheckBox", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CCheckBox)
        {"h", kPropText, QV_PROPERTY_OFFSET(CCheckBox, h), 0, kFieldPropData},
        {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(CCheckBox, MaxChars), 0, kFieldPropMaxChars},
        {"State", kPropInt16, QV_PROPERTY_OFFSET(CCheckBox, State), 0, kCheckPropState},
        {"ResourceID", kPropInt16, QV_PROPERTY_OFFSET(CCheckBox, ResourceID), 0, kCheckPropResourceID},
        {"NumberOfStates", kPropInt16, QV_PROPERTY_OFFSET(CCheckBox, NumberOfStates), 0, kCheckPropNumberOfStates},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CCheckBox::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

int32_t CCheckBox::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    // The property table has no row for the old id, so it is mapped to the current one before the
    // lookup.
    if (id == kCheckPropOldState) id = kCheckPropState;
    return CStringField::SetProperty(id, data, length, kind);
}

int32_t CCheckBox::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CStringField::PropertiesAllIn(parent, reason);
    // The check waits until all records are in, because State and NumberOfStates are separate
    // records and comparing them earlier could use a default.
    if (reason == kAllInRecordsEnd && (State < 0 || State >= NumberOfStates)) State = 0;
    return result;
}

int CCheckBox::GetLong(int32_t* value) {
    if (value != nullptr) *value = State;
    return 1;
}

int CCheckBox::SetLong(int32_t value) {
    if (value == State) return 0;
    State = static_cast<int16_t>(value);
    Inval(kDrawAll);
    return 1;
}

void CCheckBox::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (kind == kExtraCheckCaption) {
        SetText(bytes, length);
        return;
    }
    CBox::SetExtraData(kind, bytes, length);
}

int CCheckBox::GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) {
    return MarkedFieldOptimalSize(this, ResourceID != 0 ? ResourceID : kCheckMarkSizeIcon, rect, extraWidth,
                                  extraHeight);
}

void CCheckBox::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    // The older id is reported; SetProperty maps it to the state's own id when it comes back.
    if (id != nullptr) *id = kCheckPropOldState;
    if (kind != nullptr) *kind = kPropInt16;
}

void CCheckBox::CalcAreas() {
    // The base class sets fContents afresh, so it must run before the caption is moved right by
    // the mark's width and the gap.
    CBox::CalcAreas();
    const RECT A = fAbsBounds;
    const bool top = (fAttributes & kBoxMultiLine) != 0;
    if (ResourceID != 0) {
        RECT icon{0, 0, 0, 0};
        if (TQGetResourceIconRect(&icon, ResourceID)) {
            const int iw = icon.right - icon.left, ih = icon.bottom - icon.top;
            fContents.left += iw + kCheckCaptionGap;
            fMarkRect.left = A.left;
            fMarkRect.right = A.left + iw;
            // For a field from 100 to 120 and an icon 15 high this gives (120 - 15 + 100 + 1) / 2
            // = 103, so the odd pixel goes above the icon.
            fMarkRect.top = top ? A.top + 2 : static_cast<LONG>((int64_t{A.bottom} - ih + A.top + 1) / 2);
            fMarkRect.bottom = fMarkRect.top + ih;
            // Box and mark coincide for an own icon, so code that uses fBoxRect, such as
            // DrawFocus, works for both kinds.
            fBoxRect = fMarkRect;
            return;
        }
        // The template's icon is not there: the standard box from now on.
        ResourceID = 0;
    }
    // The box is square: a field 12 high gets a side of 12, one 40 high a side of 15.
    const int s = static_cast<int>(std::min<int64_t>(int64_t{A.bottom} - A.top, kCheckBoxMaxSize));
    fContents.left += s + kCheckCaptionGap;
    fBoxRect.left = A.left;
    fBoxRect.right = A.left + s;
    // In 64 bits: a template may place the box anywhere in the 32-bit plane.
    fBoxRect.top = top ? A.top + 2 : static_cast<LONG>((int64_t{A.bottom} - s + A.top + 1) / 2);
    fBoxRect.bottom = fBoxRect.top + s;
    RECT mark{0, 0, 0, 0};
    TQGetResourceIconRect(&mark, kCheckMarkSizeIcon);
    MoveRect(&mark, fBoxRect.left, fBoxRect.top);
    // The mark keeps its icon size and may overhang: a mark of 15 over a box of 13 sticks out by 1
    // on each side.
    CentreIn(&mark, fBoxRect);
    fMarkRect = mark;
}

void CCheckBox::Draw(int flags) {
    if ((fAttributes & kBoxTransparent) == 0) DrawFramedBox(&fAbsBounds, kFrameFillOnly, 0, g3DLook, 0);
    DrawMarkedFieldCaption(this, flags);
    DrawMark(0);
}

void CCheckBox::DrawButton(int pressed) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    // This draws outside a normal Draw pass, so it must set up the pane itself; DrawMark expects a
    // prepared target.
    pane->Prepare();
    DrawMark(pressed);
    pane->UnPrepare();
}

void CCheckBox::DrawMark(int pressed) {
    pressed = pressed != 0 ? 1 : 0;
    if (ResourceID != 0) {
        DrawFramedBox(&fMarkRect, kFrameFillOnly, 0, g3DLook, 0);
        // Icons come in released and pressed pairs for each state. With ResourceID 200, state 1
        // pressed is 203, or 223 in the 3-D look.
        const int id = ResourceID + 2 * State + pressed + (g3DLook ? kCheckOwnIcon3DOffset : 0);
        TQDrawIcon(&fMarkRect, static_cast<int16_t>(id), kDrawTransparent);
        return;
    }
    if (g3DLook) {
        DrawFramedBox(&fBoxRect, kFrameSunken, IsEditable() && !pressed, g3DLook, 0);
    } else {
        TQEraseRect(&fBoxRect);
        RECT frame = fBoxRect;
        // The frame is pulled in by one pixel so that the lines painted at its right and bottom
        // still fall inside fBoxRect.
        GrowRect(&frame, -1);
        TQSetStdColourBack(kStdColourWindowText, 0);
        TQFrameRect(&frame);
        PaintLine(frame.right, frame.top + 1, 1, frame.bottom - frame.top);
        PaintLine(frame.left + 1, frame.bottom, frame.right - frame.left, 1);
    }
    // A clear, released box has no icon. State 0 pressed uses 15000, state 1 released 15001 and
    // state 2 released 15003.
    if (State != 0 || pressed) {
        const int id = kCheckMarkIconBase + 2 * State + pressed;
        TQDrawIcon(&fMarkRect, static_cast<int16_t>(id), kDrawTransparent);
    }
}

void CCheckBox::DrawFocus() {
    if (!IsFocusShown()) return;
    RECT focus;
    if (!CaptionFocusRect(this, &focus)) {
        focus = fBoxRect;
        GrowRect(&focus, -2);
    }
    TQPaintFocusRect(&focus);
}

void CCheckBox::Click(TQPoint) {
    if (IsEditable() && TrackButton()) Toggle();
}

void CCheckBox::DoKeyDown(int16_t character, int16_t) {
    if (IsEditable() && character == ' ') Toggle();
}

void CCheckBox::UpdateCursor(TQPoint) { TQSetCursor(IsEditable() ? kCheckCursor : kArrowCursor); }

void CCheckBox::UpdateMenus() { UpdateMarkedFieldMenus(this); }

void CCheckBox::Toggle() {
    ++State;
    if (State >= NumberOfStates) State = 0;
    CForm* form = GetForm();
    // Without a form the new state stands, but nothing is drawn or reported.
    if (form == nullptr) return;
    form->Prepare();
    DrawMark(0);
    // DrawMark repaints the box, and for an empty caption the focus frame lies inside it, so the
    // focus is drawn afterwards.
    DrawFocus();
    form->UnPrepare();
    // State is already final here, so whatever handles the command reads the new value.
    form->DoCommand(kCmdFieldComplete);
    form->SetDirty();
}

int CCheckBox::SaveToStream(CTextOutStream* stream) {
    if (stream == nullptr) return 0;
    int16_t font = 0, size = 0;
    GetFontAndSize(&font, &size, 1, 1);
    stream->mFontID = font;
    // Only the low seven bits are passed on as the size: 0x8C becomes 12.
    stream->mSize = static_cast<int16_t>(size & 0x7F);
    stream->mFace = static_cast<int32_t>(fAttributes & kBoxTextStyle);
    stream->mForeColour = LongToTQColour(fForeColour);
    // Each string is exactly four bytes long, as the Write below requires; states above 2 share
    // the question mark.
    const char* mark = State == 0 ? "[ ] " : State == 1 ? "[x] " : State == 2 ? "[-] " : "[?] ";
    const int e = stream->Write(reinterpret_cast<const unsigned char*>(mark), 4);
    if (e != 0) return e;
    // At most 1000 bytes of the caption are written. An empty caption leaves just the mark and
    // still counts as success.
    const int32_t n = std::clamp<int32_t>(HowMuchText(), 0, 1000);
    if (n == 0) return 0;
    std::vector<unsigned char> text(static_cast<size_t>(n) + 1);
    const int32_t got = std::clamp<int32_t>(GetText(text.data(), n), 0, n);
    return stream->Write(text.data(), got);
}
