// The calendar pane: the list pane a folder window shows for a calendar
// folder. It is a form; each view (month, week, day, today's list) is a form
// template whose day cells are lists, and the pane fills the cells with one
// event box per displayed piece of an occurrence, as the meeting sorter lays
// the folder's items out over the view's range. It turns to other months,
// weeks and days by its buttons and keys, stretches its view with the window,
// refills at the next tick when items change or the day does, keeps the chosen
// view in the folder's field data, opens and deletes the selected items, and
// sends the changes the user makes with the mouse to the server.
#pragma once

#include <cstdint>
#include <vector>

#include "folders/calendarlayout.h"
#include "folders/calendarprint.h"
#include "folders/flisten.h"
#include "folders/foldercommands.h"
#include "foundation/dates.h"
#include "foundation/timezones.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/forms/form.h"

class CMessageListData;
class CQVConnObject;

namespace folders {

class CCalendarItem;
class CCalendarParcel;
class CCalendarTimer;
class CMessageList;

// Commands of the pane.
enum : long {
    kCmdMonthView = 182,
    kCmdWeekView = 184,
    kCmdDayView = 185,
    kCmdDayView2 = 186,
    kCmdTodayView = 187,
    kCmdNewTask = 358,
    kCmdNewEvent = 376,
    kCmdNewGreeting = 375,
};

// Pane ids: the main calendar pane of a folder window and the small pane of
// today's items.
inline constexpr int kMainCalendarPaneID = 13100;
inline constexpr int kTodayCalendarPaneID = 13000;

// Folder access bits the calendar reads.
enum : uint32_t { kAccessMayAdd = 0x08, kAccessMayChange = 0x20 };

// Preferences of the calendar (the connection's preferences), their defaults
// and the limits they are taken modulo.
struct tCalendarPrefs {
    int32_t showWeekNumbers = 0;  // 1150
    int32_t firstWeekday = 1;     // 1151, 1 Sunday .. 7 Saturday
    uint32_t dayStart = 32400;    // 1152
    uint32_t dayLength = 28800;   // 1153
    uint32_t slotLength = 3600;   // 1154
    uint32_t defaultDuration = 3600;  // 1155
};
// A preference value as the pane keeps it: day start and length modulo 86,400,
// the slot modulo 14,400 (a slot of 0 or less is the default 3,600), the first
// weekday 1-7 (else 1).
uint32_t ReduceCalendarPref(int id, int32_t value);

// The view form of a view command (0 gives the week); 0 for none.
int ViewFormOfCommand(long command);
long CommandOfViewForm(int form);

class CCalendarPane : public CForm, public CFLCommandHandler, public CFLListen {
public:
    bool PaneCarriesOut(long command) override;
    static constexpr int32_t kClassID = 173;

    CCalendarPane(CMessageList* window, CQVObject* folder);
    ~CCalendarPane() override;

    // Loads the view of the command as a child pane of the parent and turns
    // to the server's date: 0, -1 for a command without a view, or the form's
    // error.
    int ICalendarPane(int viewId, RECT* rect, CView* parent, int paneId, long viewCommand);

    bool IsA(int32_t classId) const override;

    // Turning and navigation.
    void TurnTo(uint32_t seconds);
    void Navigate(int control, int32_t value);
    uint32_t GetCurrentServerTime() const;
    int ServerVersion() const;
    CQVConnObject* GetConnObj() const { return fConn; }

    // Field writes of a row's item to the server (when items may be changed).
    void XmitMeetingTime(int32_t row) { XmitField(row, 1001); }
    void XmitRepeatUntilDate(int32_t row) { XmitField(row, 1004); }
    void XmitTaskStatus(int32_t row) { XmitField(row, 1012); }
    void XmitTaskCompletedTime(int32_t row) { XmitField(row, 1018); }

    // What the event boxes ask.
    bool ItemsMayChange() const;
    TQTimeZone StoredZone() const { return fStoredZone; }
    TQTimeZone DisplayZone() const { return fDisplayZone; }
    CMessageListData* DataSource() const;
    void RowChanged(int32_t row);
    void SetNeedsRefill() { fNeedsRefill = true; }

