// What the body adds to the editor for a message: pictures kept off when the
// message opened so, the user's signature, the audit that lets the server
// forget pictures the text no longer holds, the body's own commands and the
// editor defaults saved to the user's preferences on the server.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/connobject.h"
#include "client/mlitem.h"
#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "foundation/menubar.h"
#include "framework/windows/commands.h"
#include "framework/windows/prefs.h"
#include "framework/windows/undo.h"
#include "objects/body.h"
#include "client/localprefs.h"
#include "platform/paths.h"
#include "objects/bodyprefs.h"
#include "objects/message.h"

namespace {

// The kind of the status message that says where a saved picture went.
constexpr int kStatusSaved = 4;

constexpr long kCmdSaveAttachment = 161;
constexpr long kCmdAddToAddressBook = 275;
constexpr long kCmdAddToBookmarks = 276;
constexpr long kCmdInsertSignature = 355;
constexpr long kCmdPageScroll = 395;
constexpr int16_t kPrefAutoSignature = 1108;
constexpr int16_t kPrefSignature = 1109;
constexpr int16_t kPrefShowImages = 2098;
constexpr uint16_t kItemEmbedded = 0x0004;
// The longest attachment name a picture is saved by.
constexpr size_t kMaxAttachName = 31;
// A longer stored signature is cut at this many bytes, which also bounds the buffer SignatureText
// allocates.
constexpr size_t kMaxSignature = 32000;

}  // namespace

// Only a stored 0 gives true. A null connection, one of another kind, or a preference that cannot
// be read leaves `show` at 1 or `prefs` null, so pictures count as shown.
bool PicturesOffByPreference(CQVConnObject* conn) {
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    CGlobalPrefs* prefs = client ? client->GetConnPrefs() : nullptr;
    int32_t show = 1;
    return prefs && prefs->GetLong(kPrefShowImages, 0, &show) && show == 0;
}

bool CBody::ImagesOff() const { return fMessage && (fMessage->GetOpenState() & CFormDoc::kOpenImagesOff); }

int CBody::NewEmbeddedAttachment(int index, const unsigned char* name) {
    // The pane's images go off before the base class handles the arrival, so it already works on a
    // pane in that state.
    if (ImagesOff() && GetPane()) GetPane()->EnableImages(0);
    return CDocEditor::NewEmbeddedAttachment(index, name);
}

std::string SignatureText(CGlobalPrefs* prefs, bool automatic) {
    if (!prefs) return {};
    int32_t wanted = 1;
    // A preference that cannot be read leaves `wanted` at 1, so the signature is still pasted. The
    // user's own command never consults this preference.
    if (automatic && prefs->GetLong(kPrefAutoSignature, 0, &wanted) && wanted == 0) return {};
    const int32_t length = prefs->GetStringLen(kPrefSignature, 0);
    if (length <= 0) return {};
    std::string text(std::min<size_t>(static_cast<size_t>(length), kMaxSignature), '\0');
    // `n` goes in as the room in the buffer and is read back as the length delivered; the clamp
    // below keeps a negative or oversized result from resizing the string wrongly.
    auto n = static_cast<int32_t>(text.size());
    if (!prefs->GetString(kPrefSignature, 0, text.data(), &n)) return {};
    text.resize(static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(text.size()))));
    // A C string stored with its terminator ends there.
    if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    // Lines here end in a carriage return alone: "Ann\r\nSales" becomes "Ann\rSales", and the
    // automatic form then returns "\r\rAnn\rSales\r".
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    // Checked again because the steps above can leave nothing, and the automatic form would
    // otherwise paste bare line breaks.
    if (text.empty()) return {};
    return automatic ? "\r\r" + text + "\r" : text;
}

void CBody::InsertSignature(bool automatic) {
    CDocEditPane* pane = GetPane();
    auto* client = fMessage ? dynamic_cast<CQVClientConnObj*>(fMessage->GetCQVConnObj()) : nullptr;
    const std::string text = SignatureText(client ? client->GetConnPrefs() : nullptr, automatic);
    if (!pane || text.empty()) return;
    // Pasted automatically it is not the user's own edit to undo.
    pane->PasteStyledText(text.data(), static_cast<int32_t>(text.size()), nullptr, 1,
                          automatic ? kActionNone : kActionInsert);
}

// Works in two passes: the pane's images give a use count for each attachment index, then embedded
// attachments with a count below 1 are deleted through the message.
void CBody::AuditEmbeddedAttachments() {
    CDocEditPane* pane = GetPane();
    // A body still loading has not met all its pictures yet.
    if (!pane || !fMessage || !LoggedIn() || (fMessage->GetOpenState() & CFormDoc::kOpenDataExpected)) return;
    const std::vector<tMLItem>& items = fMessage->GetAttachments();
    // An attachment that no image in the pane refers to keeps this 0 and so counts as unused.
    std::vector<int32_t> uses(items.size(), 0);
    for (CDocImage* image = pane->FirstImage(); image; image = image->next) {
        const int32_t index = image->GetAttachIndex();
        // An image whose index is negative or past the list has no entry to count and is passed
        // over.
        if (index >= 0 && static_cast<size_t>(index) < uses.size()) uses[static_cast<size_t>(index)] = image->GetRefCount();
    }
    // Runs from the end so that a deletion shifts only entries already visited. With entries 1 and
    // 2 of three unused, 2 goes first and index 1 still matches its count in `uses`.
    for (auto i = static_cast<int32_t>(items.size()) - 1; i >= 0; --i)
        if ((items[static_cast<size_t>(i)].Status() & kItemEmbedded) && uses[static_cast<size_t>(i)] < 1)
            fMessage->DeleteAttachment(i);
}

