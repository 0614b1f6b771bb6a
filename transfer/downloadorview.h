// The download-or-view road for a file row, as the folder views' open and
// download commands take it, and the registration that makes file objects
// and unasked downloads the transfers' own.
#pragma once

#include <cstdint>

#include "client/mlitem.h"
#include "link/records.h"
#include "transfer/filexfr.h"

class CQVConnObject;
class CDirectedView;

// Downloads the row's object (kind 0) with the options given: 3 when the
// transfer started, else 0; `result` gets 0 or the error (-1 not logged in).
int DownloadOrView(const tMLItem& item, CQVConnObject* conn, int32_t options, int* prompt, int* ask, int* result,
                   CDirectedView* target, uint16_t type);
// The same by the object's ids and name: 0, -1 not logged in, 6001 no
// memory, else the transfer's error (reported by it).
int DownloadOrViewIndex(CQVConnObject* conn, int16_t objID, int16_t subID, ConstStringPtr name, int* prompt,
                        int* ask, tXfrType kind, int32_t options, TQOSType fileType, TQOSType creator,
                        int16_t containerID, CDirectedView* target, uint16_t charset, uint16_t type);
// A download reply nobody asked for: a transfer asks the user where to save
// it (the server's name, cleaned). False when it could not start; the caller
// then refuses the download.
bool TakeUnsolicitedDownload(CQVConnObject* conn, tReplyData* reply);

// Registers file objects (types 6 and 35) and fills the transfer hooks.
bool RegisterTransferClasses();
