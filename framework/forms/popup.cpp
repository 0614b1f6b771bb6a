// Pop-up editors: the mixin, the pop-down list of choice fields and the
// always-open list of combo boxes.
#include "framework/forms/popup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/forms/box.h"
#include "framework/forms/combo.h"
#include "framework/forms/field.h"
#include "framework/forms/form.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/app.h"
#include "framework/windows/wind.h"
#include "platform/clock.h"

int gEditorTracking = 0;

namespace {

constexpr char kKeyTab = 9;
constexpr char kKeyUp = 0x26;
constexpr char kKeyDown = 0x28;

// The pop-ups open now, oldest first.
std::vector<CPopUpContent*>& OpenPopUps() {
    static std::vector<CPopUpContent*> open;
    return open;
}

bool InsideClient(HWND hwnd, int x, int y) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPopUpContent
// ---------------------------------------------------------------------------
CPopUpContent::CPopUpContent(CCommandHandler* notify) : mNotify(notify) {
    OpenPopUps().push_back(this);
    CWind::DontActivate = 1;
    if (mNotify != nullptr) mNotify->DoCommand(kCmdPopUpOpened);
}

// A pop-up that was validated has already sent kCmdPopUpChosen, so only one closed without a
// choice reports a cancel. The command is posted, not called, so the handler does not run in the
// middle of this destruction.
CPopUpContent::~CPopUpContent() {
    auto& open = OpenPopUps();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    CWind::DontActivate = 0;
    if (mValidated || mNotify == nullptr || gApp == nullptr) return;
    // The view told may already be gone (a window closed, or the program
    // quitting, while its pop-up was open): it is looked up among the live views
    // by address, never asked for its class.
    if (mNotify == gApp)
        gApp->PostCommand(kCmdPopUpCancelled, 0);
    else if (CView* view = FindLiveView(mNotify))
        gApp->PostCommandToView(view, kCmdPopUpCancelled, 0);
}

int CPopUpContent::OpenCount() { return static_cast<int>(OpenPopUps().size()); }

// Works from the newest pop-up back. The destructor normally takes the entry out of the list; the
// check at the end of each round removes one that is still there, so the loop always moves on.
void CPopUpContent::CloseAll() {
    auto& open = OpenPopUps();
    while (!open.empty()) {
        CPopUpContent* popUp = open.back();
        // The form that opened it lets go of it (its editor), else it goes alone.
        CForm* form = popUp->mSource != nullptr ? popUp->mSource->GetForm() : nullptr;
        auto* editor = dynamic_cast<CEditor*>(popUp);
        if (form != nullptr && editor != nullptr && form->GetEditor() == editor)
            form->ChuckEdit();
        else if (auto* view = dynamic_cast<CView*>(popUp))
            view->Dispose();
        // One that would not go is left alone rather than asked again.
        if (!open.empty() && open.back() == popUp) open.pop_back();
    }
}

// ---------------------------------------------------------------------------
// CListEditor
// ---------------------------------------------------------------------------
CListEditor::CListEditor(CCommandHandler* notify) : CPopUpContent(notify) {}

CListEditor::~CListEditor() = default;

// The steps depend on each other: the source must be set before its value is read, the pane must
// exist before cells are sized, and the rows must be filled in before one of them can be selected.
// An error from the pane returns before any of that.
int CListEditor::IListEditor(int id, long attributes, TQPoint where, int width, int height, CView* parent,
                             CCommandHandler* boss, CBox* source, int16_t cellWidth, int16_t cellHeight) {
    mSource = source;
    mButtonDown = 0;
    RECT rect{where.x, where.y, where.x + width, where.y + height};
    if ((attributes & kListPopUp) && parent != nullptr) {
        TQPoint screen = where;
        parent->LocalToGlobal(&screen);
        SmartPlaceDialog(&rect, screen, width, height, nullptr);
        // The screen's origin in the parent's coordinates is the offset that turns the placed
        // screen rectangle into a local one. With the parent's corner at screen (100, 50) it is
        // (-100, -50), so a left edge of 300 becomes 200.
        TQPoint origin{0, 0};
        parent->GlobalToLocal(&origin);
        rect.left += origin.x;
        rect.right += origin.x;
        rect.top += origin.y;
        rect.bottom += origin.y;
    }
    const int error = IListPane(id, attributes, &rect, parent, boss);
    if (error != 0) return error;
    SetCellSize(cellWidth, cellHeight);
    Populate();
    // Stays 0, and so selects the first row, when there is no source field or it gives no number.
    int32_t value = 0;
    if (mSource != nullptr) mSource->GetLong(&value);
    SetData(reinterpret_cast<unsigned char*>(&value), 4);
    SetBreakKeys(FormBreakKeys);
    // Taken last, so the press delay in WindProc counts from a list that is ready.
    mSetUpTime = GetTickCount();
    return 0;
}

// Looking at the queue can run window procedures that destroy this list. The window handle is
// therefore kept in a local, and WindowObject must still name this object before the loop goes on;
// nothing may touch a member between the two.
void CListEditor::StartTracking() {
    Update();
    const HWND hwnd = mHwnd;
    while (hwnd != nullptr && TQStillDown()) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        if (InsideClient(hwnd, p.x, p.y)) {
            gEditorTracking = 1;
            return;
        }
        // A look at the queue lets the display deliver the next input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        if (WindowObject(hwnd) != this) return;
    }
}

