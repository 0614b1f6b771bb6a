// Form templates of choice fields: a field with choices, a list-only enum with
// a separator, long values shown through a multiplier and number formats, an
// always-open combo box followed by a text field, and a size selector.
#pragma once

#include <string>

#include "tests/framework/form_fixtures.h"

namespace choicefixtures {

// Field ids of ChoiceFieldsTemplate. Bounds are (left, top, right, bottom) in
// the form, whose root lies at the pane's origin.
enum : int {
    kChoiceField = 2001,   // class 91, editable, "Low;Medium=5;High", 10,10-150,30
    kEnumField = 2002,     // class 28, editable, "A;-;B", 10,40-150,60
    kScaledField = 2003,   // class 91, Value 1500, Multiplier 100, no format
    kPercentField = 2004,  // class 91, Value 1500, Multiplier 100, format "%d%%"
    kUnsafeFormat = 2005,  // class 91, Value 42, format "%s%n"
    kComboField = 2006,    // class 61, combo type 1, "Red;Green;Blue", 200,160-300,240
    kAfterCombo = 2007,    // class 17, editable, 200,250-300,270
    kSizeField = 2008,     // class 87, editable, "9;10;12;14", 10,160-60,180
};

inline constexpr char kChoiceList[] = "Low;Medium=5;High";

formfixtures::Bytes ChoiceFieldsTemplate();

}  // namespace choicefixtures
