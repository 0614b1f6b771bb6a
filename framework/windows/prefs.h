// Preferences: settings objects that hold preferences addressed by a field id
// and a sub-field index, tell registered listeners about every change, and are
// edited through the property editor dialog over a form whose fields carry the
// preference ids. The application's local preferences are one such object,
// made at start from the defaults of the preferences form ('QVft' 127) and
// stored in the local preferences file as resource 'QVpf' 0.
//
// A preference id is the field id in the low 16 bits and the sub-field index in
// the high 16 bits. Preferences are held as the property root's dynamic
// properties under their ids.
#pragma once

#include <cstdint>

#include "foundation/property.h"

class CForm;
class CPropEditDlg;
class CRegisteredPref;
class CResFile;

// The preferences form and the print-layout preference form.
inline constexpr int16_t kPrefsFormID = 127;
inline constexpr int16_t kPrintPrefsFormID = 180;
// Commands that open them.
inline constexpr long kCmdEditPrintPrefs = 134;
inline constexpr long kCmdEditPrefs = 149;
// Where the local preferences are kept in the preferences file.
inline constexpr TQOSType kPrefsResType = FourCC('Q', 'V', 'p', 'f');
inline constexpr int16_t kPrefsResID = 0;

class CGlobalPrefs : public CPropertyRoot {
public:
    static constexpr int32_t kClassID = 80;

    CGlobalPrefs() = default;
    // Saves when dirty and a resource file is set; detaches every listener.
    ~CGlobalPrefs() override;

    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // 1 done or unchanged; 0 when the value could not be stored (no listener
    // is told then).
    virtual int SetLong(int16_t fieldId, int16_t index, int32_t value);
    // Kinds 9 (binary) and 13 (text) only.
    virtual int SetLargeData(int32_t kind, int16_t fieldId, int16_t index, const void* data, int32_t length);
    // Where subclasses fetch and store their settings elsewhere.
    virtual int Open() { return 0; }
    virtual int Close() { return 0; }

    // Loads the defaults from the preferences form: 0, or -1 when the form is
    // missing or cannot be read.
    int IGlobalPrefs();
    int32_t RefreshFromForm(TQHandle form);
    int32_t RefreshFromPropertyStream(CPropertyStream* stream);
    int32_t RefreshFromResFile(CResFile* file);
    int32_t SaveToPropertyStream(CPropertyStream* stream) { return SaveProperties(stream); }
    // 0, or the file's error (the object then stays dirty).
    int32_t SaveToResFile(CResFile* file);

    int SetString(int16_t fieldId, int16_t index, const void* data, int32_t length) {
        return SetLargeData(kPropText, fieldId, index, data, length);
    }
    int SetBinary(int16_t fieldId, int16_t index, const void* data, int32_t length) {
        return SetLargeData(kPropBlock, fieldId, index, data, length);
    }
    // 1 when found as a 32-, 16- or 8-bit number (sign-extended).
    int GetLong(int16_t fieldId, int16_t index, int32_t* value);
    // 1 when found with that kind; *length in: the buffer's size, out: the bytes copied.
    int GetString(int16_t fieldId, int16_t index, void* buffer, int32_t* length);
    int GetBinary(int16_t fieldId, int16_t index, void* buffer, int32_t* length);
    // The length when the preference holds that kind, 0 when it does not
    // exist, -1 when it holds another kind.
    int32_t GetStringLen(int16_t fieldId, int16_t index);
    int32_t GetBinaryLen(int16_t fieldId, int16_t index);

    void SetResFile(CResFile* file) { mResFile = file; }
    CResFile* GetResFile() const { return mResFile; }
    void SetPropertyStream(CPropertyStream* stream) { mStream = stream; }
    void SetDirty(int dirty) { mDirty = dirty; }
    int IsDirty() const { return mDirty; }

    void AddToLinkedList(CRegisteredPref* listener);
    void RemoveFromLinkedList(CRegisteredPref* listener);

    static int32_t PreferenceID(int16_t fieldId, int16_t index) {
        return static_cast<int32_t>(static_cast<uint16_t>(fieldId) | (static_cast<uint32_t>(index) << 16));
    }

protected:
    int GetLarge(int32_t kind, int16_t fieldId, int16_t index, void* buffer, int32_t* length);
    int32_t GetLargeLen(int32_t kind, int16_t fieldId, int16_t index);
    void Broadcast(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length);

    CRegisteredPref* mListeners = nullptr;
    CResFile* mResFile = nullptr;
    CPropertyStream* mStream = nullptr;
    int mDirty = 0;
};

// Settings groups kept elsewhere; the message body's preferences derive from it.
class CPrefsGroup : public CGlobalPrefs {
public:
    // Destroys the object; its destructor saves when dirty.
    virtual void SaveAndDispose() { Dispose(); }
};

// A listener of one settings object (the local one when none is given), for a
// range of field ids (first and last inclusive; both 0 unless given).
class CRegisteredPref {
public:
    explicit CRegisteredPref(CGlobalPrefs* prefs);
    CRegisteredPref(int16_t firstId, int16_t lastId, CGlobalPrefs* prefs);
    virtual ~CRegisteredPref();

    virtual void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) = 0;
    virtual void FinishedBroadcast(CPropertyRoot* edited) {}

    // Moves the listener to another settings object (the local one for null).
    void UseThisPrefObj(CGlobalPrefs* prefs);
    void SetStartID(int16_t id) { mStartID = id; }
    void SetEndID(int16_t id) { mEndID = id; }
    int16_t GetStartID() const { return mStartID; }
    int16_t GetEndID() const { return mEndID; }
    CGlobalPrefs* GetPrefObj() const { return mPrefs; }
    bool Wants(int16_t fieldId) const { return fieldId >= mStartID && fieldId <= mEndID; }

private:
    friend class CGlobalPrefs;
    CRegisteredPref* mPrev = nullptr;
    CRegisteredPref* mNext = nullptr;
    CGlobalPrefs* mPrefs = nullptr;
    int16_t mStartID = 0;
    int16_t mEndID = 0;
};

// The local settings object, or null; the newest preference edit dialog.
extern CGlobalPrefs* pLocalPrefs;
extern CPropEditDlg* gpPrefDlg;

// Makes the local preferences from the preferences form: 6001 when memory runs
// out, else 0 (without the form the program runs without local preferences).
int TQCreateLocalPrefs();
// Destroys the local preferences (saving them when dirty).
void TQDestroyLocalPrefs();
CGlobalPrefs* TQGetLocalPrefs();
// A property editor dialog over the local preferences with the form; null
// without local preferences or when the dialog cannot be opened.
CPropEditDlg* TQUserEditPrefs(int16_t formId, CForm* form);
CPropEditDlg* TQUserEditThesePrefs(CGlobalPrefs* prefs, int16_t formId, CForm* form);

CPropertyRoot* ClassRegCGlobalPrefs();
