// What the form document does with the form itself beyond filling its boxes:
// the form's properties sent back when the server asks for them, the toolbar
// buttons a form defines in fields 13300 to 13304, the settings path on the
// settings form, picture data of the old picture forms, and a window made
// again when a fetched template needs another kind of window.
#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "client/servobject.h"
#include "client/settingsfile.h"
#include "foundation/cfile.h"
#include "foundation/debug_out.h"
#include "framework/forms/button.h"
#include "framework/graphics/fontpropertystream.h"
#include "framework/windows/app.h"
#include "framework/windows/toolbar.h"
#include "objects/blobfield.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kFormdocFieldsStatusBarPlain = 758;
// The toolbar button icon of a dynamic button that names none.
constexpr int16_t kDynamicButtonIcon = 390;
constexpr int kMaxSettingsPath = 255;

// The text of box (field, line), at most `max` bytes; empty without a box.
std::string BoxText(CEnvelope* form, int16_t field, int16_t line, int32_t max = 255) {
    CBox* box = form->GetBoxPtr(field, line);
    if (!box) return {};
    std::string text(static_cast<size_t>(max) + 1, '\0');
    int32_t length = max;
    if (!form->GetText(box, text.data(), &length) || length <= 0) return {};
    text.resize(static_cast<size_t>(std::min(length, max)));
    // As a C string: what follows a zero byte is not part of it.
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// The number of box (field, line); 0 without a box or a number.
int32_t BoxNumber(CEnvelope* form, int16_t field, int16_t line) {
    int32_t value = 0;
    CBox* box = form->GetBoxPtr(field, line);
    if (!box || !form->GetLong(box, &value)) return 0;
    return value;
}

}  // namespace

int CFormDoc::SendPropStreamToServer() {
    if (!fForm || !fForm->GetPaneBox()) return kErrBadSetup;
    FontPropertyStream stream;
    int32_t e = fForm->GetPaneBox()->SaveProperties(&stream);
    if (!e) e = stream.WriteEnd();
    if (e) return static_cast<int>(e);
    TQHandle data = TQNewHandle(0);
    if (!data) return kErrBadSetup;
    e = stream.WriteToHandle(data);
    if (!e) {
        const auto size = static_cast<int32_t>(TQGetHandleSize(data));
        TQprintf("Sending %ld PropStream data to server\n", static_cast<long>(size));
        const void* bytes = TQLock(data, nullptr);
        e = bytes ? SendFieldDataToServer(kFieldTemplate, 0, bytes, size, kFDRaw118) : kErrBadSetup;
        TQUnLock(data, 0);
    }
    TQDispose(&data);
    return static_cast<int>(e);
}

void CFormDoc::AddDynamicButtons() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind || !fForm) return;
    ToolBar* bar = wind->GetToolbar();
    if (bar) bar->RemoveDynamicButtons(1);
    fHasDynamicButtons = false;
    for (int16_t i = 0; i < kMaxDynamicButtons && fForm->GetBoxPtr(kFieldButtonTitle, i); ++i) {
        const std::string title = BoxText(fForm, kFieldButtonTitle, i);
        const std::string second = BoxText(fForm, kFieldButtonURL, i);
        const std::string text = BoxText(fForm, kFieldButtonText, i);
        auto icon = static_cast<int16_t>(BoxNumber(fForm, kFieldButtonIcon, i));
        long command = static_cast<int16_t>(BoxNumber(fForm, kFieldButtonCommand, i));
        if ((icon == 0 && second.empty()) || (command == 0 && title.empty())) continue;
        // The server's form may not make a button that acts on the whole
        // program, as its own buttons may not.
        if (IsApplicationCommand(command)) {
            TQprintf("A dynamic button of a server form may not run command %ld\n", command);
            continue;
        }
        if (icon == 0) icon = kDynamicButtonIcon;
        if (bar && bar->AddDynamicButton(title.c_str(), icon, command, i, text.c_str())) fHasDynamicButtons = true;
    }
}

void CFormDoc::DoSpecialCaseFormInitialize() {
    if (!fForm || fFormID != kSettingsPathFormID) return;
    auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    CSettingsFile* doc = client ? client->GetSettingsDoc() : nullptr;
    CFile* file = doc ? doc->GetFile() : nullptr;
    if (!file) return;
    char path[1024] = {};
    if (file->GetPath(path, sizeof path - 1) != 0) return;
    // The path as this system writes it.
    std::string shown = path;
    if (std::string native; QvPathToNative(path, native)) shown = native;
    if (shown.size() > static_cast<size_t>(kMaxSettingsPath)) shown.resize(kMaxSettingsPath);
    fForm->SetText(kFieldSettingsPath, shown.data(), static_cast<int32_t>(shown.size()));
}

int CFormDoc::ReCreateWindow() {
    CQVEnclosingWind* old = GetDirectedWind();
    if (!old || GetDirectedPane()) return 0;
    RECT rect{};
    old->GetExteriorRect(&rect);
    unsigned char title[256] = {0};
    old->GetTitle(title);
    // The old window goes without taking the document with it; what the
    // document kept of its panes goes with the window.
    ReleaseDirectedView();
    const RECT& t = fFormInfo.bounds;
    if (!(fStyle & 0x1) && t.right > t.left && t.bottom > t.top) {
        rect.right = rect.left + (t.right - t.left);
        rect.bottom = rect.top + (t.bottom - t.top);
    }
    const long statusBar = (fStyle & 0x300) ? kFormdocFieldsStatusBarPlain : 0;
    fWindowStyle = static_cast<int16_t>(fStyle ? fStyle : kDefaultFormStyle);
    if (int e = CreateView(static_cast<uint16_t>(fWindowStyle), &rect, gApp,
                           static_cast<int16_t>(fFormID + 10000), nullptr, title, 0, CalculateToolbarID(), statusBar)) {
        unsigned char empty[1] = {0};
        ReportAnError(0, e, empty);
        return e;
    }
    if (int e = LoadLayout(fFormKind, fFormID, true)) return e;
    WindowCreated();
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Show();
    return 0;
}
