// The program's access to the desktop's input method (platform/imm.h): editors
// that draw their own text show the composition in place through it, and the
// framework's editors tell it when they gain or lose the focus. Without an input
// method every operation answers its failure value and editors take their "no
// input method" paths.
#pragma once

#include <string>
#include <vector>

#include "framework/windows/fwtypes.h"
#include "platform/wintypes.h"

class CEditor;

class CInputMethod {
public:
    CInputMethod();
    ~CInputMethod() = default;
    CInputMethod(const CInputMethod&) = delete;
    CInputMethod& operator=(const CInputMethod&) = delete;

    // Whether the input method is in use (editors call it as they gain or lose
    // the focus); changes nothing.
    int EnableIME(int enable, CEditor* editor);
    // Shows the input method's current composition in `editor`, in place of the
    // one shown before. -1: no editor, no input method, or nothing to read.
    int UpdateCompositionString(CEditor* editor);
    // Takes the shown composition out of `editor` (when it shows one) and, with
    // insertResult, types the input method's chosen text in its place.
    int ClearCompositionString(CEditor* editor, int insertResult, int flag);
    // Asks the input method to complete (or cancel) the composition in progress.
    // -1: nothing to complete or cancel.
    int ForceEndComposition(int complete);
    // Places the candidate list at `point` (keeping clear of `exclude`); 0
    // without a point or an input method.
    int SetCandidatePos(TQPoint* point, RECT* exclude);
    // -1: no key processed by an input method.
    int GetVirtKey(HWND hwnd);

    // The editor showing the composition, and where and what it shows.
    CEditor* CompositionEditor() const { return mEditor; }
    long CompositionStart() const { return mStart; }
    const std::string& Composition() const { return mText; }
    long CursorPos() const { return mCursorPos; }

private:
    CEditor* mEditor = nullptr;
    std::string mText;
    long mStart = 0;
    long mCursorPos = -1;
    std::vector<unsigned char> mAttributes;
};

// The one instance (null until the application makes it).
extern CInputMethod* gpInputMethod;
// 1 when an input method is in use.
extern int gQVUsingIME;
