// The about box: a form dialog on form 140 with the client's version in its
// second line. One at a time: asking again brings it to the front.
#pragma once

#include <cstdint>

#include "framework/forms/formdialog.h"

inline constexpr int16_t kAboutFormID = 140;
inline constexpr long kCmdAbout = 10;

class CAbout : public CFormDialog {
public:
    ~CAbout() override;
    // Opens form 140 and puts the version text in place of ^0 of field 1002;
    // 0 or an error.
    int IAbout();
    // Command 10: brings the open about box forward, or opens it.
    static void GlobCmd();

    static CAbout* gAbout;
};
