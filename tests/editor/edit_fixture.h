// Editing tests: a pane with a host that records what it hears, and the
// document written as a native stream so that states can be compared.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "editor/edithost.h"
#include "foundation/handles.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {

class RecordingHost : public CDocEditHost {
public:
    void InsertHook(long offset, const char* text, long length) override {
        events.push_back("insert " + std::to_string(offset) + " " + std::to_string(length) + " " +
                         (text ? std::string(text, size_t(length)) : "(null)"));
    }
    void DeleteHook(long offset, long length) override {
        events.push_back("delete " + std::to_string(offset) + " " + std::to_string(length));
    }
    std::vector<std::string> events;
};

class EditTest : public EditorTest {
protected:
    CDocEditPane* MakeEditPane(const std::string& text = "", int32_t column = 300) {
        MakePane(column);
        pane->SetHost(&host);
        if (!text.empty()) SetText(text);
        return pane;
    }

    void Type(const std::string& keys) {
        for (char c : keys) {
            unsigned char b = static_cast<unsigned char>(c);
            pane->SetLastKeyCode(c);
            pane->InsertUndoableTyping(&b, 1, 1, kActionTyping);
        }
    }
    // Backspace as the key does: the byte before the caret goes, recorded as a
    // clearing.
    void Backspace() {
        const int32_t caret = pane->SelActive().offset;
        if (caret <= 0) return;
        pane->SetLastKeyCode(8);
        pane->SetSelect(caret - 1, caret - 1, 0, 0, 0);
        pane->DeleteText(caret - 1, caret, kActionClear, 1);
    }
    void ForwardDelete() {
        const int32_t caret = pane->SelActive().offset;
        pane->SetLastKeyCode(kDeleteKeyCode);
        pane->DeleteText(caret, caret + 1, kActionClear, 1);
    }

    // The whole document (text, runs, styles, objects) as a native stream.
    std::string Stream() {
        CDocParcel parcel;
        if (pane->HowMuchData() > 0 && !pane->CopyToParcel(0, int32_t(pane->HowMuchData()), &parcel, kContentRunsOnly))
            return "(copy failed)";
        if (pane->HowMuchData() == 0) return "(empty)";
        std::vector<uint8_t> out;
        parcel.Content()->ExportTQContent(&out, 20000, true);
        return std::string(out.begin(), out.end());
    }

    // The ids of the chain from the head's successor to the current action,
    // with a '-' after an action whose end-of-link mark is clear.
    std::string Chain() {
        std::string s;
        CUndoer& u = pane->GetUndoer();
        for (CAction* a = u.GetBaseAction()->GetNextAction(); a; a = a->GetNextAction()) {
            s += std::to_string(a->GetActionID());
            if (!a->GetEndOfLink()) s += "-";
            if (a == u.GetCurrentAction()) s += "*";
            s += " ";
        }
        return s;
    }

    static std::string HandleBytes(TQHandle h) {
        if (!h) return {};
        std::string s(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
        TQUnLock(h, 0);
        return s;
    }

    RecordingHost host;
};

}  // namespace edtest
