/*
 * Gets the text of a URL item from the server and opens it. The constructor sends the open
 * request; the text comes back later through HandleFieldData, which asks for consent when the
 * server started the open, passes the URL to OpenItemURL, ties the object to its row and disposes
 * of it. OpenItemURL chooses between the application's own URL execution and the desktop's opener,
 * and reports errors to the user.
 */
#include "client/openurl.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/qvapp.h"
#include "client/serverurlconsent.h"
#include "foundation/dialogs.h"
#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlprotocol.h"

void OpenItemURL(const std::string& url, CQVClientConnObj* conn) {
    // A server URL takes the application's own road (this connection first,
    // when it serves the URL's server and user); the desktop opens the others.
    if (strncasecmp(url.c_str(), "zov://", 6) == 0 && gQVApp) {
        char name[256] = "";
        const int e = gQVApp->ExecuteURL(url.c_str(), 0, true, name, 255, nullptr, conn);
        // Positive results alone are reported; zero and negative ones end quietly.
        if (e > 0) {
            TQprintf("URL item not opened: %s\n", URLWithoutUserInfo(url).c_str());
            const unsigned char empty[1] = {0};
            ReportError(e, empty);
        }
        return;
    }
    std::string why;
    if (const int e = TQOpenURL(url.c_str(), &why); e != 0) {
        // The user asked for it: a hand-over that failed is told, with its
        // reason and the address (without any user information).
        const std::string shown = URLWithoutUserInfo(url);
        TQprintf("URL item not opened: %s\n", shown.c_str());
        std::string text = why.empty() ? shown : why + " " + shown;
        unsigned char ptext[256];
        CtoPstrncpy(ptext, text.c_str(), 255);
        ErrorDialog(e, ptext);
    }
}

CQVOpenURL::CQVOpenURL(CQVConnObject* conn, int16_t objID, int16_t subID, tOpenedBy by)
    : CQVObject(conn), fContainer(objID), fRow(subID), fOpenedBy(by) {
    fSendError = SendObjOpen(objID, subID, 0);
    if (fSendError) SafeDisposeMe();
}

void CQVOpenURL::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    // The length must cover the 2-byte type word. Data that fails these tests goes on to the base
    // class.
    if (fieldID == kFieldURLText && value && length >= 2 && !fOpened) {
        int16_t type;
        std::memcpy(&type, value, 2);
        if (type == kFDRaw122) {
            std::string url(reinterpret_cast<const char*>(value + 2), static_cast<size_t>(length - 2));
            url.erase(url.find('\0') == std::string::npos ? url.size() : url.find('\0'));
            // Set before the consent check and the open, so the field arriving again, even from
            // within those calls, cannot open the URL twice.
            fOpened = true;
            const bool allowed = fOpenedBy == kUserAsked || ServerMayOpenURL(GetCQVConnObj(), url);
            if (allowed) OpenItemURL(url, dynamic_cast<CQVClientConnObj*>(GetCQVConnObj()));
            // Runs after a refusal too, so the object is finished whether or not the URL was
            // opened.
            LinkToParent({fContainer, fRow, nullptr}, 0);
            SafeDisposeMe();
            return;
        }
    }
    CQVObject::HandleFieldData(fieldID, index, value, length, last);
}
