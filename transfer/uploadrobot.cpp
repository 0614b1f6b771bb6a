/*
 * Sends a local tree of files and folders to a server container, going over it twice with one
 * walker: first to add up counts and sizes in timed slices, then to hand out work. GetNextWorkItem
 * compares the depth of the walker's entry with the depth reached on the server and answers with a
 * folder, a file, a document or a step back up. DriveUpload then moves the current item's bytes, a
 * limited number of packets a pass, until the link has no room. What a pass leaves unfinished
 * stays in shared fields such as fStage and fStreamOffset, which OpenItemFile resets, so one item
 * at a time can be under way.
 */
#include "transfer/uploadrobot.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/objrequests.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "document/docexchange.h"
#include "document/rtftranslator.h"
#include "foundation/handles.h"
#include "framework/exchange/parceltypes.h"
#include "link/zov.h"
#include "transfer/docxfr.h"
#include "transfer/filexfr.h"
#include "transfer/robotwindow.h"

namespace {

constexpr int kReqDataPacket = 10;
constexpr int16_t kUploadrobotKindDataFork = 12;
constexpr int16_t kUploadrobotKindResourceFork = 13;
constexpr int16_t kKindText = 6;
constexpr int16_t kKindStyles = 42;
// The most bytes of an RTF file read for conversion.
constexpr LONG kRTFMax = 20000000;
// Logged when an RTF file was read without error but could not be converted, to tell that case
// from a failed read.
constexpr int kErrUninterpretable = 4086;
// The bytes in front of the data in a FileDriveUpload packet; the text and RTF paths reserve
// kFieldPacketHeader instead.
constexpr int32_t kFilePacketHeader = 8;
constexpr int32_t kFieldPacketHeader = 12;
constexpr LONG kRobotReadAheadBytes = 64 * 1024;  // a file is read this much at a time
constexpr int16_t kStatusUploading = 1;
constexpr int16_t kStatusCountingFiles = 3;
// The longest slice of counting, in ticks.
constexpr uint32_t kCountTicks = 30;
constexpr int16_t kDocumentType = 22;

// The name cut to 31 characters, its suffix kept.
std::string ShortName(const std::string& name) {
    if (name.size() <= kMacFileNameMax) return name;
    const size_t dot = name.rfind('.');
    // A suffix that would leave no room for even one character of the stem is not kept. Otherwise
    // 40 letters and ".txt" become the first 27 letters and ".txt", 31 in all.
    if (dot == std::string::npos || name.size() - dot >= kMacFileNameMax) return name.substr(0, kMacFileNameMax);
    const std::string suffix = name.substr(dot);
    return name.substr(0, kMacFileNameMax - suffix.size()) + suffix;
}

// The name ends with ".rtf" (in any case) after at least one character.
bool IsRTFName(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char can have.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".rtf";
}

// Copies the bytes out, so the result outlives the handle, which stays the caller's. A null
// handle, or one that cannot be locked, gives an empty string.
std::string HandleBytes(TQHandle h) {
    std::string out;
    if (!h) return out;
    uint8_t state = 0;
    if (const auto* p = static_cast<const char*>(TQLock(h, &state))) out.assign(p, TQGetHandleSize(h));
    TQUnLock(h, state);
    return out;
}

}  // namespace

// Puts the RTF into an exchange object and reads it back in two other forms. Only the text decides
// the result: missing styles leave *styles empty and still return true. When the RTF is not
// accepted at all, neither output is touched.
bool RTFToTextAndStyles(const std::string& rtf, std::string* text, std::string* styles) {
    constexpr uint16_t kAnyCharset = 20000;
    CDocExchange exchange;
    CDocExTranslator* translator = new (std::nothrow) CRTFTranslator;
    if (!translator) return false;
    exchange.AddTranslator(&translator);
    TQHandle in = TQNewHandle(static_cast<uint32_t>(rtf.size()));
    if (!in) return false;
    uint8_t state = 0;
    if (!rtf.empty()) std::memcpy(TQLock(in, &state), rtf.data(), rtf.size());
    TQUnLock(in, state);
    const bool set = exchange.SetData(&in, dtRTF, kAnyCharset) != 0;
    // SetData gets the handle by address, so whatever it leaves in `in` is disposed here, before
    // the result is looked at, on success and failure alike.
    if (in) TQDispose(&in);
    if (!set) return false;
    TQHandle out = TQNewHandle(0);
    if (!out) return false;
    bool ok = exchange.GetData(out, dtText, kAnyCharset) != 0;
    if (ok) *text = HandleBytes(out);
    styles->clear();
    // One handle serves both reads; it is emptied so that the second starts without the text of
    // the first.
    TQSetHandleSize(out, 0);
    if (ok && exchange.GetData(out, dtTQStyledText, kAnyCharset)) *styles = HandleBytes(out);
    TQDispose(&out);
    return ok;
}

