/*
 * Holds settings by number, tells listeners when one really changes, and loads and saves the whole
 * set. Every change ends in SetLong or SetLargeData, which compare it with the stored value, store
 * it through the base class, mark the object dirty and call the listeners whose range covers the
 * field. Defaults come from a form; records read later from a stream or resource file go over them
 * one by one, and whatever they don't mention stays. The local settings object is shared through
 * pLocalPrefs, and a listener created without an object of its own attaches to it, so that object
 * should exist first.
 */
#include "framework/windows/prefs.h"

#include <cstring>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/resfile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/group.h"
#include "framework/forms/propeditor.h"
#include "framework/graphics/fontpropertystream.h"

CGlobalPrefs* pLocalPrefs = nullptr;
// Read by PropertiesAllIn to tell listeners which object was being edited; it is set once a dialog
// has opened successfully.
CPropEditDlg* gpPrefDlg = nullptr;

namespace {

constexpr TQOSType kFormTemplateType = FourCC('Q', 'V', 'f', 't');
// The reason code with which PropertiesAllIn, given no parent, treats a round of editing as
// finished.
constexpr int32_t kAllInEdited = 2;
constexpr int32_t kMainTabGroupClassID = 63;
constexpr int32_t kTabGroupClassID = 66;

// Records of a stream that describe the stream itself, not a preference.
bool IsStreamRecord(int32_t id) {
    // ApplyRecord skips these ids, so a preference numbered like one of them would not come back
    // from a saved stream.
    return id == kPropIdCharset || id == kPropIdChecksum || (id >= kPropIdClass && id <= kPropIdEnd);
}

bool IsNumberKind(int32_t kind) { return kind == kPropInt8 || kind == kPropInt16 || kind == kPropInt32 || kind == kPropLong; }

}  // namespace

CPropertyRoot* ClassRegCGlobalPrefs() { return new CGlobalPrefs; }

const tPropListItem* CGlobalPrefs::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CGlobalPrefs", kPropCString, 0, 0, kClassID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CGlobalPrefs::IsA(int32_t classId) const { return classId == kClassID || CPropertyRoot::IsA(classId); }

// Saving comes first, while the properties still exist. The listeners outlive this object, so each
// is unlinked and its mPrefs set to null; otherwise its own destructor would later call into freed
// memory.
CGlobalPrefs::~CGlobalPrefs() {
    if (mDirty && mResFile != nullptr) SaveToResFile(mResFile);
    while (mListeners != nullptr) {
        CRegisteredPref* l = mListeners;
        mListeners = l->mNext;
        l->mPrev = l->mNext = nullptr;
        l->mPrefs = nullptr;
    }
    if (pLocalPrefs == this) pLocalPrefs = nullptr;
}

// ---------------------------------------------------------------------------
// Listeners.

void CGlobalPrefs::AddToLinkedList(CRegisteredPref* listener) {
    // The listener must not be in another list at this point, because its links are overwritten;
    // UseThisPrefObj takes it out of the old one beforehand.
    if (listener == nullptr) return;
    listener->mPrev = nullptr;
    listener->mNext = mListeners;
    if (mListeners != nullptr) mListeners->mPrev = listener;
    mListeners = listener;
    listener->mPrefs = this;
}

void CGlobalPrefs::RemoveFromLinkedList(CRegisteredPref* listener) {
    // A listener that belongs to another object is left alone, since unlinking it here could
    // change the wrong list head.
    if (listener == nullptr || listener->mPrefs != this) return;
    if (listener->mPrev != nullptr) listener->mPrev->mNext = listener->mNext;
    else mListeners = listener->mNext;
    if (listener->mNext != nullptr) listener->mNext->mPrev = listener->mPrev;
    listener->mPrev = listener->mNext = nullptr;
    listener->mPrefs = nullptr;
}

