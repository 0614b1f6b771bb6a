// The data viewers' common base: a server object that shows a file the server
// sends without saving it. It collects the file's forks as they arrive (in
// memory when the subclass asks for it), shows the progress in its window and
// tells the subclass when everything is in. Its window is directed by a
// companion view director that hands the window's commands and menus back to
// the viewer and lets it forget its panes when the window goes.
#pragma once

#include <cstdint>

#include "client/clientobject.h"
#include "client/viewdirector.h"
#include "foundation/cfile.h"
#include "foundation/tqtypes.h"

class CViewer;
class CView;
class CPane;

// Errors of the viewers.
enum : int32_t {
    kErrViewIncomplete = 4057,  // more data than the file announced
    kErrViewLowMemory = 4084,   // data for the object is ignored from now on
    kErrViewNoMemory = 6001,
    kErrViewTooLarge = -4084,   // more data than a viewer holds (reported as 4084 with its text)
};

// The most a viewer keeps in memory of one file, and what the user is told
// when a file passes it.
inline constexpr uint64_t kMaxViewerBytes = 256ull << 20;
inline constexpr const char* kViewerTooLargeText = "A viewer holds at most 256 MB of a file; the rest is not shown.";

// The values a 16-bit progress gauge shows for `received` of `expected` bytes.
void ScaleProgress(uint64_t received, uint64_t expected, int16_t* done, int16_t* total);

// Object-data types a viewer takes.
enum : int16_t { kViewBodyText = 6, kViewDataFork = 12, kViewResourceFork = 13, kViewEndOfData = 24 };

// The bytes of a handle, locked for the life of the object (none for a null
// handle or one that cannot be locked).
class CLockedBytes {
public:
    explicit CLockedBytes(TQHandle handle);
    ~CLockedBytes();
    CLockedBytes(const CLockedBytes&) = delete;
    CLockedBytes& operator=(const CLockedBytes&) = delete;
    const uint8_t* Bytes() const { return fBytes; }
    uint32_t Size() const { return fSize; }

private:
    TQHandle fHandle;
    const uint8_t* fBytes;
    uint32_t fSize;
    uint8_t fState = 0;
};

// Where a viewer's window opens when nothing else places it.
inline constexpr RECT kViewerDefaultBounds{60, 60, 660, 520};
// The status bar of the image viewer's window: its gauge shows the download.
inline constexpr long kViewerStatusBar = 758;

class CViewerDirector : public CViewDirector {
public:
    explicit CViewerDirector(CViewer* viewer) : fViewer(viewer) {}
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override;
    void ForgetViewer() { fViewer = nullptr; }

private:
    CViewer* fViewer;
};

class CViewer : public CQVObject {
public:
    explicit CViewer(CQVConnObject* conn);
    ~CViewer() override;

    // ---- Server object ----
    void HandleObjData(tReplyData* reply) override;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;

    // Sets the object up for a file of `kind` (object type) and `id`; copies
    // the file information when given and sizes the fork buffers when the
    // subclass collects them. A subclass builds its window after the base.
    // (The target view is where the data should open; viewers open a window
    // of their own.) 0 or 6001.
    virtual int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target);
    // Appends to a fork's buffer (0 data, 1 resource); 4057 and nothing
    // appended when the bytes would pass the announced length. `last` trims the
    // buffer to what was written.
    virtual int AppendToFork(int fork, const uint8_t* bytes, int32_t count, int last);
    // Everything is in (possibly called twice).
    virtual void AllDataIn() {}
    // The window let go of its panes.
    virtual void ReleaseDirectedView() {}
    virtual long DoCommand(long) { return 0; }
    virtual void UpdateMenus() {}

    // The director lets the viewer go (its window closed).
    void DirectorGone();

    // ---- Values ----
    const tGenericFileInfo& GetFileInfo() const { return fFileInfo; }
    TQHandle GetDataFork() const { return fDataFork; }
    TQHandle GetResourceFork() const { return fResFork; }
    int32_t GetDataPosition() const { return fDataPos; }
    int32_t GetResourcePosition() const { return fResPos; }
    uint32_t GetExpected() const { return fExpected; }
    uint32_t GetReceived() const { return fReceived; }
    bool IsRefusingData() const { return fRefusing != 0; }
    void SetOpenedByOpen(int32_t flag) { fOpenedByOpen = flag; }
    CViewerDirector* GetDirector() const { return fDirector; }
    // The directed window, or null.
    CQVEnclosingWind* GetWind() const;

protected:
    // Makes the viewer's window through its director: a new enclosing window
    // with the file's name as title, the toolbar and the status bar (none for
    // 0). 0 or an error.
    int CreateViewerWindow(int16_t viewId, long toolbarId, long statusBarId);
    // The common start of a subclass's IViewer: the buffer flag (forks kept
    // in memory), the base's set-up and the window. 0 or an error.
    int OpenViewerWindow(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target, bool buffered,
                         int16_t viewId, long toolbarId = 0, long statusBarId = 0);
    // A window made here goes again after a failure of the subclass's set-up.
    void DropViewerWindow();
    // Finishes the window with its pane: `initError` is the pane's set-up
    // result; on failure the pane and the window go and the error is
    // answered; else the pane stretches with the window, which is shown.
    int AdoptPane(CPane* pane, int initError);
    // The window's usable rectangle (its client area below any toolbar).
    RECT UsableRect() const;
    // Hands the data-fork buffer over to the caller (the viewer forgets it).
    TQHandle TakeDataFork();
    TQHandle TakeResourceFork();

    int32_t fBufferFlag = 0;
    int32_t fOpenedByOpen = 1;
    tGenericFileInfo fFileInfo{};

private:
    void ShowProgress();
    void ProgressOff();
    void Completed();

    CViewerDirector* fDirector = nullptr;
    TQHandle fResFork = 0;
    int32_t fResPos = 0;
    TQHandle fDataFork = 0;
    int32_t fDataPos = 0;
    uint32_t fExpected = 0;
    uint32_t fReceived = 0;
    int32_t fRefusing = 0;
};
