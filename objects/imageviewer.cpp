/*
 * Recognises picture files by name and runs the window that shows one. The suffix table turns a
 * name into a format, and that format decides both whether a viewer is made at all and how the
 * pane decodes the bytes. IViewer builds the window and its pane; AllDataIn later moves the
 * collected bytes into the pane, so the pane must exist before the data is complete.
 */
#include "objects/imageviewer.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/windows/commands.h"
#include "framework/windows/wind.h"
#include "objects/imageviewpane.h"

namespace {

struct tMap {
    const char* suffix;
    tTQGraphicsFormat format;
};

// The entry with the empty suffix ends the table: LookupStr stops there, so new suffixes go above
// it.
constexpr tMap kSuffixes[] = {
    {"rle", kTQGraphicsRleGIF}, {"gif", kTQGraphicsLzwGIF}, {"png", kTQGraphicsPNG},  {"pcx", kTQGraphicsPCX},
    {"bmp", kTQGraphicsBMP},    {"pic", kTQGraphicsPICT},   {"pict", kTQGraphicsPICT}, {"pct", kTQGraphicsPICT},
    {"cicn", kTQGraphicsCicn},  {"curs", kTQGraphicsCursor}, {"dcx", kTQGraphicsDCX},  {"jpg", kTQGraphicsJPEG},
    {"jpeg", kTQGraphicsJPEG},  {"", kTQGraphicsNone},
};

tTQGraphicsFormat LookupStr(const char* suffix, const tMap* table) {
    for (; table->suffix[0]; ++table)
        if (strcasecmp(suffix, table->suffix) == 0) return table->format;
    return kTQGraphicsNone;
}

}  // namespace

// The text after the last dot counts: "a.gif.JPG" is looked up as "JPG" and gives JPEG. A name
// ending in a dot gives an empty suffix, which matches nothing.
tTQGraphicsFormat FileNameToFormat(const char* name) {
    if (!name) return kTQGraphicsNone;
    const char* dot = std::strrchr(name, '.');
    return dot ? LookupStr(dot + 1, kSuffixes) : kTQGraphicsNone;
}

tTQGraphicsFormat FileNameToFormat(ConstStringPtr name) {
    if (!name) return kTQGraphicsNone;
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    return FileNameToFormat(text.c_str());
}

CImageViewer* NewImageViewer(const tGenericFileInfo& info, CQVConnObject* conn) {
    switch (FileNameToFormat(info.name)) {
        case kTQGraphicsNone:
        case kTQGraphicsRleGIF:
        case kTQGraphicsLzwGIF: return nullptr;
        default: return new CImageViewer(conn);
    }
}

int CImageViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) {
    if (int e = OpenViewerWindow(kind, id, info, target, true, kViewId, kToolbarId, kViewerStatusBar)) return e;
    RECT r = UsableRect();
    // Printing reads "Auto rotate" from the connection's server preferences.
    auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    auto* pane = new CDIBViewPane(client ? client->GetConnPrefs() : nullptr);
    const int e = pane->IPane(CDIBViewPane::kPaneID, &r, GetWind(), GetWind());
    // fPane is set only for a pane that initialised, so the null checks elsewhere hold; AdoptPane
    // is told of the error either way.
    if (e == 0) fPane = pane;
    if (int adopted = AdoptPane(pane, e)) return adopted;
    // The pane takes the keys.
    pane->BecomeFocus();
    return 0;
}

int CImageViewer::LoadToDIB(TQHandle* handle) {
    if (!handle || !*handle || !fPane) return 0;
    return fPane->SetSourceHandle(handle, FileNameToFormat(fFileInfo.name));
}

void CImageViewer::AllDataIn() {
    if (!GetDataFork() || !fPane) return;
    // A file that ended early is shown as far as it came.
    TQHandle data = GetDataFork();
    TQSetHandleSize(data, static_cast<uint32_t>(GetDataPosition()));
    // Data the pane refuses stays with the viewer; the window stays empty.
    if (!LoadToDIB(&data)) return;
    // The pane owns the bytes from here on, so the viewer must give up its own hold on them.
    TakeDataFork();
    fPane->SetFileInfo(fFileInfo);
    if (CQVEnclosingWind* wind = GetWind()) wind->Zoom(kZoomSmart);
    // Fitting measures the pane, so it follows the window's zoom. The command is a toggle: sent
    // again, it would return to actual size.
    fPane->DoCommand(kCmdImageFitWindow);
}

void CImageViewer::UpdateMenus() {
    if (gMenuBar && GetReceived() == GetExpected()) gMenuBar->EnableCmd(kCmdCopy);
}
