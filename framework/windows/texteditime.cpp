// The input method: the composition of the desktop's input method, shown in
// the editor that has the focus as provisional typing.
#include "framework/windows/texteditime.h"

#include <algorithm>

#include "framework/windows/editor.h"
#include "framework/windows/undo.h"
#include "foundation/debug_out.h"
#include "platform/eventloop.h"
#include "platform/imm.h"

CInputMethod* gpInputMethod = nullptr;
int gQVUsingIME = 0;

namespace {

// The main window's input context for the life of one call.
class Context {
public:
    // The window is kept beside its context because the release must name the same window the
    // context was taken from.
    Context() : mWindow(ghMainWindow), mContext(ImmGetContext(ghMainWindow)) {}
    ~Context() {
        if (mContext) ImmReleaseContext(mWindow, mContext);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    explicit operator bool() const { return mContext != nullptr; }
    HIMC get() const { return mContext; }

    // What `index` names, or false when it cannot be read.
    template <class Bytes>
    bool Read(DWORD index, Bytes& out) const {
        // With no buffer the call answers the size in bytes. Negative is an error and zero is a
        // valid empty answer, so an empty composition reads as true with an empty `out`.
        const LONG size = ImmGetCompositionStringA(mContext, index, nullptr, 0);
        if (size < 0) return false;
        out.resize(static_cast<size_t>(size));
        if (size == 0) return true;
        const LONG got = ImmGetCompositionStringA(mContext, index, out.data(), static_cast<DWORD>(size));
        if (got < 0) return false;
        // The second call may deliver fewer bytes than the first announced, so `out` is cut to
        // what arrived.
        out.resize(static_cast<size_t>(got));
        return true;
    }

private:
    HWND mWindow;
    HIMC mContext;
};

}  // namespace

// Availability is asked once, here; EnableIME only reports this stored answer.
CInputMethod::CInputMethod() { gQVUsingIME = QvImeAvailable() ? 1 : 0; }

int CInputMethod::EnableIME(int, CEditor*) { return gQVUsingIME; }

int CInputMethod::UpdateCompositionString(CEditor* editor) {
    if (!editor) return -1;
    Context context;
    if (!context) return -1;
    std::string text;
    if (!context.Read(GCS_COMPSTR, text)) return -1;
    // The old composition goes only after the new text has been read, so a failed read leaves the
    // shown one in place. It must also go before the fields below are set, because clearing resets
    // them.
    ClearCompositionString(editor, 0, text.empty() ? 1 : 0);
    if (text.empty()) return 0;

    // Clearing left the selection at the old start, so the replacement begins at the same place:
    // "ka" shown at 10 to 12 is deleted, the selection becomes 10, and the new text starts at 10.
    long start = 0, end = 0;
    editor->GetSelection(&start, &end);
    mEditor = editor;
    mText = text;
    mStart = start;
    editor->InsertTempTyping(reinterpret_cast<unsigned char*>(mText.data()), static_cast<long>(mText.size()));

    // Runs of the characters being converted are marked.
    if (context.Read(GCS_COMPATTR, mAttributes)) {
        const size_t n = std::min(mAttributes.size(), mText.size());
        // Each pass takes one run of equal target state. With mStart 10 and only bytes 1 and 2
        // being targets, the runs are 0-1, 1-3 and 3-n, and StyleConverted gets 11 to 13.
        for (size_t i = 0; i < n;) {
            const bool target = mAttributes[i] == ATTR_TARGET_CONVERTED || mAttributes[i] == ATTR_TARGET_NOTCONVERTED;
            size_t j = i + 1;
            while (j < n && (mAttributes[j] == ATTR_TARGET_CONVERTED || mAttributes[j] == ATTR_TARGET_NOTCONVERTED) == target)
                ++j;
            if (target) editor->StyleConverted(mStart + static_cast<long>(i), mStart + static_cast<long>(j));
            i = j;
        }
    }
    const LONG cursor = ImmGetCompositionStringA(context.get(), GCS_CURSORPOS, nullptr, 0);
    // The position comes as the return value, without a buffer. Values below -1 are errors and
    // leave the -1 that clearing stored.
    if (cursor >= -1) {
        mCursorPos = cursor;
        TQprintf(" New Cursor Pos: %ld\n", static_cast<long>(cursor));
    }
    return 0;
}

int CInputMethod::ClearCompositionString(CEditor* editor, int insertResult, int flag) {
    // Text is deleted only from the editor that shows it; in another one the stored offsets would
    // mean nothing.
    if (editor && editor == mEditor && !mText.empty()) {
        editor->DeleteText(mStart, mStart + static_cast<long>(mText.size()), kActionNone, flag);
        editor->SetSelection(mStart, mStart);
    }
    if (insertResult && editor) {
        Context context;
        std::string chosen;
        if (context && context.Read(GCS_RESULTSTR, chosen) && !chosen.empty())
            editor->InsertUndoableTyping(reinterpret_cast<unsigned char*>(chosen.data()),
                                         static_cast<long>(chosen.size()), 1, kActionTyping);
    }
    mText.clear();
    mAttributes.clear();
    mEditor = nullptr;
    mCursorPos = -1;
    return 0;
}

int CInputMethod::ForceEndComposition(int complete) {
    Context context;
    if (!context) return -1;
    // ImmNotifyIME answers nonzero for success, which becomes 0 here.
    return ImmNotifyIME(context.get(), NI_COMPOSITIONSTR, complete ? CPS_COMPLETE : CPS_CANCEL, 0) ? 0 : -1;
}

int CInputMethod::SetCandidatePos(TQPoint* point, RECT* exclude) {
    if (!point) return 0;
    Context context;
    if (!context) return 0;
    CANDIDATEFORM form{};
    form.dwStyle = exclude ? CFS_EXCLUDE : CFS_CANDIDATEPOS;
    form.ptCurrentPos = POINT{point->x, point->y};
    if (exclude) form.rcArea = *exclude;
    return ImmSetCandidateWindow(context.get(), &form);
}

int CInputMethod::GetVirtKey(HWND hwnd) {
    Context context;
    if (!context) return -1;
    return static_cast<int>(ImmGetVirtualKey(hwnd));
}
