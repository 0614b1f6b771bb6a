// The input method: absent on this platform.
#include "framework/windows/texteditime.h"

CInputMethod* gpInputMethod = nullptr;
int gQVUsingIME = 0;

CInputMethod::CInputMethod() { gQVUsingIME = 0; }

int CInputMethod::EnableIME(int, CEditor*) { return gQVUsingIME; }

int CInputMethod::UpdateCompositionString(CEditor*) { return -1; }

int CInputMethod::ClearCompositionString(CEditor*, int, int) { return 0; }

int CInputMethod::ForceEndComposition(int) { return -1; }

int CInputMethod::SetCandidatePos(TQPoint*, RECT*) { return 0; }

int CInputMethod::GetVirtKey(HWND) { return -1; }
