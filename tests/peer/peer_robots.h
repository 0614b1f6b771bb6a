// The served world's documents (object type 22): text the server holds as an
// object's text. A document row of the desktop opens by request 7 (the open
// reply carries the text's length at byte 12, then the text comes as object
// data 6 in pieces, the last with bit 15 of its count word, and object data 24
// ends it); a client creates a document by request 13 (reply 13, then the new
// row as object data 44 at index 1000 + n of the container, which the client
// opens by request 7: the open reply and object data 24), sends its text as
// field data 6 (request 10 at offsets) and closes it by request 12.
//
//   document name=NAME text=TEXT [chunk=N] [end=24] [announce=N]
//        (announce: the length the open reply gives, when not the text's)
//        NAME and TEXT may hold %XX escapes (any byte); chunk is the bytes of
//        one piece (at most 1000); end=24 leaves bit 15 off the last piece,
//        so that only object data 24 ends the text.
//
// A tree a robot walks: folders, files and documents under a desktop folder
// row named after the first part of their paths; the folders are opened by
// request 63 (reply 63, their rows as object data 44, then object data 24),
// the items are fetched by request 22 (reply 22 and the data from the offset
// asked for) or opened by request 63 (reply 63, then the data).
//
//   tree path=A/B/C kind=folder|file|doc|link [size=N] [seed=N] [text=TEXT]
//        [to=PATH] [date=N] [partial-upload=1] [announce=N]
//        Each part of PATH may hold %XX escapes (a "/" in a name is %2F); a
//        link is a folder row that opens the folder `to` and carries its
//        message id; partial-upload marks the row as a partially uploaded
//        file; announce is the length a download's reply gives, when not
//        the item's; a file of seed 0 holds byte i % 251 at i. Each row carries
//        the message id 0 0 0 7 0 1 followed by the 16-bit number of its
//        node (a link: of its folder), counted from 0 in the order the tree
//        lines come, the folders made on the way included. Folders on the way are made as needed.
//
// Transcript lines: "tree open path=P obj=O", "tree send path=P bytes=N
// sha256=HEX" (the whole item, whatever part is sent), "tree download
// path=P fork=F offset=N", "tree close obj=O".
//
// A robot's uploads build a tree too: request 13 with sub id -1 in the
// opened desktop or in a folder made so (reply 13 with the new id at 2 and
// its row at 6; then request 63 on it: reply 63 and object data 24), files by
// request 21 into such a folder (reply 21, then request 10 packets), a
// document's text as field data 6 at offsets. Transcript lines: "tree create
// kind=folder|doc|entry path=P obj=O", "tree upload path=P obj=O", "tree
// stored path=P bytes=N sha256=HEX" (a file after its last packet, a
// document when it is closed; a document given styles as field data 42 also
// "tree styles path=P bytes=N"); an entry, when it is closed, "tree entry
// path=P field=F text=HEX" for each text field it was given.
//
// Transcript lines: "document open obj=O name=NAME", "document create
// name=NAME container=C index=I obj=O", "document obj=O closed flag=F
// bytes=N hex=HEX".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct World;

struct WorldTreeNode {
    std::vector<std::string> path;
    std::string kind;  // folder, file, doc or link
    uint32_t size = 0;
    uint32_t seed = 1;
    std::string text;
    std::vector<std::string> to;
    uint32_t date = 0;
    bool partialUpload = false;
    int64_t announce = -1;  // the length a download's reply gives; -1 the item's
    int desktopRow = -1;  // a tree's top folder: its desktop row
};

// Parses a "tree" line's words into the world; false with a message on a bad
// value.
bool ParseTreeDirective(const std::vector<std::string>& words, World* world, std::string* why);

struct WorldDocument {
    std::string name;
    std::string text;
    uint32_t chunk = 200;
    bool endByData24 = false;
    int64_t announce = -1;  // the length the open reply gives; -1 the text's
    int row = -1;  // the document's row on the desktop, or its place among the objects made in `folder`
    std::string folder;  // the folder a client made it in; empty: the desktop
    bool editable = false;  // opened editable (made by a client)
    // The style streams (object data 32 and 42) a client stored with the
    // text, sent after it when the document opens.
    std::map<int, std::vector<uint8_t>> styles;
};

// Parses a "document" line's words into the world (a desktop row of type 22
// is added); false with a message on a bad value.
bool ParseDocumentDirective(const std::vector<std::string>& words, World* world, std::string* why);

class RobotServer {
public:
    RobotServer(const World& world, Peer* peer, Transcript* out) : world_(world), peer_(peer), out_(out) {}
    // Takes the requests of documents; true when the request was one.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject);
    // Opens a document of the world as the next object: the open reply
    // (editable when the document is), its text and the end of its data.
    bool OpenDocument(const WorldDocument& d, int16_t* nextObject) { return OpenDocumentRow(d, nextObject); }
    // Told each document of the world opened, with its object id.
    std::function<void(int16_t id, const WorldDocument& d)> opened;

private:
    bool OpenDocumentRow(const WorldDocument& d, int16_t* nextObject);
    bool TakeTree(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject);
    bool OpenTreeFolder(size_t node, int16_t row, int16_t container, int16_t* nextObject);
    bool SendTreeItem(size_t node, int16_t id, uint32_t offset, bool withInfo);
    // The node a row of an open tree folder (or of the desktop) stands for.
    int TreeChild(int16_t container, int16_t sub, int16_t desktopID) const;
    void Create(const std::vector<uint8_t>& p, int16_t* nextObject);
    bool SendOpenReply(int16_t id, uint32_t length, uint32_t flags = 0);
    bool SendEndOfData(int16_t id);

    struct Created {
        std::string name;
        int16_t container = 0;
        int16_t index = 0;
        int16_t id = -1;
        std::string text;
    };
    const World& world_;
    Peer* peer_;
    Transcript* out_;
    std::vector<Created> created_;
    std::map<int16_t, size_t> openCreated_;  // object id -> created_ index
    std::map<int16_t, size_t> openTree_;     // object id -> tree folder node
    // The nodes inside a folder node, found once.
    const std::vector<size_t>& ChildrenOf(size_t folder) const;
    mutable std::map<size_t, std::vector<size_t>> children_;
    struct Uploaded {
        int16_t parent = 0;
        std::string path;
        std::string kind;  // folder, doc, file or entry
        std::string data;
        std::string styles;  // a document's styles (field data 42)
        int16_t rows = 0;
        bool stored = false;
        std::map<int, std::string> fields;  // an entry's field values as sent (type word first)
    };
    bool TakeUpload(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject);
    void Store(int16_t id, Uploaded& u);
    std::map<int16_t, Uploaded> uploaded_;  // object id -> what a robot made
};

}  // namespace peer