    // A new event (376), task (358) or voice greeting (375) of this
    // calendar, starting at `start` (stored zone) and lasting `length`: in
    // the pane's folder when it is a calendar folder (the voice greetings
    // folder is one), else in the user's own calendar; a greeting's container
    // type is always the voice greetings folder's.
    void NewCalendarEvent(uint32_t start, uint32_t length, long command);
    // The sub type of the pane's folder, 0 without one.
    int FolderSubType() const;

    // Every tick: refills when asked or when the day changed.
    void TimerUpdate();

    // The state a caller may look at.
    int GetViewForm() const { return fViewForm; }
    uint32_t GetRangeFirst() const { return fRangeFirst; }
    uint32_t GetRangeLast() const { return fRangeLast; }
    uint32_t GetShownTime() const { return fCurrentTime; }
    int GetTodayCell() const { return fTodayCell; }
    int16_t GetWeekStart() const { return fWeekStart; }
    int GetPaneID() const { return fPaneID; }
    CMessageList* FolderWindow() const { return fWindow; }
    CCalendarPrint& Printing() { return fPrint; }
    // The form loaded for the view: the view's own, or its printed form when
    // the pane was loaded while the print layer was printing.
    int GetLoadedForm() const { return fLoadedForm; }
    bool ShowsPrintForm() const { return IsPrintForm(fLoadedForm); }
    // The printed header band's small calendars (empty without the band) and
    // the months they show (month 1-12 and year).
    struct tSmallCalendar {
        RECT rect{0, 0, 0, 0};
        int month = 0;
        int year = 0;
    };
    void GetSmallCalendars(tSmallCalendar* left, tSmallCalendar* right) const;
    const tCalendarPrefs& Prefs() const { return fPrefs; }
    // The event boxes of a day group (2000 + n) or of the today list (4000).
    std::vector<CCalendarItem*> EventBoxes(int16_t groupId) const;
    std::vector<CCalendarItem*> SelectedEventBoxes() const;

    // Dragging event boxes. The destination of a point in the pane: the time
    // a dropped item goes to (0 for none), the target box (a day group's
    // number box for a whole day, the group when next to one of its events),
    // the event's index in the group (-1 for the whole box) and whether the
    // drop lands above that event.
    struct tDropTarget {
        uint32_t time = 0;
        int16_t boxId = 0;
        int32_t index = -1;
        bool above = false;
    };
    tDropTarget PointToDestTime(TQPoint where) const;
    // The parcel of a drag that starts on the event box: its item and every
    // selected one, each once; the drag's start and length are the box's.
    CCalendarParcel* MakeDragParcel(CCalendarItem* dragged);
    // The next free slot of a day (its midnight in the display zone): after
    // the items of that day, within the working day; the day's start of work
    // when there is none.
    uint32_t NextTimeSlot(uint32_t day) const;
    // Moves one dragged row by the current drag (false when the row keeps
    // its fields) and sends what changed.
    bool DoPreSameViewDrop(int32_t row, CCalendarPane* source);
    void DoPostSameViewDrop(int32_t row);
    uint32_t GetDropTime() const { return fDropTime; }
    void GetDragTimes(uint32_t* start, uint32_t* duration) const {
        *start = fDragStart;
        *duration = fDragDuration;
    }
    int16_t GetDropBoxID() const { return fDropBoxId; }

    // Folder-list interface.
    CPane* GetPane() override { return this; }
    void MoveSelectionAndBoat(int32_t) override {}
    void ReBuildReSort(int rebuild, int resort) override;
    void SaveLayout(int toServer, CFieldStore* fieldData) override;
    void ConstructViewFromFieldData(CFieldStore* fieldData) override;
    int OpenNext(int unreadOnly, int downward) override;
    int GetViewKind() override { return 3; }

    // Listener.
    void NewItems(const int32_t* rows, int32_t count) override;
    void ItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous) override;
    void ItemHasBeenDeleted(int32_t row) override;
    void AllItemsIn() override;
    void ShowHideDeleted(bool show) override;
    void QVObjectCloseEar() override;

