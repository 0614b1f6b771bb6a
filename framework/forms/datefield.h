// Date fields: a date, or a date and a time of day, held as seconds since 1904
// in the server's time zone and shown in the user's display zone. Dragging the
// mouse up or down over the date part moves it a day per 3 pixels, over the time
// part 15 minutes; a click on the button (or Space) opens the calendar pop-up.
// Typing a
// character into the focused field, or a click on its text that does not
// drag, opens a text editor over the text;
// what is typed is read as a date (ReadTypedDate) when the editor closes, and
// a text that is no date keeps the editor open. CDate always shows the time,
// with seconds.
#pragma once

#include <cstdint>

#include "foundation/timezones.h"
#include "framework/forms/choice.h"
#include "framework/windows/textedit.h"

// The text editor of a typed date: it stays open with a beep while its text is
// no date (or empty, unless the field may be cleared).
class CDateEdit : public CEditPane {
public:
    // `current`: the field's value in the display zone, 0 for none.
    CDateEdit(int withTime, int allowNone, uint32_t current)
        : fWithTime(withTime), fAllowNone(allowNone), fCurrent(current) {}

    int ValidateData() override;
    // The typed date in the display zone, 0 for a cleared field: whether the
    // text is acceptable.
    bool ReadDate(uint32_t* seconds);

private:
    int fWithTime;
    int fAllowNone;
    uint32_t fCurrent;
};

enum : int32_t { kDatePropFormat = 91, kDatePropIncludeTime = 95, kDatePropAllowNoTime = 96 };

// Cursors over a date field: dragging the time, dragging the date.
enum : int { kTimeDragCursor = 201, kDateDragCursor = 202 };

class CDateField : public CFieldWithChoices {
public:
    static constexpr int32_t kClassID = 59;

    CDateField();

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    // Values past 22 December 2039 23:59:59 are refused (0).
    int SetLong(int32_t value) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    void UpdateCursor(TQPoint where) override;
    void DrawFocus() override;
    int HasChoices() override { return 1; }
    CEditor* CreateChoicesEditor() override;
    // A printable character other than a blank opens the text editor; a blank
    // opens the calendar.
    int StartEditor(int16_t character, int16_t key) override;
    CEditor* CreateEditor() override;
    CEditor* CreateEditPane() override;

    // Remakes the text from the value in the reference zone, in the display zone.
    void RefreshText();
    // Follows the mouse while the button stays down after a press on the field:
    // whether a step was taken.
    int TrackDateTime(uint32_t step, int snap);

    uint32_t GetReferenceValue() const { return fReference; }
    int GetDatePartWidth() const { return fDatePartWidth; }
    int16_t GetIncludeTime() const { return IncludeTime; }

protected:
    // The form's server and display zones (0 when none).
    void GetZones(TQTimeZone* server, TQTimeZone* display) const;
    virtual int WithSeconds() const { return 0; }

    int16_t Format = 0;
    int16_t IncludeTime = 0;
    int16_t AllowNoTime = 0;
    uint32_t fReference = 0;
    int fDatePartLength = 0;
    int fDatePartWidth = 0;
    // Set by a typed character: the next editor is the text editor.
    int fTyping = 0;
};

class CDate : public CDateField {
public:
    static constexpr int32_t kClassID = 29;

    CDate() { IncludeTime = 1; }

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

protected:
    int WithSeconds() const override { return 1; }
};

CPropertyRoot* ClassRegCDateField();
CPropertyRoot* ClassRegCDate();
