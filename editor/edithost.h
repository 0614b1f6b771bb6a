// What an editing pane asks of the editor that hosts it: the report of every
// insertion and deletion a user makes, the identity of the object whose text
// it edits, and the document's location. The hosting editor derives from it;
// a pane without a host answers each question as "not available".
#pragma once

#include <cstdint>
#include <string>

class CDocImage;
class CGlobalPrefs;
class CPrefsGroup;

class CDocEditHost {
public:
    virtual ~CDocEditHost() = default;
    // An insertion of `length` bytes at `offset` (text may be null).
    virtual void InsertHook(long offset, const char* text, long length) {}
    // A deletion of `length` bytes at `offset`.
    virtual void DeleteHook(long offset, long length) {}
    // The pane changed: the host flushes it to its owner later.
    virtual void SetFlushTimer() {}
    virtual long MyObjID() { return -1; }
    virtual long MyIndex() { return -1; }
    // The opaque id of the connection the document belongs to; 0 for none.
    virtual uint32_t MyConnectPtr() { return 0; }
    // The document's own URL; empty for none.
    virtual std::string GetDocumentURL() { return {}; }
    // A new document image of the host's kind; null for a plain one.
    virtual CDocImage* CreateDocImage() { return nullptr; }
    // The URL or mail address offered to the host's menus.
    virtual void AddURLToMenu(const char* url) {}
    virtual void AddMailtoToMenu(const char* address) {}
    // The command during which the selected URLs are offered (275 address
    // book, 276 bookmarks), 0 otherwise.
    virtual long URLCommand() { return 0; }
    // Copies an attachment of another object of the same connection; 0 when
    // the host did it.
    virtual int CopyAttachmentFromSource(long srcObjId, long srcIndex, uint32_t connection, long attachIndex) {
        return -1;
    }
    // Fetches an attachment's data (for saving with `forSave`); -1 when it
    // cannot be had.
    virtual int RequestAttachmentByName(CDocImage* image, int forSave) { return -1; }
    // Opens a link's destination (target window and link word as the link gives them).
    virtual int OpenURL(const char* url, const char* target, unsigned short word) { return -1; }
    // The pane's "save now" (command 541).
    virtual void TimedFlush() {}
    virtual void UpdateZoomControl(int percent) {}
    virtual void EnableScaleControl(int on) {}
    // A new preference group for saving defaults, not bound to a file; the
    // caller disposes of it. Null for none.
    virtual CPrefsGroup* CreatePrefObj() { return nullptr; }
    // The edit bar and the ruler: whether they are shown, and showing or hiding
    // them (each answers whether its bar was shown before).
    virtual int EditBarShown() { return 0; }
    virtual int RulerShown() { return 0; }
    virtual int ShowHideToolbar(int show) { return 0; }
    virtual int ShowHideRuler(int show) { return 0; }
    // Commands the pane passes to its host (275, 276): the host's answer.
    virtual long HostCommand(long command) { return 0; }
    // Whether the pane is hosted by an editor (which has bars and a window).
    virtual int IsEditorHost() { return 0; }
    // Whether the reader of read-only text may change how it looks (styles,
    // paragraphs, the document's view properties): 1 unless the host's text
    // is not the reader's to format.
    virtual int FormatsReadOnlyText() { return 1; }
};