void CGlobalPrefs::Broadcast(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) {
    // A listener may leave the list from inside its call: the next one is
    // taken before it is called.
    for (CRegisteredPref* l = mListeners; l != nullptr;) {
        // A listener added during the call goes in at the head, behind the walk, and so does not
        // hear of the change in progress.
        CRegisteredPref* next = l->mNext;
        if (l->Wants(fieldId)) l->PreferenceChanged(fieldId, index, kind, data, length);
        l = next;
    }
}

CRegisteredPref::CRegisteredPref(CGlobalPrefs* prefs) { UseThisPrefObj(prefs); }

CRegisteredPref::CRegisteredPref(int16_t firstId, int16_t lastId, CGlobalPrefs* prefs)
    : mStartID(firstId), mEndID(lastId) {
    UseThisPrefObj(prefs);
}

CRegisteredPref::~CRegisteredPref() {
    if (mPrefs != nullptr) mPrefs->RemoveFromLinkedList(this);
}

// Leaves the old list before joining the new one. With neither an argument nor local preferences
// the listener stays unattached, and it is not joined up later by itself: this has to be called
// again once an object exists.
void CRegisteredPref::UseThisPrefObj(CGlobalPrefs* prefs) {
    if (mPrefs != nullptr) mPrefs->RemoveFromLinkedList(this);
    if (prefs == nullptr) prefs = pLocalPrefs;
    if (prefs != nullptr) prefs->AddToLinkedList(this);
}

// ---------------------------------------------------------------------------
// Values.

int32_t CGlobalPrefs::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    // The low half is the field and the high half the index: id 0x00020105 is field 261, index 2.
    // PreferenceID puts the two together again.
    const int16_t fieldId = static_cast<int16_t>(static_cast<uint32_t>(id) & 0xFFFF);
    const int16_t index = static_cast<int16_t>(static_cast<uint32_t>(id) >> 16);
    if (IsNumberKind(kind)) {
        if (data == nullptr || (length != 1 && length != 2 && length != 4)) return kPropErrKindNotHandled;
        // Goes through the setter so that the comparison, the dirty mark and the broadcast all
        // happen. The setters in turn store with CPropertyRoot::SetProperty by its full name; a
        // plain SetProperty there would come back here without end.
        SetLong(fieldId, index, FormLong(data, length));
        return 0;
    }
    if (kind == kPropBlock || kind == kPropText) {
        SetLargeData(kind, fieldId, index, data, length);
        return 0;
    }
    return CPropertyRoot::SetProperty(id, data, length, kind);
}

// Checks kind and size before fetching, because the local buffer holds just 4 bytes. A null value
// pointer turns the call into a test of whether the number exists.
int CGlobalPrefs::GetLong(int16_t fieldId, int16_t index, int32_t* value) {
    const int32_t id = PreferenceID(fieldId, index);
    int32_t size = 0, kind = 0;
    if (GetPropertyInfo(id, &size, &kind) != 0 || !IsNumberKind(kind)) return 0;
    uint8_t bytes[4] = {0, 0, 0, 0};
    int32_t length = size;
    if (size < 1 || size > 4 || GetProperty(id, bytes, &length, kind) != 0) return 0;
    if (value != nullptr) *value = FormLong(bytes, length);
    return 1;
}

int CGlobalPrefs::SetLong(int16_t fieldId, int16_t index, int32_t value) {
    int32_t current = 0;
    // An equal value counts as done, without a dirty mark or broadcast, so a listener that sets
    // the same value again from inside its call does not start another round.
    if (GetLong(fieldId, index, &current) && current == value) return 1;
    const int32_t id = PreferenceID(fieldId, index);
    // The widest kind is tried first and a narrower one only when the base class refuses it. A
    // property that takes nothing but 8-bit numbers therefore accepts 100, while 200 is refused
    // and the answer is 0.
    bool stored = CPropertyRoot::SetProperty(id, &value, 4, kPropInt32) == 0;
    // Smaller kinds only hold what fits them; a value that fits none is not
    // stored, and nobody is told of a change that did not happen.
    if (!stored && value < 32767 && value >= -32768) {
        const int16_t v16 = static_cast<int16_t>(value);
        stored = CPropertyRoot::SetProperty(id, &v16, 2, kPropInt16) == 0;
        if (!stored && value < 127 && value >= -128) {
            const int8_t v8 = static_cast<int8_t>(value);
            stored = CPropertyRoot::SetProperty(id, &v8, 1, kPropInt8) == 0;
        }
    }
    if (!stored) return 0;
    mDirty = 1;
    // Listeners get the value as a 32-bit number whichever width was stored, so they need to
    // handle just one number format.
    Broadcast(fieldId, index, kPropInt32, &value, 4);
    return 1;
}

