// The editing pane's undo records: what each recorded edit keeps so that it can
// be put back or taken out again, the action that owns such a record, and the
// undoer that replays actions through the pane.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/bodyobjects.h"
#include "document/docparcel.h"
#include "document/styles.h"
#include "framework/windows/undo.h"

class CDocEditPane;

// A style chosen at an empty selection: the chosen style and the insertion
// style at the offset before the change.
struct tPointStyleUndo {
    std::unique_ptr<CTextStyle> applied;
    std::unique_ptr<CTextStyle> previous;
};

struct tPictProps {
    int32_t alignment = 5;
    int16_t margin = 5;
    int32_t height = 0;
    int32_t width = 0;
};

struct tLinkProps {
    tDocString destination;
    tDocString target;
    tDocString title;
    uint16_t linkWord = 0;
};

struct tMarkerProps {
    tDocString name;
};

// Document properties: the properties object (its background image counted)
// and the page size the document was edited in.
struct tDocProps {
    CBodyDocProps props;
    int16_t authorPageWidth = -1;
    int16_t authorPageHeight = -1;
};

// The properties of a body object or of the document, by object class: 49
// picture, 50 link, 51 label, 202 document.
struct tBodyObjectPropsUndo {
    int32_t styleClass = 0;
    int32_t objectClass = 0;
    std::unique_ptr<tPictProps> picture;
    std::unique_ptr<tLinkProps> link;
    std::unique_ptr<tMarkerProps> marker;
    std::unique_ptr<tDocProps> doc;

    // Drops the properties and makes empty ones of the class; 0 (and no
    // properties) for a class without a properties record.
    int SetObjectClassID(int32_t classId);
};

enum : int32_t { kUndoPointStyle = 0, kUndoPlainText = 1, kUndoContent = 2, kUndoProperties = 3 };
enum : uint32_t { kUndoInsertReported = 0x1, kUndoDeleteReported = 0x2 };

// The record of one text action.
struct tStyleTextUndo {
    int32_t kind = kUndoContent;
    uint32_t flags = 0;
    int32_t offset = 0;
    int32_t length = 0;
    std::unique_ptr<tPointStyleUndo> point;        // kind 0
    std::string bytes;                             // kind 1
    std::unique_ptr<CDocParcel> parcel;            // kind 2
    std::unique_ptr<tBodyObjectPropsUndo> props;   // kind 3
};

class CTextAction : public CAction {
public:
    // Takes the record (*data cleared).
    CTextAction(tActionID id, CAction* previous, CUndoer* undoer, std::unique_ptr<tStyleTextUndo>* data);
    void* GetData() override { return data.get(); }
    tStyleTextUndo* Record() const { return data.get(); }

private:
    std::unique_ptr<tStyleTextUndo> data;
};

class CEditorUndoer : public CUndoer {
public:
    CEditorUndoer() = default;
    explicit CEditorUndoer(CDocEditPane* pane) : editor(pane) {}
    void SetEditor(CDocEditPane* pane) { editor = pane; }

    void UndoAction(tActionID id, CAction* action) override;
    void RedoAction(tActionID id, CAction* action) override;
    // Drops the actions after the current one.
    void DisposeChainAfterLastAction();
    // Folds the step before the current action into it: 0, or -1 without a
    // current action.
    int DisposePreviousReplace();

private:
    CDocEditPane* editor = nullptr;
};
