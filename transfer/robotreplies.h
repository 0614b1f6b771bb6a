// Where the answers a robot waits for carry the object they are about, fixed
// once here for the client's robots and the test server alike.
//
// A robot opens a folder or an item by request 63 (open flags 4). The server
// answers with reply 63: the row (16-bit at 2) and the container (16-bit at 4)
// of the object opened, then the usual open record from byte 8 on, so that
// the new object's id is the 16-bit word at 12 and its type the byte at 10.
// An answer by reply 7 (or 62) is the plain open record, with the id at 4.
//
//   reply   object id at   type at
//   7, 62   4              2
//   63      12             10
//
// A download by request 22 is answered by reply 22 with the download's object
// id at 2 and the file's information at 8; a creation by request 13 by reply
// 13 with the new object's id at 2 and its row in the container at 6.
#pragma once

inline constexpr int kRobotOpenFlags = 4;
inline constexpr int kRobotOpenRequest = 63;
inline constexpr int kRobotOpenFlagsAt = 6;

constexpr int RobotOpenReplyIDOffset(int replyCode) { return replyCode == 63 ? 12 : 4; }
constexpr int RobotOpenReplyTypeOffset(int replyCode) { return replyCode == 63 ? 10 : 2; }

inline constexpr int kRobotDownloadReplyID = 2;
inline constexpr int kRobotDownloadReplyInfo = 8;
inline constexpr int kRobotCreateReplyID = 2;
inline constexpr int kRobotCreateReplyRow = 6;
