/*
 * Settles a print request and returns it to the caller as global memory blocks, flags and, if
 * asked, a device context. PrintDlgA takes its answer from a scripted one, from the dialog, or,
 * for PD_RETURNDEFAULT, from the default printer, and then rebuilds the device mode and names.
 * Printer names it accepts go into a shared set, which OpenPrinterA later consults. A printer
 * handle is a heap string holding the name, so each successful open needs one ClosePrinter. The
 * state is kept in plain globals without a lock.
 */
#include "platform/printdlg.h"

#include <cstring>
#include <optional>
#include <set>

#include "platform/gdi_print.h"
#include "platform/printdialog.h"

namespace {

// While set, it replaces the dialog in each call of PrintDlgA that is not silent; it is not used
// up and lasts until QvClearPrintAnswer.
std::optional<QvPrintAnswer> gAnswer;
std::string gDefaultPrinter = "PDF";
DWORD gLastError = 0;
// Counts requests that are not silent, including those met by a scripted answer and those
// cancelled.
int gDialogs = 0;

std::set<std::string>& SystemPrinters() {
    static auto* names = new std::set<std::string>;
    return *names;
}

// Only A4 sets a size; other papers keep the defaults of QvPdfPageSetup. Landscape swaps the
// sides, so A4 becomes 841.89 wide and 595.28 high.
QvPdfPageSetup SetupFor(short paper, short orientation) {
    QvPdfPageSetup s;
    if (paper == DMPAPER_A4) {
        s.widthPt = 595.28;
        s.heightPt = 841.89;
    }
    if (orientation == DMORIENT_LANDSCAPE) std::swap(s.widthPt, s.heightPt);
    return s;
}

// Packs the three strings behind the header, each with its zero, and records their offsets in
// bytes from the start of the block. For "PDF" and no output file the header takes 8 bytes, so the
// driver is at 8, the device at 17, the output at 21, and the block is 22 bytes long. The caller
// owns the handle.
HGLOBAL MakeDevNames(const std::string& device, const std::string& output) {
    const std::string driver = "winspool";
    size_t size = sizeof(DEVNAMES) + driver.size() + 1 + device.size() + 1 + output.size() + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(h));
    if (!dn) return h;
    char* base = reinterpret_cast<char*>(dn);
    size_t at = sizeof(DEVNAMES);
    dn->wDriverOffset = static_cast<WORD>(at);
    std::memcpy(base + at, driver.c_str(), driver.size() + 1);
    at += driver.size() + 1;
    dn->wDeviceOffset = static_cast<WORD>(at);
    std::memcpy(base + at, device.c_str(), device.size() + 1);
    at += device.size() + 1;
    dn->wOutputOffset = static_cast<WORD>(at);
    std::memcpy(base + at, output.c_str(), output.size() + 1);
    GlobalUnlock(h);
    return h;
}

}  // namespace

void QvSetPrintAnswer(const QvPrintAnswer& answer) { gAnswer = answer; }
void QvClearPrintAnswer() { gAnswer.reset(); }
void QvSetDefaultPrinter(const std::string& name) { gDefaultPrinter = name; }
int QvPrintDialogCount() { return gDialogs; }
void QvMarkSystemPrinter(const std::string& name) {
    if (!name.empty() && name != "PDF") SystemPrinters().insert(name);
}
bool QvIsSystemPrinter(const std::string& name) { return SystemPrinters().count(name) > 0; }

DWORD CommDlgExtendedError() { return gLastError; }
void QvSetCommDlgExtendedError(DWORD error) { gLastError = error; }

