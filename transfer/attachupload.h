// A file given by its path, uploaded as a new attachment of an object (the
// message being written): request 27, then the file's packets.
#pragma once

#include <cstdint>
#include <string>

class CQVConnObject;

// 0 when the upload started, else the error (reported by the transfer).
int UploadAttachmentByPath(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter);

// Goes on with the upload of attachment `index` of the object that stopped
// part way, from the file at `path`, which must carry the attachment's
// `name` (else 1211 is reported); the server says where the file goes on.
// 0 when the upload started, else the error.
int ResumeAttachmentUpload(CQVConnObject* conn, int16_t objectID, int16_t index, const std::string& name,
                           uint16_t charset, const std::string& path);
