// The string field, the right-floating string, the titled frame and the path
// picker.
#include "framework/forms/fieldtext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/reslookup.h"
#include "framework/forms/group.h"
#include "framework/forms/form.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/pane.h"
#include "framework/windows/textedit.h"
#include "tqfile/cdiskfile.h"

// Draws text held in a field's handle and moves it to and from an in-place edit pane. CStringField
// does both: CreateEditor fills a pane from the handle and GetDataFromEditor writes the result
// back. CFloatRightString and CTitledBox only change the drawing. CPathPicker splits its content
// into text and button, and its CreateEditor uses the point stored by the last Click to choose
// between the text editor and a file dialog.
CPropertyRoot* ClassRegCStringField() { return new CStringField; }
CPropertyRoot* ClassRegCFloatRightString() { return new CFloatRightString; }
CPropertyRoot* ClassRegCTitledBox() { return new CTitledBox; }
CPropertyRoot* ClassRegCPathPicker() { return new CPathPicker; }

// The rows of a text field's table after the box's.
#define QV_STRING_FIELD_ROWS(Class)                                                   \
    {"h", kPropText, QV_PROPERTY_OFFSET(Class, h), 0, kFieldPropData},                \
    {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(Class, MaxChars), 0, kFieldPropMaxChars},

namespace {

// The field's text, at most 255 bytes; its length.
int32_t ShortText(CVariableDataField* field, char (&text)[256]) {
    // The text is not terminated, so callers pass the returned length along. The clamp turns a
    // negative result into an empty text.
    const int32_t n = field->GetText(text, 255);
    return std::clamp<int32_t>(n, 0, 255);
}

}  // namespace

// ---------------------------------------------------------------------------
// CStringField
// ---------------------------------------------------------------------------
const tPropListItem* CStringField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CStringField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CStringField)
        QV_STRING_FIELD_ROWS(CStringField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CStringField::IsA(int32_t classId) const { return classId == kClassID || CVariableDataField::IsA(classId); }

// Kind 100 replaces the text through SetText, so equal text causes no redraw; other kinds go to
// the base.
void CStringField::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (kind == kExtraStringText) {
        SetText(bytes, length);
        return;
    }
    CVariableDataField::SetExtraData(kind, bytes, length);
}

void CStringField::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    FillContents();
    // Uses the content rectangle as CalcAreas left it, which in a path picker already excludes the
    // button.
    DrawStringHandle(&fContents);
    DrawFocus();
}

void CStringField::DrawStringHandle(const RECT* rect) {
    // Without a handle an empty string is still passed on, so the box goes through the same
    // drawing call as an empty text.
    if (!h) {
        DrawStringInBox(rect, "", 0);
        return;
    }
    const int32_t n = static_cast<int32_t>(TQGetHandleSize(h));
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(h, &state));
    if (!p) return;
    // The characters are read straight from the handle's block, so it stays locked until drawing
    // is done.
    DrawStringInBox(rect, p, n);
    TQUnLock(h, state);
}

int CStringField::GetOptimalSize(RECT* r, int extraWidth, int extraHeight) {
    if (!r) return 1;
    char text[256];
    const int32_t n = GetText(text, 255);
    // No text gives the zero rectangle without the extra size, and the caller's left and top are
    // lost. Otherwise they are kept: left 10, text width 50 and extra 4 give right 64.
    if (n <= 0) {
        *r = RECT{0, 0, 0, 0};
        return 1;
    }
    SelectFieldFont();
    RECT size{0, 0, 0, 0};
    // 0 is passed for a single line; a multi-line content 100 pixels wide is measured with a wrap
    // width of 98.
    const int wrap = (fAttributes & kBoxMultiLine) ? static_cast<int>(fContents.right - fContents.left) - 2 : 0;
    TQGetTextSize(text, n, &size, wrap);
    r->right = r->left + (size.right - size.left) + extraWidth;
    r->bottom = r->top + (size.bottom - size.top) + extraHeight;
    return 1;
}

