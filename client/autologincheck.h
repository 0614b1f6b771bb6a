// Whether the settings document at hand may connect without the user being
// asked first. A document the user keeps in the settings folder may. A document
// from elsewhere (a download, a mail attachment, a document handed over by
// another program) may only when it sends the link exactly where and how one of
// the user's own documents does: the same server, port, proxy, connection file,
// transport, scripts and clear-text login. Any other such document would connect
// to a place of its own choosing with the user's ID and the password the user
// types into the login window (in the clear, when it says so): the user is asked
// first, naming the address and port the link really reaches and saying when
// the password would go in the clear. A link allowed once is not asked about
// again while the program runs.
#pragma once

#include <cstdint>
#include <string>

class CFile;

// `document` is the document's file, `settingsText` its keyword text,
// `connType` and `connText` the transport and connection file the link would
// use; `automatic` when the document logs in by itself. True when the
// connection may go ahead.
bool DocumentMayConnect(CFile* document, const std::string& settingsText, int32_t connType,
                        const std::string& connText, bool automatic);

// Whether the two settings texts send the link to the same place the same way:
// every keyword of either, other than those that only say who logs in and how
// often to dial, has the same value in both.
bool SameLinkSettings(const std::string& a, const std::string& b);

// The link's destination as a question shows it: "host:port", with the proxy
// first when there is one.
std::string LinkDestinationText(int32_t connType, const std::string& connText, const std::string& settingsText);