CUploadManager::CUploadManager(CQVConnObject* conn, CQVServObject* container, int32_t flags,
                               const tUploadPlace& place)
    : CDownloadManager(conn, kRobotReceivedBytes), fContainer(container), fFlags(flags) {
    SetUploadPlace(place);
    // kDownloading also stands for sending here. BeginUploading changes it to kCounting, and
    // StartSending changes it back.
    fPhase = kDownloading;
    SetStatusString(kStatusUploading);
}

// Runs while this class's members still exist; in the base destructor the walker and buffers would
// be gone and virtual calls would no longer reach this class.
CUploadManager::~CUploadManager() {
    CloseMonitoredObjects();
    CloseCurrentFile(false);
}

int CUploadManager::BeginUploading(CFileTreeWalker** walker) {
    // Failing here leaves the walker with the caller. Past the next step it belongs to the
    // manager, even when the root object cannot be made.
    if (!walker || !*walker || !fContainer) return kErrRobotNoMemory;
    fWalker.reset(*walker);
    *walker = nullptr;
    fRootObj = new (std::nothrow) CUploadObj(fConn, this, fContainer, fContainer->GetObjID(), 0);
    if (!fRootObj) return kErrRobotNoMemory;
    fPhase = kCounting;
    SetStatusString(kStatusCountingFiles);
    ShowRobotWindow();
    // A large tree is counted in slices, so that the program stays with the
    // user meanwhile.
    if (!CountSomeFiles(kCountTicks)) return 0;
    // Reached when the whole tree was counted within the first slice; otherwise Slice finishes the
    // count and makes this call.
    return StartSending();
}

// The clock is read after each entry, so even a slice of 0 ticks moves on by one. Any result of
// FindNext but kFileNoErr ends the count, a real error as well as the end of the tree, and so does
// a missing walker.
bool CUploadManager::CountSomeFiles(uint32_t ticks) {
    const uint32_t start = static_cast<uint32_t>(TQTickCount());
    tFindResults entry{};
    for (;;) {
        if (!fWalker || fWalker->FindNext(&entry) != kFileNoErr) break;
        if (!(entry.flags & kFindDirectory)) {
            ++fTotals.filesCounted;
            fTotals.totalBytes += entry.dataSize;
        }
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x0000000E is 30 ticks, which ends a slice of kCountTicks.
        if (static_cast<uint32_t>(TQTickCount()) - start >= ticks) {
            SetWindowField(kRobotCountedField, std::to_string(fTotals.filesCounted));
            return false;
        }
    }
    SetWindowField(kRobotCountedField, std::to_string(fTotals.filesCounted));
    return true;
}

int CUploadManager::StartSending() {
    // The count has used up the walker; without the reset the first FindNext of the sending walk
    // would go on from where the count stopped.
    if (fWalker) fWalker->Reset();
    fPhase = kDownloading;
    SetStatusString(kStatusUploading);
    unsigned long now = 0;
    TQGetDateTime(&now);
    // Taken after the count, so the time spent counting is not part of the transfer's time.
    fStartTime = static_cast<uint32_t>(now);
    // The root stands for the container, which is on the server already, so it gets that object's
    // ID and type.
    fRootObj->ExistingObject(fContainer->GetObjID(), fContainer->GetObjType(), "", 0);
    return fRootObj->DoSomeWork();
}

// While the count goes on, a slice does nothing else and returns 1. Once it is done, the same
// slice starts the sending and goes on to the base class. An abort skips any counting that is
// left.
unsigned long CUploadManager::Slice() {
    if (fPhase == kCounting && !AbortRequested()) {
        if (!CountSomeFiles(kCountTicks)) return 1;
        if (const int e = StartSending()) TQprintf("TestUploadFolder Fails with rc:%d\n", e);
    }
    return CDownloadManager::Slice();
}

