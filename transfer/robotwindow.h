// The File Transfer window (form 171) of the robots that copy trees between the
// server and the disk and of the address-book importer: the folder being
// walked, the status line, the item under way, the counts and bytes, the
// percentage on the gauge, the rate and the seconds left, "Close when
// finished", "Open Folder" and the cancel button (which reads "Close" once
// the robot has finished). Problems go to a log pane that opens below the
// form the first time one is reported; the window grows to hold it.
//
// The window and its robot know each other only through the callbacks given
// here: the robot is asked whether the window may close (it stops the item
// under way first) and told when the window is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/formdialog.h"

class CEditPane;
class CQVClientConnObj;

inline constexpr int16_t kRobotFormID = 171;

// The fields of form 171.
enum : int16_t {
    kRobotCancelField = 1000,
    kRobotStatusField = 1001,
    kRobotGaugeField = 1003,
    kRobotFolderLabelField = 1010,
    kRobotFolderField = 1011,
    kRobotCloseWhenDoneField = 1012,
    kRobotCountedField = 1014,
    kRobotDoneField = 1016,
    kRobotRateField = 1018,
    kRobotItemField = 1100,
    kRobotTotalField = 1101,
    kRobotMovedField = 1102,
    kRobotPercentField = 1103,
    kRobotRemainingField = 1104,
};
// The view id of the log pane and the height it adds to the window.
inline constexpr int kRobotLogPaneID = 1212;
inline constexpr int kRobotLogHeight = 200;
// The server preference that keeps "Close when finished".
inline constexpr int16_t kPrefCloseWhenFinished = 1130;
// "Open Folder".
inline constexpr long kCmdRobotOpenFolder = 3;

class CRobotWindow : public CFormDialog {
public:
    struct tCallbacks {
        // The user closes the window: answers whether it may close now (the
        // robot stops what is under way; while it waits for the server it
        // only records the request and the window stays).
        std::function<bool()> onClose;
        // "Open Folder".
        std::function<void()> onOpenFolder;
        // The window is being disposed.
        std::function<void()> onGone;
    };

    // `conn` keeps the "Close when finished" preference (none: not kept).
    CRobotWindow(tCallbacks callbacks, CQVClientConnObj* conn);
    ~CRobotWindow() override;

    // Opens form 171; 0, 4026 when the form's template is missing, or the
    // error.
    int IRobotWindow();

    void SetFieldText(int16_t field, const std::string& text);
    std::string GetFieldText(int16_t field) const;
    // The cancel button becomes the "Close" button of a finished robot (the
    // label of the close command, without its mnemonic mark).
    void ShowFinished();
    bool CloseWhenFinished() const;
    // Appends one entry to the log: the error's text (when any) and the
    // message. The log pane opens with the first entry.
    void AppendLog(const std::string& errorText, const std::string& message);
    // The log as shown (empty before the first entry).
    std::string LogText() const;
    bool HasLog() const { return fLog != nullptr; }
    // The robot lets go: nothing is called back any more.
    void Detach();

    long DoCommand(long command) override;
    // Asks the robot (the close box, Close and Cancel alike).
    int CanClose() override;
    void UpdateMenus() override;

protected:
    int16_t PlacementKeyFor(int16_t formId) const override { return static_cast<int16_t>(formId + 10000); }

private:
    int OpenLog();

    tCallbacks fCallbacks;
    CQVClientConnObj* fConn;
    CEditPane* fLog = nullptr;
};
