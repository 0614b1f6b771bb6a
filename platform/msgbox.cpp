#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/textconv.h"

namespace {

std::mutex gMutex;
std::deque<int> gScripted;
std::vector<QvRecordedBox> gRecorded;
QvMessageBoxPresenter gPresenter = nullptr;
int gBeeps = 0;

// The answers of a box's buttons, left to right; empty for an unknown type.
std::vector<int> ButtonAnswers(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
    }
}

}  // namespace

int QvMessageBoxDefaultAnswer(UINT type) {
    std::vector<int> answers = ButtonAnswers(type);
    if (answers.empty()) return 0;
    size_t index = (type & MB_DEFMASK) >> 8;
    // A default beyond the last button falls back to the first, as Windows does.
    return index < answers.size() ? answers[index] : answers[0];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (ButtonAnswers(type).empty()) return 0;
    std::string textS = text ? text : "";
    std::string captionS = caption ? caption : "Error";
    if (std::getenv("QV_TRACE_BOXES")) {
        std::fprintf(stderr, "[message box] %s: %s\n", QvToUtf8(captionS).c_str(), QvToUtf8(textS).c_str());
    }
    int answer = 0;
    bool answered = false;
    QvMessageBoxPresenter presenter = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gScripted.empty()) {
            answer = gScripted.front();
            gScripted.pop_front();
            answered = true;
        } else {
            presenter = gPresenter;
        }
    }
    if (!answered) answer = presenter ? presenter(owner, textS.c_str(), captionS.c_str(), type) : QvMessageBoxDefaultAnswer(type);
    std::lock_guard<std::mutex> lock(gMutex);
    gRecorded.push_back(QvRecordedBox{owner, std::move(textS), std::move(captionS), type, answer});
    return answer;
}

BOOL MessageBeep(UINT) {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gBeeps;
    return TRUE;
}

void QvScriptMessageBoxAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (int a : answers) gScripted.push_back(a);
}

const std::vector<QvRecordedBox>& QvRecordedMessageBoxes() { return gRecorded; }

void QvClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecorded.clear();
    gScripted.clear();
    gBeeps = 0;
}

int QvMessageBeepCount() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gBeeps;
}

void QvSetMessageBoxPresenter(QvMessageBoxPresenter presenter) {
    std::lock_guard<std::mutex> lock(gMutex);
    gPresenter = presenter;
}
