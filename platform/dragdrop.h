// Data objects, drop targets and drags in the shape of the OLE interfaces the
// program's code is written against, without COM: the interfaces are plain
// abstract classes with a reference count (no QueryInterface, no class ids), the
// functions keep the OLE names, constants and results.
//
// - The OLE clipboard (OleSetClipboard ...) puts a data object on the clipboard
//   store (platform/clipboard.h), promising every format it enumerates and
//   rendering each from the object when it is read; CF_TEXT crosses to the
//   desktop as the store's text does.
// - RegisterDragDrop keeps one drop target per window. DoDragDrop runs the drag
//   loop inside the program: it polls the mouse and keys (so that the scripted
//   input of the tests drives it exactly) and calls the targets of the windows
//   under the mouse. Over no window of the program, on an X desktop, the drag
//   goes on to other programs over XDND (platform/xdnd.h).
// - Files and text dropped from other programs (the display driver reports them)
//   reach the drop target of the window under the drop point as a data object
//   offering CF_HDROP, or CF_TEXT, with copy, move and link allowed.
//
// Everything runs on the program thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/globalmem.h"
#include "platform/winuser.h"
#include "platform/wintypes.h"

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0);
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

enum : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
};

enum : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum : DWORD { DATADIR_GET = 1, DATADIR_SET = 2 };

enum : DWORD { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };

// Key state bits of the drag calls: the mouse-message bits (platform/winuser.h)
// and Alt.
enum : DWORD { MK_ALT = 0x20 };

struct FORMATETC {
    UINT cfFormat;
    void* ptd;  // target device: always null here
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

class IStream;

// A medium: one of the storage kinds, and who frees it (ReleaseStgMedium).
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;       // TYMED_HGLOBAL and TYMED_MFPICT
    HANDLE hBitmap;        // TYMED_GDI
    IStream* pstm;         // TYMED_ISTREAM
    void* pUnkForRelease;  // non-null: the medium belongs to its producer
};

// Frees what the medium holds (nothing when pUnkForRelease is set) and clears it.
void ReleaseStgMedium(STGMEDIUM* medium);

// The reference count every interface below carries; the last Release deletes.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IStream : public IUnknown {
public:
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    // Copies `count` bytes (all when count is all ones) to the other stream.
    virtual HRESULT CopyTo(IStream* destination, uint64_t count, uint64_t* read, uint64_t* written) = 0;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    // The formats offered in that direction, in the object's order of preference.
    virtual HRESULT EnumFormatEtc(DWORD direction, std::vector<FORMATETC>* formats) = 0;
};

// A data object that deletes itself at its last Release and answers the calls
// few objects need (GetDataHere, GetCanonicalFormatEtc, SetData) as not done.
class QvDataObjectBase : public IDataObject {
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG n = --mRefs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }

private:
    ULONG mRefs = 1;
};

class IDropSource : public IUnknown {
public:
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

class IDropTarget : public IUnknown {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINT screen, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) = 0;
};

// ---- Drag and drop ----
// Starts taking drops from other programs. Once per run; S_OK.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
// One target per window; the window keeps a reference until revoked or destroyed.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);
// The target of the window or of its nearest ancestor that has one.
IDropTarget* QvDropTargetAt(HWND window);
// The drag loop: runs until the source answers DRAGDROP_S_DROP or
// DRAGDROP_S_CANCEL. DRAGDROP_S_DROP with the effect the target chose,
// DRAGDROP_S_CANCEL (effect none), or E_INVALIDARG for missing arguments.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

// A drop of another program: one block a format (as the program's clipboard
// holds them), handed to the drop target of the window at the screen point as
// an enter and a drop (or a leave when it refuses). The effect it chose.
DWORD QvDropFromOutside(HWND window, POINT screen, const std::vector<std::pair<UINT, std::string>>& blocks);

// ---- Dropped files (CF_HDROP) ----
// The block of a CF_HDROP: a 20-byte header (offset of the names, drop point x
// and y, non-client flag, wide flag; 32-bit little-endian each) followed by the
// zero-terminated program paths and one more zero.
HGLOBAL QvMakeDropFiles(const std::vector<std::string>& programPaths, POINT at);
// Index 0xFFFFFFFF: the number of files. Otherwise copies the path of file
// `index` (cut to size - 1, terminated) and answers its full length; 0 for an
// index out of range. Reads only within the block.
UINT DragQueryFileA(HGLOBAL drop, UINT index, LPSTR buffer, UINT size);

// Tests: revokes every target and forgets the drop handling.
void QvResetDragDrop();
