// The rich-text editing pane: one child pane that owns one styled document (its
// characters, runs, styles, fonts, body objects and document properties), lays
// it out into lines, keeps a selection and a caret, and converts between text
// offsets and points. It works alone (a bare pane) until a host editor binds it;
// a bare pane answers every host question as not available.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "document/bodyobjects.h"
#include "document/docowner.h"
#include "document/stylemanager.h"
#include "document/styles.h"
#include "editor/editorundo.h"
#include "editor/findreplace.h"
#include "editor/linerec.h"
#include "editor/spellcheck.h"
#include "framework/windows/editor.h"
#include "framework/windows/prefs.h"

class CDocEditHost;
class CFile;
class CDocImage;
class CProjector;
class CEditFormDlg;
class CEditControlBar;
class CGlobalPrefs;
class CRuler;
class CStyle;
class CPrint;
struct tMeasureParams;

// A saved layout: the lines, the column, the scroll position, the sizes and
// the places of the body objects, for switching between screen and printer.
struct tLayoutParams {
    std::vector<tLineRec> lines;
    tLongRect layoutRect;
    tLongPoint docOrigin;
    int32_t docHeight = 0;
    int32_t scale = 100;
    int32_t pageHeight = 0;
    int32_t pageWidth = 0;
    std::vector<tLongRect> objectRects;
};

// Movement kinds of MoveCursor: 0-5 move backwards, 6-11 forwards.
enum : int {
    kMovePrevChar = 0,
    kMovePrevWord = 1,
    kMoveLineStart = 2,
    kMoveLineUp = 3,
    kMovePageUp = 4,
    kMoveDocStart = 5,
    kMoveNextChar = 6,
    kMoveNextWord = 7,
    kMoveLineEnd = 8,
    kMoveLineDown = 9,
    kMovePageDown = 10,
    kMoveDocEnd = 11,
};

// One line, or a part of it, to paint: the content (foreground) and the
// background each start at their own offset and left edge; both end at `to`
// and `right` unless the part runs to the line's end.
enum : int { kPartWhole = 0, kPartToOffset = 1, kPartFromOffset = 2, kPartRange = 3 };
struct tLineDrawParams {
    size_t line = 0;
    int part = kPartWhole;
    int32_t contentFrom = 0;
    double contentLeft = 0;
    int32_t backFrom = 0;
    double backLeft = 0;
    int32_t to = 0;
    double right = 0;
    int keepHighlight = 0;  // highlight the selection even while it is outlined
};

// The virtual key code of the Delete key: consecutive deletions with it grow
// forwards.
inline constexpr int32_t kDeleteKeyCode = 0x2E;

// Caret changes.
enum tCaretModify : int { kCaretShow = 0, kCaretHide = 1, kCaretBlink = 2 };

class CDocEditPane : public CEditor, public CDocOwner, public CSpellChecker, public CRegisteredPref {
public:
    static int32_t EditorCount;
    static int32_t DoneStaticInit;
    static CDocEditPane* pLastEditor;
    // The printable area of the page (left -1: not computed).
    static RECT rPrint;

    // A pane reads its styles and document defaults from the given preferences
    // (by default the local ones) and follows their changes while it exists.
    explicit CDocEditPane(CGlobalPrefs* preferences = TQGetLocalPrefs());
    ~CDocEditPane() override;
    CDocEditPane(const CDocEditPane&) = delete;
    CDocEditPane& operator=(const CDocEditPane&) = delete;

    // Creates the pane's window, takes the text column from its scroll rectangle
    // and lays the document out; 6001 when the pane could not be set up.
    int IDocEditPane(int id, RECT* rect, CView* view, CCommandHandler* handler);

    // ---- What the document model asks of its pane ----
    CBodyText* GetTextObject() override { return &text; }
    void GetSelection(int32_t* start, int32_t* end) override;
    CDocImage* FirstImage() override { return images; }
    CBodyObject* GetSelObject() override { return selObject; }
    void SetSelObject(CBodyObject* object) override { selObject = object ? object : &text; }
    const CFontDef* GetDefaultFont() override { return &defaultFont; }
    void RelayoutRange(int32_t start, int32_t end) override;
    void RecalcRange(int32_t start, int32_t end) override;
    void PointToOffsetCallBack(CRunCallback* callback, const char* bytes, int32_t length, int32_t runRemainder,
                               CStyleRun* run, tSelectInfo* select, tMeasureParams* measure) override;
    void OffsetToPointCallBack(CRunCallback* callback, const char* bytes, int32_t length, int32_t runRemainder,
                               CStyleRun* run, tSelectInfo* select, tMeasureParams* measure) override;

    // ---- The editor protocol ----
    long HowMuchData() override { return textLength; }
    void SetSelection(long start, long end) override;
    void GetSelection(long* start, long* end) override;
    long PointToOffset(TQPoint where) override;
    int OffsetToPoint(long offset, TQPoint* where) override;
    void SetEditable(int on) override;
    void AdjustSize(int dx, int dy) override;
    void AdjustBounds() override;
    // The scroll bars show docOrigin in scroll coordinates.
    void AdjustScroll() override;
    void GetPaneOrigin(TQPoint* pt) override;
    void SetPaneOrigin(int x, int y) override;
    void GetScrollAmount(int vertical, int* line, int* page) override;
    void GetDocBounds(RECT* r) override;
    void GetScrollRect(RECT* r) override;
    void GetSelRect(RECT* r) override;
    long Idle();