int32_t CGlobalPrefs::GetLargeLen(int32_t kind, int16_t fieldId, int16_t index) {
    int32_t size = 0, have = 0;
    if (GetPropertyInfo(PreferenceID(fieldId, index), &size, &have) != 0) return 0;
    // The -1 for another kind matters to SetLargeData: it equals no valid length, so the new value
    // is neither compared nor taken for unchanged.
    return have == kind ? size : -1;
}

int32_t CGlobalPrefs::GetStringLen(int16_t fieldId, int16_t index) { return GetLargeLen(kPropText, fieldId, index); }
int32_t CGlobalPrefs::GetBinaryLen(int16_t fieldId, int16_t index) { return GetLargeLen(kPropBlock, fieldId, index); }

int CGlobalPrefs::GetLarge(int32_t kind, int16_t fieldId, int16_t index, void* buffer, int32_t* length) {
    if (length == nullptr) return 0;
    const int32_t id = PreferenceID(fieldId, index);
    int32_t size = 0, have = 0;
    if (GetPropertyInfo(id, &size, &have) != 0 || have != kind) {
        *length = 0;
        return 0;
    }
    // Never asks for more than the caller's buffer holds: with room for 4 bytes and a stored
    // length of 10, n is 4.
    int32_t n = *length < size ? *length : size;
    // An empty value, or a buffer size of 0, counts as found with nothing copied. This comes
    // before the buffer test, so a null buffer is allowed in that case.
    if (n <= 0) {
        *length = 0;
        return 1;
    }
    if (buffer == nullptr || GetProperty(id, buffer, &n, kind) != 0) {
        *length = 0;
        return 0;
    }
    *length = n;
    return 1;
}

int CGlobalPrefs::GetString(int16_t fieldId, int16_t index, void* buffer, int32_t* length) {
    return GetLarge(kPropText, fieldId, index, buffer, length);
}

int CGlobalPrefs::GetBinary(int16_t fieldId, int16_t index, void* buffer, int32_t* length) {
    return GetLarge(kPropBlock, fieldId, index, buffer, length);
}

// Shared by text and binary data, which differ here only in their kind. Data may be null only when
// the length is 0.
int CGlobalPrefs::SetLargeData(int32_t kind, int16_t fieldId, int16_t index, const void* data, int32_t length) {
    if (kind != kPropBlock && kind != kPropText) return 0;
    if (length < 0 || (length > 0 && data == nullptr)) return 0;
    const int32_t current = GetLargeLen(kind, fieldId, index);
    // A missing preference also has length 0, so setting an empty value where none exists creates
    // nothing and tells nobody.
    if (length == 0 && current == 0) return 1;
    // Bytes are compared only when the lengths agree; a different length already proves a change
    // and saves fetching the old data.
    if (length != 0 && current == length) {
        std::vector<uint8_t> old(static_cast<size_t>(length));
        int32_t n = length;
        if (GetLarge(kind, fieldId, index, old.data(), &n) && n == length && std::memcmp(old.data(), data, n) == 0)
            return 1;
    }
    if (CPropertyRoot::SetProperty(PreferenceID(fieldId, index), data, length, kind) != 0) return 0;
    mDirty = 1;
    Broadcast(fieldId, index, kind, data, length);
    return 1;
}

