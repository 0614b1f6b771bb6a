// Callbacks for walks over the pieces of a text range: each piece is the part of
// one style run inside the range. A walker calls Call for each piece in text
// order and stops as soon as IsDone answers non-zero after a call.
#pragma once

#include <cstdint>

class CDocOwner;
class CStyleRun;
class CStyleManager;
class CTextStyle;
class CBodyObject;

class CEditCallback {
public:
    explicit CEditCallback(CDocOwner* pane) : pane(pane) {}
    virtual ~CEditCallback() = default;
    virtual int32_t IsDone() const { return done; }
    virtual void Finish() { done = 1; }

protected:
    CDocOwner* pane;
    int32_t done = 0;
};

class CRunCallback : public CEditCallback {
public:
    using CEditCallback::CEditCallback;
    // offset of the piece, its bytes and length, the bytes of the run from the
    // piece's start to the run's end, and the run.
    virtual void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) {}
};

// The context of the continuous-style query.
struct tGetStyleInfo {
    CTextStyle* style = nullptr;  // being accumulated
    CBodyObject* object = nullptr;
    int32_t classId = 0;
    uint32_t common = 1;  // bit set of attributes still common; 1 before the first run
};

class CContStyleCallback : public CRunCallback {
public:
    CContStyleCallback(CDocOwner* pane, CStyleManager* manager, tGetStyleInfo* info)
        : CRunCallback(pane), manager(manager), info(info) {}
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) override;

private:
    CStyleManager* manager;
    tGetStyleInfo* info;
};
