// URLs a server opens on its own, with no click of the user: a row marked to
// open itself that holds a URL, or a URL the server sends to be opened. Such a
// URL is only shown until the user allows it: a question names the address (and
// the server), and a second question offers to stop asking for that server. The
// question's Cancel says no to all the addresses of that login at once (a
// desktop of many such rows asks once, not once a row). The
// servers the user stopped asking for are kept in the program's INI file, under
// the address and port the link really reaches, after its proxy when it has one
// (never a name the server gives itself, nor the server name alone, which a
// document could pair with a port or proxy of its own).
#pragma once

#include <string>

class CQVConnObject;

// True when the URL may be opened: the user allowed it now, or said earlier not
// to be asked again for this connection's server. Logs the refusal otherwise.
bool ServerMayOpenURL(const CQVConnObject* conn, const std::string& url);