    // Command handler.
    int32_t ForItems(CMLItemCallBack* callback, int opcode, int flags) override;
    void Summary(tMLSummary* summary) override;
    CQVObject* GetFLCmdHdlrQVObject(int32_t* dataRow) override;

    // Form.
    long DoCommand(long command) override;
    void DoKeyDown(char ch, char key) override;
    void UpdateMenus() override;
    int Validate(CBox* box) override;
    void FormActionHook(CBox* box, tFormActionInfo* info) override;
    int DragBox(CBox* box) override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    void SetExteriorRect(RECT* r) override;
    void AdjustSize(int dx, int dy) override;
    // Draws the form, then the printed form's small calendars.
    void Draw(RECT* r) override;
    void TimeZoneChanged() override;
    // Printing (one page per day, week or month of a range).
    void PrePrintActions(CPrint* job) override { fPrint.PrePrintActions(job); }
    int RenderPage(RECT* page, int draw, long* end) override { return fPrint.RenderPage(page, draw, end); }

private:
    int LoadView(int form);
    // The form to load for a view: its printed form while printing.
    static int FormToLoad(int viewForm);
    void RebuildWithNewForm(int form);
    void ReadPrefs();
    void ReadColours();
    void StretchToFit();
    void Stretch(int32_t dx, int32_t dy);
    // Gives the title the text size of the view's design, or the largest
    // smaller size at which its whole text fits its box.
    void FitTitle();
    // Places the printed form's titles between its small calendars.
    void PlaceHeading();
    // The printed form's title boxes.
    std::vector<int16_t> PrintTitles() const;
    void FillRange(uint32_t from, uint32_t to, bool listMode, uint32_t today, bool hasTodayList);
    void FillInDayNumbers(uint32_t today);
    void SetListAttributes(int16_t groupId, int16_t rowHeight);
    void SetText(int16_t id, const std::string& text);
    CBox* FindBox(int16_t id) const;
    uint32_t Today() const;
    uint32_t BoxToTime(CBox* box) const;
    void XmitField(int32_t row, int16_t field);
    // Deletes the selected occurrences as the user chooses; false when the
    // server is too old for that and the folder's own delete applies.
    bool DeleteSelected();
    // Opens the selected event boxes' items, a repeating meeting as the
    // occurrence its box shows; false when nothing is selected.
    bool OpenSelected();
    // The drop target highlight (an inverted rectangle).
    void HiliteDrop(const tDropTarget& target);
    void InvertDrop();
    void DropAreaOff();
    bool DropRect(RECT* r) const;
    long DragOver(long flags, TQPoint where, CParcel* parcel);
    long Drop(long flags, TQPoint where, CParcel* parcel);

    CMessageList* fWindow;
    CQVConnObject* fConn;
    CCalendarTimer* fTimer = nullptr;
    uint32_t fRangeFirst = 0;
    uint32_t fRangeLast = 0;
    TQDateTimeRec fShownDate{};
    uint32_t fCurrentTime = 0;
    int fViewForm = 0;    // the view (a screen form's id)
    int fLoadedForm = 0;  // the form loaded for it
    tStretchCursors fCursors;
    int16_t fTitleSize = 0;  // the title's text size in the loaded view's design
    uint32_t fDayTextColour = 0;  // long colours
    uint32_t fDayBackColour = 0;
    uint32_t fClockMinute = 0;
    uint32_t fClockDay = 0;
    bool fNeedsRefill = false;
    int16_t fWeekStart = 1;
    int fTodayCell = -1;
    int fPaneID = kMainCalendarPaneID;
    bool fShowDeleted = false;
    tCalendarPrefs fPrefs;
    TQTimeZone fStoredZone = kTQNoTimeZone;
    TQTimeZone fDisplayZone = kTQNoTimeZone;
    CCalendarPrint fPrint{this};
    int16_t fDropBoxId = 0;
    int32_t fDropSubIndex = -1;
    bool fDropAbove = false;
    uint32_t fDropTime = 0;
    uint32_t fDragStart = 0;
    uint32_t fDragDuration = 0;
};

}  // namespace folders
