// Fixtures of the generic dialog tests: the program's resources as the resource
// chain (its string lists), and optionally the test resources as the module the
// dialogs' templates come from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/debug_out.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/startup.h"
#include "foundation/tqtypes.h"
#include "platform/resources.h"
#include "tests/support/scripted_display.h"

extern const QvResourceTable kQvTestResources;

namespace dialogtest {

inline std::string P(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gpAppResFile;
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;
        TQClearRecordedDialogs();
        QvClearRecordedMessageBoxes();
        previousSink_ = TQSetDebugSink(nullptr);
    }
    void TearDown() override {
        TQSetDialogHandler(nullptr, nullptr);
        TQSetDebugSink(previousSink_);
        TQClearRecordedDialogs();
        QvClearRecordedMessageBoxes();
        gpAppResFile = saved_;
        app_->Dispose();
    }
    CResFile* saved_ = nullptr;
    CWinResFile* app_ = nullptr;
    TQDebugSink previousSink_ = nullptr;
};

// Templates 500 (a form) and 501 (a login) of tests/resources/test.rc.
class FormDialogTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        module_ = QvRegisterResourceModule(&kQvTestResources);
        savedInstance_ = gWinAppInstance;
        gWinAppInstance = module_;
    }
    void TearDown() override {
        gWinAppInstance = savedInstance_;
        QvUnregisterResourceModule(module_);
        DialogsTest::TearDown();
    }
    HINSTANCE module_ = nullptr;
    HINSTANCE savedInstance_ = nullptr;
};

}  // namespace dialogtest
