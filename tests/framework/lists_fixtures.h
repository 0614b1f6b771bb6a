// Form templates of the list and tab boxes, built record by record with the
// property-stream builder of the form fixtures: a tab group of three pages, a
// fixed list of rows, a duplication list with its group template and a
// button that appends a group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/framework/form_fixtures.h"

namespace listsfixtures {

using formfixtures::Bytes;

// Field ids of ListsTemplate.
enum : int16_t {
    kTabsID = 1100,
    kTabField0 = 1101,  // one string field on each page
    kTabField1 = 1102,
    kTabField2 = 1103,
    kFixedListID = 1200,
    kDupListID = 1300,
    kDupFieldA = 1301,  // the two fields of each duplicated group
    kDupFieldB = 1302,
    kAppendButtonID = 1400,
};

// The bounds of the pieces of ListsTemplate, in form coordinates.
inline constexpr int kTabsTop = 10, kTabsLeft = 10, kTabsBottom = 110, kTabsRight = 330;
inline constexpr int kListTop = 124, kListLeft = 10, kListBottom = 194, kListRight = 150;
inline constexpr int kDupTop = 124, kDupLeft = 170, kDupBottom = 194, kDupRight = 400;
inline constexpr int kDupPitch = 22;
inline constexpr int kButtonTop = 204, kButtonLeft = 170, kButtonBottom = 226, kButtonRight = 260;

// The boxes of one duplicated group: two editable string fields in a group
// 22 high.
Bytes DuplicationGroupTemplate();

// A form of: a main tab group (pages "General", "Details", "More", each with
// one editable string field); a fixed list 70 high of `rows` string rows
// ("Row 0", "Row 1", ...) at the default pitch of 14; a duplication list
// holding one group; and a button with command 111 that appends a group.
// The button is a duplication button (96) naming the list, or of another class.
Bytes ListsTemplate(int rows = 8, int buttonClass = 96);

// A form of one tab group `width` wide whose pages carry the titles given.
Bytes TabsTemplate(const std::vector<std::string>& titles, int width);

// A form of a group expander whose columns are `columns` box arrays of
// `rows` editable string rows 20 high.
Bytes ExpanderTemplate(int columns, int rows);

// The fixture resources of the harness runs: 'QVft' 500 is ListsTemplate().
std::vector<formfixtures::tFixtureResource> ListsFixtureResources();
// Writes them into a new resource file at the native path: true when written.
bool WriteListsFixtureFile(const std::string& native);

}  // namespace listsfixtures
