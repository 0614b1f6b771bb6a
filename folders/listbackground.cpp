// The contents table's background picture: found by the name the table keeps
// (asking the server once when the program has no such picture) or by the
// window's default name, drawn once or tiled behind the rows, dropped when
// memory runs short and loaded again when the table becomes active.
#include <cstring>
#include <memory>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/imagehooks.h"
#include "client/qvapp.h"
#include "client/rezretriever.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/charsets.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/image.h"
#include "framework/windows/wind.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int kSearchResultsType = 19;
constexpr size_t kPictureNameMax = 255;

CImage* ImageByName(const std::string& name, int option) {
    unsigned char p[256];
    CtoPstrncpy(p, name.c_str(), kPictureNameMax);
    return MakeSharedImage(p, option);
}

// Whether the screen shows more than one bit per pixel: the drawing target's
// depth while one is prepared, else the screen's own.
bool ColourScreen() {
    RECT any{0, 0, 1, 1};
    if (gDC) return TQRectDepth(&any) > 1;
    HDC screen = GetDC(nullptr);
    if (!screen) return true;
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits > 1;
}

}  // namespace

void CMessageListTable::ReleaseBackground() {
    if (fImage) ReleaseSharedImage(&fImage);
    fImage = nullptr;
}

std::string CMessageListTable::WindowPictureTitle() {
    unsigned char title[256] = {0};
    if (CWind* wind = GetWind()) wind->GetTitle(title);
    std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
    if (text.empty()) return text;
    std::vector<char> converted(text.begin(), text.end());
    converted.push_back(0);
    TQTranslate(converted.data(), GetSystemCharset(), kCharsetMacRoman);
    return std::string(converted.data());
}

void CMessageListTable::LoadBackgroundPicture() {
    if (!GetWind() || !fObject || fObject->GetOwnItem().fEntry.objType == kSearchResultsType) return;
    ReleaseBackground();
    if (fPaneAttrs & kPaneNamedBackground) {
        const std::string name = GetBackgroundName();
        // A name from the server that could leave the pictures' folder is
        // never looked up or asked for.
        if (!IsSafeImageName(name)) return;
        fImage = ImageByName(name, 0);
        if (!fImage && !fImageRequested) AskForBackground(name);
        return;
    }
    const bool colour = ColourScreen();
    const std::string title = WindowPictureTitle();
    const std::string name = DefaultPictureName(title, GetID() == 1, colour);
    if (!IsSafeImageName(name)) return;
    fImage = ImageByName(name, 1);
    if (!fImage) fImage = ImageByName(AlternatePictureName(name), 1);
}

void CMessageListTable::AskForBackground(const std::string& name) {
    auto* client = dynamic_cast<CQVClientConnObj*>(fConn);
    if (!client) return;
    fImageRequested = true;
    // The table may be gone when the picture arrives: the retriever holds
    // only the table's weak handle.
    if (!fSelf) fSelf = std::make_shared<CMessageListTable*>(this);
    std::weak_ptr<CMessageListTable*> self = fSelf;
    auto* retriever = new CQVImageRetriever(client, [self](int error, TQOSType) {
        auto table = self.lock();
        if (!table || !*table || error != 0) return;
        (*table)->LoadBackgroundPicture();
        (*table)->Inval();
    });
    unsigned char p[256];
    CtoPstrncpy(p, name.c_str(), kPictureNameMax);
    if (retriever->GetImageByName(p) != 0) delete retriever;
}

void CMessageListTable::EraseBackground(RECT* r) {
    if (!r) return;
    if (!fImage) {
        CVexPane::EraseBackground(r);
        return;
    }
    RECT where{};
    fImage->GetBounds(&where);
    if (InListMode()) {
        // The picture scrolls with the rows.
        RECT first{};
        GetCellBounds(0, 0, &first);
        where.left += first.left;
        where.right += first.left;
        where.top += first.top;
        where.bottom += first.top;
    }
    if (fPaneAttrs & kPaneTileBackground) {
        fImage->Tile(r, &where);
    } else {
        fImage->Draw(r, 1, &where);
    }
}

void CMessageListTable::PurgeImage() {
    ReleaseBackground();
    fImagePurged = true;
}

void CMessageListTable::ReLoadPurgedImage() {
    if (fImage || !fImagePurged || gQuitting) return;
    LoadBackgroundPicture();
    Inval();
    if (!fImage) fImagePurged = false;
}

void CMessageListTable::ReloadBackground(bool forget) {
    // When the cache was rebuilt its pictures are gone: forget ours unreleased.
    if (forget) fImage = nullptr;
    LoadBackgroundPicture();
    Inval();
}

void CMessageListTable::Activate() {
    ReLoadPurgedImage();
    CVexPane::Activate();
}

int32_t CMessageListTable::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CVexPane::PropertiesAllIn(parent, reason);
    if (reason == 2) LoadBackgroundPicture();
    return result;
}

}  // namespace folders
