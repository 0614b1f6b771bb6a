// The strip along the bottom of every folder window: an icon and a label for
// the folder's kind, the item counts (files and folders, or events and tasks
// in a calendar, with the hidden and deleted ones), the site and user the
// window belongs to, icons for the user's rights on the folder, and the
// folder's comment. It listens to the folder so that its counts follow the
// list once all items are in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/listenerlist.h"
#include "framework/windows/pane.h"

class CQVObject;

namespace folders {

inline constexpr int kSummaryPaneID = 2002;
inline constexpr int kSummaryLabelMax = 39;
inline constexpr int kSummaryCommentMax = 39;
inline constexpr int kSummaryUserMax = 255;

// A right icon: the folder-object flag it stands for and its icon.
struct tRightIcon {
    uint32_t flag;
    int16_t icon;
};
// In drawing order from the right.
inline constexpr tRightIcon kRightIconMap[] = {
    {0x01, 9350}, {0x10, 9354}, {0x20, 9355}, {0x40, 9356}, {0x02, 9351}};

class CFLSummary : public CPane, public CQVPObjListener {
public:
    explicit CFLSummary(CQVObject* folder);
    ~CFLSummary() override;

    // Adds to (add set) or replaces the counts, then redraws.
    void SetCounters(bool add, int32_t first, int32_t second, int32_t deleted);
    void SetHidden(int32_t hidden);
    void SetComment(const std::string& text);
    void SetLabel(const std::string& label);
    void SetUserText(const std::string& text);
    // Counts the folder's rows again.
    void Recalc();

    // The text after the kind icon: the label, the counts and the user, as
    // the pieces that are drawn with their gaps (10 or 5 pixels) before them.
    struct tPiece {
        int gap;
        std::string text;
    };
    std::vector<tPiece> TextPieces() const;
    // The right icons of the folder's flags, right to left.
    std::vector<int16_t> RightIcons() const;
    int32_t GetFirst() const { return fFirst; }
    int32_t GetSecond() const { return fSecond; }
    int32_t GetHidden() const { return fHidden; }
    int32_t GetDeleted() const { return fDeleted; }
    const std::string& GetCommentText() const { return fComment; }

    // Pane.
    void Draw(RECT* r) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    void AdjustSize(int dx, int dy) override;

    // Listener.
    void NewItems(const int32_t* rows, int32_t count) override;
    void ItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous) override;
    void ItemHasBeenDeleted(int32_t row) override;
    void AllItemsIn() override;

private:
    bool Calendar() const;
    // Index of the right icon under the point, -1 none.
    int RightIconAt(TQPoint where) const;
    void InvalComment(int oldWidth);

    CQVObject* fFolder;
    int32_t fFirst = 0;
    int32_t fSecond = 0;
    int32_t fHidden = 0;
    int32_t fDeleted = 0;
    int32_t fCommentWidth = 0;
    std::string fUser;
    std::string fLabel;
    std::string fComment;
    bool fAllIn = false;
};

}  // namespace folders