    // ---- Text and statistics ----
    CStyleManager& GetStyleManager() { return styleManager; }
    CBodyDocProps& GetDocProps() { return docProps; }
    CTextStyle& GetDefaultStyle() { return defaultStyle; }
    int32_t GetTextAtOffset(int32_t offset, char* buffer, int32_t count) const;
    int IsHardReturn(int32_t offset) const;
    // Refreshes the cached text length and the model's counts.
    void UpdateStats();
    // The height of one line of text in a style (the default text style when
    // null or not a text style); `ascent` receives its ascent.
    int32_t GetTextHeight(const CStyle* style, int32_t* ascent);
    void SetEditPrivs(uint16_t privs);
    uint16_t GetEditPrivs() const { return editPrivs; }
    int CanEdit() { return IsEditable() && openingState == 2; }
    // Whether the styles, paragraphs and view properties may change: always
    // in text that can be edited; in read-only text when the host lets its
    // reader format it. The formatting commands are offered and run only then.
    bool MayFormat();
    void LayoutChanged();

    // ---- Line layout ----
    void SetRecalc(int32_t start, int32_t end);
    void SetUpdate(int32_t start, int32_t end);
    void ReCalc();
    void ResetCalc();
    void CalcLines(int incremental);
    void FixLineOffsets(int32_t offset, int32_t delta);
    const std::vector<tLineRec>& Lines() const { return lineArray; }
    int32_t GetDocHeight() const { return docHeight; }
    // Prints each invalidation of the incremental layout on the console.
    void SetTraceRects(int on) { traceRects = on; }

    // ---- Geometry, scaling and view modes ----
    void DocPtToPanePt(const tLongPoint* doc, tLongPoint* pane) const;
    void PanePtToDocPt(const tLongPoint* pane, tLongPoint* doc) const;
    void DocPtToPanePt(const tLongPoint* doc, TQPoint* pane) const;
    void PanePtToDocPt(const TQPoint* pane, tLongPoint* doc) const;
    void DocRectToPaneRect(const tLongRect* doc, tLongRect* pane) const;
    void PaneRectToDocRect(const tLongRect* pane, tLongRect* doc) const;
    void DocRectToPaneRect(const tLongRect* doc, RECT* pane) const;
    void PaneRectToDocRect(const RECT* pane, tLongRect* doc) const;
    void DocPtToScrollPt(const tLongPoint* doc, TQPoint* scroll) const;
    void ScrollPtToDocPt(const TQPoint* scroll, tLongPoint* doc) const;
    double ScaleCoordinate(int32_t value) const { return value * scale * 0.01; }
    double UnScaleCoordinate(int32_t value) const { return value * 100.0 / scale; }
    int32_t ClipPixel(int64_t value) const;
    void GetScrollDocRect(tLongRect* r);
    void GetLongDocBounds(tLongRect* r) const;
    void GetSelDocRect(tLongRect* r);
    void GetDocPaneOrigin(tLongPoint* p) const { *p = docOrigin; }
    void SetDocPaneOrigin(int32_t h, int32_t v, int scrollNow);
    void ShiftIntoView(RECT* rect, int scrollNow);
    void SetDocumentDimensions();
    int32_t CalcMinLineWidth();
    void ScaleDocument(int32_t percent);
    void SetViewScaling(int16_t percent);
    void SetViewMode(tDocViewMode mode);
    tDocViewMode GetViewMode() const { return viewMode; }
    int32_t GetScale() const { return scale; }
    int32_t GetPageHeight() const { return pageHeight; }
    const tLongRect& GetLayoutRect() const { return layoutRect; }
    const tLongRect& GetPagePadding() const { return pagePadding; }
    int32_t GetCoordMax() const { return coordMax; }
    // The page around a document point (the top of the view when null); in the
    // normal mode the visible band.
    void GetEnclosingPageRect(const tLongPoint* point, tLongRect* rect);
    void HandleSlideCommand(long command);
    // The slideshow: the pictures one page at a time over the whole screen.
    void OpenSlideshow();
    void CloseSlideshow();
    CProjector* GetSlideshow() const { return slideshow; }

    // ---- Offsets, points and movement ----
    int OffsetToInfo(int32_t offset, int eolSense, tSelectInfo* info);
    int DocPointToInfo(const tLongPoint* point, tSelectInfo* info);
    int PointToInfo(TQPoint point, tSelectInfo* info);
    int ForEachRun(int32_t start, int32_t end, CRunCallback* callback);
    int ForEachSubRun(int32_t start, int32_t end, CRunCallback* callback);
    void DocRectToScrollRect(const tLongRect* doc, RECT* scroll) const;
    void SetSelect(int32_t anchor, int32_t active, int anchorSense, int activeSense, int redraw);
    void SelectAll() { SetSelect(0, textLength, 0, 0, 1); }
    void SelectSwap();
    void MoveCursor(int kind, int extend);
    int32_t NextSelectOffset(int32_t offset, int forward);
    int SetEOLSense(int32_t offset, int sense) { return sense; }
    int32_t PrevCharOffset(int32_t offset);
    int32_t NextCharOffset(int32_t offset);
    void GetParagraphBounds(int32_t* start, int32_t* end);
    void JumpToNamedLocation(const char* name);
    CTextStyle* NearestTextStyle(int32_t offset, int after);
    int GetNearestInsertionTextStyle(int32_t offset, CTextStyle* style);
    CBodyObject* ObjectFromOffset(int32_t offset, int32_t* start, int32_t* end);
    CBodyObject* ObjectFromPoint(const tLongPoint* point, int32_t* start, int32_t* end);
    int ContainsBodyObject(int32_t classId, int32_t start, int32_t end);
    CBodyLink* EnclosingLink(int32_t offset, int32_t* start, int32_t* end);
    CBodyObject* GetSelectedObject() { return selObject == &text ? nullptr : selObject; }
    const tSelectInfo& SelActive() const { return selActive; }
    const tSelectInfo& SelAnchor() const { return selAnchor; }
    int32_t GoalColumn() const { return goalColumn; }
    int InsertAfterBoundary() const { return insertAfterBoundary; }

