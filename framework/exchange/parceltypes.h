// The kinds of data that are copied, dragged, dropped and handed over. One
// enumeration numbers them for every subsystem; its values index the table of
// four-character codes, which double as the Mac file type of data of that kind.
// Kinds only this process understands are numbered from 100 upwards.
#pragma once

#include <cstdint>

enum tDropDataType : int32_t {
    dtNull = 0,
    dtCFile = 1,             // 4 bytes: a file reference (see ParcelFileRef)
    dtGenericFileInfo = 2,   // a 90-byte file information record
    dtCreateCFile = 3,       // 4 bytes: a file reference the receiver made
    dtQVObject = 4,
    dtText = 5,              // text with CR line ends
    dtPCText = 6,            // text with CR LF line ends
    dtMacPICT = 7,
    dtMacCICN = 8,
    dtMacSnd = 9,
    dtMSWDIB = 10,
    dtMSWWAV = 11,
    dtRTF = 12,
    dtTQStyledText = 13,
    dtMacStylText = 14,
    dtURL = 15,
    dtQVPoint = 16,
    dtQVFields = 17,
    dtQVForms = 18,
    dtURLName = 19,
    dtFileContents = 20,
    dtQVBlobData = 21,
    dtQVToolBarPlace = 22,
    dtQVGif = 23,
    dtPNG = 24,
    dtQVs2 = 25,
    dtQVs3 = 26,
    dtQVs4 = 27,
    dtHTML = 28,
};

inline constexpr int32_t kLastDropDataType = 28;
inline constexpr int32_t kFirstPrivateDataKind = 100;

// The code of each type 0..28.
extern const uint32_t kDropTypes[kLastDropDataType + 1];
