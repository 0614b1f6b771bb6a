// Pictures embedded in a message body, as the world peer serves them: each
// picture is an attachment of the message flagged as embedded (object data
// 7), named "pictureN.png" and referenced from the body's native style stream
// (object data 42) by a picture run of that name. The client asks for a
// picture's bytes by request 68 with the reference {1000 message, 1001 -1,
// 1009 index}; the peer opens the attachment as an object of its own (reply
// 68, the object's id at byte 12) and sends its file information (43), the
// PNG in chunks (12) and the end (24); the message server does that part.
//
// Transcript lines:
//   picture obj=M index=I as obj=A bytes=N      a picture was asked for
//   picture obj=A stalled at B                  the peer paused mid-picture
//   picture obj=A sent                          its end went
//   picture request unreadable HEX              a request 68 that names no picture
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The body of a message with pictures: the text, then for each picture a line
// of its own holding only the picture.
struct PictureBody {
    std::string text;                 // as it travels, line breaks as CR
    std::vector<uint8_t> styles;      // the native style stream (object data 42)
    // Object data 7, one record per picture; the message's id goes at byte 0.
    std::vector<std::vector<uint8_t>> attachments;
};

// Builds the body for `count` pictures after `text` (charset of the server).
PictureBody MakePictureBody(const std::string& text, int count, int charset);
// The PNG of picture `index` (0-based): a 96 x 64 block in its own colour.
std::vector<uint8_t> PicturePng(int index);
// The attachment name of picture `index`.
std::string PictureName(int index);

// The record of attachment `index` (object data 7, the message's id to be put
// at byte 0): a file named `name` of that many kilobytes, embedded in the
// body or not, with its Mac type and creator.
std::vector<uint8_t> AttachmentRecord(int index, const std::string& name, bool embedded, int kilobytes, uint32_t type,
                                      uint32_t creator);
// Reads a request 68 of an attachment reference: false when it is not one.
bool ReadPictureRequest(const std::vector<uint8_t>& p, int16_t* obj, int16_t* sub, int16_t* index);

}  // namespace peer