    // ---- Searching ----
    // The first offset at or after `start` where the length-prefixed pattern
    // occurs, letters compared without regard to case; -1 when there is none,
    // `start` lies outside the text or the text cannot be read.
    long FindOffset(const unsigned char* pattern, long start);
    // Selects the next occurrence of a length-prefixed pattern, from the
    // selection's active end with flag bit 0, else from the start; 1 when found.
    long Find(unsigned char* pattern, long flags) override;

    // ---- Property dialogs and paste special ----
    // The dialogs a pane keeps, one of a kind.
    enum tDialogKind : int {
        kDialogText, kDialogImage, kDialogLink, kDialogMarker, kDialogRule, kDialogParagraphs, kDialogDocProps,
        kDialogMarkerList, kDialogLinkList, kDialogPasteSpecial, kDialogKinds
    };
    // The property dialog of the selected object; 1 when one is open after.
    int FormatSelectedObject(int arg);
    // A closing dialog clears its pointer: 1, or 0 when it is none of the pane's.
    int DisconnectForm(CEditFormDlg* dialog);
    // Closes every open dialog: at once, or by posting each its close command.
    void DisposeForms(int now);
    int ChildFormOpen() const;
    CEditFormDlg* OpenDialog(tDialogKind kind) const { return dialogs[kind]; }
    void DoPasteSpecial();
    // The marker list (the link list with `links`): brought forward when open.
    int ListMarkers(int links);
    // The margins dialog, or the background dialog with `background`.
    int FormatDocProps(int background);
    // The paragraph dialog over the paragraphs of the selection (one at a time).
    int FormatParagraphs();

    // ---- Find and replace ----
    // The open find dialog, the histories and the options, shared by all panes.
    static CFindForm* pFindForm;
    static tFindString* pFindList;
    static tFindString* pReplaceList;
    static tFindOptions FindOptions;
    // Starts a search run at the selection and opens the dialog (none for a
    // negative form id).
    int OpenFindReplaceSession(int formId);
    int OpenFindReplaceForm(int formId);
    void CloseFindReplaceForm();
    void CloseFindReplaceSession();
    // Takes the dialog's texts into the histories and its options; 0 without a
    // find text.
    int GetFindReplaceData();
    // The offset of the match found, or -1.
    long FindNext(int show, int backward);
    void Replace(int show);
    // The number of replacements made, as one undo step, reported in the
    // status lines.
    long ReplaceAll();
    // Replace All in one pass over the text: the new text and its runs are
    // built once and the lines laid out once. The number of replacements, or
    // -1 (nothing changed) when the document holds something a replacement
    // would repair or restyle beyond its own text (links or objects among the
    // matches, uneven paragraphs), or a match whose acceptance depends on an
    // earlier replacement.
    long ReplaceAllAtOnce();
    // Replace All one match after another, each through Replace.
    long ReplaceEachInTurn();
    // The first acceptable match of the pattern between `from` and `limit`.
    // With `unsure`, each candidate is first offered to it; when it answers
    // true the search stops and answers -2.
    long DoSearch(const char* pattern, int32_t length, long from, long limit, int backward,
                  const std::function<bool(long at)>* unsure = nullptr);
    void DoReplace(long start, long length, const char* bytes, long byteCount);
    static int AddFindStringToList(tFindString** list, const char* bytes, long length);
    static void DisposeFindLists();
    void LoadFindOptions();
    void SaveFindOptions();
    void SetLastEditor() { pLastEditor = this; }
    void GetEditorTitle(unsigned char* title);
    // The find commands (145, 146, 522, 524, 525, 527); 1 when handled.
    int DoFindCommand(long cmd);
    void ClearFindMatch() { searchMatch = 0; }
    int32_t SearchPosition() const { return searchPosition; }
    int32_t SearchOrigin() const { return searchOrigin; }
    int SearchWrapped() const { return searchWrapped; }
    // Selects a range and scrolls it into view.
    void DisplayContext(int32_t start, int32_t end);
    int StatusKind() const { return statusKind; }

    // ---- Spelling (spellpane.cpp) ----
    CView* GetView() override { return this; }
    int MyInitSpellSession() override;
    void MyCleanupSpellSession(int restarting) override;
    int FindNextWord(char** word, int32_t* length) override;
    int ValidateError(const char* word, int32_t length) override;
    void DoErrorFound(tSpellErrorData* error) override;
    void DisplayErrContext(tSpellErrorData* error, int select) override;
    void FinishSpellSession() override;
    void SaveSpellSettings() override;
    // The spelling options from the preferences (2400-2407).
    void LoadSpellSettings();
    void PostStatistics(int final) override;
    void RestartSession() override;
    // Whether [start, start + length) of the text counts as a match: flags 0x01
    // the text equals `string`, 0x02 no quoted text, 0x04 no URL starts there,
    // 0x08 whole words, 0x10 no body object; hidden text never counts.
    bool IsValidMatch(const char* string, const char* text, int32_t start, int32_t length, int flags);
    // The next range from `start` (up to `end`) of runs holding a body object,
    // hidden text or quoted text; false when there is none.
    bool FindNextObject(int32_t start, int32_t end, int32_t* from, int32_t* to);
    bool FindNextHidden(int32_t start, int32_t end, int32_t* from, int32_t* to);
    bool FindNextQuote(int32_t start, int32_t end, int32_t* from, int32_t* to);
    // Code-page-1252 word characters of the spelling walk.
    static bool IsSpellWordChar(uint8_t c);
    // Asked before sending: closes the spelling dialog and, when the text
    // changed since its last check and checking on send is on, starts a check
    // that posts `command` to the pane's view when it completes (1: wait).
    int PostProcessRequired(long command);
    int32_t SpellStart() const { return spellStart; }
    int32_t SpellEnd() const { return spellEnd; }
    int32_t SpellWordStart() const { return spellWordStart; }
    int32_t SpellPending() const { return spellPending; }
    int SendCheckRunning() const { return sendCheckRunning; }

