// The binary interface between the program and its extensions (plug-in
// libraries in the "Plugins" folder and the built-in picture viewers): the
// parameter block every call carries, the selectors, the descriptor an
// extension fills when it is initialised, the callback table and the platform
// record the program hands it, and the error codes.
//
// This is the 64-bit layout. The fields keep the order and meaning of the
// original 90-byte 32-bit block; every field that holds a pointer, a handle or
// a value an extension may use as one (the extension and instance data) is 64
// bits wide, and the block stays packed without gaps, little-endian. A library
// written against this layout exports, besides its entry "CXEntry", the 32-bit
// constant "CXBlockLayout" holding kCXBlockLayoutLP64: the program reads it
// before anything else and loads no library without it, so a library built
// for another layout is never handed a block it would misread. Entries are
// found by name only.
//
// Offsets (bytes from the start of the block; the original 32-bit offset in
// brackets):
//   0  result (32)                     [0]
//   4  extension data (64)             [4, 32 bits]
//  12  instance data (64)              [8, 32 bits]
//  20  callback table (pointer)        [12]
//  28  host instance (pointer)         [16]
//  36  reserved, 8 bytes               [20]
//  44  platform record (pointer)       [28]
//  52  selector (16)                   [32]
//  54  reserved (16)                   [34]
//  56  selector fields, 62 bytes       [36, 54 bytes]
// The block is 118 bytes. Inside the selector fields each 32-bit pointer of
// the original became 64 bits and what follows it moved on by 4 bytes; the
// tables next to each structure below give the offsets from byte 56.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct tCXParamBlock;

// The callbacks, in the order of the table. Each takes the block first.
struct tJumpTable {
    void (*sendData)(tCXParamBlock* block, int16_t kind, const void* bytes, int32_t length, int32_t value1,
                     int32_t value2);
    int32_t (*inviteChat)(tCXParamBlock* block);
    int32_t (*killInstance)(tCXParamBlock* block);
    int32_t (*setBounds)(tCXParamBlock* block, int16_t width, int16_t height);
    void (*idle)(tCXParamBlock* block);
    void (*debugStr)(tCXParamBlock* block, const char* text);
    void (*directory)(tCXParamBlock* block, int16_t kind);
    void (*resume)(tCXParamBlock* block, const unsigned char* name, int16_t value);
};

// What the program tells extensions about itself: the module instance, the
// main window, the MDI client window (0 in single-document mode), and 0.
struct tCXPlatformData {
    uint64_t instance;
    uint64_t mainWindow;
    uint64_t mdiClient;
    uint64_t reserved;
};

// Selector 0, initialise. In: two copies of 7008. Out: the descriptor.
//   +0 in (16)  +2 in (16)  +4 version  +6 pane flag  +8 kind bits
//   +10 chat code  +12 reserved  +14 pattern length (32)  +18 pattern (pointer)
//   +26 bytes wanted for matching (32)  +30 file type (32)  +34 menu name
//   (pointer to a length-prefixed name)  +42 match state (16 bytes)  +58 flags (32)
struct tCXDescriptor {
    int16_t in1;
    int16_t in2;
    uint16_t version;
    int16_t paneFlag;
    int16_t kind;
    int16_t chatCode;
    int16_t reserved;
    int32_t patternLength;
    const uint8_t* pattern;
    int32_t wanted;
    uint32_t fileType;
    const unsigned char* menuName;
    uint8_t matchState[16];
    uint32_t flags;
};

// Selector 2, new instance: +0 server version, +4 server number, +8 kind,
// +12 expected length of the data part, +16 of the second part.
struct tCXNewInstance {
    int32_t serverVersion;
    int32_t serverNumber;
    int16_t kind;
    int16_t reserved;
    int32_t expected;
    int32_t expected2;
};

// Selector 4, match: +0 the leading data bytes (pointer), +8 their number,
// +12 the data's file type, +16 the length-prefixed file name (pointer),
// +24 the match state (16 bytes, in and out), +40 the kind bits asked for,
// +42 out: the score.
struct tCXMatch {
    const uint8_t* data;
    int32_t count;
    uint32_t fileType;
    const unsigned char* name;
    uint8_t matchState[16];
    int16_t kindMask;
    int32_t score;
};

// Selector 5, data part: +0 part type, +2 part index, +4 the bytes (pointer),
// +12 their number, +16 1 for the last packet of the part, +17 0.
struct tCXDataPart {
    int16_t type;
    int16_t index;
    const uint8_t* bytes;
    int32_t length;
    uint8_t last;
    uint8_t zero;
};