// The name carries its length in the first byte: 3, 'a', 'b', 'c' is looked up as "abc". The
// message's lookup takes the flag in the opposite sense, hence the comparison with 0.
int CBody::IndexOfNamedAttachment(const unsigned char* name, int embeddedOnly) {
    if (!fMessage || !name || name[0] == 0) return -1;
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    return fMessage->GetEmbeddedAttachmentIndexByName(text, embeddedOnly == 0, nullptr, nullptr);
}

CPrefsGroup* CBody::CreatePrefObj() {
    CQVConnObject* conn = fMessage ? fMessage->GetCQVConnObj() : nullptr;
    if (!conn) return CDocEditor::CreatePrefObj();
    return new CBodyPrefs(conn);
}

namespace {

// A copy the editor frees with delete[].
char* CopyOut(const std::string& text) {
    auto* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// The message opens a link in the window the link names (flag 2), else in
// place.
constexpr int kOpenInNamedWindow = 2;

}  // namespace

// An empty target counts as none, so the link then opens in place.
int CBody::OpenURL(const char* url, const char* target, unsigned short) {
    if (!fMessage || !url) return CDocEditor::OpenURL(url, target, 0);
    const bool named = target && *target;
    return fMessage->OpenURL(url, -1, named ? target : nullptr, named ? kOpenInNamedWindow : 0);
}

std::string CBody::GetDocumentURL() { return fMessage ? fMessage->GetURL() : std::string(); }

char* CBody::MakeURLAbsolute(const char* url) {
    if (!fMessage) return CDocEditor::MakeURLAbsolute(url);
    // A null `url` asks for the message's own address. An empty result comes back as null here,
    // whereas MakeURLRelative returns an allocated empty string.
    const std::string out = url ? fMessage->MakeAbsoluteURL(url) : fMessage->GetURL();
    return out.empty() ? nullptr : CopyOut(out);
}

char* CBody::MakeURLRelative(const char* url) {
    if (!fMessage || !url) return CDocEditor::MakeURLRelative(url);
    return CopyOut(fMessage->MakeRelativeURL(url));
}

void CBody::SaidWhereSaved(const std::string& name) {
    // The picture goes to the download folder: the status line says where,
    // as a path of this system.
    std::string folder = gDownloadFolder;
    // If the conversion fails, the folder is shown in its original form.
    if (std::string native; QvPathToNative(folder.c_str(), native)) folder = native;
    std::string text = "Saving \"" + name + "\" in " + folder;
    // The status string has one length byte and room for 255 characters. At 256 the length would
    // wrap to 0 and the copy would run past the array; the cut takes the end of the folder path
    // first.
    if (text.size() > 255) text.resize(255);
    Str255 status = {0};
    status[0] = static_cast<unsigned char>(text.size());
    std::memcpy(status + 1, text.data(), text.size());
    SetStatusString(status, kStatusSaved);
}

long CBody::DoCommand(long command) {
    CDocEditPane* pane = GetPane();
    // Without a pane nothing can scroll, so the page scroll answers 0 itself instead of going to
    // the base class.
    if (!pane) return command == kCmdPageScroll ? 0 : CDocEditor::DoCommand(command);
    switch (command) {
        case kCmdSaveAttachment: {
            int32_t start = 0, end = 0;
            pane->GetSelection(&start, &end);
            int32_t from = 0, to = 0;
            // Only the selection's start matters; text there, or an object that is not a picture,
            // saves nothing, yet the command still counts as handled.
            if (CBodyObject* object = pane->ObjectFromOffset(start, &from, &to))
                if (auto* picture = dynamic_cast<CBodyPicture*>(object))
                    if (CDocImage* image = picture->GetImage(); image && fMessage) {
                        std::string name = image->AttachName().value_or(std::string());
                        if (name.size() > kMaxAttachName) name.resize(kMaxAttachName);
                        // The status line changes only when the message reports 0 for the save.
                        if (!name.empty() && fMessage->SaveEmbeddedAttachmentByName(name, false) == 0)
                            SaidWhereSaved(name);
                    }
            return 1;
        }
        case kCmdAddToAddressBook:
        case kCmdAddToBookmarks:
            // HostCommand records which command is running, then has the pane pass each selected
            // link back to AddURLToMenu or AddMailtoToMenu.
            return HostCommand(command);
        case kCmdInsertSignature:
            InsertSignature(false);
            return 1;
        // The result says whether the view moved: the origin is compared before and after a page
        // down, so a pane already at its end gives 0.
        case kCmdPageScroll: {
            tLongPoint before{}, after{};
            pane->GetDocPaneOrigin(&before);
            pane->DoCommand(kCmdPageDown);
            pane->GetDocPaneOrigin(&after);
            return before.h != after.h || before.v != after.v;
        }
        default:
            return CDocEditor::DoCommand(command);
    }
}

void CBody::UpdateMenus() {
    CDocEditor::UpdateMenus();
    if (Editable() && gMenuBar) gMenuBar->EnableCmd(kCmdInsertSignature);
}
