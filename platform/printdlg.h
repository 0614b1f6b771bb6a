// The print common dialog and the few spooler calls printing uses. The answer
// comes from a scripted answer (tests, the harness) or from the program's print
// dialog (platform/printdialog.h). The printers are "PDF", which writes each
// job as a PDF file into the print folder, and the system's printers (CUPS):
// their jobs are written as PDF and handed to the print server with the
// document's name as the job's title.
#pragma once

#include <string>

#include "platform/globalmem.h"
#include "platform/wingdi.h"
#include "platform/wintypes.h"

inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;

inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
inline constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;

inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr short DMORIENT_PORTRAIT = 1;
inline constexpr short DMORIENT_LANDSCAPE = 2;
inline constexpr short DMPAPER_LETTER = 1;
inline constexpr short DMPAPER_A4 = 9;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr DWORD DM_OUT_BUFFER = 2;

// The device mode: the fields printing reads and writes.
struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;  // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
};

struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
};

// Fills the structure from the answer (or the default printer with
// PD_RETURNDEFAULT): device mode and names, with PD_RETURNDC a printer DC, the
// page range (PD_PAGENUMS when a range was chosen) and copies. FALSE when
// cancelled (CommDlgExtendedError 0) or on an error (CommDlgExtendedError says
// which: PDERR_NODEFAULTPRN when there is no printer).
BOOL PrintDlgA(PRINTDLGA* pd);
DWORD CommDlgExtendedError();
// Sets what CommDlgExtendedError answers (each common dialog clears it first).
void QvSetCommDlgExtendedError(DWORD error);

// The device mode of a printer: DM_OUT_BUFFER writes the printer's settings
// changed by those in `in` (DM_IN_BUFFER) to `out`. >0 on success; with no
// buffers the size of the device mode.
using HPRINTER = HANDLE;
BOOL OpenPrinterA(LPCSTR name, HPRINTER* printer, void* defaults);
BOOL ClosePrinter(HPRINTER printer);
LONG DocumentPropertiesA(HWND owner, HPRINTER printer, LPCSTR name, DEVMODEA* out, const DEVMODEA* in, DWORD mode);

// Scripted answers (tests, the harness). An accepted answer names the printer
// ("PDF" or a system printer), an output file for "PDF" jobs (empty: the print
// folder), and optionally a page range and copies (0: as asked).
struct QvPrintAnswer {
    bool accept = true;
    std::string printer = "PDF";
    std::string outputFile;
    int fromPage = 0, toPage = 0;
    int copies = 0;
    short paper = DMPAPER_LETTER;
    short orientation = DMORIENT_PORTRAIT;
};
void QvSetPrintAnswer(const QvPrintAnswer& answer);
void QvClearPrintAnswer();
// The default printer ("" when there is none); "PDF" unless changed.
void QvSetDefaultPrinter(const std::string& name);
int QvPrintDialogCount();

// Jobs of a DC made for a system printer go to the spooler (lp) at EndDoc.
void QvMarkSystemPrinter(const std::string& name);
bool QvIsSystemPrinter(const std::string& name);
