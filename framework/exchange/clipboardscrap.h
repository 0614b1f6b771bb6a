// Text scraps: text that is copied or dragged, in one style (CPlainTextScrap) or
// with a table of style runs (CStyledTextScrap), carried by a text parcel. A scrap
// gives its text in the text types and, when the whole text is one URL, in the
// URL types too, including a file description and Internet-shortcut contents, so
// that a URL dragged out becomes a shortcut file.
#pragma once

#include <cstdint>

#include "foundation/urls.h"
#include "framework/exchange/parcel.h"
#include "framework/windows/fwtypes.h"

class CTextScrap {
public:
    virtual ~CTextScrap() = default;
    // Appends text in a style; see the scrap classes for the result.
    virtual int32_t AppendRun(const char* text, int32_t length, TQTextStyle style) = 0;
    // Run `index` in a new handle (*out) and its style.
    virtual int32_t RenderStyleRun(int32_t index, TQHandle* out, TQTextStyle* style) = 0;
    // Appends every run to the other scrap.
    virtual int32_t RenderAllRuns(CTextScrap* destination) = 0;
    // Takes *data (cleared) as the scrap's data of the type: 0 taken, 1 refused.
    virtual int16_t SetPartData(TQHandle* data, int32_t type) = 0;
    // Whether the type can be had; with a non-zero handle also writes it.
    virtual int RenderPart(TQHandle handle, int32_t type) = 0;
    virtual int32_t RunCount() = 0;
    int32_t ScrapType() const { return mScrapType; }

protected:
    // The URL types every scrap gives for a text that is one URL (2, 3, 15, 19,
    // 20); -1 when `type` is not one of them, else the answer.
    int RenderURLPart(const char* text, size_t length, TQHandle handle, int32_t type);

    int32_t mScrapType = dtPCText;
};

class CPlainTextScrap : public CTextScrap {
public:
    CPlainTextScrap();
    ~CPlainTextScrap() override;
    // 0 for an empty run; 1, or -1 when memory runs out.
    int32_t AppendRun(const char* text, int32_t length, TQTextStyle style) override;
    int32_t RenderStyleRun(int32_t index, TQHandle* out, TQTextStyle* style) override;
    int32_t RenderAllRuns(CTextScrap* destination) override;
    // Types 5 and 6 only.
    int16_t SetPartData(TQHandle* data, int32_t type) override;
    int RenderPart(TQHandle handle, int32_t type) override;
    int32_t RunCount() override { return mText ? 1 : 0; }

private:
    TQHandle mText = 0;
    uint32_t mLength = 0;
    TQTextStyle mStyle{};
};

// One entry of the run table: the run's style and the offset of its first
// character (16 bytes).
struct tStyleRunEntry {
    TQTextStyle style;
    int32_t start;
};

class CStyledTextScrap : public CTextScrap {
public:
    CStyledTextScrap();
    ~CStyledTextScrap() override;
    // The new run's index, -1 on failure.
    int32_t AppendRun(const char* text, int32_t length, TQTextStyle style) override;
    // The next run's index, 0 after the last, -1 out of range.
    int32_t RenderStyleRun(int32_t index, TQHandle* out, TQTextStyle* style) override;
    int32_t RenderAllRuns(CTextScrap* destination) override;
    // Type 5 takes the text, type 13 a run table of at least one entry.
    int16_t SetPartData(TQHandle* data, int32_t type) override;
    int RenderPart(TQHandle handle, int32_t type) override;
    int32_t RunCount() override { return mRunCount; }

private:
    bool RunEntry(int32_t index, tStyleRunEntry* entry) const;

    TQHandle mText = 0;
    uint32_t mLength = 0;
    TQHandle mRuns = 0;
    int32_t mRunCount = 0;
};

class CTextParcel : public CParcel {
public:
    // A plain scrap over the text (taken; type 6). The second handle and the type
    // are not consulted. A null frame gives an all-zero frame.
    CTextParcel(TQHandle* text, TQHandle* unused, int32_t type, const RECT* frame);
    // Takes the scrap; the parcel's type is the scrap's.
    CTextParcel(CTextScrap* scrap, const RECT* frame);
    ~CTextParcel() override;

    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;
    CTextScrap* Scrap() const { return mScrap; }

private:
    CTextScrap* mScrap = nullptr;
    RECT mFrame{};
    int32_t mType = dtPCText;
};

// Whether a text is exactly one URL or one mail address.
class CTextURLDetector : public CURLDetector {
public:
    CTextURLDetector();
    int IsOnlyURL(const char* text, int32_t length);

protected:
    void DetectedURLAt(int32_t start, int32_t length) override;
    void DetectedMailtoAt(int32_t start, int32_t length) override;

private:
    int32_t mLength = 0;
    int mFound = 0;
};