    // ---- Words ----
    static int32_t FindWord(const char* text, int32_t length, int32_t pos, int wordsOnly);
    static int32_t FindPrevWord(const char* text, int32_t pos, int wordsOnly);
    void FindWordBreak(int32_t* offset, int backwards, int skipSpaces, int wordsOnly);

    // ---- Drawing ----
    void Draw(RECT* r) override;
    // Paints the lines of `lines` that meet a document rectangle; the
    // rectangle's bottom becomes the bottom of the last line painted.
    void DrawRect(tLongRect* rect, const std::vector<tLineRec>& lines);
    void BackgroundFillDocRect(const tLongRect* rect);
    // Repaints the part of one line between two positions on it.
    void DrawLineFromInfo(const tSelectInfo* from, const tSelectInfo* to, int keepHighlight);
    // Repaints the text between two positions, line part by line part.
    void ReDrawBetween(const tSelectInfo* a, const tSelectInfo* b, int keepHighlight);
    // Repaints only the text whose highlight differs between two selections.
    void OptimalReDraw(const tSelectInfo* oldActive, const tSelectInfo* oldAnchor, const tSelectInfo* newActive,
                       const tSelectInfo* newAnchor);
    void ReDrawSelection(int keepHighlight);
    // While the pane is not the active focus its selection is framed in the
    // highlight colour instead of highlighted; off restores the highlight.
    void OutlineSelection(int on);
    int SelectionOutlined() const { return selOutlined; }
    // The body object at a position drawn highlighted (the drop indicator on
    // an object), or its highlight removed.
    void DrawObject(const tSelectInfo* info, int highlight);
    // The drop indicator: a caret at the drop position, or the highlight of the
    // object dropped on; the previous one is erased. Null removes it.
    void HiliteDropPt(const tSelectInfo* info, CBodyObject* object);
    // The ruler's guide line at pane position x while an indent or tab stop is
    // dragged: drawn, or erased by repainting what lies under it.
    void DrawVerticalHairline(int x, int on);
    void SetBackgroundModes(uint16_t modes);
    uint16_t GetBackgroundModes() const { return backgroundModes; }

    // ---- Printing ----
    void PrePrintActions(CPrint* job) override;
    void PrintPane(CPrint* job) override;
    void PostPrintActions(CPrint* job) override;
    void ClearPrintLayout();
    void SaveLayout(tLayoutParams* layout);
    void RestoreLayout(const tLayoutParams* layout);

