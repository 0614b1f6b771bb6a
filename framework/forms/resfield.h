// Resource fields: fields that show a resource named by its id. The icon field
// shows a colour icon and lets the user pick another from a pop-up chooser; the
// small icon field only shows one; the picture field shows a PICT picture, the
// resource of its id or picture data of its own that the user can paste, copy,
// clear and open in a window of its own.
#pragma once

#include <cstdint>

#include "framework/forms/field.h"

class CWind;

// Property ids of the resource fields.
enum : int32_t { kResFieldPropResourceID = 12, kPictFieldPropMacPicture = 13 };

// Extra data kind of the picture data that templates and form documents carry.
inline constexpr int16_t kExtraMacPicture = 101;

// Attribute bit of the icon and picture fields: the frame lies outside the
// content.
inline constexpr uint32_t kResFieldFramed = 0x8000;

class CResField : public CField {
public:
    static constexpr int32_t kClassID = 31;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // The id, sign-extended; 1.
    int GetLong(int32_t* value) override;
    // The same id changes nothing (0); another becomes the id, counts as set,
    // may be asked for again when missing, and is redrawn (1).
    int SetLong(int32_t value) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    // Delete on an editable field clears the id.
    int DoKeyDownExtra(int16_t character, int16_t key) override;

    int16_t GetResourceID() const { return fResourceID; }
    // Whether SetLong ever changed the id (an id of 0 then counts as set).
    bool IsSet() const { return fSet; }
    bool MissingAsked() const { return fMissingAsked; }

protected:
    // Asks the form once whether it can supply the missing resource.
    void AskForMissing(TQOSType type);
    // Lays the content over the absolute bounds; a framed field's frame goes
    // around it.
    void CalcFramedAreas();

    int16_t fResourceID = 0;
    bool fSet = false;
    bool fMissingAsked = false;
};

class CIconField : public CResField {
public:
    static constexpr int32_t kClassID = 32;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // The icon's size (plus the frame); none for an id of 0 never set.
    int GetOptimalSize(RECT* rect, int32_t extraWidth, int32_t extraHeight) override;
    void Draw(int flags) override;
    // Only a space opens the chooser.
    int StartEditor(int16_t character, int16_t key) override;
    // The icon chooser, or null when it cannot be opened.
    CEditor* CreateEditor() override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    // Paste is swallowed; Clear clears the id and validates the field.
    long DoCommand(long command) override;
    // Clear is enabled while the field has an id.
    void UpdateMenus() override;
    void CalcAreas() override;
};

class CSmallIconField : public CResField {
public:
    static constexpr int32_t kClassID = 33;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
};

class CPictField : public CResField {
public:
    static constexpr int32_t kClassID = 34;

    CPictField() = default;
    ~CPictField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // Fails (0) while the field holds its own picture.
    int GetLong(int32_t* value) override;
    // Frees the own picture, then sets the id.
    int SetLong(int32_t value) override;
    // The bytes become the own picture; the length, or 0 without memory.
    int32_t SetBinary(const void* bytes, int32_t length) override;
    int32_t GetBinary(void* buffer, int32_t size) override;
    int32_t HowMuchBinary() override;
    // Kind 101 is picture data, accepted only when it ends in 0xFF and starts
    // with its own length (modulo 65536).
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    int GetOptimalSize(RECT* rect, int32_t extraWidth, int32_t extraHeight) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    // Opens the picture window, or brings it forward; always handled.
    int DblClick(TQPoint where) override;
    // Backspace clears the own picture; other keys are ignored.
    void DoKeyDown(int16_t character, int16_t key) override;
    int StartEditor(int16_t character, int16_t key) override;
    CEditor* CreateEditor() override { return nullptr; }
    int32_t GetDataFromEditor(CEditor* editor) override;
    // Cut, Copy, Paste and Clear of the picture through the parcel clipboard.
    long DoCommand(long command) override;
    void CalcAreas() override;

    TQHandle GetPicture() const { return hMacPicture; }
    CWind* GetPictureWindow() const { return fPictureWindow; }

protected:
    // Copies the picture (own, else the resource) to the clipboard.
    void CopyPicture();
    // Replaces the own picture with the clipboard's bitmap as a PICT.
    void PastePicture();
    // Frees the own picture; false when there was none.
    bool FreePicture();
    // After a paste or clear: drawn at once, the window forgotten, the field
    // completed.
    void PictureChanged();

    TQHandle hMacPicture = 0;
    CWind* fPictureWindow = nullptr;
};

CPropertyRoot* ClassRegCResField();
CPropertyRoot* ClassRegCIconField();
CPropertyRoot* ClassRegCSmallIconField();
CPropertyRoot* ClassRegCPictField();
