// What an object window asks of the folder views and of file transfers for
// its own row and attachments, filled at start-up (the core and the object
// windows never name their classes). Each may be null when that subsystem is
// not part of a program.
#pragma once

#include <cstdint>
#include <string>

class CQVConnObject;
struct tMLItem;

struct tDocumentHooks {
    // Deletes the row on the server (request 11); a client object open from
    // the row goes with its windows.
    void (*deleteItem)(CQVConnObject* conn, tMLItem& item) = nullptr;
    // Opens the row's history in a new window.
    void (*openHistory)(CQVConnObject* conn, tMLItem& item) = nullptr;
    // Sets the window the next row opened from a list goes into instead of
    // a new one (null: none).
    void (*setReUseView)(void* view) = nullptr;
    // Goes on with the partial upload of attachment `index` of object
    // `objectID` from the file at `path`, which must carry the attachment's
    // `name`. 0 when the upload started, else the error.
    int (*resumeAttachment)(CQVConnObject* conn, int16_t objectID, int16_t index, const std::string& name,
                            uint16_t charset, const std::string& path) = nullptr;
};
tDocumentHooks& DocumentHooks();
