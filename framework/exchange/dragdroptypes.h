// The drag vocabulary every view shares: drag flags, the phases a receiving
// view's DragAction sees and the results it answers.
#pragma once

// Drag flags: the actions the starter allows, and the keys the loops add.
enum : long {
    kDragMove = 0x1,
    kDragCopy = 0x2,
    kDragLink = 0x4,
    kDragAltKey = 0x100,
    kDragShiftKey = 0x200,
    kDragCtrlKey = 0x800,
};

enum tDragDropActions : int {
    kDragEnter = 0,
    kDragOver = 1,
    kDragLeave = 2,
    kDragDrop = 3,
};

enum tDragResult : long {
    kDragResultNone = 0,
    kDragResultCopy = 1,
    kDragResultMove = 2,
    kDragResultLink = 3,
    kDragResultFailure = 5,
};