// Only notes the place. FileDriveUpload reads it on the item's first pass, so it must be set
// before that, and EndItem clears it.
void CUploadManager::UploadResumesAt(int16_t fork, uint32_t offset) {
    fResumeFork = fork;
    fResumeOffset = offset;
}

// Gives one step per call. Going from depth 2 to an entry at depth 0 takes three calls: two return
// kWorkLeave, then the waiting entry is handed out. At the end of the tree fEntryDepth is -1, so
// each open folder and then the root is left before kWorkEnd.
int CUploadManager::GetNextWorkItem(std::string* name, tMacFileInfo* info, int16_t* objType, int32_t* value) {
    if (fServerDepth < 0) return kWorkEnd;
    if (fEntryDepth < fServerDepth) {
        --fServerDepth;
        return kWorkLeave;
    }
    if (fNextEntry) {
        const tFileErrors e = fWalker ? fWalker->FindNext(&fEntry) : kFileEOF;
        if (e == kFileEOF) {
            fEntryDepth = -1;
        } else if (e) {
            // A walker error other than the end stops the work at once, without leaving the open
            // folders one by one.
            return kWorkEnd;
        } else {
            fEntryDepth = fWalker->GetDepth();
        }
        if (fEntryDepth < fServerDepth) {
            --fServerDepth;
            fNextEntry = 0;  // the entry waits for the next call
            return kWorkLeave;
        }
    }
    fNextEntry = 1;
    // An item the server stopped part way (its upload failed while its file
    // was still being read) is over: its file is closed before the file
    // object takes the next entry, which it cannot while the file is open.
    if (fStarted) EndItem(false);
    *name = std::string(reinterpret_cast<const char*>(fEntry.name + 1), fEntry.name[0]);
    // Keeps the full local name; *name may lose its ".rtf" below.
    fCurrentName = *name;
    // One file object serves the whole walk and is pointed at each entry in turn.
    if (!fCurrentFile) fCurrentFile = CFile::NewDiskFile();
    if (!fCurrentFile || fWalker->SetFilePtr(fCurrentFile)) return kWorkEnd;
    tGenericFileInfo local{};
    if (ReadFullFileInfo(fCurrentFile, &local)) return kWorkEnd;
    GenericFileInfoToMacFileInfo(local, info);
    // Only the copy in `info` is cut to 31 characters; *name keeps its full length.
    const std::string shortName = ShortName(*name);
    info->name[0] = static_cast<unsigned char>(shortName.size());
    std::memcpy(info->name + 1, shortName.data(), shortName.size());
    if (fEntry.flags & kFindDirectory) {
        // Raised together with the server's depth. Otherwise the check at the top of the next call
        // would find the entry above the server and leave the new folder before its contents were
        // read.
        ++fEntryDepth;
        ++fServerDepth;
        return kWorkFolder;
    }
    fStarted = false;
    fConversionMode = kConvertNone;
    // RTF is tested first, so with both flags set an ".rtf" file is converted and not sent as
    // plain text, even if its type says text.
    if ((fFlags & kUploadRTFAsDocuments) && IsRTFName(*name)) {
        fConversionMode = kConvertToRTF;
        // "notes.rtf" becomes the document "notes". IsRTFName has made sure that at least one
        // character is left.
        name->resize(name->size() - 4);
    } else if ((fFlags & kUploadTextAsDocuments) && (IsTextSuffix(*name) || info->type == kTextFileType)) {
        fConversionMode = kConvertKeepText;
    }
    *objType = kDocumentType;
    *value = 0;
    return fConversionMode == kConvertNone ? kWorkFile : kWorkObject;
}

int32_t CUploadManager::PacketRoom(int32_t header, bool first) const {
    tLinkCB* link = fConn ? fConn->GetLCB() : nullptr;
    if (!link) return 0;
    if (first) {
        uint32_t flags = 0;
        if (ZOVStatus(link, &flags, nullptr) != 0 || !(flags & kLinkCanSend)) return 0;
    } else if (!ZOVCanSendMore(link)) {
        return 0;
    }
    // Can be zero or negative when the packet size is no larger than the header, which is why
    // callers test for `<= 0`.
    return std::min<int32_t>(ZOVPacketSize(link), kZOVMaxRecord) - header;
}

