/*
 * Turns the lines of a delimited text file into server entries inside one container. DoUI picks
 * and opens the file, ReadHeader takes it over and sets up the column map, and the mapping dialog
 * then leads to BeginImport or Cancel. During the import, GetNextWorkItem moves the reader to the
 * next line and names the entry, and DriveUpload sends that line's values. Both work on the same
 * reader, so an entry's values must be sent before the next item is asked for.
 */
#include "transfer/importer.h"

#include <cstring>
#include <new>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "editor/filechoice.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "tqfile/cfile.h"
#include "transfer/importdialog.h"
#include "transfer/robotwindow.h"

namespace {

constexpr int kReqAddress = 30;
constexpr int16_t kEntryObjectType = 12;
constexpr int32_t kEntryValue = 105;
constexpr int16_t kStatusUploading = 1;
// The title of the open dialog (item 1 of the list).
constexpr int16_t kImportPathList = 245;
constexpr int16_t kStatusCompleted = 5;

CImportFieldMap ProgramFieldMap() { return CImportFieldMap::FromResources(nullptr); }

}  // namespace

CImporter::CImporter(CQVConnObject* conn, CQVServObject* container)
    : CDownloadManager(conn, kRobotReceivedBytes), fContainer(container), fMap(ProgramFieldMap()) {
    fPhase = kDownloading;
}

CImporter::~CImporter() {
    CloseMonitoredObjects();
    // The reader was built on fInput, so it goes before the file is closed and disposed.
    fReader.reset();
    if (fInput) {
        if (fInput->IsOpen()) fInput->Close();
        fInput->Dispose();
    }
}

int CImporter::ReadHeader(CFile** file, std::vector<std::string>* header) {
    if (!file || !*file) return kErrRobotNoMemory;
    // Ownership passes here, before anything can fail: the caller's pointer becomes null and the
    // destructor disposes the file, even when the first line is refused.
    fInput = *file;
    *file = nullptr;
    fReader = std::make_unique<CImportReader>(fInput);
    if (const tFileErrors e = fReader->ReadLineIntoBuffer()) {
        if (!fReader->Problem().empty()) LogError(e, fReader->Problem() + "\r");
        fHeaderError = e;
        return e;
    }
    fHeaderError = 0;
    // The delimiter is worked out from the buffered first line before that line's values are taken
    // as column names.
    fReader->CalculateDelimiter();
    *header = fReader->Values();
    std::string autoMatch;
    CImportFieldMap::FromResources(&autoMatch);
    fMap.MatchColumns(*header, autoMatch);
    return 0;
}

int CImporter::BeginImport() {
    if (!fReader || !fContainer) return kErrRobotNoMemory;
    // fHeaderError starts out as an error and becomes 0 only after a first line was read, so an
    // import cannot start ahead of ReadHeader.
    if (fHeaderError) return fHeaderError;
    fRootObj = new (std::nothrow) CUploadObj(fConn, this, fContainer, fContainer->GetObjID(), 0);
    if (!fRootObj) return kErrRobotNoMemory;
    fRootObj->ExistingObject(fContainer->GetObjID(), fContainer->GetObjType(), "", 0);
    SetStatusString(kStatusUploading);
    ShowRobotWindow();
    unsigned long now = 0;
    TQGetDateTime(&now);
    fStartTime = static_cast<uint32_t>(now);
    return fRootObj->DoSomeWork();
}

int CImporter::DoUI() {
    CFile* file = CFile::NewDiskFile();
    if (!file) return kErrRobotNoMemory;
    tFileErrors e = ChooseFileToRead(file, kImportPathList);
    if (!e) e = file->Open(fsRead, shareDenyWrite);
    // Until ReadHeader takes the file it still belongs to this method, so it is disposed here. A
    // failed open gives the same answer as a cancelled choice, not its own error.
    if (e) {
        // Cancelled, or the file cannot be read: nothing happens.
        file->Dispose();
        Cancel();
        return kErrRobotNoMemory;
    }
    std::vector<std::string> header;
    if (const int read = ReadHeader(&file, &header)) {
        // An empty file ends quietly; a refused one shows why.
        if (read != kFileEOF) {
            // The window is opened before Cancel, which marks it finished only if it exists. With
            // an end-of-file answer no window is opened here.
            SetStatusString(kStatusCompleted);
            ShowRobotWindow();
        }
        Cancel();
        return read;
    }
    auto* dialog = new CImportExportMapperDialog(this, header);
    if (const int opened = dialog->IMapperDialog()) {
        // The import has not started at this point, so the dialog's destructor cancels the
        // importer.
        dialog->Dispose();
        return opened;
    }
    return 0;
}

void CImporter::Cancel() {
    fFinished = 1;
    if (fWindow) {
        fWindow->ShowFinished();
        CalcAndSendStatus(true);
    }
}

int CImporter::GetNextWorkItem(std::string* name, tMacFileInfo* info, int16_t* objType, int32_t* value) {
    if (!fReader) return kWorkEnd;
    std::vector<std::string> problems;
    const tFileErrors e = fReader->NextEntryLine(&problems);
    // Lines refused on the way (too long, or holding a NUL byte) are reported.
    for (const std::string& p : problems) LogError(0, p + "\r");
    if (e == kFileEOF) return kWorkLeave;
    if (e) return kWorkEnd;
    *name = ImportEntryName(*fReader, fMap);
    fCurrentName = *name;
    // The record takes a Pascal string cut to kMacFileNameMax, with its length in byte 0, while
    // *name and fCurrentName keep the whole name. With a limit of 31, a name of 40 bytes gives a
    // length byte of 31.
    const std::string shortName = name->substr(0, kMacFileNameMax);
    info->name[0] = static_cast<unsigned char>(shortName.size());
    std::memcpy(info->name + 1, shortName.data(), shortName.size());
    *objType = kEntryObjectType;
    *value = kEntryValue;
    ++fTotals.filesCounted;
    return kWorkObject;
}

int CImporter::DriveUpload(CUploadObj* obj) {
    TQprintf("DriveUpload ObjID:%d\n", obj->GetTargetID());
    for (const auto& [field, text] : ImportFieldValues(*fReader, fMap)) {
        if (field == kFieldEmail) {
            // The address goes out in the character set the server named
            // at login.
            std::string address = text.substr(0, kAddressMax);
            if (fConn) {
                const auto loginCharset =
                    static_cast<uint16_t>(HostGet16(fConn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
                TQTranslate(address.data(), obj->GetLocalCharset(), loginCharset);
                // Translation works in place and may shorten the text, so the string is cut at its
                // terminator before it goes into the record.
                address.resize(std::strlen(address.c_str()));
            }
            tReqData record{};
            BuildAddressRecord(obj->GetTargetID(), address, record.bytes);
            if (fConn) fConn->SendZOV(kReqAddress, &record, false);
        } else {
            // A long value (the whole line) follows in pieces.
            obj->SendFieldDataToServer(field, 0, text.data(), static_cast<int32_t>(text.size()), kFDText);
        }
        // Progress counts the bytes of the value as read from the file, before an address is cut
        // or translated.
        fTotals.currentBytes += static_cast<double>(text.size());
    }
    return 0;
}
