// The desktop's side of the URL schemes: a desktop entry "qvclient.desktop" in
// the user's applications folder ($XDG_DATA_HOME/applications) that starts the
// program with the URL as its one argument, made the default handler of a scheme
// with xdg-mime. Nothing is written outside the user's own folders.
//
// With QV_HOME set (tests and private installs) the desktop is left alone unless
// XDG_DATA_HOME and XDG_CONFIG_HOME name the folders to use.
//
// An installed program registers at every start (TQRegisterProtocol); one run
// from elsewhere (a build tree) only when the user asks: "qvclient --register-desktop".
#pragma once

#include <string>

inline constexpr char kDesktopEntryName[] = "qvclient.desktop";

// The entry's text for the program at `programPath` (native path).
std::string TQDesktopEntryText(const std::string& programPath, const std::string& productName);
// The folder the entry goes to ("" when the desktop is to be left alone).
std::string TQDesktopApplicationsFolder();
// Writes the entry and makes it the default handler of x-scheme-handler/<scheme>:
// 0 done, 1 left alone (see above), -1 failed.
int TQRegisterDesktopScheme(const char* scheme);
// Takes the entry off as the default handler of x-scheme-handler/<scheme> in the
// user's mimeapps.list (other programs' associations stay): 0 done or nothing to
// take off, 1 left alone (see above), -1 failed.
int TQUnregisterDesktopScheme(const char* scheme);