// Returns 1 while the item has more to send, 0 when it was sent and -1 when it ended unsent. The
// three drive methods share this rule, and a result of 0 or less also marks the status report as
// the item's last.
int CUploadManager::DriveUpload(CUploadObj* obj) {
    if (AbortRequested()) {
        if (fCurrentObjID > 0 && fConn) {
            tReqData record = MakeCloseRequest(fCurrentObjID, 1);
            fConn->SendZOV(kReqClose, &record, false);
        }
        fFinished = 1;
        return 1;
    }
    const int more = fConversionMode == kConvertKeepText ? TextDriveUpload(obj)
                     : fConversionMode == kConvertToRTF  ? RTFDriveUpload(obj)
                                                         : FileDriveUpload(obj);
    CalcAndSendStatus(more <= 0);
    return more;
}

// Returns EndItem's -1, so a drive method can return this result directly. With no positive
// fCurrentObjID there is no server upload to stop, and only the log and the local cleanup remain.
int CUploadManager::ReadFailed(CUploadObj* obj, int error, const char* why) {
    // The server's upload is stopped (it would wait for the rest of the file),
    // and the log says why the item ended.
    if (fCurrentObjID > 0 && fConn && CQVConnObject::IsValidConObj(fConn)) {
        // The object's ID fills the first two bytes and a 1 the third; the rest stays zero.
        tReqData record{};
        HostPut16(record.bytes, fCurrentObjID);
        record.bytes[2] = 1;
        fConn->SendZOV(12, &record, false);
    }
    LogError(error, obj->GetObjName() + ": " + why + " (" + std::to_string(error) + ")\r");
    return EndItem(false);
}

// The file is closed before it may be deleted, and it is deleted only when `sent` is true. The
// resume place is cleared too, or the next item would start at this one's offset. The file object
// itself is kept for the next entry.
int CUploadManager::EndItem(bool sent) {
    if (fCurrentFile && fCurrentFile->IsOpen()) fCurrentFile->Close();
    if (sent && (fFlags & kUploadDeleteAfter) && fCurrentFile) fCurrentFile->Delete();
    fStarted = false;
    fStage.clear();
    fAhead.clear();
    fAheadPos = 0;
    fAheadEnd = false;
    fResumeFork = 0;
    fResumeOffset = 0;
    return sent ? 0 : -1;
}

bool CUploadManager::OpenItemFile(CUploadObj* obj) {
    fCurrentFile->SetFork(forkData);
    // While the file is open for sending, others may read it but not write to it.
    if (int e = fCurrentFile->Open(fsRead, shareDenyWrite)) {
        LogError(e, obj->GetObjName() + "\r");
        return false;
    }
    // Set only after a successful open; a failed open leaves it false, and the callers then end
    // the item.
    fStarted = true;
    fStage.clear();
    fAhead.clear();
    fAheadPos = 0;
    fAheadEnd = false;
    fReadAll = fLastSent = false;
    fStreamOffset = 0;
    fPendingCR = 0;
    return true;
}

