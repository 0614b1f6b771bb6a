// The program's shared command numbers: menu items, accelerators, scroll bars and
// the commands windows post to each other. Every file that handles or sends one
// of these takes its name from here.
//
// The menus label command n with string 12800 + n - 1 of the program's resources
// (resources/menus.rc). An entry whose comment quotes a label names a menu
// command and quotes its label exactly; an entry without one has no label there.
// tests/framework/commands_test.cpp checks the comments against the compiled
// resources, so the two cannot drift apart.
#pragma once

enum : long {
    kCmdQuit = 1,                // "$wE&xit$mQuit$uQuit$iLogout"
    kCmdClose = 4,               // "&Close"
    kCmdSaveAs = 5,              // "Save &As..."
    kCmdSave = 6,                // "&Save"
    kCmdPrint = 9,               // "&Print..."
    kCmdZoom = 11,
    kCmdSaveAsText = 14,
    kCmdDeselectAll = 15,        // "&Deselect All"
    kCmdUndo = 16,               // "&Undo "
    kCmdCut = 18,                // "Cu&t"
    kCmdCopy = 19,               // "&Copy"
    kCmdPaste = 20,              // "&Paste"
    kCmdClear = 21,              // "Cle&ar"
    kCmdSelectAll = 23,          // "Select &All"
    kCmdResizeWindow = 24,       // enabled while the active window can be resized
    kCmdTile = 25,               // "&Tile"
    kCmdCascade = 26,            // "&Cascade"
    kCmdArrangeIcons = 28,       // "&Arrange Icons"
    kCmdWindowMenuNothing = 29,
    kCmdPlain = 30,              // "&Plain Text"
    kCmdBold = 31,               // "&Bold"
    kCmdItalic = 32,             // "&Italic"
    kCmdUnderline = 33,          // "&Underline"
    kCmdLiteralHTML = 34,        // "Literal &HTML"
    kCmdQuoted = 36,             // "&Quoted"
    kCmdSmaller = 54,            // "Smaller"
    kCmdLarger = 55,             // "Larger"
    kCmdOtherSize = 56,          // "&Other..."
    kCmdOtherColour = 57,        // "Other &Color..."
    kCmdColourByArg = 76,
    // Scrolling (from the scroll bars, the keyboard, the wheel, the rubber band
    // and drags near an edge).
    kCmdLineUp = 84,
    kCmdLineDown = 85,
    kCmdPageUp = 86,
    kCmdPageDown = 87,
    kCmdTop = 88,
    kCmdBottom = 89,
    kCmdThumbV = 90,
    kCmdLineLeft = 92,
    kCmdLineRight = 93,
    kCmdPageLeft = 94,
    kCmdPageRight = 95,
    kCmdLeftEnd = 96,
    kCmdRightEnd = 97,
    kCmdThumbH = 98,
    // Form dialogs.
    kCmdDialogApply = 99,
    kCmdDialogOK = 100,
    kCmdDialogCancel = 101,
    kCmdDialogReset = 105,       // "&Reset to Default"
    kCmdNextPane = 110,          // "Ne&xt Pane"
    kCmdBuildWindowMenu = 268,
    kCmdViewFile = 339,          // "&View File..."
    kCmdFirstSize = 460,
    kCmdLastSize = 470,
    kCmdFirstFont = 4000,
    kCmdFirstPointSize = 5000,
};
