// An editor transaction: an interactive tool (the ruler, a property dialog,
// the image zoom) changes a range of the document many times, then keeps the
// result as one undoable step or puts everything back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/editorundo.h"

class CDocEditPane;

class CDocUpdateControl {
public:
    CDocUpdateControl() = default;
    explicit CDocUpdateControl(CDocEditPane* pane) : pane(pane) {}
    // Puts back any change not committed.
    ~CDocUpdateControl();
    CDocUpdateControl(const CDocUpdateControl&) = delete;
    CDocUpdateControl& operator=(const CDocUpdateControl&) = delete;

    void SetEditor(CDocEditPane* newPane) { pane = newPane; }
    // The range is the selection, with each given end overriding it; both
    // given make it explicit. 1 when the transaction started.
    int InitTransaction(int32_t* from, int32_t* to);
    int UpdateStyle(CStyle* style, const tStyleModeSet* modes, int redisplay);
    int UpdateDocProps(const CBodyDocProps* props, int modeMask);
    // Takes the record (*record cleared).
    int UpdateObject(std::unique_ptr<tBodyObjectPropsUndo>* record, int redisplay);
    int UpdateObjectText(const char* text, int32_t length);
    int CommitTransaction(int keep);
    void ResetTransaction();
    void GetInitialBounds(int32_t* from, int32_t* to) const;
    void GetCurrentBounds(int32_t* from, int32_t* to) const;
    void SetJoinPrevious(int on) { joinPrevious = on; }
    int32_t ObjectClass() const { return objectClass; }
    // The style the range has now (null before the transaction started).
    const CStyle* WorkingStyle() const { return workingStyle.get(); }
    const tBodyObjectPropsUndo* ObjectSnapshot() const { return objectSnapshot.get(); }

private:
    CDocEditPane* pane = nullptr;
    int styleChanged = 0;
    int objectChanged = 0;
    int propsChanged = 0;
    int joinPrevious = 0;
    int explicitRange = 0;
    int32_t initialFrom = -1, initialTo = -1;
    std::unique_ptr<CStyle> initialStyle;
    std::unique_ptr<CBodyDocProps> initialProps;
    std::unique_ptr<CDocParcel> initialContent;
    int32_t objectClass = -1;
    int32_t currentFrom = -1, currentTo = -1;
    std::unique_ptr<CStyle> workingStyle;
    std::unique_ptr<CBodyDocProps> workingProps;
    std::unique_ptr<tBodyObjectPropsUndo> objectSnapshot;
    std::string replacedText;
    int32_t replacedLength = -1;
};
