// The records of a chat conversation, in one table for everything that builds
// or reads them (the client and the test server alike). Object data arrive
// with the object id at 0, the data type at 2 and the index word at 4; the
// numbers of the header are in host order once the link has them.
//
//   record                     layout
//   object data 22, an event   index word = participant line, event code at 8
//                              (0 a line, 1 joined, 2 left), a value at 10,
//                              the line's text length-prefixed at 12
//   object data 23, a person   the participant's name length-prefixed at 8
//   object data 25, an         64 bytes: the chat's name length-prefixed at 8
//   invitation                 (at most 23 bytes), the inviting user's name
//                              length-prefixed at 32 (at most 31 bytes)
//   request 58, a line         object id, a zero word, the text
//                              length-prefixed at 4 (at most 231 bytes)
//   request 34, an invitation  the picked row's container id and index, four
//                              zero bytes
//   request 63, joining by     the special open with the chat's name
//   name                       length-prefixed at 14
//   open reply of a chat       the chat's extension code at 6 (0: the
//                              program's own chat window)
//   request 59, the users      the chat's id, the kind of names wanted at 2
//   online to invite           (23, participants, for a chat run by an
//                              extension; else 0), the chat's line at 4,
//                              mode 2 (for an object) at 6, every name (14)
//                              at 7, the chat code at 8 (big-endian
//                              already: the link turns only the words at 0,
//                              2 and 4)
#pragma once

#include <cstdint>

namespace chatrecords {

inline constexpr int kEventType = 22;
inline constexpr int kParticipantType = 23;
inline constexpr int kInvitationType = 25;

inline constexpr int kEventCode = 8;
inline constexpr int kEventValue = 10;
inline constexpr int kEventText = 12;
inline constexpr int kParticipantName = 8;
inline constexpr int kInvitationChatName = 8;
inline constexpr int kInvitationChatNameMax = 23;
inline constexpr int kInvitationUser = 32;
inline constexpr int kInvitationUserMax = 31;
inline constexpr int kInvitationSize = 64;

inline constexpr int kEventLine = 0;
inline constexpr int kEventJoined = 1;
inline constexpr int kEventLeft = 2;

inline constexpr int kLineRequest = 58;
inline constexpr int kLineText = 4;
inline constexpr int kLineMax = 231;
inline constexpr int kInviteRequest = 34;
inline constexpr int kInviteSize = 8;
inline constexpr int kJoinName = 14;

inline constexpr int kOpenExtensionCode = 6;

inline constexpr int kOnlineRequest = 59;
inline constexpr int kOnlineNameKind = 2;
inline constexpr int kOnlineLine = 4;
inline constexpr int kOnlineMode = 6;
inline constexpr int kOnlineNames = 7;
inline constexpr int kOnlineChatCode = 8;
inline constexpr uint8_t kOnlineForObject = 2;
inline constexpr uint8_t kOnlineEveryName = 14;
inline constexpr int16_t kOnlineParticipantKind = 23;

inline constexpr uint8_t kChatObjectType = 14;
inline constexpr uint8_t kInvitationObjectType = 15;

}  // namespace chatrecords
