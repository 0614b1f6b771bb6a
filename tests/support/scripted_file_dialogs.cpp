/*
 * Each dialog request is logged and then answered from a queue shared with the test; an empty
 * answer or an empty queue is reported as a cancel.
 */
#include "tests/support/scripted_file_dialogs.h"

#include <deque>
#include <utility>

namespace {

std::deque<std::string> gAnswers;
std::vector<QvFileDialogRequest> gRecord;

bool ScriptedPresenter(const QvFileDialogRequest& request, std::string& chosenPath) {
    gRecord.push_back(request);
    if (gAnswers.empty()) return false;
    chosenPath = std::move(gAnswers.front());
    gAnswers.pop_front();
    return !chosenPath.empty();
}

}  // namespace

void QvInstallScriptedFileDialogs() { QvSetFileDialogPresenter(ScriptedPresenter); }

void QvScriptFileDialogAnswers(std::vector<std::string> answers) {
    // Replaces the whole queue, so answers left over from an earlier script are dropped.
    gAnswers.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

const std::vector<QvFileDialogRequest>& QvRecordedFileDialogs() { return gRecord; }

void QvClearRecordedFileDialogs() {
    gRecord.clear();
    gAnswers.clear();
}