    // ---- Commands, mouse and keys (editcommands.cpp, editorkeys.cpp) ----
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void UpdateMenusFromStyle(CStyle* style);
    void DoKeyDown(char ch, char key) override;
    void Click(TQPoint where) override;
    void HandlePreMouseDown() override {}
    // What every mouse press and key does first.
    void PrepareForUserEvent();
    // Takes the next waiting tab, CR or byte 32-255 from the window's queue.
    int GetNextTextKey(unsigned char* out);
    // Brings the ruler, the control bar and the zoom control up to the selection.
    void UpdateEditorControls();
    void UpdateControlBar(CStyle* style);
    void UpdateRulerStyle(CStyle* style);
    void UpdateZoomControl(int percent);
    // Kinds of the text the pane last put into the status bar.
    enum tEditStatusMsg : int { kStatusNone = 0, kStatusLink = 1, kStatusSearch = 2, kStatusSpelling = 3, kStatusLabel = 5 };
    void SetStatusString(const unsigned char* text, int kind);
    // The status text's resting form: a blank, or in the page modes "Page n of m".
    void ClearStatusMsg();
    // The mouse cursor over a pane point: the link cursor with the link's
    // title as a tooltip and its target (or a URL found in the text) as
    // status text, line selection left of the text, the arrow right of it and
    // over the selection, else the text cursor.
    void UpdateCursor(TQPoint where) override;
    void UpdateCursorFromInfo(TQPoint where, tSelectInfo* info, int32_t start, int32_t end);
    // The URL or mail address at a pane point (kDetected... kind), its
    // rectangle in pane coordinates and its start offset.
    int32_t GetURLFromPoint(int x, int y, char* buffer, int bufferLength, RECT* paneRect, long* start);
    // Opens a URL found in the text (kind 1 URL, 2 mail address); the buffer
    // holds 2048 bytes.
    void OpenURL(char* buffer, int kind);
    void ScrollWhileTracking(long command);
    // Drags the selection from a press inside it: the release point within the
    // pane receives it, moved (copied with Ctrl).
    void DragSelectedText(TQPoint where);
    // Opens a link's destination: "#" names jump inside the document, others go
    // to the host (or, without one, to the system).
    void OpenLinkTarget(const char* url, const char* target, uint16_t word);
    // A link opened from its dialog or the link list: "#" names jump inside the
    // document and keep the selection; other addresses, made absolute, go to
    // the host (nothing opens without one).
    void OpenLinkFromDialog(const CBodyLink* link);
    // Opening state (2 editing) and editor preferences.
    void SetOpeningState(int32_t state) { openingState = state; }
    int32_t GetOpeningState() const { return openingState; }
    // ---- Preferences (editorprefs.cpp) ----
    void SaveToolbarDefaults();
    // Reads the styles, the spelling options and the document defaults from
    // another preferences object (null: none, every setting its fallback) and
    // follows its changes from now on.
    void SetPrefs(CGlobalPrefs* newPrefs);
    CGlobalPrefs* GetPrefs() const { return prefs; }
    void LoadDefaultStyle();
    void LoadQuoteStyle();
    void LoadLinkStyle();
    void LoadDocDefaults(int withViewMode);
    void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) override;
    void UpdateDefaultParam(int16_t id, const void* data, int32_t length);
    void UpdateLinkParam(int16_t id, const void* data, int32_t length);
    void UpdateQuoteParam(int16_t id, const void* data, int32_t length);
    void UpdateDocDefaults(int16_t id, const void* data, int32_t length);
    void UpdateSpellParam(int16_t id, const void* data, int32_t length);
    // Write the default text style (in the presentation group in page view and
    // the slideshow) and paragraph style into the pane's preferences and the
    // host's preference group.
    void SaveDefaultTextStyle();
    void SaveDefaultParagraphStyle();
    void SaveDefaultTextStyleToPrefObj(CGlobalPrefs* target);
    void SaveDefaultParagraphStyleToPrefObj(CGlobalPrefs* target);
    void SaveToolbarDefaultsToPrefObj(CGlobalPrefs* target);
    void SaveSpellSettingsToPrefObj(CGlobalPrefs* target);
    // How quoted text and links are shown, and which of their attributes
    // override the text they are laid over.
    const CTextStyle& QuoteStyle() const { return quoteStyle; }
    const tStyleModeSet& QuoteModes() const { return quoteModes; }
    const CTextStyle& LinkStyle() const { return linkStyle; }
    const tStyleModeSet& LinkModes() const { return linkModes; }
    CFontDef& DefaultFont() { return defaultFont; }
    // Whether images are loaded and shown; EnableImages answers the previous state.
    int EnableImages(int on);
    int ImagesEnabled() const { return imagesEnabled; }
    // Asks for the data of every image that is neither unviewable nor ready.
    void LoadImages();
    int CanViewImages() const { return (editPrivs & 2) != 0; }
    int CanInsertImages() const { return (editPrivs & 4) != 0; }
    int ClickCount() const { return clickCount; }
    int LastKeyState() const { return lastKeyState; }
    int PopupActive() const { return popupActive; }
    int32_t MinLineWidth() const { return minLineWidth; }
    void ClosingSoon() { closingSoon = 1; }
    // The control bar shows the dirty state; a change also tells the host.
    void SetDirty() override;
    void ResetDirty() override;
    // The commands of the find session, the property dialogs, paste special
    // and the slideshow: 1 when one of them handled the command.
    long DoDialogCommand(long command);
    void UpdateDialogMenus(int rightButton);

    // ---- Host ----
    void SetRuler(CRuler* newRuler) { ruler = newRuler; }
    CRuler* GetRuler() const { return ruler; }
    void SetControlBar(CEditControlBar* bar) { controlBar = bar; }
    CEditControlBar* GetControlBar() const { return controlBar; }
    // Binding to a host also brings in the document defaults with the view mode.
    void SetHost(CDocEditHost* newHost) {
        host = newHost;
        if (newHost) LoadDocDefaults(1);
    }
    CDocEditHost* GetHost() const { return host; }
    void SetTrace(int on) { trace = on; }
    void SetLastKeyCode(int32_t key) { lastKeyCode = key; }

    // ---- Insertion ----
    int InsertPlain(int32_t offset, const char* bytes, int32_t length);
    int InsertStyledText(int32_t offset, const char* bytes, int32_t length, CStyle* style,
                         const tStyleModeSet* modes, CBodyObject** object, int relayout);
    int InsertStyledText(int32_t offset, const char* bytes, int32_t length, const TQTextStyle* style, int relayout);
    int InsertTyping(const char* bytes, int32_t length, int relayout);
    int InsertUndoableTyping(unsigned char* bytes, long length, int keyboard, tActionID id) override;
    int InsertTempTyping(unsigned char* bytes, long length) override;
    void FlushTempTyping();
    // Composition text being converted by the input method is marked.
    void StyleConverted(long start, long end) override;
    // The input method's composition messages; everything else goes on.
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int InsertBodyObject(int32_t classId, int32_t offset, int relayout);
    int ReplaceObjectText(CBodyObject* object, const char* bytes, int32_t length);

    // ---- Deletion ----
    void DeleteText(long start, long end, tActionID id, int relayout) override;
    void Clear();
    void SmartClear(tActionID id);
    void QuickClear();
    void ResetText();

    // ---- Recording and reporting ----
    void CallInsertHook(int32_t offset, const char* bytes, int32_t length);
    void CallDeleteHook(int32_t offset, int32_t length);
    // The pane's own hooks, used without a host: they do nothing.
    virtual void InsertHook(long offset, const char* bytes, long length) {}
    virtual void DeleteHook(long offset, long length) {}
    // Each form records one action and takes over the data (the caller's
    // pointer is cleared when the action was made).
    void EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length,
                  std::unique_ptr<tBodyObjectPropsUndo>* props);
    void EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length,
                  std::unique_ptr<CDocParcel>* parcel);
    void EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length, std::string* typed);
    void EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length,
                  std::unique_ptr<tPointStyleUndo>* point);
    void FlushTyping();
    void FlushBackSpaces();
    void Flush() { FlushTyping(); FlushBackSpaces(); }
    // Clears the current action's end-of-link mark, so that the next action
    // undoes together with it.
    void LinkNextAction();

    // ---- Repairs and smart spaces ----
    void AdjustDeletion(int32_t* start, int32_t* end);
    void AdjustInsertion(int32_t* start, int32_t* end, int relayout);
    int RepairOrphanedLinks(int32_t start, int32_t end);
    int FixParagraphStyles(int32_t start, int32_t end, int wholeParagraphs);
    int IsWordChar(uint8_t c) const;

    // ---- Undo ----
    CEditorUndoer& GetUndoer() { return undoer; }
    void Undo() { undoer.StartUndo(); }
    void Redo() { undoer.StartRedo(); }
    void DoInsert(tActionID replayAs, tStyleTextUndo* record, int relayout);
    void DoDelete(tActionID replayAs, tStyleTextUndo* record, int relayout);
    void DisposeUndoChain();

    // ---- Parcels, clipboard, drag and drop ----
    static const int32_t AcceptableTypes[11];
    int CopyToParcel(int32_t start, int32_t length, CDocParcel* parcel, tParcelContentType type);
    void CopyParcelCallBack(CRunCallback* callback, tRunTransfer* transfer, CDocParcel* parcel) override;
    int InsertFromParcel(int32_t offset, CDocParcel* parcel, int relayout, int quoted, uint16_t charset);
    int PasteDocParcel(CDocParcel* parcel, tActionID id, int32_t* insertedAt, int relayout, int quoted);
    void Copy();
    void Cut();
    void Paste();
    void Paste(int quoted, int32_t type, int asBackground) { DoPasteOperation(quoted, type, asBackground); }
    void DoPasteOperation(int quoted, int32_t type, int asBackground);
    // Fills the parcel from the clipboard's data of the type. 1 when filled.
    int FillPasteParcel(CDocParcel* parcel, int32_t type);
    int ClipFormatAvailable(int32_t type, CParcel* parcel);
    int32_t EnumClipFormats(int* cursor, CParcel* parcel);
    int CountEditorFormats(CParcel* parcel);
    int AcceptableDrag(CParcel* parcel, int32_t item);
    int DragAction(int action, long keyState, TQPoint point, CParcel* parcel);
    // The same for drops that come through the framework's drop target (other
    // programs' drags among them): its phases and key flags in, its results out.
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    // Moves or copies the selection to `dropOffset` of this pane as a drag
    // of the selection does; `move` removes the source.
    int DragSelectionTo(int32_t dropAt, int move);
    int UpdateLinkFromParcel(CParcel* parcel, int32_t start, int32_t end);
    int PasteStyledText(const char* bytes, int32_t length, const TQTextStyle* style, int relayout, tActionID id) {
        return InsertContent(bytes, length, style, relayout, id, 0);
    }
    int AppendStyledText(const char* bytes, int32_t length, const TQTextStyle* style, int relayout, tActionID id) {
        return InsertContent(bytes, length, style, relayout, id, 1);
    }
    int InsertContent(const char* bytes, int32_t length, const TQTextStyle* style, int relayout, tActionID id,
                      int append);
    int32_t DroppedStart() const { return droppedStart; }
    int32_t DroppedEnd() const { return droppedEnd; }

    // ---- Styles and document properties ----
    void DoStyle(long flags, const TQTextStyle* style);
    // The framework's style commands (faces, sizes, colours, fonts chosen from
    // the menus) end here with the parts of the style they set.
    void DoStyle(int kindMask, TQTextStyle* style);
    void ApplyStyle(CStyle* style, const tStyleModeSet* modes, int record);
    void ApplyStyle(int32_t start, int32_t end, CStyle* style, const tStyleModeSet* modes, int record);
    void SetStyle(CStyle* style, const tStyleModeSet* modes);
    void SetStyle(int32_t start, int32_t end, CStyle* style, const tStyleModeSet* modes);
    void GetStyleAtOffset(int32_t offset, TQTextStyle* style);
    void HookDocPropsFormatChange(std::unique_ptr<tBodyObjectPropsUndo>* before,
                                  std::unique_ptr<tBodyObjectPropsUndo>* after, int linkToPrevious);
    void HookBodyObjFormatChange(std::unique_ptr<CDocParcel>* before, std::unique_ptr<CDocParcel>* after,
                                 int32_t start, int32_t length, const char* newText, int linkToPrevious);
    void SetBackgroundColour(uint32_t colour);
    void SetMargins(const RECT* margins);
    void SetInitialPageParams(int32_t mode, int16_t width, int16_t height);
    void UpdateDocProps(const CBodyDocProps* props, int mask, int record);
    // A properties record of class 202 holding the pane's document properties.
    std::unique_ptr<tBodyObjectPropsUndo> DocPropsRecord();
    int PendingStyleSet() const { return pendingStyleSet; }
    const CTextStyle& InsertStyle() const { return insertStyle; }
    const tStyleModeSet& PendingModes() const { return pendingModes; }

    // ---- Document images ----
    CDocImage* CreateDocImage();
    CDocImage* AddNewDocImage(TQHandle* data, int32_t type, const char* name, int32_t nameLength, uint32_t crc,
                              int attach, long srcObjId, long srcIndex, long attachIndex, uint32_t connection);
    long AddImage(CDocImage** image, int attach, long srcObjId, long srcIndex, long attachIndex, uint32_t connection);
    int DeleteImage(CDocImage* image);
    long DeleteAllImageReferences(CDocImage* image);
    int IsValidImage(const CDocImage* image) const;
    int32_t ImageCount() const { return imageCount; }
    // Inserts a picture of the data (taken over) at the selection, attached
    // under the file's name when it came from one, else under a fresh name.
    int InsertImage(TQHandle* data, int32_t type, int asBackground, int interactive, const char* fileName = nullptr);
    // Inserts a disk file (chosen by the user when null): RTF and text files
    // are pasted as their content, any other file as a picture of its data.
    int InsertImage(CFile* file, int asBackground, int interactive);
    int ZoomSelectedImage(int percent);
    // An attachment of the owner arrived: the image of that name that has no
    // data yet asks the host for it. 0.
    int NewEmbeddedAttachment(int index, const unsigned char* name);

    // ---- Diagnostics: the pane's data printed on the debug console ----
    void DumpTheText();
    void DumpTextRun(int32_t start, int32_t length);
    void DumpLines();
    void DumpALine(size_t index);
    void DumpRuns();
    void DumpARun(const CStyleRun* run, int32_t start);
    void DumpStyles();
    void DumpAStyle(const CStyle* style);
    void DumpFonts();
    void DumpAFont(const CFontDef* font);
    void DumpObjects();
    void DumpAnObject(const CBodyObject* object);
    void DumpImages();
    void DumpAnImage(CDocImage* image);
    // A copy of [start, start + length), cut to the text.
    std::string TextRange(int32_t start, int32_t length) const;

    // ---- Style storage ----
    TQHandle BuildStyles(uint16_t contentCharset, uint16_t charset);
    int RestoreStyles(const char* data, long length, uint16_t contentCharset, uint16_t charset);
    TQHandle BuildStylesOld(int compound);
    int RestoreStylesOld(const char* data, long length, long textLength);
    void SetFinalRunLength(long length);
    void ConvertFormFeeds(int32_t start, int32_t end);

    // ---- Appending and URLs ----
    void Append(const char* bytes, int32_t length);
    long AppendTextRaw(const char* bytes, int32_t length);
    void StyleLink(int32_t start, int32_t end);
    // Whether [start, end) may become a link: no hidden text, no body object.
    int IsValidMatch(int32_t start, int32_t end);
    void StylizeURLs(int32_t start, int32_t length);
    // The address at an offset and its kind; `buffer` (bufferLength bytes, null
    // allowed) receives it with a terminating zero when both fit.
    int32_t GetURLFromOffset(int32_t offset, char* buffer, int32_t bufferLength, tLongRect* rect, int32_t* start,
                             int32_t* end, int offerToMenus);
    int32_t EnumerateSelectedURLs(int offer);

    // ---- Focus and activation ----
    void GotFocus() override;
    void LostFocus() override;
    void Activate() override;
    void Deactivate() override;

    // ---- Selection and caret ----
    void UpdateSelection(const tSelectInfo* active, const tSelectInfo* anchor, int redraw);
    void ModifyCaret(tCaretModify kind);
    void ResetCaretBlinkTimer();
    int CaretShown() const { return caretShown; }