// The caller receives the pane. Its text is a copy, so the field stays unchanged until
// GetDataFromEditor is called.
CEditor* CStringField::CreateEditor() {
    auto* pane = new CEditPane;
    pane->SetMultiLine((fAttributes & kBoxMultiLine) != 0);
    pane->SetPassword((fAttributes & kBoxPassword) != 0);
    RECT r;
    GetEditorBounds(&r);
    const bool fixedList = fOwner && fOwner->IsA(kFixedListClassID);
    // True when the editor rectangle begins one pixel above the content, as GetEditorBounds leaves
    // it for a centred line slightly taller than the field. Changing the rounding there changes
    // this test too.
    const int fit = !fixedList && r.top == fContents.top - 1;
    CPane* owner = GetPane();
    if (pane->IEditPane(kEditorViewID, static_cast<long>(fAttributes), &r, owner, owner, fit) != 0) {
        pane->Dispose();
        return nullptr;
    }
    // A MaxChars of 0 sets no limit on the pane.
    if (MaxChars != 0) pane->SetMaxChars(MaxChars);
    pane->SetSizing(1, 3);
    const int32_t n = HowMuchText();
    // The extra byte keeps the buffer non-empty, so SetData gets a usable pointer even for an
    // empty field.
    std::vector<unsigned char> text(static_cast<size_t>(std::max<int32_t>(n, 0)) + 1);
    const int32_t got = GetText(text.data(), n);
    pane->SetData(text.data(), got);
    pane->SetBreakKeys((fAttributes & kBoxMultiLine) ? FormBreakKeysMultiLine : FormBreakKeysSingleLine);
    return pane;
}

// Writes into the handle directly and not through SetBytes, so nothing is compared or invalidated
// here; a redraw is up to the caller. An error from resizing the handle is returned as it is.
int32_t CStringField::GetDataFromEditor(CEditor* editor) {
    if (!editor) return kPropErrOutOfMemory;
    const long n = editor->HowMuchData();
    if (n < 0) return kPropErrOutOfMemory;
    if (!h) h = TQNewHandle(0);
    if (!h) return kPropErrOutOfMemory;
    const int16_t err = TQSetHandleSize(h, static_cast<uint32_t>(n));
    if (err != 0) return err;
    uint8_t state = 0;
    auto* p = static_cast<unsigned char*>(TQLock(h, &state));
    if (!p) return kPropErrOutOfMemory;
    const long got = editor->GetData(p, n);
    TQUnLock(h, state);
    // The handle was sized from the announced length, so a shorter delivery is trimmed: 10
    // announced and 8 delivered leave 8 bytes.
    if (got >= 0 && got < n) TQSetHandleSize(h, static_cast<uint32_t>(got));
    return 0;
}

// ---------------------------------------------------------------------------
// CFloatRightString
// ---------------------------------------------------------------------------
const tPropListItem* CFloatRightString::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CFloatRightString", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CFloatRightString)
        QV_STRING_FIELD_ROWS(CFloatRightString)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CFloatRightString::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

void CFloatRightString::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    FillContents();
    char text[256];
    const int32_t n = ShortText(this, text);
    if (n > 0) {
        TQFontInfo info{};
        TQGetFontInfo(&info);
        // The right edge is fixed and the start follows from the width: right edge 100 and width
        // 130 start the text at -30. No font is selected here, so the measurement and the drawing
        // both use the current one.
        const int x = fContents.right - TQTextWidth(text, n);
        const int y = fContents.top + info.ascent;
        const TQPoint pen = TQGetPen();
        // TQMove is relative, so the pen's position is subtracted first: from x = 5 to x = 70 it
        // moves by 65.
        TQMove(x - pen.x, y - pen.y);
        TQDrawText(text, n);
    }
    DrawFocus();
}

// ---------------------------------------------------------------------------
// CTitledBox
// ---------------------------------------------------------------------------
const tPropListItem* CTitledBox::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CTitledBox", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CTitledBox)
        {"h", kPropText, QV_PROPERTY_OFFSET(CTitledBox, h), 0, kFieldPropData},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CTitledBox::IsA(int32_t classId) const { return classId == kClassID || CVariableDataField::IsA(classId); }

int32_t CTitledBox::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CVariableDataField::PropertiesAllIn(parent, reason);
    // Done after the base call, so these bits win over whatever the attributes held until then.
    if (reason == kAllInRecordsEnd) {
        fAttributes |= kBoxProtected;
        fAttributes &= ~(static_cast<uint32_t>(kBoxEditable) | static_cast<uint32_t>(kFieldFramedEntry));
    }
    return result;
}

