// Templates of the list and tab boxes, from their documented records.
#include "tests/framework/lists_fixtures.h"

#include <filesystem>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace listsfixtures {

using formfixtures::PropStream;

namespace {

constexpr int kKindText = 13;
constexpr int kKindBlock = 9;
constexpr uint32_t kEditable = 0x800;

// The text goes in as bare characters; no terminator or length prefix is added here.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes a leaf record with no Begin/End of its own, so the caller's next Class starts a sibling.
// The bounds go top, left, bottom, right.
void StringField(PropStream& s, int id, int top, int left, int bottom, int right) {
    s.Class(17).Int16(1, id).Rect(2, top, left, bottom, right).Int32(3, kEditable);
}

}  // namespace

Bytes DuplicationGroupTemplate() {
    PropStream s;
    // The width is 400 - 170 - 11 = 219, the list's width less the 11 pixels its scroll bar takes.
    s.Class(95).Rect(2, 0, 0, kDupPitch, kDupRight - kDupLeft - 11);
    s.Begin();
    StringField(s, kDupFieldA, 2, 2, 20, 100);
    StringField(s, kDupFieldB, 2, 104, 20, 200);
    s.End();
    return s.Finish();
}

Bytes ListsTemplate(int rows, int buttonClass) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 240, 420).Raw(25, kKindText, TextBytes("Lists"));
    s.Begin();

    s.Class(63).Int16(1, kTabsID).Rect(2, kTabsTop, kTabsLeft, kTabsBottom, kTabsRight).Int32(3, kEditable);
    s.Begin();
    const char* titles[] = {"General", "Details", "More"};
    const int fields[] = {kTabField0, kTabField1, kTabField2};
    // The bound 3 must match the lengths of titles and fields, which are read in parallel.
    for (int t = 0; t < 3; ++t) {
        s.Class(66).Rect(2, 0, 0, 80, 320).Int32(3, kEditable).Raw(25, kKindText, TextBytes(titles[t]));
        s.Begin();
        StringField(s, fields[t], 10, 10, 28, 200);
        s.End();
    }
    s.End();

    // The list is 194 - 124 = 70 high, so five rows of 14 fit and the default eight make it
    // scroll.
    s.Class(37).Int16(1, kFixedListID).Rect(2, kListTop, kListLeft, kListBottom, kListRight).Int32(3, kEditable | 0x200);
    s.Int16(4, 17).Int16(8, 14);
    s.Begin();
    for (int r = 0; r < rows; ++r) {
        const std::string text = "Row " + std::to_string(r);
        // Rows carry no id or bounds: the list places them by its pitch and knows them by index.
        // Zero rows leaves an empty list.
        s.Class(17).Int32(3, kEditable | 0x200).Raw(9, kKindText, TextBytes(text));
    }
    s.End();

    s.Class(94).Int16(1, kDupListID).Rect(2, kDupTop, kDupLeft, kDupBottom, kDupRight).Int32(3, kEditable);
    // Groups appended later are built from this nested template, while the first group is written
    // out below. Keep the two field layouts the same.
    s.Int16(4, 95).Int16(8, kDupPitch).Raw(93, kKindBlock, DuplicationGroupTemplate());
    s.Begin();
    s.Class(95).Int32(3, kEditable | 0x200).Rect(2, 0, 0, kDupPitch, kDupRight - kDupLeft - 11);
    s.Begin();
    StringField(s, kDupFieldA, 2, 2, 20, 100);
    StringField(s, kDupFieldB, 2, 104, 20, 200);
    s.End();
    s.End();

    s.Class(buttonClass).Int16(1, kAppendButtonID).Rect(2, kButtonTop, kButtonLeft, kButtonBottom, kButtonRight);
    s.Int32(14, 111).Raw(9, kKindText, TextBytes("Add"));
    // Only class 96 names its target list; a button of another class carries just the command.
    if (buttonClass == 96) s.Int32(94, kDupListID);
    s.End();
    return s.Finish();
}

Bytes TabsTemplate(const std::vector<std::string>& titles, int width) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, width + 40);
    s.Begin();
    s.Class(63).Int16(1, kTabsID).Rect(2, 10, 10, 150, 10 + width).Int32(3, kEditable);
    s.Begin();
    // Field ids follow title order, so the first page's field is 2000, the next 2001.
    int id = 2000;
    for (const std::string& title : titles) {
        s.Class(66).Rect(2, 0, 0, 100, width).Int32(3, kEditable).Raw(25, kKindText, TextBytes(title));
        s.Begin();
        StringField(s, id++, 10, 10, 28, 100);
        s.End();
    }
    s.End();
    s.End();
    return s.Finish();
}

Bytes ExpanderTemplate(int columns, int rows) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 300, 400);
    s.Begin();
    // Three columns and two rows give bounds 10, 10, 50, 310. More than 12 rows would run past
    // 250, into the field below.
    s.Class(82).Int16(1, 3000).Rect(2, 10, 10, 10 + 20 * rows, 10 + 100 * columns).Int32(3, kEditable);
    s.Begin();
    for (int c = 0; c < columns; ++c) {
        // Each column is 90 wide on a step of 100, so column 2 spans 200 to 290. Ids start at 3001
        // and would reach the outside field's 3100 at the hundredth column.
        s.Class(12).Int16(1, 3001 + c).Rect(2, 0, 100 * c, 20 * rows, 100 * c + 90).Int32(3, kEditable);
        s.Int16(4, 17).Int16(8, 20);
        s.Begin();
        for (int r = 0; r < rows; ++r) s.Class(17).Int32(3, kEditable);
        s.End();
    }
    s.End();
    // This field lies outside the expander, so tabbing out of the table has somewhere to land.
    s.Class(17).Int16(1, 3100).Rect(2, 250, 10, 270, 100).Int32(3, kEditable);
    s.End();
    return s.Finish();
}

std::vector<formfixtures::tFixtureResource> ListsFixtureResources() {
    // The first letter lands in the highest byte, giving 0x51566674.
    constexpr uint32_t kQVft = ('Q' << 24) | ('V' << 16) | ('f' << 8) | 't';
    return {{kQVft, 500, ListsTemplate()}};
}

bool WriteListsFixtureFile(const std::string& native) {
    return formfixtures::WriteFixtureResourceFile(native, ListsFixtureResources());
}

}  // namespace listsfixtures
