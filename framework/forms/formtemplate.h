// Form templates: recognising a template's kind, building the box tree of a
// form from a property stream or from an older record-file template, reading
// a template's window header, and creating boxes by class id.
//
// Templates come from the program, the user's settings document and the
// server, so every reader here checks each length and count against the bytes
// it has and refuses what does not fit.
#pragma once

#include <cstdint>

#include "foundation/property.h"
#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

class CBox;
class CGroup;
class CPaneBox;
class CRecordFile;

enum tFTFormType : uint8_t {
    kFormTypeRecordFile = 2,
    kFormTypePropStream = 3,
    kFormTypeAlias = 4,
    kFormTypeUnknown = 255,
};

// The window header of a template.
struct tFormInfo {
    int16_t formValue;    // property 24
    uint16_t checksum;    // property 249
    int16_t split;        // property 19
    RECT bounds;          // property 2
    int16_t frameAttrs;   // property 77
    unsigned char title[256];  // property 25, length-prefixed
    int16_t formValue88;  // property 88
    uint16_t charset;     // property 38
};

// Window properties a template's root carries.
enum : int32_t {
    kFormPropBounds = 2,
    kFormPropSplit = 19,
    kFormPropValue = 24,
    kFormPropTitle = 25,
    kFormPropCharset = 38,
    kFormPropFrameAttrs = 77,
    kFormPropValue88 = 88,
    kFormPropChecksum = 249,
};

// What loading a template found besides its boxes.
struct tFormTemplateLoad {
    int16_t streamVersion = 0;
    int16_t defaultButton = 0;  // field id of the default button, 0 = none
};

tFTFormType GetFormType(const void* data, uint32_t length);

// The class id of a box type of the record-file templates; 0 = no box.
int16_t MapOldTypeToClassID(int oldType);

// Scales a rectangle in 72-dpi points (top, left, bottom, right) to the screen.
void ConvertToTQRect(RECT* out, int16_t top, int16_t left, int16_t bottom, int16_t right);

// The window rectangle of a record-file form header (68 bytes), on the screen
// and moved to the origin.
void ConvertFormTemplate(const uint8_t* header, RECT* out);

// A new box of a registered box class; null for an unknown id or a class that
// makes no box.
CBox* NewBoxByClass(int32_t classId);

// Fills an existing pane box from the object tree of a property stream.
int32_t AddBoxesFromPropStream(CPropertyStream* stream, CPaneBox* paneBox);

// Fills a pane box from a record-file template: 0, or -1 when the template ends
// inside a field-data record or holds a record shorter than its layout.
int32_t LoadFromRecFile(CRecordFile* file, CPaneBox* paneBox);

// The value of the stream's first version record; 0 when it has none.
int16_t GetStreamVersionFromProp(CPropertyStream* stream);

// Builds the boxes of a template held in a handle (which stays the caller's)
// into the pane box: 0 or an error; the boxes built before an error stay.
int32_t LoadFormTemplate(TQHandle handle, CPaneBox* paneBox, tFormTemplateLoad* out);

// The first button marked default in tree order, when neither it nor an owner
// is hidden: its field id, else 0.
int16_t FindDefaultButton(CGroup* root);

// Makes the administrator-only boxes of the tree editable and visible.
void EnableAdminFields(CGroup* root, int enable);

// Reads the window header of a template without building it: 0 or -1 (or the
// stream's read error).
int32_t GetFormInfoFromHandle(TQHandle handle, tFormInfo* info);
