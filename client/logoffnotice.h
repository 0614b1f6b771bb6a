// The notice that a connection was logged off: a form dialog on form 98
// titled with the site and the user, with the time of the logoff and the
// values of the server's logoff reply. The application keeps one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/formdialog.h"

inline constexpr int16_t kLogoffNoticeFormID = 98;

class CLogoffNotice : public CFormDialog {
public:
    ~CLogoffNotice() override;
    // Opens form 98; 0 or an error.
    int ILogoffNotice();
    // The notice's title ("^0 : ^1" of list 141 with the site and the user),
    // the time of the logoff (seconds since 1904) and the reply's three
    // values at its byte offsets 2, 10 and 6.
    void Fill(const std::string& site, const std::string& user, uint32_t when, const int32_t values[3]);
};
