#include "tests/objects/msgwin_fixtures.h"

#include <string>

#include "foundation/menubar.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/commands.h"
#include "framework/windows/contextmenu.h"

namespace msgwinfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

constexpr int kText = 13;
// Labels and fields are both string fields; the fields hold the values.
constexpr int kStaticText = 17;
constexpr int kTextField = 17;
constexpr int32_t kEditable = 0x800;
// A label never takes the focus.
constexpr int32_t kProtected = 0x80;
constexpr int32_t kHidden = 0x100;
constexpr int32_t kSelectableLines = 0x200;
// A list of lines of one kind, each as high as the list's pitch.
constexpr int kFixedList = 37;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A label at the left and its field at the right of one row.
void Row(PropStream& s, int label, const std::string& name, int field, int top, int right, bool editable) {
    s.Class(kStaticText).Int16(1, label).Rect(2, top + 2, 8, top + 18, 68).Raw(9, kText, Text(name));
    s.Int32(3, kProtected);
    s.Class(kTextField).Int16(1, field).Rect(2, top, 72, top + 18, right);
    if (editable) s.Int32(3, kEditable);
}

}  // namespace

Bytes FallbackEnvelopeTemplate(int16_t style) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 120, 520).PString(25, "Message");
    if (style) s.Int16(77, style);
    s.Begin();
    Row(s, 4001, "From:", 5, 6, 510, false);
    Row(s, 4002, "To:", 9, 28, 510, true);
    Row(s, 10, "Cc:", 11, 50, 510, true);
    Row(s, 4004, "Subject:", 7, 72, 510, true);
    Row(s, 4005, "Date:", 3, 94, 300, false);
    s.Class(kStaticText).Int16(1, 2).Rect(2, 96, 310, 112, 510);
    // The attached files: a label and a list of lines, both hidden until the
    // message has a file to show.
    s.Class(kStaticText).Int16(1, 12).Rect(2, 118, 8, 134, 68).Raw(9, kText, Text("Files:"));
    s.Int32(3, kProtected | kHidden);
    s.Class(kFixedList).Int16(1, 13).Rect(2, 116, 72, 152, 510).Int32(3, kSelectableLines | kHidden);
    s.Int16(4, kTextField).Int16(8, 18);
    s.Begin();
    s.End();
    s.End();
    return s.Finish();
}

Bytes PlaceholderTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 60, 520).PString(25, "Loading");
    s.Begin();
    s.Class(kStaticText).Int16(1, 4010).Rect(2, 20, 10, 38, 510).Raw(9, kText, Text("Loading the form from the server..."));
    s.End();
    return s.Finish();
}

Bytes DocumentTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 300, 520).PString(25, "Document");
    s.Begin();
    s.End();
    return s.Finish();
}

Bytes AccountTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 60, 320).PString(25, "Account");
    s.Begin();
    Row(s, 4020, "User ID:", 1029, 6, 300, true);
    Row(s, 4021, "Password:", 1031, 28, 300, true);
    s.End();
    return s.Finish();
}

namespace {

// The item ids of the menu in order (a separator or a submenu is 0), and with
// `within` those of each submenu in its place instead.
void MenuIDs(HMENU menu, bool within, std::vector<long>* out) {
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i); sub && within) {
            MenuIDs(sub, within, out);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        out->push_back(id == static_cast<UINT>(-1) ? 0 : static_cast<long>(id));
    }
}

std::vector<long> BuiltPopup(CCommandHandler* handler, bool within) {
    CMenuBar* real = gMenuBar;
    auto* bar = new CRightMouseMenuBar;
    std::vector<long> out;
    if (bar->IRightMouseMenuBar(real) == 0) {
        // Built with no handler above it: only the handler's own items.
        CCommandHandler* boss = handler->GetBoss();
        handler->ICommandHandler(nullptr);
        gMenuBar = bar;
        handler->DoCommand(kCmdBuildWindowMenu);
        gMenuBar = real;
        handler->ICommandHandler(boss);
        MenuIDs(bar->GetPopup(), within, &out);
    }
    bar->Dispose();
    return out;
}

}  // namespace

std::vector<long> PopupMenuCommands(CCommandHandler* handler) { return BuiltPopup(handler, false); }

std::vector<long> RightClickMenuCommandsWithin(CCommandHandler* handler) {
    const bool wasRight = gEvent.rightButton != 0;
    gEvent.rightButton = 1;
    std::vector<long> out = BuiltPopup(handler, true);
    gEvent.rightButton = wasRight;
    return out;
}

}  // namespace msgwinfixtures
