// The clipboard object: the one place where parcels meet the system clipboard.
// Copy puts a parcel on the clipboard as a data object (datatransfer.h); paste
// asks for one drop data type and receives a parcel holding the data in that
// type, converted where the clipboard holds a related format. The client's
// application object makes the one instance, gpClipboard, at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "framework/exchange/parcel.h"
#include "platform/dragdrop.h"
#include "platform/globalmem.h"

class CParcelClipboard;
extern CParcelClipboard* gpClipboard;

// One row of the clipboard format table.
struct tWinClipFormat {
    UINT format;
    DWORD tymed;
    int32_t type;
};
inline constexpr int kWinClipFormatCount = 8;

class CParcelClipboard {
public:
    // Registers the formats, fills the table and installs the window procedure's
    // rendering hooks.
    CParcelClipboard();
    // Renders everything (the data stays after the program ends) and destroys a
    // parcel still held.
    ~CParcelClipboard();
    CParcelClipboard(const CParcelClipboard&) = delete;
    CParcelClipboard& operator=(const CParcelClipboard&) = delete;

    // Takes the parcel (*parcel cleared); 0 when it is on the clipboard, -1 otherwise.
    int SetParcel(CParcel** parcel);
    // A new parcel (the caller's) of the clipboard's data in the type, or null.
    CParcel* GetParcel(int32_t type);
    int FormatAvailable(int32_t type);
    // Reports the types the clipboard can give, at most *count of them (1 when
    // count is null); *count becomes the number reported. 0, or -1 when the
    // clipboard cannot be read.
    int EnumerateAvailableFormats(int32_t* count, int32_t* types);

    UINT DropDataToWinCB(int32_t type) const;
    int32_t WinCBToDropData(UINT format) const;
    static int RenderType(int32_t type) { return -1; }
    // 0 when the clipboard's data was rendered for good, -1 otherwise.
    static int RenderAllTypes();

    const tWinClipFormat* FormatTable() const { return mTable; }
    UINT RTFFormat() const { return mRTF; }
    UINT URLFormat() const { return mURL; }
    UINT ParcelFormat() const { return mParcelFormat; }
    UINT GIFFormat() const { return mGIF; }
    UINT PNGFormat() const { return mPNG; }

private:
    CParcel* mParcel = nullptr;
    UINT mRTF = 0, mURL = 0, mParcelFormat = 0, mGIF = 0, mPNG = 0;
    tWinClipFormat mTable[kWinClipFormatCount];
};

// Image types: 10, 7, 24 and 23.
bool IsImageFormat(int32_t type);

// A new handle holding a global block's bytes: for types 5, 6, 12, 15 and 19 the
// characters before the first zero byte (or the whole block when it has none),
// for other types the whole block. 0 when memory runs out.
TQHandle HandleToTQHand(HGLOBAL block, int32_t type);
// The RTF of the HTML the data object offers for the item; false without any.
bool RtfOfOfferedHtml(IDataObject* data, LONG item, std::string* rtf);

// Converts the line ends of the text in the handle: CR LF and lone LF become
// CR, or (toCRLF) every CR, LF and CR LF becomes CR LF. Any length; the handle is
// resized. false when memory runs out (the text is then unchanged).
bool ConvertLineEnds(TQHandle text, bool toCRLF);
