// The world's calendar events: rows of a calendar folder that carry the
// calendar fields of a meeting or task. The folder itself is a `folder` line
// (usually rows=0) behind a desktop row of a calendar sub type (21, 22, 23 or
// 28); its events follow its generated rows.
//
//   event calendar=TEXT title=TEXT start=YYYYMMDDHHMM [minutes=N] [repeat=K]
//         [until=YYYYMMDD] [busy=N] [colour=N] [task=-1|0|1] [status=N]
//         [priority=0..7] [zone=N] [own=0|1]
//                     start (1001), length (1002, minutes), repeat kind (1007),
//                     repeat-until day (1004), busy kind (1010), colour (1003),
//                     task flag (1011, 0 by default; task=-1 leaves the field
//                     out, an item that is not scheduled),
//                     task status (1012), priority bits 5-7 of field 37, the
//                     meeting's zone (8030); the title is the subject (9);
//                     own=1 marks the user's own item (status bit 0x08)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peer_listrecords.h"

namespace peer {

struct WorldEvent {
    std::string calendar;
    std::string title;
    uint32_t start = 0;
    uint32_t minutes = 60;
    int repeat = 0;
    uint32_t until = 0;
    int busy = 0;
    uint32_t colour = 0;
    int task = 0;  // -1: no task field
    int status = 0;
    int priority = 0;
    int32_t zone = 0;
    bool own = false;
};

// Takes an "event" line (its words after the first); false with a reason.
bool ParseEventLine(const std::vector<std::string>& words, std::vector<WorldEvent>* out, std::string* error);

// The row of an event: its list entry (a form document dated at its start) and
// its fields.
ListEntry EventEntry(const WorldEvent& event);
std::vector<FieldRecord> EventFields(const WorldEvent& event);

// A calendar write of the client (field data, request 9, of the start 1001,
// the repeat-until day 1004, the task status 1012, its completion time 1018
// or the first occurrence removed 1047; a long, or a short when the value
// fits 16 bits) as a transcript line: "calendar field
// obj=O row=R id=F value=V bytes=HEX"; empty for any other record.
std::string CalendarFieldWrite(const std::vector<uint8_t>& record);

}  // namespace peer