// ---------------------------------------------------------------------------
// Loading and saving.

int CGlobalPrefs::IGlobalPrefs() {
    TQHandle form = TQGetResource(kFormTemplateType, kPrefsFormID);
    const int32_t result = form != 0 ? RefreshFromForm(form) : -1;
    if (form != 0) TQReleaseResource(&form);
    if (result != 0) {
        TQprintf("IGlobalPrefs: Could not find Prefs Form\n");
        return -1;
    }
    return 0;
}

namespace {

// Called for the boxes of the loaded form. Groups, tab groups and boxes that are not editable are
// passed over, and the value of any other box is handed to the settings object; each path lets the
// walk go on.
int32_t StoreDefault(CBox* box, void* user) {
    if (box->IsAGroup() || box->IsA(kMainTabGroupClassID) || box->IsA(kTabGroupClassID)) return kForEachGoOn;
    if ((box->GetAttrs() & kBoxEditable) == 0) return kForEachGoOn;
    CPropEditDlg::UpdateObjectFromBox(box, static_cast<CGlobalPrefs*>(user));
    return kForEachGoOn;
}

}  // namespace

// Builds the form as a temporary tree of boxes just to read its values, then disposes of the tree.
// The form handle stays the caller's to release.
int32_t CGlobalPrefs::RefreshFromForm(TQHandle form) {
    auto* root = new CPaneBox;
    if (root == nullptr) return kPropErrOutOfMemory;
    int32_t result = LoadFormTemplate(form, root, nullptr);
    if (result == 0) root->ForEachChild(-1, kForEachAll, StoreDefault, this);
    // Defaults can be read from the form again, so they do not count as changes to be saved.
    mDirty = 0;
    root->Dispose();
    return result;
}

namespace {

// Takes one record of a stream and applies it through the setters, so listeners hear of values
// that differ from the present ones. Numbers of a length other than 1, 2 or 4 and records of other
// kinds are passed over, and the rest of the stream is still read.
int32_t ApplyRecord(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    if (IsStreamRecord(id)) return kPropsGoOn;
    auto* prefs = static_cast<CGlobalPrefs*>(user);
    const int16_t fieldId = static_cast<int16_t>(static_cast<uint32_t>(id) & 0xFFFF);
    const int16_t index = static_cast<int16_t>(static_cast<uint32_t>(id) >> 16);
    if (kind == kPropInt8 || kind == kPropInt16 || kind == kPropInt32) {
        if (length == 1 || length == 2 || length == 4) prefs->SetLong(fieldId, index, FormLong(data, length));
    } else if (kind == kPropBlock || kind == kPropText) {
        prefs->SetLargeData(kind, fieldId, index, data, length);
    }
    return kPropsGoOn;
}

}  // namespace

int32_t CGlobalPrefs::RefreshFromPropertyStream(CPropertyStream* stream) {
    int32_t result = stream != nullptr ? stream->EnumProperties(ApplyRecord, this) : 0;
    // The setters marked the object dirty while loading, although its values now come from the
    // stream; without this the destructor would write them straight back.
    mDirty = 0;
    return result;
}

int32_t CGlobalPrefs::RefreshFromResFile(CResFile* file) {
    int32_t result = 0;
    // The detached copy belongs to this method, which disposes of it whether or not it could be
    // read. Without a file or resource the present values stay and the answer is 0.
    TQHandle copy = file != nullptr ? file->GetDetachedResource(kPrefsResType, kPrefsResID) : 0;
    if (copy != 0) {
        FontPropertyStream stream;
        result = stream.LoadFromHandle(copy);
        if (result == 0) result = RefreshFromPropertyStream(&stream);
        TQDispose(&copy);
    }
    mDirty = 0;
    return result;
}

