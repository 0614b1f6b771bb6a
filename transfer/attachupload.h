// A file given by its path, uploaded as a new attachment of an object (the
// message being written): request 27, then the file's packets.
#pragma once

#include <cstdint>
#include <string>

class CQVConnObject;

// 0 when the upload started, else the error (reported by the transfer).
int UploadAttachmentByPath(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter);
