// Server URLs ("zov://"): reading and writing the parts of a URL that names a
// server, the user and settings document to log in with, and an object by its
// path of folder names and item ids.
//
//   zov://[user[:password]@]server{,#number|,address[:port]}[;settings]/path
//
// Every part of the authority is written with "@", ":", ";", "," and "/" (and
// everything the URI escaping covers) escaped, and the raw text is split at
// its delimiters before each part is decoded, so a user ID "a@b" or a password
// "p:q;r" travel intact. Path components escape "/" and "#" as %2F and %23, so
// a name "x#1" stays a name and is never read as item id 1.
#pragma once

#include <cstdint>
#include <string>

// The parts of a URL. Each text part is cut to its capacity (characters).
struct tQVURLComponents {
    std::string server;
    int32_t serverMax = 255;
    std::string address;
    int32_t addressMax = 255;
    std::string port;
    int32_t portMax = 255;
    std::string userID;
    int32_t userIDMax = 15;
    std::string password;
    int32_t passwordMax = 12;
    // A login ticket given in place of the password ("qvt" and the ticket).
    std::string ticket;
    std::string settingsFile;
    int32_t settingsFileMax = 255;
    // Everything after the first "/", still with its component escapes.
    std::string path;
    int32_t pathMax = 2048;
    int32_t serverNumber = 0;
    int32_t noUserPart = 0;
    int32_t emptyUserID = 0;
    int32_t emptyPassword = 0;
};

class CQVConnObject;
struct tMLItem;

inline constexpr char kQVURLScheme[] = "zov://";
inline constexpr int32_t kQVURLMax = 2048;

// Whether the text starts with the server scheme (any case).
bool IsQVURL(const char* text);

// 1 when the text is a server URL and its parts were stored, 0 otherwise (all
// text parts then empty).
int TQDecomposeQVURL(const char* url, tQVURLComponents* parts);
// The escaped URL of the parts, at most `capacity` - 1 characters.
std::string TQComposeQVURL(const tQVURLComponents& parts, int32_t capacity = kQVURLMax);

// Escapes "/" and "#" of a path component as %2F and %23, at most `capacity`
// characters (stops before a character whose escape would not fit).
void EncodeForwardSlashes(std::string& name, int32_t capacity = 255);
// Undoes EncodeForwardSlashes.
void DecodeForwardSlashes(std::string& name);

// The named location: the text after the last "#" that follows the last "/"
// (a "#" directly after the "/" starts an item id). False when there is none.
bool GetNamedLocationFromURL(const std::string& url, std::string& location, int32_t capacity = 255);
// Cuts the URL at its named location's "#".
void RemoveNamedLocationFromURL(std::string& url);

// Options of PutUrlIntoBuffer.
enum : int {
    kItemURLSettings = 1,   // the settings document part (never written: see below)
    kItemURLUserID = 2,     // the connection's user ID before the "@"
    kItemURLNoItem = 4,     // the folder only, without the item's own component
};

// The URL of a list item on the connection: "zov://", the user ID when asked
// for, "@", the connection's name and ",#" its server number, then the folder
// path (`folderPath`, else the one the item holds) and the item: containers,
// documents and chats by their name, everything else by "#" and its id. No
// password or ticket is ever written, nor a settings document's location.
std::string PutUrlIntoBuffer(const char* folderPath, const tMLItem& item, const CQVConnObject* conn,
                             int32_t capacity = kQVURLMax, int options = 0);
