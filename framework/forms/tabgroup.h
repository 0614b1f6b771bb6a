// Tab groups: several pages of fields in one place of a form, one shown at a
// time, chosen by a strip of tabs along the top. The main tab group draws the
// strip and the page frame and switches pages; each page is a single tab group
// holding its boxes, its title and its icon.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/forms/group.h"

class CSingleTabGroup;

class CMainTabGroup : public CGroup {
public:
    static constexpr int32_t kClassID = 63;
    static constexpr int32_t kPropOriginalTab = 11;
    // The label of a new tab: item 2 of this string list and the tab's number.
    static constexpr int16_t kTabLabelList = 445;
    // A tab's width without a pane to measure its label in.
    static constexpr int kUnmeasuredTabWidth = 70;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t SaveProperties(CPropertyStream* stream) override;
    int32_t AppendSubObject(CPropertyRoot** child) override;
    void SetBounds(const RECT* bounds) override;
    int GetLong(int32_t* value) override;
    int SetLong(int32_t value) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    int DoKeyDownExtra(int16_t character, int16_t key) override;
    void CalcAreas() override;
    CBox* GetFirst(int fromEnd) const override;
    CBox* GetNext(const CBox* box, int backward) const override;
    void InsertChild(CBox* box, int32_t index, int grow) override;
    void DeleteChild(CBox* box) override;
    void InsertSpace(int32_t, int32_t, int32_t, int32_t) override {}

    // Chooses a tab: the previously current tab (the current one when nothing changed).
    CSingleTabGroup* SetSelectedTabNum(int32_t index, int redraw);
    // Null when the tab is not a child.
    CSingleTabGroup* SetSelectedTab(CSingleTabGroup* tab);
    int32_t GetSelectedTabNum() const { return fSelected; }
    CSingleTabGroup* GetSelectedTabGroup() const { return fCurrent; }
    CSingleTabGroup* GetTab(int32_t index) const;
    void EnableTab(int32_t index, int redraw);
    void DisableTab(int32_t index, int redraw);
    // Whether a tab is drawn in the strip and can be chosen.
    void ShowTabInStrip(int32_t index, int show);
    CSingleTabGroup* AddNewTab(int atEnd);
    int32_t SetTabText(const void* bytes, int32_t length);
    void DeleteCurrentTab();
    int CalculateTabs();
    void DrawTab(const RECT* rect, int isLast, int isSelected, CSingleTabGroup* tab);

    int32_t GetStripHeight() const { return fStripHeight; }
    // Where tab n is drawn and hit, in pane coordinates (empty outside the tabs).
    RECT GetTabRect(int32_t index) const;

private:
    // The next tab in the direction that can be chosen, wrapping; -1 when none.
    int32_t NextChoosable(int backward) const;
    bool Choosable(int32_t index) const;
    void TellBoxes(CSingleTabGroup* tab, int show);

    int16_t fOriginalTab = 0;
    CSingleTabGroup* fCurrent = nullptr;
    int32_t fTabCount = 0;
    int32_t fStripHeight = 16;
    int16_t fSelected = -1;
    std::vector<RECT> fRects;
};

class CSingleTabGroup : public CGroup {
public:
    static constexpr int32_t kClassID = 66;
    static constexpr int32_t kPropTitle = 25;
    static constexpr int32_t kPropIconID = 12;
    static constexpr int32_t kPropSendClick = 103;

    ~CSingleTabGroup() override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void CalcAreas() override;
    void Draw(int flags) override;
    void InsertSpace(int32_t, int32_t, int32_t, int32_t) override {}
    int32_t GetText(void* buffer, int32_t size) override;
    int32_t SetText(const void* bytes, int32_t length) override;
    int32_t HowMuchText() override;
    int SetLong(int32_t value) override;

    int16_t GetIconID() const { return fIconID; }
    int SendsClick() const { return fSendClick != 0; }
    int IsShownInStrip() const { return fShownInStrip != 0; }
    void SetShownInStrip(int shown) { fShownInStrip = shown ? 1 : 0; }
    // Makes this tab the current one of its main tab group.
    void BringToFront();
    CMainTabGroup* GetMainGroup() const;

private:
    TQHandle fTitle = 0;
    int16_t fIconID = 0;
    int16_t fSendClick = 0;
    int32_t fShownInStrip = 1;
};

CPropertyRoot* ClassRegCMainTabGroup();
CPropertyRoot* ClassRegCSingleTabGroup();