void CTitledBox::Draw(int) {
    // The font must be selected before the title is measured, since TQTextWidth below depends on
    // it.
    const int lineHeight = SelectFieldFont();
    RECT frame = fAbsBounds;
    // Lowers the frame by half a line so that its top edge runs through the middle of the title: a
    // line height of 14 moves it down 7.
    frame.top += lineHeight / 2;
    DrawFramedBox(&frame, kFrameEtched, 0, g3DLook, 1);
    char text[256];
    const int32_t n = ShortText(this, text);
    // Without a title the frame's top edge stays unbroken.
    if (n == 0) return;
    const RECT title{fAbsBounds.left + 5, fAbsBounds.top, fAbsBounds.left + 10 + TQTextWidth(text, n),
                     fAbsBounds.top + lineHeight};
    // The fill wipes out the piece of frame behind the title before the text is drawn, so it has
    // to come between the two. The gap is the text width plus 5: a 40 pixel title clears 45.
    DrawFramedBox(&title, kFrameFillOnly, 1, g3DLook, 0);
    DrawStringInBox(&title, text, n);
}

// ---------------------------------------------------------------------------
// CPathPicker
// ---------------------------------------------------------------------------
const tPropListItem* CPathPicker::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CPathPicker", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CPathPicker)
        QV_STRING_FIELD_ROWS(CPathPicker)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CPathPicker::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

int32_t CPathPicker::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CStringField::PropertiesAllIn(parent, reason);
    // Set after the base call, so a path picker is framed as an entry field even when it is not
    // editable.
    if (reason == kAllInRecordsEnd) fAttributes |= kFieldFramedEntry;
    return result;
}

void CPathPicker::CalcAreas() {
    CStringField::CalcAreas();
    // The button starts as the whole content and is then cut to its right end: a content from 2 to
    // 98 leaves text from 2 to 83 and the button from 83 to 98. The base must run first, because
    // it sets the content afresh.
    fButton = fContents;
    fContents.right -= kPathPickerButtonWidth;
    fButton.left = fContents.right;
}

void CPathPicker::Draw(int flags) {
    CStringField::Draw(flags);
    if (g3DLook) {
        DrawFramedBox(&fButton, kFrameButton, 1, 1, 0);
    } else {
        // The flat face is shifted up and cut on the right by one pixel, which leaves room for the
        // two shadow lines along its bottom and right edges. Inside a fixed list these lines are
        // left out.
        const RECT face{fButton.left, fButton.top - 1, fButton.right - 1, fButton.bottom};
        TQFrameRect(&face);
        if (!(fOwner && fOwner->IsA(kFixedListClassID))) {
            const uint32_t ink = TQColourToLong(gForeColour);
            TQDrawLine(face.left + 1, face.bottom, face.right, face.bottom, ink, 1);
            TQDrawLine(face.right, face.bottom, face.right, face.top, ink, 1);
        }
    }
    TQTextBox("...", 3, &fButton, kJustCentre);
}

// Must be called before CreateEditor, which reads the point, and in the coordinates of the content
// rectangle. The point stays in force until the next click.
void CPathPicker::Click(TQPoint where) { fLastClick = where; }

CEditor* CPathPicker::CreateEditor() {
    // Only x is compared, and the boundary counts as text: with the content ending at 83, x = 83
    // opens the editor and x = 84 the dialog. The initial point 0, 0 leads to the editor as long
    // as the content's right edge is not negative.
    if (fLastClick.x <= fContents.right) return CStringField::CreateEditor();
    // The button: pick a file.
    auto file = std::make_unique<CDiskFile>();
    Str255 prompt;
    if (!TQGetIndString(prompt, kPathPickerPromptList, 1)) {
        static const char kBrowse[] = "Browse";
        // A Str255 keeps its length in the first byte: 6 for "Browse", with the characters from
        // index 1 and no terminator.
        prompt[0] = sizeof kBrowse - 1;
        std::copy(kBrowse, kBrowse + sizeof kBrowse - 1, prompt + 1);
    }
    // When the dialog or GetPath does not report success, the old text stays and nothing is
    // validated.
    if (file->IByDialog(0, pickOpen, 14, prompt) == kFileNoErr) {
        char path[256] = {0};
        if (file->GetPath(path, 255) == kFileNoErr) {
            path[255] = 0;
            SetText(path, static_cast<int32_t>(std::strlen(path)));
            // No editor exists on this path, so validation is requested here, once the new text is
            // in place.
            if (CForm* form = GetForm()) form->ForceValidate(this);
            Inval(7);
        }
    }
    // Null here means that the click needs no editor, whether or not a file was chosen; callers
    // cannot tell it from a pane that failed to open.
    return nullptr;
}