// Writes the settings to a stream, the stream to the resource's handle, and then commits the file,
// each step only when the one before it worked. From the first IByFile call on, every way out
// makes the closing call with 1.
int32_t CGlobalPrefs::SaveToResFile(CResFile* file) {
    if (file == nullptr) return 0;
    if (int e = file->IByFile(nullptr, 0)) {
        file->IByFile(nullptr, 1);
        return e;
    }
    TQHandle h = file->GetResource(kPrefsResType, kPrefsResID);
    const bool existing = h != 0;
    if (!existing) h = TQNewHandle(0);
    int32_t result = h != 0 ? 0 : kPropErrOutOfMemory;
    if (result == 0) {
        FontPropertyStream stream;
        // The stream is filled completely before the handle is touched, so a failure here leaves
        // the existing resource data as it was.
        result = SaveToPropertyStream(&stream);
        if (result == 0) result = stream.WriteToHandle(h);
    }
    if (result == 0) {
        result = existing ? file->ChangedResource(kPrefsResType, kPrefsResID)
                          : file->AddResource(h, kPrefsResType, kPrefsResID, nullptr);
        if (result == 0) result = file->Commit();
    } else if (!existing && h != 0) {
        // A new handle that was never offered to the file still belongs to this method; an
        // existing one came from the file and is left alone.
        TQDispose(&h);
    }
    file->IByFile(nullptr, 1);
    // Cleared only after a successful commit, so after an error the destructor tries once more.
    if (result == 0) mDirty = 0;
    return result;
}

// Ends a round of editing: the settings are saved first, then each listener gets
// FinishedBroadcast, whatever its range of fields. Listeners can so put off costly work in
// PreferenceChanged until this one call. Other reasons, or a call with a parent, go to the base
// class.
int32_t CGlobalPrefs::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    if (parent != nullptr || reason != kAllInEdited) return CPropertyRoot::PropertiesAllIn(parent, reason);
    if (mStream != nullptr) SaveToPropertyStream(mStream);
    if (mResFile != nullptr) SaveToResFile(mResFile);
    CPropertyRoot* edited = gpPrefDlg != nullptr ? gpPrefDlg->GetObjectToEdit() : nullptr;
    for (CRegisteredPref* l = mListeners; l != nullptr;) {
        CRegisteredPref* next = l->mNext;
        l->FinishedBroadcast(edited);
        l = next;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The local preferences.

int TQCreateLocalPrefs() {
    if (pLocalPrefs != nullptr) return 0;
    auto* prefs = new CGlobalPrefs;
    if (prefs == nullptr) return kPropErrOutOfMemory;
    // Set before the form is read, so code that asks for the local preferences during loading
    // already finds this object; it is taken back when loading fails.
    pLocalPrefs = prefs;
    if (prefs->IGlobalPrefs() != 0) {
        prefs->Dispose();
        pLocalPrefs = nullptr;
    }
    return 0;
}

void TQDestroyLocalPrefs() {
    if (pLocalPrefs == nullptr) return;
    // The global stays set while Dispose runs, so the object can still be found during its last
    // save. A second call finds null and does nothing.
    CGlobalPrefs* prefs = pLocalPrefs;
    prefs->Dispose();
    pLocalPrefs = nullptr;
}

CGlobalPrefs* TQGetLocalPrefs() { return pLocalPrefs; }

CPropEditDlg* TQUserEditPrefs(int16_t formId, CForm* form) {
    if (pLocalPrefs == nullptr) return nullptr;
    return TQUserEditThesePrefs(pLocalPrefs, formId, form);
}

CPropEditDlg* TQUserEditThesePrefs(CGlobalPrefs* prefs, int16_t formId, CForm* form) {
    auto* dialog = new CPropEditDlg;
    if (dialog == nullptr) return nullptr;
    if (dialog->IPropEditDlg(prefs, formId, form) != 0) {
        dialog->Dispose();
        return nullptr;
    }
    // Reached only by a dialog that opened; after a failure gpPrefDlg still names the earlier one.
    gpPrefDlg = dialog;
    return dialog;
}