private:
    struct tBreakState;
    struct tWrapState;

    // Layout steps.
    bool CLInitWrapState(tWrapState& wrap);
    bool CLSetScope(tWrapState& wrap, tBreakState& state);
    bool CLBreakPrepare(tWrapState& wrap, tBreakState& state);
    int CLFrameLine(tWrapState& wrap, tBreakState& state);
    int CLCalcFreeWidth(const CStyleRun* run, tLongRect* band);
    void CLBreakLine(tWrapState& wrap, tBreakState& state);
    void CLGetNextRun(tBreakState& state);
    int32_t CLJustifyLine(const CStyle* style, double slack) const;
    bool CLEmitALine(tWrapState& wrap, tBreakState& state);
    void CLInsertLine(tWrapState& wrap, const tLineRec& line);
    void CLMergeLineArrays(tWrapState& wrap);
    void CLRepaginateLineArray(std::vector<tLineRec>& lines, int32_t* first, int32_t* count,
                               std::vector<tObjPlaceRec>& places, int partial);
    void CLIndexLineArray();
    // Indexes again after new lines replaced old ones from `first` on; the
    // lines from `settled` on are old ones, at most moved.
    void CLIndexLinesFrom(int32_t first, int32_t settled);
    void CLInvalAndMerge(tWrapState& wrap);
    void CLReValidateObjects(tWrapState& wrap);
    void InvalTraced(const char* what, const tLongRect& rect);
    const CStyle* StyleOrDefault(const CStyleRun* run) const;
    void ShiftObjectsFrom(int32_t offset, int32_t delta);
    int WalkRuns(int32_t start, int32_t end, CRunCallback* callback, bool cut);

    // Position helpers.
    double LineIndents(const CStyle* style, const tLineRec& line, int32_t lineInPara, bool forPoint) const;
    void FillFromLine(tSelectInfo* info, int32_t index);
    void SetCaretFromStyle(tSelectInfo* info);
    void FillMeasure(tMeasureParams* mp);
    int32_t PageOf(const tLongRect& r) const;
    bool SkipRun(const CStyleRun* run) const;
    const char* LockText(uint8_t* state) const;
    void UnlockText(uint8_t state) const;
    void InvalDocRect(const tLongRect* r);
    // Whether the document's background picture is to be drawn, and drawing it
    // over a document area by the background modes.
    bool BackgroundImageShown();
    void DrawBackgroundImage(const tLongRect& area);
    void ShowCaret(tSelectInfo* info);
    void HideCaret(tSelectInfo* info);
    void DrawLine(const std::vector<tLineRec>& lines, size_t index, const char* text);
    void DrawLine(const std::vector<tLineRec>& lines, const tLineDrawParams& part, const char* text);
    int32_t LineEnd(size_t index) const;
    // A position record at the start or the end of a laid-out line.
    tSelectInfo LineBoundInfo(size_t index, bool end) const;
    void CaretRect(const tSelectInfo* info, tLongRect* r) const;
    // Replaces the highlight by its outline (or hides the caret) on losing focus or activation.
    void LoseHighlight();
    friend class CDocDrawScope;
    // The part of a line's rectangle that holds its text (document coordinates).
    void TextAreaOfLine(const tSelectInfo& info, tLongRect* area) const;
    int AtParagraphStart(int32_t offset);
    // The start of the word that ends at or runs over `offset`.
    int32_t WordStartBefore(int32_t offset);
    CTextStyle* CopyTextStyle(const CStyle* source);
    void FinishInsertion(int32_t offset, int32_t end, int relayout);
    // The styles that text runs of one insertion were given in the document,
    // by the index of the style they had in the content.
    using tRunStyleMemo = std::vector<std::pair<int32_t, CStyle*>>;
    int InsertParcelRun(CDocExchange* content, int32_t n, int32_t* offset, const tStyleModeSet& modes,
                        const CTextStyle& base, int quoted, int withSource, tParcelContentType contentType,
                        uint16_t charset, const std::string& sourceURL, tRunStyleMemo* memo);
    void ApplyParcelDocProps(CDocParcel* parcel);
    int SpliceRun(int32_t offset, const char* bytes, int32_t length, std::unique_ptr<CStyle>* style,
                  std::unique_ptr<CBodyObject>* object);
    void FinishSplice();
    void RestoreSelectionAfterRepair(const tSelectInfo& anchor, const tSelectInfo& active, int pending);

    // The document.
    CStyleManager styleManager;
    CDocImage* images = nullptr;
    CBodyText text;
    CBodyDocProps docProps;

    int32_t authorViewMode = 0;
    int16_t authorPageWidth = -1;
    int16_t authorPageHeight = -1;
    tLongRect layoutRect;
    tLongRect pagePadding{6, 2, 6, 2};
    int32_t scale = 100;
    tDocViewMode viewMode = kViewNormal;
    uint16_t backgroundModes = 0;
    int32_t docHeight = 0;
    int32_t pageHeight = 0;
    int32_t pageWidth = 0;
    int32_t minLineWidth = 124;
    std::vector<tLineRec> lineArray;
    // Whether every line's bottom is at or below the one before it.
    int32_t bottomsInOrder = 0;
    int32_t laidOutLength = 0;
    tLongPoint docOrigin;
    int32_t coordMax = 32000;
    int32_t coordMin = -32000;
    tSelectInfo selAnchor;
    tSelectInfo selActive;
    tSelectInfo infoCache;
    tSelectInfo dropPoint;
    CBodyObject* dropObject = nullptr;
    CBodyObject* selObject = nullptr;
    CStyle* selStyle = nullptr;
    int32_t keepGoalColumn = 1;
    int32_t goalColumn = 0;
    int32_t insertAfterBoundary = 0;
    int32_t preZoomScale = 100;
    int32_t caretShown = 0;
    uint32_t caretDueTick = 0;
    int32_t selOutlined = 0;
    CTextStyle* measureStyle = nullptr;
    int32_t recalcStart = 0x7FFFFFF0;
    int32_t recalcEnd = 0;
    int32_t firstDirtyLine = -1;
    int32_t updateStart = 0x7FFFFFF0;
    int32_t updateEnd = 0;
    int32_t caretSuppressed = 0;
    std::unique_ptr<tLayoutParams> screenLayout;
    std::unique_ptr<tLayoutParams> printLayout;
    int32_t drawing = 0;
    int32_t drawScopes = 0;
    int32_t layoutBusy = 0;
    int32_t traceRects = 0;
    int32_t trace = 0;
    int32_t offscreen = 0;
    int32_t pendingStyleSet = 0;
    tStyleModeSet pendingModes;
    CTextStyle insertStyle;
    CFontDef insertFont;
    CTextStyle defaultStyle;
    CFontDef defaultFont;
    int32_t openingState = 2;
    uint16_t editPrivs = 7;
    int32_t savedScale = 100;
    int32_t textLength = 0;

    // Editing.
    int32_t imageCount = 0;
    // The runs one insertion of content has put in so far.
    struct tSplice {
        int32_t from = -1;
        int32_t end = -1;
        int32_t total = 0;
        CStyleRun* first = nullptr;
        CStyleRun* after = nullptr;
    } splice;
    CDocEditHost* host = nullptr;
    CEditorUndoer undoer{this};
    int32_t tempTypingStart = -1;
    int32_t tempTypingEnd = -1;
    std::unique_ptr<CTextStyle> tempTypingStyle;
    int32_t lastKeyCode = 0;
    int32_t spellPending = 0;
    // The spelling walk: the next position, the end of the range, the start of
    // the word handed out, the selection to restore, whether a selection is
    // checked, and a check before sending with the command it posts.
    int32_t spellStart = 0;
    int32_t spellEnd = 0;
    int32_t spellWordStart = 0;
    int32_t savedSelStart = 0;
    int32_t savedSelEnd = 0;
    int32_t spellSelectionOnly = 0;
    int32_t sendCheckRunning = 0;
    long sendCommand = 0;
    char spellWord[64] = {};
    bool FindNextRange(int kind, int32_t start, int32_t end, int32_t* from, int32_t* to);
    std::string documentURL;
    int32_t documentURLFetched = 0;
    int32_t dropOffset = -1;
    int32_t droppedStart = -1;
    int32_t droppedEnd = -1;
    int32_t draggingSelf = 0;
    int32_t mouseTracking = 0;
    // While set, edits are recorded but not told to the host: Replace All
    // tells it each replacement itself.
    int32_t hooksHeld = 0;

    // The search run: where it started, where the next search goes on (-1:
    // none open), whether it wrapped and whether a match is current.
    int32_t searchOrigin = -1;
    int32_t searchPosition = -1;
    int32_t searchWrapped = 0;
    int32_t searchMatch = 0;
    CProjector* slideshow = nullptr;
    CEditFormDlg* dialogs[kDialogKinds] = {};
    tDocViewMode preSlideshowMode = kViewNormal;
    int IsValidFindMatch(const char* bytes, int32_t start, int32_t length, int flags);

    // Commands, mouse and keys.
    CRuler* ruler = nullptr;
    CEditControlBar* controlBar = nullptr;
    int32_t clickCount = 0;
    int32_t lastKeyState = 0;
    int32_t popupActive = 0;
    int32_t closingSoon = 0;
    int32_t statusKind = 0;
    CGlobalPrefs* prefs = nullptr;
    CTextStyle linkStyle;
    tStyleModeSet linkModes;
    CFontDef linkFont;
    CTextStyle quoteStyle;
    tStyleModeSet quoteModes;
    CFontDef quoteFont;
    int32_t imagesEnabled = 1;
    // Writes each of the pane's preferences through `write` into its own
    // object and the host's group (only with a host when `hostOnly`).
    template <class Write>
    void SaveToPrefs(Write write, bool hostOnly);
    // The press point of the click being tracked, in pane coordinates.
    TQPoint trackPoint{0, 0};
};

// Times the floating-point operations and prints the rates on the debug console.
void TQFlopTest();
