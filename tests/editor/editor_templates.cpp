/*
 * Builds the editor's dialog templates as property streams and can turn such bytes into resource
 * script text. A template function opens a stream, has Header write the window's own properties,
 * adds the controls one after another, then closes the stream and returns its bytes. A control
 * starts with its class, id and rectangle, and whatever is written before the next class belongs
 * to it, so the order of calls matters. The templates share only constants and small helpers, such
 * as those for labels, check boxes and buttons.
 */
#include "tests/editor/editor_templates.h"

#include <cstdio>

namespace edtemplates {

namespace {

using formfixtures::PropStream;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Window attributes of the editor's dialogs: a top-level window with a caption,
// a system menu and a thin border.
constexpr int kDialogAttrs = 0x548;
// Goes into property 3 of fields, check boxes and lists. Plain labels leave that property out, and
// a default button puts kDefaultButton there instead.
constexpr int kEditable = 0xA00;
constexpr int kDefaultButton = 0x8000;

enum { kString = 17, kNumber = 21, kCheck = 27, kChoice = 28, kColour = 58, kCombo = 61, kFont = 81, kList = 84, kFixedList = 37,
       kButton = 35 };

// Height comes before width, the order in which the rectangle stores bottom and right. Begin comes
// last: the window's properties have to be written before it and the controls after it.
void Header(PropStream& s, const std::string& title, int height, int width) {
    s.Class(13).Rect(2, 0, 0, height, width).PString(25, title).Int16(77, kDialogAttrs);
    s.Begin();
}

// A label is 16 high and starts 2 lower than its row. With top 8 it covers 10 to 26, centred
// against a field that is 20 high and runs from 8 to 28.
void Label(PropStream& s, int id, int top, int left, int right, const std::string& text) {
    s.Class(kString).Int16(1, id).Rect(2, top + 2, left, top + 18, right).Raw(9, 13, Text(text));
}

void Check(PropStream& s, int id, int top, int left, int right, const std::string& text) {
    s.Class(kCheck).Int16(1, id).Rect(2, top, left, top + 16, right).Int32(3, kEditable).Raw(9, 13, Text(text));
}

// The default flag and the help are written only when given, so other buttons carry no empty
// record for them. The flag is the last parameter, so a button without help passes {} to reach it.
// Each dialog marks one button as default.
void Button(PropStream& s, int id, int top, int left, int right, long command, const std::string& text,
            const std::string& help = {}, bool isDefault = false) {
    s.Class(kButton).Int16(1, id).Rect(2, top, left, top + 22, right);
    if (isDefault) s.Int32(3, kDefaultButton);
    s.Int32(14, int32_t(command));
    if (!help.empty()) s.PString(30, help);
    s.Raw(9, 13, Text(text));
}

// Serves both dialogs, and the controls they share keep their ids. Replacing adds a second field
// and a Replace All button and moves the options down.
Bytes FindOrReplace(bool replace) {
    PropStream s;
    Header(s, replace ? "Replace" : "Find", replace ? 196 : 170, 400);
    Label(s, 1100, 10, 8, 70, replace ? "Replace:" : "Find:");
    s.Class(kCombo).Int16(1, 1000).Rect(2, 10, 72, 30, 290).Int32(3, kEditable);
    // The options hang from this value. Find puts them at 40, 60, 80 and 100 and the line below at
    // 124; with the second field in place they start at 68 and that line is at 152.
    int top = 40;
    if (replace) {
        Label(s, 1101, 38, 8, 70, "With:");
        s.Class(kCombo).Int16(1, 1001).Rect(2, 38, 72, 58, 290).Int32(3, kEditable);
        top = 68;
    }
    Check(s, 1003, top, 72, 290, " Whole words only");
    Check(s, 1005, top + 20, 72, 290, "Match case");
    Check(s, 1006, top + 40, 72, 290, "Ignore quoted text");
    Check(s, 1007, top + 60, 72, 290, "Ignore text in URLs");
    s.Class(kString).Int16(1, 1008).Rect(2, top + 84, 8, top + 100, 290);
    Button(s, 1010, 10, 300, 392, 146, "Find Next", "Find next match for the search text", true);
    Button(s, 1014, 38, 300, 392, 527, "Find Previous", "Find previous match for the search text");
    Button(s, 1011, 66, 300, 392, 4, "Cancel");
    if (replace) {
        // Id 1012 is in both dialogs with a different command, 524 to replace here and 522 to go
        // to the Replace dialog in the other, so the id alone does not tell what the button does.
        Button(s, 1012, 94, 300, 392, 524, "Replace", "Replace the match text and find the next occurrence");
        Button(s, 1013, 122, 300, 392, 525, "Replace All", "Find and replace all matches for the search text");
    } else {
        Button(s, 1012, 94, 300, 392, 522, "Replace...", "Go to the Replace dialog box");
    }
    s.End();
    return s.Finish();
}

}  // namespace

Bytes FindTemplate() { return FindOrReplace(false); }
Bytes ReplaceTemplate() { return FindOrReplace(true); }

Bytes PasteSpecialTemplate() {
    PropStream s;
    Header(s, "Paste Special", 150, 245);
    Label(s, 1001, 6, 8, 120, "Paste as:");
    s.Class(kList).Int16(1, 1000).Rect(2, 26, 8, 96, 237).Int32(3, kEditable);
    Check(s, 1002, 100, 8, 237, "Paste as background image");
    // Commands 100 and 101 are OK and Cancel here and in the property dialogs that follow; the ids
    // vary from dialog to dialog.
    Button(s, 2000, 122, 80, 154, 100, "OK", {}, true);
    Button(s, 2001, 122, 163, 237, 101, "Cancel");
    s.End();
    return s.Finish();
}

Bytes TextPropTemplate() {
    PropStream s;
    Header(s, "Format Text", 230, 330);
    Label(s, 1117, 8, 8, 70, "Font:");
    s.Class(kFont).Int16(1, 1017).Rect(2, 8, 72, 28, 230).Int32(3, kEditable).Raw(9, 13, Text("Arial"));
    Label(s, 1118, 34, 8, 70, "Size:");
    s.Class(kNumber).Int16(1, 1018).Rect(2, 34, 72, 54, 160).Int32(3, kEditable);
    // Properties 21, 22 and 11 are the lowest, highest and first value, here 2, 250 and 10;
    // property 27 is the printf-style format, which makes 10 read "10 point".
    s.Int32(21, 2).Int32(22, 250).Int32(11, 10).Raw(27, 13, Text("%ld point"));
    Label(s, 1116, 60, 8, 70, "Color:");
    s.Class(kColour).Int16(1, 1016).Rect(2, 60, 72, 80, 120).Int32(3, kEditable).Int32(11, 0);
    Check(s, 1000, 88, 8, 120, "Bold");
    Check(s, 1001, 108, 8, 120, "Italic");
    Check(s, 1002, 128, 8, 120, "Underline");
    Check(s, 1004, 148, 8, 120, "Strikethrough");
    Check(s, 1005, 88, 130, 230, "Quoted");
    Check(s, 1003, 108, 130, 230, "Literal HTML");
    Label(s, 1106, 170, 8, 70, "Placement:");
    s.Class(kChoice).Int16(1, 1006).Rect(2, 170, 72, 190, 180).Int32(3, kEditable);
    // Choices are name=value pairs split by semicolons, and property 11 holds the value to start
    // with, not a position: 0 is Normal.
    s.Raw(10, 13, Text("Normal=0;Superscript=1;Subscript=2")).Int32(11, 0);
    Button(s, 1010, 8, 240, 322, 100, "OK", {}, true);
    Button(s, 1011, 36, 240, 322, 101, "Cancel");
    Button(s, 1012, 64, 240, 322, 105, "Use Default");
    Button(s, 1013, 92, 240, 322, 5, "Save as Default");
    s.End();
    return s.Finish();
}

Bytes ParaPropTemplate() {
    PropStream s;
    Header(s, "Format Paragraphs", 300, 400);
    // One row for each number field, from top to bottom. The order is tied to the arrow buttons
    // below, which are placed by row.
    const struct {
        int id;
        const char* label;
        int low, high, initial;
        const char* format;
    } numbers[] = {{1015, "Space above:", 0, 200, 0, ""},     {1024, "Line space:", 100, 500, 100, "%ld %%"},
                   {1006, "Left side:", 0, 500, 0, ""},       {1007, "Right side:", 0, 500, 0, ""},
                   {1008, "First line:", -500, 500, 0, ""},   {1010, "Default tabs:", 5, 2000, 36, ""},
                   {1023, "New tab:", 5, 2000, 36, ""}};
    Label(s, 1114, 8, 8, 90, "Alignment:");
    s.Class(kChoice).Int16(1, 1014).Rect(2, 8, 92, 28, 200).Int32(3, kEditable);
    s.Raw(10, 13, Text("Left=0;Center=1;Right=-1")).Int32(11, 0);
    // The count is written out and must match the table. Rows are 26 apart from 34, the last at
    // 190.
    for (int i = 0; i < 7; ++i) {
        const int top = 34 + 26 * i;
        // A label's id is its field's plus 100, 1115 for 1015.
        Label(s, 1100 + numbers[i].id - 1000, top, 8, 90, numbers[i].label);
        s.Class(kNumber).Int16(1, numbers[i].id).Rect(2, top, 92, top + 20, 160).Int32(3, kEditable);
        s.Int32(21, numbers[i].low).Int32(22, numbers[i].high).Int32(11, numbers[i].initial);
        // An empty format leaves property 27 out altogether.
        if (*numbers[i].format) s.Raw(27, 13, Text(numbers[i].format));
    }
    // Moving the left side, the right side and the first line to the tab stop
    // before or after.
    for (int i = 0; i < 3; ++i) {
        // 86 is the top of table row 2 counted from 0, 34 + 26 x 2, so the three pairs of arrows
        // stand beside the left side, the right side and the first line.
        const int top = 86 + 26 * i;
        // Each pair takes two ids and two commands: the right side, i = 1, gets ids 1002 and 1003
        // with commands 564 and 565.
        Button(s, 1000 + 2 * i, top, 166, 190, 562 + 2 * i, "<");
        Button(s, 1001 + 2 * i, top, 194, 218, 563 + 2 * i, ">");
    }
    Label(s, 1111, 8, 230, 320, "Tab list:");
    s.Class(kFixedList).Int16(1, 1011).Rect(2, 28, 230, 180, 320).Int32(3, kEditable | 0x200);
    s.Int16(4, kString).Int16(8, 14);
    Button(s, 1012, 190, 230, 320, 553, "Add to List");
    Button(s, 1013, 218, 230, 320, 554, "Clear Selected");
    Button(s, 1016, 8, 328, 392, 100, "OK", {}, true);
    Button(s, 1017, 36, 328, 392, 101, "Cancel");
    Button(s, 1018, 246, 8, 120, 105, "Use Default");
    Button(s, 1019, 246, 126, 240, 5, "Save as Default");
    s.End();
    return s.Finish();
}

Bytes LinkPropTemplate() {
    PropStream s;
    Header(s, "Format Link", 200, 400);
    Label(s, 1100, 8, 8, 110, "Link to:");
    s.Class(kString).Int16(1, 1000).Rect(2, 8, 112, 28, 300).Int32(3, kEditable);
    Button(s, 1001, 8, 308, 392, 600, "Test");
    Label(s, 1103, 36, 8, 110, "Link title:");
    s.Class(kString).Int16(1, 1003).Rect(2, 36, 112, 56, 300).Int32(3, kEditable);
    Label(s, 1104, 64, 8, 110, " Window to use:");
    s.Class(kChoice).Int16(1, 1004).Rect(2, 64, 112, 84, 300).Int32(3, kEditable);
    s.Raw(10, 13, Text("Same Window=0;New Window=1;Named Window=2")).Int32(11, 0);
    // Label ids follow the field, not the row: 1102 belongs to field 1002 though it comes after
    // 1104.
    Label(s, 1102, 92, 8, 110, "Target window name:");
    s.Class(kString).Int16(1, 1002).Rect(2, 92, 112, 112, 300).Int32(3, kEditable);
    Check(s, 1006, 120, 112, 300, "Close current window");
    Button(s, 1005, 150, 8, 110, 706, "List Links...");
    Button(s, 1010, 150, 216, 300, 100, "OK", {}, true);
    Button(s, 1011, 150, 308, 392, 101, "Cancel");
    s.End();
    return s.Finish();
}

Bytes MarkerPropTemplate() {
    PropStream s;
    Header(s, "Format Marker", 100, 330);
    Label(s, 1100, 8, 8, 60, "Name:");
    s.Class(kString).Int16(1, 1000).Rect(2, 8, 62, 28, 322).Int32(3, kEditable);
    Button(s, 1001, 60, 8, 110, 705, "List Markers...");
    Button(s, 1010, 60, 148, 232, 100, "OK", {}, true);
    Button(s, 1011, 60, 240, 322, 101, "Cancel");
    s.End();
    return s.Finish();
}

Bytes ImagePropTemplate() {
    PropStream s;
    Header(s, "Format Image", 260, 400);
    s.Class(kString).Int16(1, 1008).Rect(2, 8, 8, 24, 392);
    s.Class(kString).Int16(1, 1009).Rect(2, 26, 8, 42, 392);
    s.Class(kString).Int16(1, 1010).Rect(2, 44, 8, 60, 392);
    Label(s, 1100, 68, 8, 100, "Alignment:");
    s.Class(kChoice).Int16(1, 1000).Rect(2, 68, 102, 88, 250).Int32(3, kEditable);
    // Value 2 is not used, so a value is not an entry's place in the list; the start value 4 is
    // Inline Bottom.
    s.Raw(10, 13, Text("Right=0;Left=1;Inline Top=3;Inline Bottom=4;Inline Center=5")).Int32(11, 4);
    Label(s, 1101, 94, 8, 100, "Spacing:");
    s.Class(kNumber).Int16(1, 1001).Rect(2, 94, 102, 114, 180).Int32(3, kEditable);
    s.Int32(21, 0).Int32(22, 100).Int32(11, 48);
    Label(s, 1102, 120, 8, 100, "Height:");
    s.Class(kNumber).Int16(1, 1002).Rect(2, 120, 102, 140, 180).Int32(3, kEditable);
    s.Int32(21, 1).Int32(22, 2000).Int32(11, 250);
    Label(s, 1103, 146, 8, 100, "Width:");
    s.Class(kNumber).Int16(1, 1003).Rect(2, 146, 102, 166, 180).Int32(3, kEditable);
    s.Int32(21, 1).Int32(22, 2000).Int32(11, 48);
    s.Class(kChoice).Int16(1, 1006).Rect(2, 172, 102, 192, 250).Int32(3, kEditable);
    s.Raw(10, 13, Text("Original Size=100;25%=25;50%=50;75%=75;150%=150;200%=200;400%=400;Other Size=1000"))
        .Int32(11, 100);
    Check(s, 1007, 198, 102, 300, "Maintain aspect ratio");
    Button(s, 1011, 228, 8, 84, 161, "Save...");
    Button(s, 1012, 228, 90, 166, 504, "Open...");
    Button(s, 1013, 228, 172, 248, 540, "Replace...");
    Button(s, 1014, 68, 308, 392, 105, "Use Default");
    Button(s, 1015, 8, 308, 392, 100, "OK", {}, true);
    Button(s, 1016, 36, 308, 392, 101, "Cancel");
    s.End();
    return s.Finish();
}

Bytes RulePropTemplate() {
    PropStream s;
    Header(s, "Format Horizontal Line", 180, 330);
    Label(s, 1100, 8, 8, 100, "Thickness:");
    s.Class(kNumber).Int16(1, 1000).Rect(2, 8, 102, 28, 180).Int32(3, kEditable);
    s.Int32(21, 0).Int32(22, 25).Int32(11, 1);
    Label(s, 1104, 34, 8, 100, "Space above:");
    s.Class(kNumber).Int16(1, 1004).Rect(2, 34, 102, 54, 180).Int32(3, kEditable);
    s.Int32(21, 0).Int32(22, 200).Int32(11, 0);
    Label(s, 1101, 60, 8, 100, "Width:");
    s.Class(kNumber).Int16(1, 1001).Rect(2, 60, 102, 80, 180).Int32(3, kEditable);
    s.Int32(21, 250).Int32(22, 1000).Int32(11, 990).Int32(20, 10).Raw(27, 13, Text("%ld %%"));
    Label(s, 1102, 86, 8, 100, "Color:");
    s.Class(kColour).Int16(1, 1002).Rect(2, 86, 102, 106, 150).Int32(3, kEditable).Int32(11, 0);
    Check(s, 1003, 112, 102, 240, "Visible");
    Button(s, 1010, 8, 240, 322, 100, "OK", {}, true);
    Button(s, 1011, 36, 240, 322, 101, "Cancel");
    Button(s, 1012, 64, 240, 322, 105, "Use Default");
    s.End();
    return s.Finish();
}

// Margins and background share one layout; the flag changes the title and leaves out Save as
// Default for the background.
Bytes DocPropTemplate(bool background) {
    PropStream s;
    Header(s, background ? "Format Background" : "Format Margins", 230, 400);
    // The ids are not in row order, and the order of the rows counts: the first two, left and
    // right, start at 10 and the other two at 0.
    const struct {
        int id;
        const char* label;
    } margins[] = {{1001, "Left:"}, {1003, "Right:"}, {1000, "Top:"}, {1002, "Bottom:"}};
    for (int i = 0; i < 4; ++i) {
        const int top = 8 + 26 * i;
        Label(s, 1100 + margins[i].id - 1000, top, 8, 80, margins[i].label);
        s.Class(kNumber).Int16(1, margins[i].id).Rect(2, top, 82, top + 20, 150).Int32(3, kEditable);
        s.Int32(21, 0).Int32(22, 500).Int32(11, i < 2 ? 10 : 0);
    }
    Check(s, 1011, 8, 170, 300, "Use color");
    s.Class(kColour).Int16(1, 1010).Rect(2, 8, 302, 28, 350).Int32(3, kEditable).Int32(11, 0xFFFFFF00);
    Check(s, 1012, 34, 170, 300, "Use image");
    Label(s, 1105, 60, 170, 270, "Image position:");
    s.Class(kChoice).Int16(1, 1004).Rect(2, 60, 272, 80, 392).Int32(3, kEditable);
    s.Raw(10, 13, Text("Top Left=128;Tile=16")).Int32(11, 16);
    s.Class(kString).Int16(1, 1007).Rect(2, 112, 170, 128, 392);
    s.Class(kString).Int16(1, 1008).Rect(2, 130, 170, 146, 392);
    s.Class(kString).Int16(1, 1009).Rect(2, 148, 170, 164, 392);
    Button(s, 1013, 170, 170, 246, 540, "Choose...");
    Button(s, 1014, 170, 252, 320, 161, "Save...");
    Button(s, 1015, 170, 326, 392, 504, "Open...");
    Button(s, 1016, 200, 8, 90, 100, "OK", {}, true);
    Button(s, 1017, 200, 96, 178, 101, "Cancel");
    Button(s, 1018, 200, 184, 266, 105, "Use Default");
    if (!background) Button(s, 1019, 200, 272, 392, 5, "Save as Default");
    s.End();
    return s.Finish();
}

Bytes MarginsTemplate() { return DocPropTemplate(false); }
Bytes BackgroundTemplate() { return DocPropTemplate(true); }

// Links and markers get the same list and share their commands; links add an Open button and
// change a label. Without that button the place at 64 stays empty, since Close has its own fixed
// row.
Bytes ListTemplate(bool links) {
    PropStream s;
    Header(s, links ? "Link List" : "Marker List", 220, 330);
    s.Class(kFixedList).Int16(1, 1000).Rect(2, 8, 8, 210, 230).Int32(3, kEditable | 0x200);
    s.Int16(4, kString).Int16(8, 14);
    Button(s, 1001, 8, 240, 322, 704, "Show");
    Button(s, 1002, 36, 240, 322, 530, links ? "Edit..." : "Rename...");
    if (links) Button(s, 1003, 64, 240, 322, 600, "Open...");
    Button(s, 1004, 188, 240, 322, 101, "Close", {}, true);
    s.End();
    return s.Finish();
}

Bytes SpellTemplate() {
    PropStream s;
    Header(s, "Spell Checker", 330, 420);
    Label(s, 1000, 8, 8, 80, "Replace:");
    // The text is written as a property with no data, whereas the string fields of the other
    // dialogs leave the property out.
    s.Class(kString).Int16(1, 1003).Rect(2, 10, 84, 26, 300).Raw(9, 13, Bytes{});
    Label(s, 1001, 32, 8, 80, "With:");
    s.Class(kString).Int16(1, 1004).Rect(2, 34, 84, 52, 300).Int32(3, kEditable).Raw(9, 13, Bytes{});
    Label(s, 1002, 58, 8, 80, "Suggestions:");
    s.Class(kFixedList).Int16(1, 1021).Rect(2, 78, 8, 222, 300).Int32(3, kEditable | 0x200);
    s.Int16(4, kString).Int16(8, 14).PString(30, "Click to select, double-click to replace.");
    Button(s, 1008, 8, 312, 412, 516, "Skip", "Skip this word", true);
    // Replace and Replace All use 518 and 519 here, not 524 and 525 as in the Replace dialog.
    Button(s, 1006, 34, 312, 412, 518, "Replace", "Replace this word");
    Button(s, 1009, 60, 312, 412, 517, "Skip All", "Skip every occurrence of this word");
    Button(s, 1007, 86, 312, 412, 519, "Replace All", "Replace every occurrence of this word");
    Button(s, 1014, 112, 312, 412, 520, "Add Word", "Add this word to the user dictionary");
    Button(s, 1010, 138, 312, 412, 526, "Send Now", "Send the message without finishing the check");
    Button(s, 1020, 200, 312, 412, 101, "Cancel", "Stop spell check");
    Label(s, 1015, 228, 8, 70, "Checked:");
    // Counts from 0 up to the largest signed 32-bit number and has no kEditable, unlike the number
    // fields of the other dialogs.
    s.Class(kNumber).Int16(1, 1005).Rect(2, 230, 72, 246, 140).Int32(21, 0).Int32(22, 0x7FFFFFFF).Int32(11, 0);
    s.Raw(27, 13, Text("%ld"));
    Label(s, 1017, 228, 150, 212, "Unknown:");
    s.Class(kNumber).Int16(1, 1011).Rect(2, 230, 214, 246, 282).Int32(21, 0).Int32(22, 0x7FFFFFFF).Int32(11, 0);
    s.Raw(27, 13, Text("%ld"));
    Check(s, 1012, 256, 8, 200, "Ignore quoted text");
    Check(s, 1026, 274, 8, 200, "Ignore words with numbers");
    Check(s, 1028, 292, 8, 200, "Ignore URLs");
    Check(s, 1027, 310, 8, 200, "Ignore words in UPPERCASE");
    Check(s, 1018, 256, 210, 412, "Split compound words");
    Check(s, 1019, 274, 210, 412, "Split contracted words");
    Check(s, 1013, 292, 210, 412, "Enable suggestions");
    Button(s, 1022, 226, 312, 412, 528, "Save", "Save these options");
    s.End();
    return s.Finish();
}

Bytes MarkerListTemplate() { return ListTemplate(false); }
Bytes LinkListTemplate() { return ListTemplate(true); }

// Returns one resource of type QVft as script text. Empty input gives BEGIN and END with nothing
// between.
std::string RcText(int id, const Bytes& bytes) {
    std::string out = std::to_string(id) + " QVft\nBEGIN\n";
    for (size_t i = 0; i < bytes.size(); i += 24) {
        out += "    \"";
        for (size_t k = i; k < bytes.size() && k < i + 24; ++k) {
            // Holds the four characters of one escape, such as \x0A, and the closing zero. Small
            // values are padded to two digits, so 10 does not come out as a single A.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", bytes[k]);
            out += hex;
        }
        // Rows are separated by commas with none after the last: for 48 bytes the row at 24 finds
        // 24 + 24 < 48 false and ends without one.
        out += i + 24 < bytes.size() ? "\",\n" : "\"\n";
    }
    return out + "END\n";
}

}  // namespace edtemplates