BOOL PrintDlgA(PRINTDLGA* pd) {
    // Cleared first, so that FALSE with error 0 can mean the user cancelled.
    gLastError = 0;
    if (!pd || pd->lStructSize < sizeof(PRINTDLGA)) {
        gLastError = 0xFFFF;  // CDERR_DIALOGFAILURE
        return FALSE;
    }
    bool silent = (pd->Flags & PD_RETURNDEFAULT) != 0;
    QvPrintAnswer answer;
    if (!silent) {
        ++gDialogs;
        if (gAnswer) answer = *gAnswer;
        else if (!QvRunPrintDialog(*pd, &answer)) return FALSE;
        if (!answer.accept) return FALSE;
    } else {
        answer.printer = gDefaultPrinter;
    }
    // dmDeviceName holds 32 characters with its zero, so 31 is the longest name that fits uncut.
    if (answer.printer.empty() || answer.printer.size() >= 32) {
        gLastError = PDERR_NODEFAULTPRN;
        return FALSE;
    }
    // The dialog starts from the previous choice; a scripted answer changes it.
    short paper = answer.paper, orientation = answer.orientation;
    // The old block must be read here, before it is freed below.
    if (!gAnswer && pd->hDevMode) {
        if (auto* old = static_cast<DEVMODEA*>(GlobalLock(pd->hDevMode))) {
            paper = old->dmPaperSize;
            orientation = old->dmOrientation;
            GlobalUnlock(pd->hDevMode);
        }
    }
    // Both old handles are released and replaced, so a caller must not keep copies of them across
    // the call.
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    if (auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd->hDevMode))) {
        // The block was zeroed on allocation, so copying one character less than the field leaves
        // it terminated.
        std::strncpy(dm->dmDeviceName, answer.printer.c_str(), sizeof dm->dmDeviceName - 1);
        dm->dmSize = sizeof(DEVMODEA);
        dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
        dm->dmOrientation = orientation;
        dm->dmPaperSize = paper;
        dm->dmCopies = 1;
        GlobalUnlock(pd->hDevMode);
    }
    pd->hDevNames = MakeDevNames(answer.printer, answer.outputFile);
    QvMarkSystemPrinter(answer.printer);
    if (!silent) {
        // Both ends must be positive to count as a range; otherwise the flag is cleared, even if
        // the caller had set it.
        if (answer.fromPage > 0 && answer.toPage > 0) {
            pd->Flags |= PD_PAGENUMS;
            pd->nFromPage = static_cast<WORD>(answer.fromPage);
            pd->nToPage = static_cast<WORD>(answer.toPage);
        } else {
            pd->Flags &= ~PD_PAGENUMS;
        }
        // A count of 0 leaves the caller's number, which the step below raises to 1 if it is 0
        // too.
        if (answer.copies > 0) pd->nCopies = static_cast<WORD>(answer.copies);
    }
    if (pd->nCopies == 0) pd->nCopies = 1;
    pd->hDC = nullptr;
    if (pd->Flags & PD_RETURNDC) {
        QvPdfPageSetup setup = SetupFor(paper, orientation);
        pd->hDC = qvgdi::CreatePrinterDC(answer.printer.c_str(),
                                         answer.outputFile.empty() ? nullptr : answer.outputFile.c_str(), &setup);
        // The new device mode and names are already in pd at this point and stay with the caller
        // despite the FALSE.
        if (!pd->hDC) {
            gLastError = PDERR_CREATEICFAILURE;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL OpenPrinterA(LPCSTR name, HPRINTER* printer, void*) {
    if (!name || !printer) return FALSE;
    std::string n = name;
    if (n != "PDF" && n != gDefaultPrinter && !QvIsSystemPrinter(n)) return FALSE;
    *printer = new std::string(n);
    return TRUE;
}

BOOL ClosePrinter(HPRINTER printer) {
    delete static_cast<std::string*>(printer);
    return printer != nullptr;
}

LONG DocumentPropertiesA(HWND, HPRINTER printer, LPCSTR name, DEVMODEA* out, const DEVMODEA* in, DWORD mode) {
    if (!printer) return -1;
    // Without DM_OUT_BUFFER or a buffer the call is a size query.
    if (!(mode & DM_OUT_BUFFER) || !out) return static_cast<LONG>(sizeof(DEVMODEA));
    DEVMODEA dm{};
    std::strncpy(dm.dmDeviceName, name ? name : static_cast<std::string*>(printer)->c_str(), sizeof dm.dmDeviceName - 1);
    dm.dmSize = sizeof(DEVMODEA);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmCopies = 1;
    // Only fields flagged in dmFields override the defaults: an input with just DM_PAPERSIZE set
    // to A4 gives A4, portrait, one copy. The result is built in a local, so `in` and `out` may be
    // the same buffer.
    if ((mode & DM_IN_BUFFER) && in) {
        if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
        if (in->dmFields & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
        if (in->dmFields & DM_COPIES) dm.dmCopies = in->dmCopies;
    }
    *out = dm;
    return 1;
}
