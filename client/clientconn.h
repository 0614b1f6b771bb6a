// The connection the client creates for a login: a CQVConnObject that reports
// its states, errors, login and logoff to the application object, and keeps a
// reference to the settings document it logged in with.
#pragma once

#include "client/connobject.h"

class CSettingsFile;

class CQVClientConnObj : public CQVConnObject {
public:
    CQVClientConnObj();
    ~CQVClientConnObj() override;

    void ReportAnError(int kind, int32_t code, const unsigned char* text) override;
    void HandleConnectError(int32_t error) override;
    // The base checks, then the application learns the result: 0 logged in,
    // 8 the credentials must be entered again, else the error.
    int HandleLogin(tReplyData* reply) override;
    void HandleLogoff(tReplyData* reply) override;
    void ConnectingState(int state, int status, int retriesLeft, int seconds, const char* text) override;

    // Holds a reference to the document (released with the connection).
    void UseSettingsDoc(CSettingsFile* doc);
    CSettingsFile* GetSettingsDoc() const { return fSettingsDoc; }
    // Objects at or below this count mean no window of the connection is open.
    int32_t GetMinimumOpenObjects() const { return fMinOpenObjects; }
    // The connection deletes its objects when it disconnects from now on.
    void DeleteObjectsOnDisconnect() { SetDeleteOnDisconnect(true); }

private:
    CSettingsFile* fSettingsDoc = nullptr;
    int32_t fMinOpenObjects = 1;
};
