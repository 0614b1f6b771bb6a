// Drags that leave the program's windows go on to other programs of the X
// desktop over the XDND protocol (version 5): the drag loop (platform/
// dragdrop.h) hands the pointer to a QvXdndDrag while it is over no window of
// ours, which tells the XdndAware window under the pointer of the drag,
// learns what it would do, and on the drop answers its requests for the
// data from the dragged data object.
//
// The X side runs on a connection of its own with an unmapped window of its
// own as the drag source, so the display's own event handling never sees the
// drag's messages. The SDL display starts it when it runs on X11; without it
// (headless, another desktop) a QvXdndDrag does nothing and a drag stays
// inside the program.
//
// What other programs are offered, by type name:
//   text/uri-list            the items' URLs, each ended by CR LF
//   text/x-moz-url           URL, LF, name for each item, LF between items;
//                            UTF-16 little-endian
//   text/plain;charset=utf-8, UTF8_STRING, text/plain
//                            the URLs one a line; without URLs the text
//   text/rtf, text/richtext, application/rtf, image/png, image/jpeg
//                            the first item's styled text or picture
//                            (platform/xclipboard.h)
//   FileGroupDescriptor      the items' file descriptors as the program has
//                            them (a count, then 332 bytes an item)
//   application/octet-stream the first item's file contents: a shortcut's
//                            text, or what the data object's stream reads (a
//                            download on its way)
// each only when the data object has what it is made from. A drag that leaves
// the program copies or links, never moves: what the other program does with
// the data never takes the items away here.
//
// Everything runs on the program thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dragdrop.h"

// Opens the connection to the X display (null: $DISPLAY). True when it is open
// (a second call while open answers true).
bool QvXdndStart(const char* displayName = nullptr);
void QvXdndStop();
bool QvXdndRunning();

// Other programs' drags onto the program's windows: the X window `window` (one
// of the display's) says it takes XDND 5 drops and names the connection's
// window as its proxy, so that the drag's messages come here rather than to
// the display's own handler, which takes only files and plain text. While the
// pointer is over a window with a drop target, a drag that offers a type the
// clipboard knows (platform/xclipboard.h) or text/uri-list is accepted as a
// copy; the drop fetches one type a format (the format's preferred one among
// those offered) and hands the blocks to the drop target (QvDropFromOutside),
// or file: URIs as dropped files. Nothing is done without the connection.
void QvXdndTakeDrops(unsigned long window);

// The type names the data object can be offered as, in order of preference.
std::vector<std::string> QvDragOutTypes(IDataObject* data);
// The bytes of one of those types; false when the data object cannot give them
// (a download that fails or aborts among them).
bool QvDragOutBytes(IDataObject* data, const std::string& type, std::string* bytes);

// One drag on its way out; inactive (every call does nothing) when the X
// connection is not open.
class QvXdndDrag {
public:
    QvXdndDrag(IDataObject* data, DWORD okEffects);
    // Leaves the window it was over and gives up the drag's selection.
    ~QvXdndDrag();
    QvXdndDrag(const QvXdndDrag&) = delete;
    QvXdndDrag& operator=(const QvXdndDrag&) = delete;

    bool Active() const;
    // The pointer on the X screen; false (and `at` untouched) when inactive.
    bool PointerAt(POINT* at);
    // The pointer is over no window of the program: tells the window under it
    // (entering and leaving windows as the pointer goes) and answers the effect
    // that window last said it would perform (DROPEFFECT_NONE: none would).
    DWORD Over(DWORD keys);
    // The pointer went back into the program.
    void Leave();
    // The button came up outside the program: drops on the window under the
    // pointer when it accepted the drag, answers its requests for the data
    // until it says it has finished (or `waitMs` passes without that), calling
    // `pump` between looks so that the program goes on. The effect it reports.
    DWORD Drop(const std::function<void()>& pump, DWORD waitMs);

    struct State;

private:
    std::unique_ptr<State> mState;
};
