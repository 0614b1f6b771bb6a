// Parcels: everything the program copies, drags, drops or pastes travels as a
// parcel, an object holding one or more items, each deliverable in one or more
// drop data types (parceltypes.h). The clipboard, data transfer and drag and drop
// move parcels about and rely only on this interface.
//
// Data moves in relocatable handles the caller creates and owns: a parcel writes
// an item by resizing the caller's handle to the data's length. A parcel is handed
// over by pointer to pointer: the receiver takes it and clears the caller's
// pointer; whoever holds it last destroys it.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"
#include "framework/exchange/parceltypes.h"
#include "platform/wintypes.h"

class CFile;

// Parcel result codes (the error-text scheme's numbers).
enum : int {
    kParcelNoMemory = 6001,      // "Out of Memory."
    kParcelNoSuchKind = 6004,    // "Data kind not available."
    kParcelNoSuchItem = 6005,    // "That item is out of range."
};

// One item as drag feedback sees it: its frame in the source view's coordinates
// and a type.
struct tParcelItemInfo {
    RECT frame;
    int32_t type;
};

// ---- Type functions ----
// The type's display name (string list 621) as a length-prefixed string cut to
// `maximum` characters; 0 for type 0, types above 28 and types without a name.
int TQDropDataTypeToStr(int32_t type, unsigned char* text, int maximum);
// The type's four-character code; 0 for a type outside 0..28.
int TQDropDataTypeToFileType(int32_t type, uint32_t* fileType);
// The first type whose code is `fileType`; 0 when none (the output untouched).
int TQFileTypeToDropDataType(uint32_t fileType, int32_t* type);
// A text describing a kind of file for property dialogs: the type's name, else
// the file class registered for the name's extension, else "EXT File", else
// "Unknown". 1 when the destination holds a text.
int TQGetFileTypeDescription(char* destination, int length, int32_t type, uint32_t fileType, const char* fileName);

// ---- File references ----
// Types 1 and 3 carry a file object in a 4-byte handle. A pointer does not fit
// there and must never be read back from data, so the 4 bytes hold a token that
// names a file object of this process: registering gives the token, taking it
// gives the object back once (the taker owns it) and forgets the token. A token
// that was never given, or was taken already, names nothing.
uint32_t ParcelFileRef(CFile* file);
CFile* TakeParcelFile(uint32_t ref);
// The object a token names without taking it (null when it names none).
CFile* PeekParcelFile(uint32_t ref);
// Reads a token from a 4-byte handle; 0 when the handle is not 4 bytes long.
uint32_t ParcelFileRefOf(TQHandle handle);
// Writes a token into the handle (resized to 4 bytes); false when that fails.
bool PutParcelFileRef(TQHandle handle, uint32_t ref);

// ---- The parcel ----
class CParcel : public CRoot {
public:
    CParcel();
    ~CParcel() override;

    // Writes item `item` as `type` into a non-zero handle; with a zero handle only
    // tests whether that can be had. 0, 6005 (item), 6004 (type) or 6001 (memory).
    virtual int GetData(int32_t item, TQHandle handle, int32_t type) = 0;
    virtual int32_t GetItemCount() { return 1; }
    virtual int32_t GetTypeCount(int32_t item) { return 1; }
    // Item 0: an all-zero record; others 6005.
    virtual int GetItemInfo(int32_t item, tParcelItemInfo* info);
    // Type index 0: GetItemInfo; others 6005.
    virtual int GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info);
    // Frames every item whose type info can be had, offset by (dx, dy), with the
    // current pen of the drawing layer (the caller sets the raster operation).
    virtual void FrameItems(int32_t dx, int32_t dy);

    // The next kind private to this process: 100, 101, ...
    static int32_t GetPrivateDataKind();

    // The number of live parcels (tests look for leaks with it).
    static int LiveCount();
};

// Takes the parcel out of *parcel (clearing it); null stays null.
inline CParcel* TakeParcel(CParcel** parcel) {
    if (!parcel) return nullptr;
    CParcel* p = *parcel;
    *parcel = nullptr;
    return p;
}
