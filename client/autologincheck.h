// Whether a settings document may log in by itself (AUTOLOGIN = 1) without the
// user being asked first. A document the user keeps in the settings folder may;
// so may one from elsewhere (a download, a mail attachment, a document handed
// over by another program) whose server a document of the settings folder also
// names. Any other document would connect to a server of its own choosing and
// send it the user ID: the user is asked first, naming the server, and a server
// allowed once is not asked about again while the program runs.
#pragma once

#include <string>

class CFile;

// `document` is the document's file, `settingsText` its keyword text. True when
// the automatic login may go ahead.
bool DocumentMayLogInByItself(CFile* document, const std::string& settingsText);
