// The send road shared by the two send calls: the first attachment is copied
// into the mail spool folder (foundation/mailspool.h), a "mailto:" text naming
// the copy goes to the running client over its URL service, and the client is
// started from beside this library when none answers.
#pragma once

#include <string>

// Result of a send.
enum class tMapiSendResult { kSent, kFailed };

// The name a copy is made under: the last component of `copyName` (after the
// last '/' or '\\'), with control characters, quotes and the characters that
// separate the parts of a URL ('&', '?', '=', '#', '%', '+', ';', blanks)
// replaced by '_', and at most `maxBytes` long (the extension kept when the
// name is cut). "." and ".." and names left empty become "attachment".
std::string MapiCopyName(const char* copyName, size_t maxBytes = 255);

// Copies the file at `source` (read with the caller's rights; a regular file
// only) into `folder` under a name made from `copyName` that no file there has
// yet (created exclusively, mode 0600; "name-2.ext", "name-3.ext"... when taken).
// The copy's path, or "" when the copy could not be made whole (nothing is
// left behind then).
std::string MapiStageCopy(const char* source, const char* copyName, const std::string& folder);

// The text sent to the client, quotes included: "\"mailto:?\"" without a copy,
// else "\"mailto:?deletefile=1&attach=<path>\"" with the path percent-encoded
// (every byte but letters, digits, "-._~/"). "" when it would not fit the
// client's limit for a URL item.
std::string MapiMailtoText(const std::string& copyPath);

// The longest item (quotes included) the client's URL service takes.
inline constexpr size_t kMapiMaxItem = 254;

// The client's answer to a mail text: the new message exists; the mail waits
// in the client (for a login) and is to be asked about again; or nothing
// took it (no client, a refusal, no answer in time).
enum class tMapiDelivery { kMade, kWaiting, kNotTaken };

// One delivery: connects to the client's URL service and requests the text
// (the same text again asks how the mail it made is doing).
tMapiDelivery MapiDeliver(const std::string& quotedURL);
// Tells the client to drop the mail text it keeps waiting (the caller is then
// told that the send failed); true when the message had been made meanwhile.
bool MapiWithdraw(const std::string& quotedURL);

// The answer data of the URL service: its first byte 1 a message was made,
// 2 the mail waits (any other data counts as made, as older clients answered).
inline constexpr unsigned char kMapiAnswerMade = 1;
inline constexpr unsigned char kMapiAnswerWaiting = 2;
// A request item "<quoted text> withdraw" withdraws the text.
inline constexpr char kMapiWithdrawSuffix[] = " withdraw";

// The client program this library starts: "qvclient" in the library's own
// folder, else in the "bin" folder of the installation the library belongs to
// (<prefix>/lib[/<arch>]/ beside <prefix>/bin/). It must be a regular
// executable file owned by the user or by root that nobody else may change.
// "" when there is none.
std::string MapiFindClient(const std::string& libraryPath);

// Starts the program in a session of its own, detached from the caller
// (no descriptor of the caller's is inherited; standard input, output and
// error are /dev/null). False when it could not be started.
bool MapiStartClient(const std::string& program);

// The whole road: source and copy name of the first attachment (either may be
// null). `libraryPath` is this library's own file. A send succeeds only once
// the client says the new message exists; a mail still waiting in the client
// when the time is up is withdrawn, and the staged copy of a failed send is
// removed.
tMapiSendResult MapiSendRoad(const char* source, const char* copyName, const std::string& libraryPath);

// This library's own file (native path), "" when unknown.
std::string MapiOwnPath();