// A row is 16 bits wide here: the 4-byte value 0x00010003 selects row 3. Null data or another
// length is logged, and the former initial row is selected again.
long CListEditor::SetData(unsigned char* data, long length) {
    if (data != nullptr && (length == 2 || length == 4)) {
        int16_t row;
        std::memcpy(&row, data, 2);  // the low 16 bits of either length
        mInitialRow = row;
    } else {
        std::fprintf(stderr, "CListEditor::SetData unexpected data length %ld\n", length);
    }
    int16_t row = mInitialRow;
    CListPane::SetData(reinterpret_cast<unsigned char*>(&row), 2);
    return 2;
}

// Starting from -1 makes a list that reports no row count as changed, unless the initial row was
// itself -1.
int CListEditor::IsDirty() {
    int16_t row = -1;
    GetData(reinterpret_cast<unsigned char*>(&row), 2);
    return row != mInitialRow ? 1 : 0;
}

// The base class selects the row first, so that the validation picks up the new one. The strip at
// the right belongs to the scroll bar: in a list 120 wide with a bar of 16, only clicks left of
// 104 choose.
void CListEditor::Click(TQPoint where) {
    CListPane::Click(where);
    RECT exterior{};
    GetExteriorRect(&exterior);
    if (where.x < (exterior.right - exterior.left) - TQScrollBarWidth()) DoValidate();
}

void CListEditor::DoubleClick(TQPoint) { DoValidate(); }

// A release without a press recorded in this list is ignored, so letting go of the opening click
// does not choose. The press is cleared before the command goes out, and no member is used after
// it.
int CListEditor::MouseUp(TQPoint where) {
    const int wentDown = mButtonDown;
    mButtonDown = 0;
    if (!wentDown) return 0;
    if (InsideClient(mHwnd, where.x, where.y))
        DoValidate();
    else
        BossDoCommand(kCmdPopUpDiscard);
    return 0;
}

// The flag must be set before the command: if the boss disposes of the list while handling it, the
// destructor must not report a cancel as well.
void CListEditor::DoValidate() {
    mValidated = 1;
    BossDoCommand(kCmdPopUpChosen);
}

// The source field is left alone unless the list delivers a full 4-byte row. The form is marked
// dirty only after the new value is in the field.
void CListEditor::SetSourceFieldsData() {
    if (mSource == nullptr) return;
    int32_t row = -1;
    if (GetData(reinterpret_cast<unsigned char*>(&row), 4) != 4) return;
    mSource->SetLong(row);
    if (CForm* form = mSource->GetForm()) form->SetDirty();
}

// Lets the user press on the field, drag into the list and release on a row. Moves outside the
// client area with the button held are swallowed.
LRESULT CListEditor::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = mHwnd;
    switch (msg) {
        case WM_LBUTTONDOWN: mButtonDown = 1; break;
        case WM_MOUSEMOVE: {
            if (!(wParam & MK_LBUTTON)) break;
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if (!InsideClient(hwnd, x, y)) return 0;
            // The unsigned difference stays right when the tick count wraps. The message sent
            // below sets mButtonDown, so the conversion happens once per press; a quick click ends
            // before the delay and leaves the list open.
            if (!mButtonDown && GetTickCount() - mSetUpTime > kPopUpPressDelay) {
                // A press that began on the field becomes a press in the list.
                SendMessageA(hwnd, WM_LBUTTONDOWN, wParam, lParam);
                // Handling the press may have destroyed the list, so its members are out of bounds
                // until the window is found to be still its own.
                if (WindowObject(hwnd) != this) return 0;
            }
            break;
        }
        default: break;
    }
    return CListPane::WindProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// CComboListEditor
// ---------------------------------------------------------------------------
CComboListEditor::CComboListEditor(CComboBoxField* combo) : CListEditor(nullptr), mCombo(combo) {}

// The combo box gets its text before the base class sends the command, because the boss may close
// the list on it. With no row selected the text is left alone, but the command still goes out.
void CComboListEditor::DoValidate() {
    int row = -1;
    if (mCombo != nullptr && GetSelections(&row, 1) > 0 && row >= 0) {
        char text[256];
        const short n = GetCellData(static_cast<short>(row), 0, text, 255);
        mCombo->SetDataFromList(text, n);
    }
    CListEditor::DoValidate();
}

// Tab moves the focus on from the combo box, not from the list. The arrow keys put the row
// selected at that moment into the combo box at once; other keys do nothing.
void CComboListEditor::DoKeyDown(char ch, char key) {
    if (key == kKeyTab || ch == kKeyTab) {
        if (mCombo == nullptr) return;
        if (CForm* form = mCombo->GetForm()) form->SetCurrentSubView(nullptr);
        mCombo->NextPrevFocus();
        return;
    }
    if (key == kKeyUp || key == kKeyDown) DoValidate();
}

void CComboListEditor::GotFocus() {
    // While the combo box is still making its list, focus changes must not be passed back to it.
    if (mCombo != nullptr && !mCombo->IsMakingList()) {
        if (CForm* form = mCombo->GetForm()) {
            form->ValidateEditorIntoFocus();
            form->ChangeFocus(mCombo, kActionFocusByProgram);
        }
    }
    CListEditor::GotFocus();
}

void CComboListEditor::LostFocus() {
    if (mCombo == nullptr) return;
    if (CForm* form = mCombo->GetForm()) form->SetCurrentSubView(nullptr);
}