// Bytes go from the file to fAhead, from there one packet's share to fStage, and from there into a
// packet. After the data fork one empty resource-fork packet closes the file. An empty file
// therefore takes two packets: an empty data packet with the last bit, then the closing one.
int CUploadManager::FileDriveUpload(CUploadObj* obj) {
    if (!fStarted) {
        if (!OpenItemFile(obj)) return EndItem(false);
        // The server holds the first part already: the rest goes from there;
        // asked for the resource fork, the data fork counts as sent.
        if (fResumeFork == kUploadrobotKindDataFork && fResumeOffset > 0) {
            const LONG at = static_cast<LONG>(fResumeOffset);
            if (fCurrentFile->Seek(at, seekFromStart) != at) {
                LogError(kFileSeekError, obj->GetObjName() + "\r");
                return EndItem(false);
            }
            // The skipped part counts as done, because the totals were added up from whole file
            // sizes.
            fTotals.currentBytes += fResumeOffset;
        } else if (fResumeFork == kUploadrobotKindResourceFork) {
            fTotals.currentBytes += fCurrentFile->Size();
            // With both set nothing is read, and the first packet to go out is the closing one.
            fReadAll = fLastSent = true;
        }
    }
    for (int i = 0; i < kPacketsPerPass; ++i) {
        const int32_t room = PacketRoom(kFilePacketHeader, i == 0);
        if (room <= 0) break;
        // Layout: target ID at byte 0, fork at 2, byte count with the last-packet bit at 6, data
        // from 8.
        tReqData packet{};
        HostPut16(packet.bytes, obj->GetTargetID());
        if (fLastSent) {
            // The data fork is over: one empty resource-fork packet ends the file.
            HostPut16(packet.bytes + 2, kUploadrobotKindResourceFork);
            HostPut16(packet.bytes + 6, static_cast<int16_t>(kLastPacketBit));
            if (fConn->SendZOVInRun(kReqDataPacket, &packet) != 0) break;
            // Reached only after the link has taken the closing packet, so kUploadDeleteAfter
            // cannot remove the file while that packet still waits.
            return EndItem(true);
        }
        // A filled fStage is a packet the link refused earlier; it must go out before more is
        // taken from the file.
        if (fStage.empty() && !fReadAll) {
            // The file is read a block ahead; a packet takes its share.
            while (fAhead.size() - fAheadPos < static_cast<size_t>(room) && !fAheadEnd) {
                // The part already sent is dropped first, so the buffer holds no more than a short
                // rest and the new block.
                fAhead.erase(fAhead.begin(), fAhead.begin() + static_cast<std::ptrdiff_t>(fAheadPos));
                fAheadPos = 0;
                const size_t had = fAhead.size();
                fAhead.resize(had + kRobotReadAheadBytes);
                LONG got = kRobotReadAheadBytes;
                const tFileErrors e = fCurrentFile->Read(fAhead.data() + had, &got);
                fAhead.resize(had + static_cast<size_t>(std::max<LONG>(got, 0)));
                // A short read is the end, just like kFileEOF, and its bytes are kept. With 300
                // bytes left, room for 1000 and a read that brings 200, the last packet carries
                // 500.
                if (e == kFileEOF || (e == kFileNoErr && got < kRobotReadAheadBytes)) {
                    fAheadEnd = true;
                } else if (e) {
                    return ReadFailed(obj, e, "the file could not be read");
                }
            }
            const size_t n = std::min(fAhead.size() - fAheadPos, static_cast<size_t>(room));
            fStage.assign(fAhead.begin() + static_cast<std::ptrdiff_t>(fAheadPos),
                          fAhead.begin() + static_cast<std::ptrdiff_t>(fAheadPos + n));
            fAheadPos += n;
            // A 65536-byte file with room for 1024 goes out as 64 full packets, and the end shows
            // only at the next read. An empty 65th packet then carries the last bit.
            if (fAheadEnd && fAheadPos == fAhead.size()) fReadAll = true;
        }
        const auto count = static_cast<int32_t>(fStage.size());
        HostPut16(packet.bytes + 2, kUploadrobotKindDataFork);
        HostPut16(packet.bytes + 6, static_cast<int16_t>(count | (fReadAll ? kLastPacketBit : 0)));
        if (count) std::memcpy(packet.bytes + kFilePacketHeader, fStage.data(), static_cast<size_t>(count));
        // A packet the link does not take is offered again on the next pass.
        // The pass's packets go out together (see CQVConnObject::DriveUploads).
        if (fConn->SendZOVInRun(kReqDataPacket, &packet) != 0) break;
        fTotals.currentBytes += count;
        // Cleared only after the link has taken the packet; a refusal leaves the loop above with
        // the bytes still staged.
        fStage.clear();
        if (fReadAll) fLastSent = true;
    }
    return 1;
}

