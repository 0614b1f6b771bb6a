// The text edit pane: the framework's plain-text editor over the system edit
// control. It is the in-place editor of text fields, buttons, tab titles and
// numeric fields. The framework keeps lines separated by CR alone, the control
// by CR LF; the pane converts both ways. Keys come through the framework's key
// handling (break keys end editing), the first modification is reported once
// through OnDirty, and the pane finds text, prints page by page and exports its
// text.
#pragma once

#include <cstdint>

#include "framework/windows/commands.h"
#include "framework/windows/editor.h"

// View id of the in-place editor of a form field.
inline constexpr int kEditorViewID = 32000;

// Attribute bits IEditPane reads.
inline constexpr long kEditAttrRight = 0x80000;
inline constexpr long kEditAttrJustified = 0x100000;
inline constexpr long kEditAttrCentre = 0x800000;

// Commands of the pane.
enum : long {
    kCmdEditorDoubleClick = 257,
    kCmdEditorClicked = 258,
    kCmdEditorLostFocus = 262,
};

// The window flags of the control's pane.
inline constexpr uint16_t kEditPaneFlags = 0x7000;
// The most bytes Replace and Append put in at once.
inline constexpr long kMaxReplaceBytes = 1024;
// Error: the text cannot be read.
inline constexpr int kEditErrNoMemory = 6001;

class CEditPane : public CEditor {
public:
    CEditPane() = default;
    ~CEditPane() override;

    virtual int IEditPane(int id, long attributes, RECT* rect, CView* owner, CCommandHandler* boss, int topLine);
    // Selects the end and replaces it with the text.
    virtual void Append(unsigned char* text, long length);
    // Tell a subclass that keeps its own copy of the text what changed (Flush).
    virtual void InsertHook(long offset, unsigned char* text, short length) {}
    virtual void DeleteHook(long offset, short length) {}

    // Editor data.
    long SetData(unsigned char* data, long length) override { return SetText(data, length); }
    // Up to `max` bytes of the text with every LF removed (CR LF becomes CR);
    // the byte after max is left alone. The new length.
    long GetData(unsigned char* buffer, long max) override;
    long HowMuchData() override { return GetTextLength(); }
    void SetEditable(int on) override;
    int IsDirty() override;
    void ResetDirty() override;
    void SetDirty() override;
    void SetSelection(long start, long end) override;
    void GetSelection(long* start, long* end) override;
    int InsertUndoableTyping(unsigned char* text, long length, int, tActionID) override { return text ? 1 : 0; }
    int InsertTempTyping(unsigned char* text, long length) override { return text ? 1 : 0; }
    void DeleteText(long, long, tActionID, int) override {}
    void StyleConverted(long, long) override {}

    // Command handler and window.
    void Dispose() override;
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;
    // Searches for the length-prefixed pattern, ignoring case, from the start or
    // (flags bit 0x1) from the end of the selection; selects a match: 1, else 0.
    long Find(unsigned char* pattern, long flags) override;
    void Flush() override;
    int SaveToStream(CTextOutStream* stream) override;
    void AdjustBounds() override {}
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int RenderPage(RECT* page, int draw, long* more) override;

    // Replaces the whole text; lone CRs become CR LF. The length.
    long SetText(unsigned char* text, long length);
    long GetTextLength();
    // Replaces the selection with at most 1024 bytes (no line-end conversion, not
    // undoable) and clears the modification: program text is no modification.
    void Replace(unsigned char* text, long length);
    void SetMaxChars(long max);
    void SetAutoScroll(int) {}

    int IsMultiLine() const { return mMultiLine; }
    void SetMultiLine(int on) { mMultiLine = on; }
    int IsPassword() const { return mPassword; }
    void SetPassword(int on) { mPassword = on; }
    int GetAlignment() const { return mAlignment; }
    HFONT GetFont() const { return mFont; }
    int GetRenderedHeight() const { return mRenderedHeight; }

protected:
    // After a change from the user: OnDirty once per modification.
    void CheckDirty();
    // The control's own procedure.
    LRESULT Control(UINT msg, WPARAM wParam, LPARAM lParam);
    void DrawTopLine();
    // The whole text, false when it cannot be read.
    bool ReadText(unsigned char** text, long* length);

    int mMultiLine = 1;
    int mPassword = 0;
    int mAlignment = 0;
    int mModificationReported = 0;
    HBRUSH mTopLineBrush = nullptr;
    RECT mTopLineRect = {0, 0, 0, 0};
    HFONT mFont = nullptr;
    int mRenderedHeight = 0;
};
