// A pane that shows one extension instance: the framework's drawing, clicks,
// keys and commands of the pane become the extension's draw, event and
// command calls. The blob field's pane may own the instance it shows.
#pragma once

#include <cstdint>

#include "framework/windows/pane.h"

class CCXInstance;

class CCXPane : public CPane {
public:
    CCXPane() = default;
    // The instance's owner no longer has this pane.
    ~CCXPane() override;

    int ICCXPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss, CCXInstance* instance);
    // The pane's rectangle, or {0, 0, width, height} when the extension gives
    // its bounds.
    void GetDocBounds(RECT* r) override;
    void Draw(RECT* update) override;
    // A click the extension does not take, with the button held, starts a
    // rubber-band selection of the pane.
    void Click(TQPoint where) override;
    void DoKeyDown(char character, char key) override;
    // Save As, Save and Print go to the extension first; Copy copies the
    // picture (the selected part when there is one) as a bitmap.
    long DoCommand(long command) override;
    // The pane's picture to the clipboard: the selection clipped to the
    // document bounds, or the whole document. 0, or the error (recorded as
    // 4060).
    int CopyPicture();
    void UpdateMenus() override;

    CCXInstance* GetInstance() const { return fInstance; }
    void SetInstance(CCXInstance* instance) { fInstance = instance; }

protected:
    CCXInstance* fInstance = nullptr;
};

class CCXBlobPane : public CCXPane {
public:
    ~CCXBlobPane() override;
    void Draw(RECT* update) override;
    // The pane deletes the instance with itself.
    void SetOwnsInstance(bool owns) { fOwnsInstance = owns ? 1 : 0; }

private:
    int32_t fOwnsInstance = 0;
};

// The Macintosh modifier bits of the current event: 0x0200 Shift, 0x0800
// Ctrl, 0x0100 the command flag.
int32_t CXEventModifiers();
