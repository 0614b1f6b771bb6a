// What the client core and the folder views ask of file transfers, filled by
// the transfer subsystem at start-up (the core never names its classes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "link/records.h"

class CQVConnObject;
class CQVServObject;
class CDirectedView;
class CFile;
class CParcel;
class CAttachUploadSite;
struct tMLItem;

struct tTransferHooks {
    // Downloads the file of a list row (a file, or another object fetched
    // like one): into the private download folder, opened afterwards when
    // `options` is 1 and its content may be shown. `prompt` and `ask` carry
    // the user's answers from one row of a command to the next. Answers 3
    // when the transfer started, else 0; `result` gets 0 or the error.
    int (*downloadOrView)(const tMLItem& item, CQVConnObject* conn, int32_t options, int* prompt, int* ask,
                          int* result, CDirectedView* target, uint16_t type) = nullptr;
    // A download reply nobody asked for: true when a transfer took it (the
    // user is asked where to save it; it is never opened).
    bool (*unsolicitedDownload)(CQVConnObject* conn, tReplyData* reply) = nullptr;
    // Uploads the file the user picks into a container (request 21); with
    // `resume` the picked file must carry the expected name. 0 or an error.
    int (*uploadFile)(CQVConnObject* conn, int16_t containerID, int16_t index, const unsigned char* expectedName,
                      int resume) = nullptr;
    // Uploads the file at `path` as a new attachment of object `objectID`
    // (request 27); with `deleteAfter` the file goes once its last packet is
    // sent. 0 or an error.
    int (*uploadAttachment)(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter) = nullptr;
    // Downloads a dragged row into `file`, which the transfer takes over
    // (documents as documents, anything else as a file). 0 when the transfer
    // started, else its error (the file is then released).
    int (*downloadIntoFile)(CQVConnObject* conn, const tMLItem& item, CFile* file) = nullptr;
    // Starts a dragged row's download into a new file pipe named `name` and
    // answers the pipe with one reference held for the reader; null with
    // *error set when that fails.
    CFile* (*downloadIntoPipe)(CQVConnObject* conn, const tMLItem& item, const unsigned char* name,
                               int* error) = nullptr;
    // The number of file pipes alive.
    int32_t (*filePipeCount)() = nullptr;
    // Uploads the files of a dropped parcel into container `target` (row
    // `subRow` of it when not -1, under `name` when not empty, resuming when
    // `resume` is set) through the upload robot. 0 or an error.
    int (*uploadFilesFromParcel)(CQVConnObject* conn, CParcel* parcel, int16_t target, const unsigned char* name,
                                 int16_t subRow, int resume) = nullptr;
    // Downloads the rows, folders with their whole trees, into the download
    // folder through the download robot (`options`: its options word). 0 or
    // an error.
    int (*downloadTree)(CQVConnObject* conn, const std::vector<tMLItem>& rows, int32_t options) = nullptr;
    // The user picks files and folders, which the upload robot uploads into
    // `container` (`flags`: 0x1 text files and 0x2 RTF files become
    // documents). 0, 4109 when nothing was picked, or an error.
    int (*uploadFilesAndFolders)(CQVServObject* container, int32_t flags) = nullptr;
    // Imports an address book into `container`: the user picks a delimited
    // text file and says which column fills which field. 0 or an error.
    int (*importAddressBook)(CQVServObject* container) = nullptr;
    // Uploads the bytes of `*data` as a new attachment named `name` of
    // object `objectID` (request 27 with the memory option), reporting to
    // `site`. On success the transfer takes the handle over (*data becomes
    // 0) and the site is linked to it. 0 or an error (1209 for a missing
    // name or an empty handle; nothing is then sent).
    int (*uploadAttachmentFromMemory)(CQVConnObject* conn, int16_t objectID, const std::string& name, TQHandle* data,
                                      CAttachUploadSite* site) = nullptr;
    // True for a file of the scratch folder `folder` that start-up keeps
    // while it empties the folder: an unfinished download's partial file,
    // its record and its companion, so that the download resumes.
    bool (*keepInScratchFolder)(CFile* folder, const std::string& name) = nullptr;
};
tTransferHooks& TransferHooks();

// The data viewers a file opened for viewing ends in, filled by the object
// windows at start-up.
struct tViewerHooks {
    // A viewer for the file (chosen by its name and type; `shift`: the Shift
    // key was down for the command), set up for object `id` of type `kind`,
    // which from now on takes the object's data. Null when no viewer fits
    // (*error 0) or its set-up failed (*error the error; nothing is left).
    CQVServObject* (*makeDownloadViewer)(CQVConnObject* conn, const tGenericFileInfo& info, int shift,
                                         uint16_t kind, int16_t id, int32_t openedByOpen,
                                         int32_t* error) = nullptr;
};
tViewerHooks& ViewerHooks();
