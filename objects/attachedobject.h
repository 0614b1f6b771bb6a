// Opening an attachment that is not a file: a server object attached to a
// message or form (another message, a folder's reference) opens in a window
// of its own, asked for by the attachment's reference in the object that
// holds it; an attached URL item opens its address.
#pragma once

#include <cstdint>

class CQVConnObject;
struct tMLItem;

// Whether the attachment record is a file (an attachment or a file object),
// which is downloaded rather than opened.
bool IsFileAttachment(const tMLItem& item);

// Opens attachment `index` of object `objectID` (its record `item`) on the
// connection: 0 when the open went to the server, else the error (-1 when
// the item is a file or the connection is not logged in, which it has then
// said).
int OpenAttachedObject(CQVConnObject* conn, int16_t objectID, const tMLItem& item, int32_t index);