// Reads one piece at a time, turns its line ends into CR and sends it at its offset in the
// converted text. fStage keeps a refused piece, already converted, for the next pass.
int CUploadManager::TextDriveUpload(CUploadObj* obj) {
    if (!fStarted && !OpenItemFile(obj)) return EndItem(false);
    for (int i = 0; i < kPacketsPerPass; ++i) {
        const int32_t room = std::min<int32_t>(PacketRoom(kFieldPacketHeader, i == 0), kDocumentUploadPiece);
        if (room <= 0) break;
        if (fStage.empty() && !fReadAll) {
            std::vector<uint8_t> raw(static_cast<size_t>(room));
            LONG got = room;
            const tFileErrors e = fCurrentFile->Read(raw.data(), &got);
            if (e == kFileEOF || (e == kFileNoErr && got < room)) {
                fReadAll = true;
            } else if (e) {
                return ReadFailed(obj, e, "the file could not be read");
            }
            // The server's text has CR line ends (a CR LF, also one split
            // between two reads, is one CR).
            for (LONG j = 0; j < got; ++j) {
                const uint8_t c = raw[static_cast<size_t>(j)];
                // One CR swallows one LF: "a\r\nb" gives a, CR, b, while "\r\n\n" gives two CRs
                // because the flag is cleared here. A lone LF becomes a CR below.
                if (c == '\n' && fPendingCR) {
                    fPendingCR = 0;
                    continue;
                }
                fPendingCR = c == '\r';
                fStage.push_back(c == '\n' ? '\r' : c);
            }
            // Counts the bytes read, dropped LFs included, so that the progress matches the file's
            // size.
            fTotals.currentBytes += got;
        }
        // Nothing may be staged although bytes were read, when they were only the LF of a split
        // pair; an empty file stages nothing either.
        if (!fStage.empty()) {
            const int32_t sent = obj->SendBufferToServer(fStage.data(), static_cast<int32_t>(fStage.size()),
                                                         static_cast<int32_t>(fStreamOffset), kKindText, 0, true);
            if (sent <= 0) break;  // not taken: the same piece goes again
            fStreamOffset += static_cast<uint32_t>(sent);
            fStage.clear();
        }
        if (fReadAll && fStage.empty()) return EndItem(true);
    }
    return 1;
}

// Converts the whole file on the first pass and then sends from the two strings. No staging is
// needed: the offset moves only by what was taken, so a refused piece is cut again from the same
// place.
int CUploadManager::RTFDriveUpload(CUploadObj* obj) {
    if (!fStarted) {
        if (!OpenItemFile(obj)) return EndItem(false);
        const LONG size = fCurrentFile->Size();
        std::string rtf(static_cast<size_t>(std::clamp<LONG>(size, 0, kRTFMax)), '\0');
        LONG got = static_cast<LONG>(rtf.size());
        tFileErrors e = rtf.empty() ? kFileNoErr : fCurrentFile->Read(rtf.data(), &got);
        // The read asks for the whole size at once, so reaching the end is no failure here.
        if (e == kFileEOF) e = kFileNoErr;
        rtf.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
        if (!e && !RTFToTextAndStyles(rtf, &fRTFText, &fRTFStyles)) e = kErrUninterpretable;
        if (e) return ReadFailed(obj, e, e == kErrUninterpretable ? "the file is no RTF document the program reads"
                                                                  : "the file could not be read");
        // The whole file is counted at once, at conversion; the pieces sent later add nothing.
        fTotals.currentBytes += static_cast<double>(rtf.size());
        fStreamKind = kKindText;
    }
    // Marks the first PacketRoom of this call. The loop index cannot, as its first turn may go to
    // changing from text to styles.
    bool asked = false;
    for (int i = 0; i < kPacketsPerPass; ++i) {
        const std::string& part = fStreamKind == kKindText ? fRTFText : fRTFStyles;
        if (fStreamOffset >= part.size()) {
            // With no styles the item ends after its text; otherwise the styles follow as a second
            // stream.
            if (fStreamKind == kKindStyles || fRTFStyles.empty()) {
                fRTFText.clear();
                fRTFStyles.clear();
                fStreamKind = 0;
                return EndItem(true);
            }
            fStreamKind = kKindStyles;
            fStreamOffset = 0;
            continue;
        }
        const int32_t room = std::min<int32_t>(PacketRoom(kFieldPacketHeader, !asked), kDocumentUploadPiece);
        asked = true;
        if (room <= 0) break;
        // A part of 2500 bytes with room for 1000 goes as 1000, 1000 and 500 bytes at offsets 0,
        // 1000 and 2000.
        const auto count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(room), part.size() - fStreamOffset));
        const int32_t sent =
            obj->SendBufferToServer(reinterpret_cast<const uint8_t*>(part.data()) + fStreamOffset, count,
                                    static_cast<int32_t>(fStreamOffset), fStreamKind, 0, true);
        if (sent <= 0) break;  // not taken: the same piece goes again
        fStreamOffset += static_cast<uint32_t>(sent);
    }
    return 1;
}
