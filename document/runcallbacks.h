// Callbacks for walks over the pieces of a text range: each piece is the part of
// one style run inside the range. A walker calls Call for each piece in text
// order and stops as soon as IsDone answers non-zero after a call.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "document/docexchange.h"

class CDocOwner;
class CDocParcel;
class CStyle;
class CStyleRun;
class CStyleManager;
class CTextOutStream;
class CTextStyle;
class CBodyObject;
struct tMeasureParams;
struct tSelectInfo;

// One run (or piece of one) handed to a document parcel: the pane, the text and
// its length, the run's style and body object (either may be absent).
// The styles a copy into a parcel has given its runs so far, and what each
// came to there.
using tCopiedStyles = std::vector<std::pair<const CStyle*, CDocExchange::tAppendedStyle>>;

struct tRunTransfer {
    CDocOwner* pane = nullptr;
    tCopiedStyles* copied = nullptr;  // while copying into a parcel
    const char* text = nullptr;
    int32_t length = 0;
    CStyle* style = nullptr;
    CBodyObject* object = nullptr;
    void Clear() { *this = tRunTransfer(); }
};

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

// Hands each piece, with the run's style and object, to the pane's parcel copy.
class CCopyParcelCallback : public CRunCallback {
public:
    CCopyParcelCallback(CDocOwner* pane, CDocParcel* parcel) : CRunCallback(pane), parcel(parcel) {}
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) override;

private:
    CDocParcel* parcel;
    tCopiedStyles copied;
};

// The two measuring walks carry a measuring record and a position record.
class CMeasureRunCallback : public CRunCallback {
public:
    CMeasureRunCallback(CDocOwner* pane, tSelectInfo* select, tMeasureParams* measure)
        : CRunCallback(pane), select(select), measure(measure) {}

protected:
    tSelectInfo* select;
    tMeasureParams* measure;
};

// Hit testing a point: each piece goes to the pane's PointToOffsetCallBack.
class CPointToOffsetCallback : public CMeasureRunCallback {
public:
    using CMeasureRunCallback::CMeasureRunCallback;
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) override;
};

// Placing an offset: each piece goes to the pane's OffsetToPointCallBack.
class COffsetToPointCallback : public CMeasureRunCallback {
public:
    using CMeasureRunCallback::CMeasureRunCallback;
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) override;
};

// Writing the text to a text stream: each piece goes to the pane's
// SaveToStreamCallBack.
class CSaveToStreamCallback : public CRunCallback {
public:
    CSaveToStreamCallback(CDocOwner* pane, CTextOutStream* stream) : CRunCallback(pane), stream(stream) {}
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) override;

private:
    CTextOutStream* stream;
};
