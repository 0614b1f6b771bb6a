// A form template of the button kinds, check boxes, radio buttons, icon
// strings, concatenations and marquees, for the tests and the qvharness form
// verbs. The template is written at test time into the test's own resource
// file; no shared fixture file holds it.
#pragma once

#include <string>

#include "tests/framework/form_fixtures.h"

namespace buttonsfixtures {

using formfixtures::Bytes;

// 'QVft' id of the template in the file WriteButtonsFixtureFile writes.
inline constexpr int16_t kButtonsFormID = 310;

// Field ids of the template.
enum : int16_t {
    kOKButton = 2001,         // default button "OK", command 100
    kRepeatButton = 2002,     // auto-repeat button "More", command 300
    kURLButton = 2003,        // URL button "Site", https://example.com/
    kPlainButton = 2004,      // "Check", no command: the form validates it
    kIconButton = 2005,       // icon 15001 above the caption "Mark"
    kThreeStateBox = 2010,    // check box of three states, "Three states"
    kPlainBox = 2011,         // check box of two states, "Plain", state 1
    kRadioGroup = 2020,       // radio group "Choice"
    kRadioFirst = 2021,       // radio buttons 2021-2023, values 1, 2, 3
    kIconString = 2030,       // icon string "Icon text" with icon 15001
    kConcatenation = 2040,    // the texts of 2050 and 2051 joined by ", "
    kFirstName = 2050,        // string "Ann"
    kLastName = 2051,         // string "Bob"
    kMarquee = 2060,          // marquee "Scrolling news" 100 pixels wide
};
inline constexpr long kOKCommand = 100;
inline constexpr long kRepeatCommand = 300;
inline constexpr char kSiteURL[] = "https://example.com/";

// The form: 420 x 300.
Bytes ButtonsTemplate();

// Writes a resource file holding the template as 'QVft' kButtonsFormID at the
// native path: true when written.
bool WriteButtonsFixtureFile(const std::string& native);

}  // namespace buttonsfixtures
