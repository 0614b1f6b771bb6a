// The progress window of a file transfer: form 112 for a download, 113 for an
// upload. It shows the file's name, its size, the bytes moved, the percentage
// (as a number and on the gauge), the seconds left and whether the file opens
// when done. Closing it or pressing Cancel stops the transfer. The window and
// the transfer know each other only through the two callbacks given here: the
// transfer is told when the user stops it and when the window is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/formdialog.h"

inline constexpr int16_t kDownloadProgressFormID = 112;
inline constexpr int16_t kUploadProgressFormID = 113;

// The fields the transfer fills.
enum : int16_t {
    kProgressGaugeField = 1003,
    kProgressNameField = 1100,
    kProgressTotalField = 1101,
    kProgressDoneField = 1102,
    kProgressPercentField = 1103,
    kProgressSecondsLeftField = 1104,
    kProgressOpenWhenDoneField = 1202,
};

class CXfrProgressWind : public CFormDialog {
public:
    // onStop: the user closed the window or pressed Cancel (the transfer
    // stops, which closes the window). onGone: the window is being disposed.
    CXfrProgressWind(std::function<void()> onStop, std::function<void()> onGone);
    ~CXfrProgressWind() override;

    // Opens the form's window centred (or where the user left it); 0, 4026
    // when the form's template is missing, or another error.
    int IXfrProgressWind(int16_t formId, const std::string& fileName, bool opensWhenDone);
    // The figures of one update; secondsLeft < 0 leaves that field as it is.
    void ShowProgress(uint32_t total, uint32_t done, int32_t percent, int32_t secondsLeft, const std::string& title);
    // The transfer lets go: nothing is called back any more.
    void Detach();

    long DoCommand(long command) override;
    void UpdateMenus() override;

protected:
    int16_t PlacementKeyFor(int16_t formId) const override { return static_cast<int16_t>(formId + 10000); }

private:
    std::function<void()> fOnStop;
    std::function<void()> fOnGone;
};
