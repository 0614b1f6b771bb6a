#include "transfer/robotwindow.h"

#include <algorithm>
#include <utility>

#include "client/clientconn.h"
#include "client/prefsupdate.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/windows/commands.h"
#include "framework/windows/textedit.h"

namespace {

constexpr int kErrNoTemplate = 4026;
constexpr int kErrNoLog = 4022;
// The command labels' first list: command n is item n of it (n <= 16).
constexpr int16_t kCommandLabels = 800;
// The log pane follows the window's right and bottom edges; the form keeps
// its height.
constexpr int16_t kFixedHeight = 1;

// The form of the window: "Close when finished" is kept as a server
// preference as soon as it is changed.
class CDownLoadForm : public CForm {
public:
    explicit CDownLoadForm(CQVClientConnObj* conn) : fConn(conn) {}
    int Validate(CBox* box) override {
        const int answer = CForm::Validate(box);
        if (box && box->GetID() == kRobotCloseWhenDoneField && fConn)
            SetLongPrefToServer(fConn, kPrefCloseWhenFinished, 0, GetLong(kRobotCloseWhenDoneField));
        return answer;
    }

private:
    CQVClientConnObj* fConn;
};

}  // namespace

CRobotWindow::CRobotWindow(tCallbacks callbacks, CQVClientConnObj* conn)
    : fCallbacks(std::move(callbacks)), fConn(conn) {}

CRobotWindow::~CRobotWindow() {
    fLog = nullptr;
    // The robot forgets the window before it goes.
    if (auto gone = std::move(fCallbacks.onGone)) gone();
}

int CRobotWindow::IRobotWindow() {
    SetForm(new CDownLoadForm(fConn));
    if (int e = IFormDialog(kRobotFormID, 0, 0)) return e;
    if (!mForm || mForm->GetBoxPtr(kRobotStatusField) == nullptr) return kErrNoTemplate;
    int32_t close = 0;
    if (fConn && GetLongPrefFromServer(fConn, kPrefCloseWhenFinished, 0, &close) == 0)
        mForm->SetLong(kRobotCloseWhenDoneField, close ? 1 : 0);
    return 0;
}

void CRobotWindow::SetFieldText(int16_t field, const std::string& text) {
    if (!mForm) return;
    CBox* box = mForm->GetBoxPtr(field);
    if (!box) return;
    unsigned char p[256];
    CtoPstrncpy(p, text.c_str(), 255);
    mForm->SetString(box, p);
}

std::string CRobotWindow::GetFieldText(int16_t field) const {
    if (!mForm) return {};
    CBox* box = mForm->GetBoxPtr(field);
    char buffer[256];
    int32_t length = 255;
    if (!box || !mForm->GetText(box, buffer, &length)) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

void CRobotWindow::ShowFinished() {
    unsigned char label[256] = {0};
    TQGetIndString(label, kCommandLabels, static_cast<int16_t>(kCmdClose));
    // A button shows no mnemonic: the menu's mark is left out.
    std::string text(reinterpret_cast<const char*>(label + 1), label[0]);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    SetFieldText(kRobotCancelField, text);
}

bool CRobotWindow::CloseWhenFinished() const { return mForm && mForm->GetLong(kRobotCloseWhenDoneField) != 0; }

int CRobotWindow::OpenLog() {
    if (fLog) return 0;
    RECT usable{0, 0, 0, 0};
    GetUseableRect(&usable);
    auto* log = new CEditPane;
    log->SetMultiLine(1);
    RECT r{usable.left, usable.bottom, usable.right, usable.bottom + kRobotLogHeight};
    if (log->IEditPane(kRobotLogPaneID, 0, &r, this, this, 1) != 0) {
        log->Dispose();
        return kErrNoLog;
    }
    log->SetEditable(0);
    fLog = log;
    // The window grows by the log's height; the form keeps its size.
    if (mForm) mForm->SetSizing(kSizeStretch, kFixedHeight);
    HWND hwnd = GetWindHnd();
    RECT outer{0, 0, 0, 0};
    if (hwnd && GetWindowRect(hwnd, &outer))
        SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + kRobotLogHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

void CRobotWindow::AppendLog(const std::string& errorText, const std::string& message) {
    if (OpenLog() != 0) return;
    // Lines end with CR alone inside the framework.
    std::string entry = errorText.empty() ? message : errorText + " " + message;
    while (!entry.empty() && (entry.back() == '\r' || entry.back() == '\n')) entry.pop_back();
    for (char& c : entry)
        if (c == '\n') c = '\r';
    if (!LogText().empty()) entry.insert(entry.begin(), '\r');
    // The pane takes at most so much at once.
    for (size_t at = 0; at < entry.size(); at += kMaxReplaceBytes) {
        std::string piece = entry.substr(at, kMaxReplaceBytes);
        fLog->Append(reinterpret_cast<unsigned char*>(piece.data()), static_cast<long>(piece.size()));
    }
    const long end = fLog->GetTextLength();
    fLog->SetSelection(end, end);
}

std::string CRobotWindow::LogText() const {
    if (!fLog) return {};
    const long length = fLog->GetTextLength();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const long got = fLog->GetData(reinterpret_cast<unsigned char*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

void CRobotWindow::Detach() { fCallbacks = tCallbacks{}; }

long CRobotWindow::DoCommand(long command) {
    switch (command) {
        case kCmdClose:
        case kCmdDialogCancel:
            Close();
            return 1;
        case kCmdRobotOpenFolder:
            if (fCallbacks.onOpenFolder) fCallbacks.onOpenFolder();
            return 1;
        default:
            return CFormDialog::DoCommand(command);
    }
}

int CRobotWindow::CanClose() {
    // The robot decides, whichever way the window is closed: it stops the
    // item under way, or records the request while it waits for the server.
    if (fCallbacks.onClose && !fCallbacks.onClose()) return 0;
    return CFormDialog::CanClose();
}

void CRobotWindow::UpdateMenus() {
    CFormDialog::UpdateMenus();
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdClose);
        gMenuBar->EnableCmd(kCmdDialogCancel);
        gMenuBar->EnableCmd(kCmdRobotOpenFolder);
    }
}
