// The program's access to a system input method. There is none on this
// platform: the input method is never in use, and every operation answers its
// failure value, so editors take their "no input method" paths.
#pragma once

#include "framework/windows/fwtypes.h"
#include "platform/wintypes.h"

class CEditor;

class CInputMethod {
public:
    CInputMethod();
    ~CInputMethod() = default;

    // Whether the input method is in use (editors call it as they gain or lose
    // the focus); changes nothing.
    int EnableIME(int enable, CEditor* editor);
    // -1: no composition to show.
    int UpdateCompositionString(CEditor* editor);
    int ClearCompositionString(CEditor* editor, int insertResult, int flag);
    // -1: nothing to complete or cancel.
    int ForceEndComposition(int complete);
    // 0: no candidate window to place.
    int SetCandidatePos(TQPoint* point, RECT* exclude);
    // -1: no key processed by an input method.
    int GetVirtKey(HWND hwnd);
};

// The one instance (null until the application makes it).
extern CInputMethod* gpInputMethod;
// 1 when an input method is in use; always 0 here.
extern int gQVUsingIME;