// Selector 7, draw: +0 destination (left, top, right, bottom), +16 the
// rectangle to update, +32 1 while printing, +36 the device context (pointer).
// Selector 8, get bounds, uses +32 (printing) in, and +0 width, +2 height out.
struct tCXDraw {
    int32_t dest[4];
    int32_t update[4];
    int16_t printing;
    int16_t reserved;
    void* dc;
};
struct tCXBounds {
    int16_t width;
    int16_t height;
    uint8_t unused[28];
    int16_t printing;
};

// Selector 9, command: +0 the command number.
struct tCXCommand {
    int32_t command;
};

// Selector 10, event: +0 kind (1 click, 2 key); a click +4 vertical and +6
// horizontal position, +8 modifiers; a key +4 character, +5 key code;
// +12 the device context (pointer).
struct tCXEvent {
    int16_t kind;
    int16_t reserved;
    union {
        struct {
            int16_t v;
            int16_t h;
            int32_t modifiers;
        } click;
        struct {
            uint8_t character;
            uint8_t keyCode;
        } key;
    } u;
    void* dc;
};

inline constexpr size_t kCXFieldsSize = 62;

struct tCXParamBlock {
    int32_t result;
    uint64_t extData;
    uint64_t instData;
    const tJumpTable* jumpTable;
    void* hostInstance;
    uint8_t reserved[8];
    const tCXPlatformData* platform;
    int16_t selector;
    int16_t reserved2;
    union {
        tCXDescriptor init;
        tCXNewInstance newInstance;
        tCXMatch match;
        tCXDataPart part;
        tCXDraw draw;
        tCXBounds bounds;
        tCXCommand command;
        tCXEvent event;
        uint8_t raw[kCXFieldsSize];
    } f;
};

// The chat event record a chat extension receives as a part of type 22:
// kind, value, number of bytes, the bytes (pointer); 16 bytes.
struct tCXChatEvent {
    int16_t kind;
    int16_t value;
    int32_t count;
    const uint8_t* bytes;
};

#pragma pack(pop)

static_assert(sizeof(tCXParamBlock) == 118, "the 64-bit parameter block is 118 bytes");
static_assert(sizeof(tCXDescriptor) == kCXFieldsSize, "the descriptor fills the selector fields");
static_assert(sizeof(tJumpTable) == 64 && sizeof(tCXPlatformData) == 32 && sizeof(tCXChatEvent) == 16);

// The value of the exported "CXBlockLayout" of a library built for this layout.
inline constexpr uint32_t kCXBlockLayoutLP64 = 0x43583634;  // "CX64"

// The entry of an extension.
using tCXEntry = void (*)(tCXParamBlock* block);
extern "C" {
using tCXEntryC = void(tCXParamBlock*);
}

// The value at offsets 36 and 38 of an initialise call.
inline constexpr int16_t kCXInitValue = 7008;
// The newest interface version the program takes.
inline constexpr uint16_t kCXNewestVersion = 5500;
// Extensions of this version and later get the printing flag.
inline constexpr uint16_t kCXPrintingVersion = 3510;

enum tCXSelector : int16_t {
    kCXInit = 0,
    kCXClose = 1,
    kCXNewInstance = 2,
    kCXDisposeInstance = 3,
    kCXMatchData = 4,
    kCXDataPartSel = 5,
    kCXIdle = 6,
    kCXDrawSel = 7,
    kCXGetBounds = 8,
    kCXCommandSel = 9,
    kCXEventSel = 10,
};

// Kind bits of the descriptor.
inline constexpr int16_t kCXKindViewer = 1;
inline constexpr int16_t kCXKindMenuItem = 8;
inline constexpr int16_t kCXKindChat = 8;

// Flags of the descriptor.
inline constexpr uint32_t kCXFlagSaveAs = 0x01;
inline constexpr uint32_t kCXFlagSave = 0x02;
inline constexpr uint32_t kCXFlagPrint = 0x04;
inline constexpr uint32_t kCXFlagClicks = 0x08;
inline constexpr uint32_t kCXFlagKeys = 0x10;
inline constexpr uint32_t kCXFlagIdle = 0x20;
inline constexpr uint32_t kCXFlagChatPieces = 0x80;

// Part types of selector 5.
enum tCXObjDataType : int16_t {
    kCXDataFork = 12,
    kCXResourceFork = 13,
    kCXChatEventPart = 22,
    kCXChatTextPart = 23,
    kCXEndOfData = 24,
};

// Event kinds of selector 10.
inline constexpr int16_t kCXClick = 1;
inline constexpr int16_t kCXKey = 2;

// Error codes of extensions.
enum : int32_t {
    kCXErrMemory = 5000,
    kCXErrConfig = 5001,
    kCXErrVersion = 5002,
    kCXErrNotImplemented = 5003,
    kCXErrCommunication = 5004,
    kCXErrBadData = 5005,
    kCXErrOrder = 5006,
    kCXErrNeedMoreData = 5007,
    kCXErrCannotLoad = 5008,
    kCXErrSomeData = 5009,
};
