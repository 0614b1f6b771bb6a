// A form holding one field of every kind, for the integration runs of the
// form machinery: scripts played through qvharness form-run and the display
// test. The form fits the harness pane (400 x 300); the template and the
// resources it names are written at test time into the test's own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/framework/form_fixtures.h"

namespace allfieldsfixtures {

using formfixtures::Bytes;

// 'QVft' id of the template in the file WriteAllFieldsFixtureFile writes.
inline constexpr int16_t kAllFieldsFormID = 600;

// Field ids; bounds are (top, left, bottom, right) in form coordinates.
enum : int16_t {
    kString = 3001,        // class 17, "Text", 10,210-28,300
    kChoice = 3002,        // class 91, "Low;Medium=5;High", 10,310-28,390
    kCombo = 3003,         // class 61, "Red;Green;Blue", 85,340-103,390
    kNumeric = 3004,       // class 21, 1..10 step 2, value 9
    kPeriod = 3005,        // class 30, in days
    kGauge = 3006,         // class 22, 0..100 at 50
    kColour = 3007,        // class 58, red
    kDate = 3008,          // class 59, date only
    kAllOKButton = 3009,      // class 35, default button "OK", command 100
    kTabs = 3100,          // class 63, pages "First" and "Second", first in the tab order
    kAllTabField0 = 3101,     // a string field on each page
    kAllTabField1 = 3102,
    kFixedList = 3200,     // class 37, six rows "Row 0".."Row 5"
    kDupList = 3300,       // class 94, one group of the fields 3301 and 3302
    kAllDupFieldA = 3301,
    kAllDupFieldB = 3302,
    kDupButton = 3400,     // class 96 "Add", command 111 on the list
    kAllThreeStateBox = 3500, // class 27, three states, "Three states", 100,10-118,120
    kAllRadioGroup = 3600,    // class 67 "Choice" at 110,210-190,330
    kAllRadioFirst = 3601,    // radio buttons 3601-3603, values 1, 2, 3, 22 apart from 125
    kAllIconString = 3700,    // class 38, icon 15001 and "Icon text"
    kAllMarquee = 3800,       // class 69, "Scrolling news"
    kExpander = 3900,      // class 82 over the box array 3901 of two rows
    kExpanderRows = 3901,
    kIconField = 4000,     // class 32, icon 128
    kPictureField = 4001,  // class 34, picture 130
    kLine = 4100,          // class 23
    kRectangle = 4101,     // class 24, filled teal
    kRoundRect = 4102,     // class 25
    kOval = 4103,          // class 26
};

// Points of the form a click hits: inside the check box, the second and
// third radio buttons, and the duplication button.
inline constexpr int kCheckX = 20, kCheckY = 109;
inline constexpr int kRadioX = 230, kRadio2Y = 155, kRadio3Y = 177;
inline constexpr int kDupButtonX = 45, kDupButtonY = 273;

// The form: 400 x 300.
Bytes AllFieldsTemplate();

// The template as 'QVft' kAllFieldsFormID with the colour icon 128 and the
// picture 130 it names.
std::vector<formfixtures::tFixtureResource> AllFieldsResources();

// Writes them into a new resource file at the native path: true when written.
bool WriteAllFieldsFixtureFile(const std::string& native);

}  // namespace allfieldsfixtures
