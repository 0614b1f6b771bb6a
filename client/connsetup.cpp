#include "client/connsetup.h"

#include <string.h>

#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/connobject.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/tqstrings.h"
#include "framework/forms/box.h"
#include "framework/windows/app.h"
#include "link/kwparams.h"
#include "platform/winuser.h"

namespace {

constexpr int16_t kFieldUserID = 1004;
constexpr int16_t kFieldPassword = 1006;
constexpr int kUserIDRead = 33;
constexpr int kPasswordMax = 12;
constexpr int kDigestLength = 32;
// Fields of the link's own parameters: never removed for being absent.
constexpr int kFirstLinkField = 1501, kLastLinkField = 1630;
constexpr int16_t kFlushConfirmList = 1103;
constexpr int kFlushButton = 1;
constexpr TQOSType kStringListType = FourCC('S', 'T', 'R', '#');
constexpr int16_t kKeptStringList = 128;

tKeyWordList* const kSettingsTables[] = {const_cast<tKeyWordList*>(ServiceParmsKWTemplate), nullptr};

bool EqualNoCase(ConstStringPtr a, ConstStringPtr b) {
    return a[0] == b[0] && strncasecmp(reinterpret_cast<const char*>(a + 1), reinterpret_cast<const char*>(b + 1), a[0]) == 0;
}

void Keyword(const char* text, const char* keyword, unsigned char* out, int max) {
    out[0] = 0;
    ZOVGetKWParm(keyword, text, out, static_cast<int16_t>(max));
}

std::string HandleText(TQHandle h) {
    std::string text;
    if (!h) return text;
    const uint32_t n = TQGetHandleSize(h);
    if (const char* p = static_cast<const char*>(TQLock(h, nullptr))) {
        text.assign(p, strnlen(p, n));
        TQUnLock(h, 0);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------

void CPasswordForm::SetStored(ConstStringPtr userID, ConstStringPtr oldPassword, ConstStringPtr digest) {
    pstrncpy(fUserID, userID, 15);
    pstrncpy(fOldPassword, oldPassword, kPasswordMax);
    pstrncpy(fDigest, digest, kDigestLength);
    fUserIDChanged = fPasswordChanged = false;
}

int CPasswordForm::Validate(CBox* box) {
    const int result = CForm::Validate(box);
    if (!box) return result;
    if (box->GetID() == kFieldUserID) {
        unsigned char user[kUserIDRead + 1];
        GetString(box, user, kUserIDRead);
        if (!EqualNoCase(user, fUserID)) {
            fUserIDChanged = true;
            if (!fPasswordChanged) {
                // A digest is made from one user ID: the password must be typed again.
                const unsigned char empty[1] = {0};
                SetString(GetBoxPtr(kFieldPassword), empty);
                fPasswordChanged = true;
            }
        }
    } else if (box->GetID() == kFieldPassword) {
        unsigned char typed[kDigestLength + 1];
        GetString(box, typed, kDigestLength);
        const bool sameAsOld = EqualNoCase(typed, fOldPassword) && !(typed[0] == 0 && fDigest[0] != 0);
        if (!sameAsOld && !EqualNoCase(typed, fDigest)) fPasswordChanged = true;
        explicit_bzero(typed, sizeof typed);
    }
    return result;
}

// ---------------------------------------------------------------------------

int GetSettingsDataIntoHandle(TQHandle* out, CSettingsFile* doc) {
    *out = 0;
    if (!doc) return kErrNoSettingsOpen;
    std::string text;
    doc->GetSettingsText(&text);
    const int e = TQPtrToHandle(text.c_str(), out, static_cast<uint32_t>(text.size() + 1));
    explicit_bzero(text.data(), text.size());
    return e ? kPropErrOutOfMemory : 0;
}

CCommSetup* CCommSetup::sCurrent = nullptr;

CCommSetup::~CCommSetup() {
    if (sCurrent == this) sCurrent = nullptr;
    if (fDoc) fDoc->DecrementReference();
    fDoc = nullptr;
}

void CCommSetup::GlobCmd(CSettingsFile* doc) {
    if (sCurrent) {
        if (HWND w = sCurrent->GetWindHnd()) SetForegroundWindow(w);
        return;
    }
    auto* dialog = new CCommSetup;
    if (const int e = dialog->ICommSetup(doc)) {
        dialog->Dispose();
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
    }
}

int CCommSetup::ICommSetup(CSettingsFile* doc) {
    if (!doc) return kErrNoSettingsOpen;
    fDoc = doc;
    fDoc->AddReference();
    sCurrent = this;
    TQHandle text = 0;
    int e = GetSettingsDataIntoHandle(&text, doc);
    if (e) return e;
    SetForm(new CPasswordForm);
    e = IKWFormByHandle(&text, kCommSetupFormID, const_cast<tKeyWordList**>(kSettingsTables), nullptr);
    if (text) TQDispose(&text);
    return e;
}

int CCommSetup::GetSetItems(int intoForm) {
    if (!mForm) return 1;
    if (intoForm) {
        const int r = CKWForm::GetSetItems(1);
        const std::string text = HandleText(GetConfigHandleRef());
        unsigned char user[16], password[13], digest[33];
        Keyword(text.c_str(), "USERID", user, 15);
        Keyword(text.c_str(), "PASSWORD", password, kPasswordMax);
        Keyword(text.c_str(), "MD5DIGEST", digest, kDigestLength);
        Keyword(text.c_str(), "SERVER", fServer, 255);
        pstrncpy(fUserID, user, 15);
        PasswordForm()->SetStored(user, password, digest);
        mForm->SetString(mForm->GetBoxPtr(kFieldUserID), user);
        mForm->SetString(mForm->GetBoxPtr(kFieldPassword), digest[0] ? digest : password);
        explicit_bzero(password, sizeof password);
        explicit_bzero(digest, sizeof digest);
        return r;
    }
    if (PasswordForm()->PasswordChanged()) {
        unsigned char user[16], password[kPasswordMax + 1];
        mForm->GetString(mForm->GetBoxPtr(kFieldUserID), user, 15);
        mForm->GetString(mForm->GetBoxPtr(kFieldPassword), password, kPasswordMax);
        unsigned char digest[34] = {0};
        if (password[0]) MD5User(user, password, digest);
        mForm->SetString(mForm->GetBoxPtr(kFieldPassword), digest);
        explicit_bzero(password, sizeof password);
        explicit_bzero(digest, sizeof digest);
    }
    if (gApp) gApp->PostCommand(kCmdReloadSettings, 0);
    return CKWForm::GetSetItems(0);
}

int CCommSetup::SaveHandle(TQHandle text) {
    const std::string t = HandleText(text);
    const int e = SaveSettingsDataHandle(fDoc, t.c_str());
    return e;
}

int CCommSetup::GetFld(int fieldId, int16_t kind, void* value) {
    CBox* box = mForm ? mForm->GetBoxPtr(static_cast<int16_t>(fieldId), 0, 1) : nullptr;
    const bool linkField = fieldId >= kFirstLinkField && fieldId <= kLastLinkField;
    if (!linkField && (!box || (box->GetAttrs() & kBoxHidden))) return 1;
    if (fieldId == kFieldPassword && kind == kKWString) {
        // The digest is written whole, 32 characters.
        auto* s = static_cast<unsigned char*>(value);
        if (!mForm->GetString(box, s, kDigestLength) || s[0] == 0) return 1;
        return 0;
    }
    return CKWForm::GetFld(fieldId, kind, value);
}

bool CCommSetup::OKtoEnableFlush() const {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        if (c->IsClosed()) continue;
        unsigned char server[256], user[16];
        Keyword(c->GetSettingsText().c_str(), "SERVER", server, 255);
        if (!EqualNoCase(server, fServer)) continue;
        if (fUserID[0] == 0) return false;
        Keyword(c->GetSettingsText().c_str(), "USERID", user, 15);
        if (EqualNoCase(user, fUserID)) return false;
    }
    return true;
}

void CCommSetup::UpdateMenus() {
    CKWForm::UpdateMenus();
    if (gMenuBar && fDoc && OKtoEnableFlush()) gMenuBar->EnableCmd(kCmdFlushCache);
}

int CCommSetup::FlushCache() {
    if (!fDoc || !OKtoEnableFlush()) return 0;
    std::string text;
    fDoc->GetSettingsText(&text);
    TQHandle strings = fDoc->GetDetachedResource(kStringListType, kKeptStringList);
    int e = fDoc->IByFile(nullptr, 0);
    // Everything but the two kept resources goes; the commit writes the new
    // file beside the old one and renames it over.
    struct tRef {
        TQOSType type;
        int16_t id;
    };
    std::vector<tRef> all;
    if (!e) {
        std::vector<TQOSType> types;
        fDoc->EnumTypes(
            [](TQOSType type, void* data) -> tEnumRezReturnCode {
                static_cast<std::vector<TQOSType>*>(data)->push_back(type);
                return kEnumRezContinue;
            },
            &types);
        for (TQOSType type : types) {
            std::pair<TQOSType, std::vector<tRef>*> ctx{type, &all};
            fDoc->EnumResources(
                type,
                [](TQOSType t, int16_t id, ConstStringPtr, void* data) -> tEnumRezReturnCode {
                    static_cast<std::pair<TQOSType, std::vector<tRef>*>*>(data)->second->push_back({t, id});
                    return kEnumRezContinue;
                },
                &ctx);
        }
        for (const tRef& r : all)
            if (!e) e = fDoc->RemoveResource(r.type, r.id);
    }
    TQHandle h = 0;
    if (!e && strings) {
        e = fDoc->AddResource(strings, kStringListType, kKeptStringList, reinterpret_cast<ConstStringPtr>(""));
        if (!e) strings = 0;
    }
    if (!e && TQPtrToHandle(text.c_str(), &h, static_cast<uint32_t>(text.size() + 1)) != 0) e = kPropErrOutOfMemory;
    if (!e) {
        e = fDoc->AddResource(h, kSettingsTextType, kSettingsTextID, reinterpret_cast<ConstStringPtr>(""));
        if (e) TQDispose(&h);
    }
    if (!e) e = fDoc->Commit();
    if (strings) TQDispose(&strings);
    explicit_bzero(text.data(), text.size());
    const int reopen = fDoc->IByFile(nullptr, 1);
    return e ? e : reopen;
}

long CCommSetup::DoCommand(long cmd) {
    if (cmd == kCmdFlushCache) {
        if (fDoc && OKtoEnableFlush() && TQMessageBoxWithParameters(kFlushConfirmList) == kFlushButton) {
            if (const int e = FlushCache()) {
                const unsigned char empty[1] = {0};
                ReportError(e, empty);
            }
        }
        return 1;
    }
    return CKWForm::DoCommand(cmd);
}
