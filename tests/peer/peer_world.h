// The peer serving a described world until it is stopped (SIGTERM or SIGINT):
//
//   qvpeer --world FILE --transcript FILE [--port N] [--state FILE]
//
// It listens on a TCP port of 127.0.0.1 (a free one unless --port names it),
// prints "PORT n", and serves every client that comes, in turn and at once
// (one process per connection): the connect handshake, the login of the
// world's users, logoff, and an error reply 1212 of the request's own code for
// any other request. Every event goes to the one transcript, each line
// prefixed with the connection's number ("[1] ").
//
// The world file: one directive per line, "#" starts a comment, values with
// blanks in double quotes.
//   server [version=N] [number=N] [site=TEXT] [charset=N] [new-urls=desktop]
//                     version above 5909 sends a login challenge; 5909 and
//                     below take the password in the clear (legacy login);
//                     new-urls=desktop makes new URL items rows of the desktop
//                     (peer_urls.h)
//   user name=ID password=PW [login=challenge|legacy|any] [privileges=N]
//        [limit=SECONDS] [desktop=N] [logoff=answer|silent] [open=serve|refuse]
//                     a user the server knows; `login` limits the methods it
//                     accepts, `limit` is the session limit sent with the login
//                     reply, logoff=silent never answers the logoff request,
//                     open=refuse answers every open with error 1212,
//                     warn=R:S,... logoff warnings (tests/peer/peer_session.h),
//                     style=N the session's desktop style (2: the explorer)
//   row type=N name=TEXT [sub=N] [status=N]
//                     a row of every user's desktop, in the order given; the
//                     desktop opens by request 63 for the user's desktop id
//   file name=TEXT size=N ...
//                     a file row of the desktop and its contents (see
//                     peer_files.h)
//   document name=TEXT text=TEXT ...
//                     a document row of the desktop (see peer_robots.h)
//   message folder=TEXT row=N ...
//                     the message behind a folder's row (see peer_messages.h)
//   person name=TEXT [class=N]
//                     a person of the directory (see peer_compose.h)
//   draft-attachment name=TEXT from=PATH held=N
//                     every new message starts with this partial attachment
//                     (see peer_compose.h)
//   session port=N ...
//                     a port of the server's session monitor (see peer_admin.h)
//   voice name=TEXT from=PATH ...
//                     a desktop row that opens as a voice message (see peer_voice.h)
//   history name=TEXT ...
//                     a record of every item's history (see peer_history.h)
//   help page=PATH subject=TEXT body=TEXT ...
//                     a help page: an open by path (request 68) whose names
//                     after "OnlineHelp" are PATH (W0, A0, form/141), or
//                     whose first name after it is PATH (form), opens this
//                     message (the keys of a message line)
//   entry book=TEXT first=TEXT ...
//                     an address entry of an address book (see peer_addressbook.h)
// The server line's live=1 makes the world behave as a server in use: the
// generated rows of folders are dated in the weeks before the server started
// (otherwise at a fixed time years ago), every row without an icon= of its
// own names its object type's icon (otherwise icon 0), a message line's row shows that
// message's author and subject, and who is online lists only the users logged
// in now. In every world, what the clients store (mail sent to a user of the
// world, window places, new calendar items, draft texts, renames, deletions)
// is kept for the server's life and seen by every client (peer_store.h).
// The server line's packet=N and window=N cap the link's packet size and send
// window that the handshake grants.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_attached.h"
#include "tests/peer/peer_admin.h"
#include "tests/peer/peer_compose.h"
#include "tests/peer/peer_session.h"
#include "tests/peer/peer_files.h"
#include "tests/peer/peer_history.h"
#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_messages.h"
#include "tests/peer/peer_robots.h"
#include "tests/peer/peer_voice.h"

namespace peer {

struct WorldServer {
    int version = 5910;
    int number = 1;
    int charset = 1252;
    std::string site = "Quenvar Demo";
    std::string display;  // the session's display name (7004)
    int packet = 0;  // 0: the link's own
    int window = 0;
    uint16_t flags = 0;  // the login reply's flags word
    bool live = false;   // see "live" above
    bool newURLsOnDesktop = false;
};

struct WorldUser {
    std::string name;
    std::string password;
    std::string login = "any";
    uint32_t privileges = 0;
    uint32_t limit = 0;
    int desktop = 100;
    bool silentLogoff = false;
    bool refuseOpens = false;
    WorldWarnings warnings;  // sent once the desktop is open
    std::string first, last;  // the session's names (7001, 7003)
    int style = 0;            // the session's desktop style (1276), when above 0
};

struct WorldRow {
    int type = 0;
    int subType = 0;
    int status = 0;
    std::string name;
    int icon = 0;  // the row's own icon id (0: the type's)
    std::string shown;  // the name a user gave the row, when renamed
};

// A resource the server's resource files hold: asked for by type and id (and
// sub id) or by name in the file `file`; a picture file is asked for by its
// file name without a type. Served in chunks of `chunk` bytes; the file
// information names the type unless `info-type` is 0.
struct WorldResource {
    uint32_t type = 0;
    int id = 0;
    int sub = 0;
    std::string name;
    std::string file = "English Resources";
    std::vector<uint8_t> data;
    uint32_t chunk = 1000;
    bool infoType = true;
};

struct World {
    std::string folder;  // the world file's folder: relative data= paths start there
    WorldServer server;
    std::vector<WorldUser> users;
    std::vector<WorldRow> desktop;
    std::vector<WorldFile> files;
    WorldFolders folders;
    std::vector<WorldMessage> messages;
    std::vector<WorldPerson> persons;
    std::vector<DraftAttachment> draftAttachments;
    std::vector<WorldDocument> documents;
    std::vector<WorldTreeNode> tree;
    std::map<std::vector<std::string>, size_t> treeIndex;  // a tree node by its path
    std::vector<WorldResource> resources;
    std::vector<WorldSession> sessions;
    std::vector<WorldVoice> voices;
    std::vector<WorldHistory> history;
    std::vector<WorldAttached> attached;
    std::vector<WorldPref> prefs;
};

// Parses a world file's text; on a line it does not understand answers false
// with a message naming the line.
bool ParseWorld(const std::string& text, World* world, std::string* error);

// The answer a server of this world gives to a login: 0, or 1003 for an unknown
// user, a wrong password or response, or a method the user may not use.
// `response` is the client's answer to `challenge` (method 3).
int CheckWorldLogin(const World& world, const std::string& user, const std::string& password, int method,
                    const std::string& challenge, const std::string& response);

// The digest a server keeps of a password: MD5 of the user ID followed by the
// password cut to 12 characters and upper-cased, 32 lower-case hex characters.
std::string WorldUserDigest(const std::string& user, const std::string& password);

// Serves the world until stopped; the process's exit code. What clients store
// goes to `statePath` and is kept there across runs; without one it lasts
// as long as the server (peer_store.h). `portType` is the TCP framing the
// clients speak: 8 the stream link, 9 the serial link (a modem's line
// carried over TCP).
int RunWorld(const std::string& worldPath, const std::string& transcriptPath, int port,
             const std::string& statePath = "", int portType = 8);

}  // namespace peer
