// The field base and the fields that hold a block of bytes.
//
// CField is the base of every form field that is not a group: a content
// rectangle inset from the bounds, the text cursor, the Edit-menu commands, the
// rule that decides whether a typed key opens the in-place editor, and the
// rectangle the editor is placed in. CVariableDataField holds the field's bytes
// in a handle (property `h`); COwnerDraw holds raw bytes that its form draws.
#pragma once

#include <cstdint>

#include "framework/forms/box.h"
#include "framework/windows/fwtypes.h"

class CEditor;

// Attribute bits the fields read beyond those of the box.
enum : uint32_t {
    kFieldFramedEntry = 0x8000,  // framed as an entry field even when not editable
};

// Property ids of the fields.
enum : int32_t { kFieldPropData = 9, kFieldPropMaxChars = 26, kFieldPropBinary = 28 };

// The class of a fixed list (its fields keep their full content rectangle).
inline constexpr int32_t kFixedListClassID = 37;

// Cursor resources: the arrow and the text cursor.
inline constexpr int kArrowCursor = 137;
inline constexpr int kTextCursor = 132;

// Edit commands of fields.
enum : long { kFieldCmdCut = 18, kFieldCmdCopy = 19, kFieldCmdPaste = 20, kFieldCmdClear = 21 };

// The key codes that end editing, given to editors as their break keys.
extern const char FormBreakKeys[];
extern const char FormBreakKeysSingleLine[];
extern const char FormBreakKeysMultiLine[];

class CField : public CBox {
public:
    static constexpr int32_t kClassID = 14;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void CalcAreas() override;

    // Whether a typed key opens the editor: not on a field that cannot be
    // edited or is protected, nor for a space on a selectable field.
    virtual int StartEditor(int16_t character, int16_t key);
    virtual void UpdateCursor(TQPoint where);
    // Copy (19): 1, also on an empty field; not handled (0) on a password field.
    virtual long DoCommand(long command);
    virtual void UpdateMenus();

    // The rectangle of the in-place editor.
    void GetEditorBounds(RECT* out);
    // The height of a line of the field's font (ascent + descent), with the
    // font made current.
    int SelectFieldFont();
};

class CVariableDataField : public CField {
public:
    static constexpr int32_t kClassID = 15;

    CVariableDataField();
    ~CVariableDataField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // Equal bytes change nothing; otherwise the bytes replace the field's and the
    // content is redrawn. The length, or -1 when they cannot be copied.
    int32_t SetText(const void* bytes, int32_t length) override;
    int32_t GetText(void* buffer, int32_t size) override;
    int32_t HowMuchText() override;
    virtual void GetPrimaryProperty(int32_t* id, int32_t* kind);

    TQHandle GetHandle() const { return h; }

protected:
    int32_t SetBytes(const void* bytes, int32_t length);
    int32_t GetBytes(void* buffer, int32_t size);
    int32_t HowManyBytes();

    TQHandle h = 0;
};

class COwnerDraw : public CVariableDataField {
public:
    static constexpr int32_t kClassID = 16;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The data are raw bytes: no text.
    int32_t SetText(const void*, int32_t) override { return 0; }
    int32_t GetText(void*, int32_t) override { return 0; }
    int32_t HowMuchText() override { return 0; }
    int32_t SetBinary(const void* bytes, int32_t length) override { return SetBytes(bytes, length); }
    int32_t GetBinary(void* buffer, int32_t size) override { return GetBytes(buffer, size); }
    int32_t HowMuchBinary() override { return HowManyBytes(); }
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    // The frame and the filled content; the form draws the data.
    void Draw(int flags) override;
};

CPropertyRoot* ClassRegCField();
CPropertyRoot* ClassRegCVariableDataField();
CPropertyRoot* ClassRegCOwnerDraw();
