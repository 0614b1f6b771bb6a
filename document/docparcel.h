// The document parcel: document content carried by a parcel, so that a copy from
// the editor can be pasted as styled text, RTF, plain text, a URL or a picture,
// and any other parcel can be turned into document content. It wraps one
// document exchange (created on first need, with its translators) and has
// exactly one item, item 0.
#pragma once

#include <cstdint>
#include <vector>

#include "document/docexchange.h"
#include "framework/exchange/parcel.h"

// What the content holds: runs only, pictures held by their image (in-process
// copies such as undo records); runs with source information (the default);
// runs without text, with the document properties (style storage).
enum tParcelContentType : int32_t {
    kContentRunsOnly = 0,
    kContentWithSource = 1,
    kContentStyleStorage = 2,
};

class CDocParcel : public CParcel {
public:
    CDocParcel();
    explicit CDocParcel(const RECT& frame);
    // Gives back the picture references the parcel took, then deletes the content.
    ~CDocParcel() override;

    // Item 0 only (6005 otherwise). A zero handle asks whether the type is
    // offered (0) or not (6001); otherwise the content written as the type.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetTypeCount(int32_t item) override;
    // The frame and the first offered type.
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;
    // The offered type at `index` with the frame; 1 when there is none.
    int GetItemTypeInfo(int32_t item, int32_t index, tParcelItemInfo* info) override;
    virtual int SetText(TQHandle* text);
    virtual void GetHeader(tCmpHeader* header);

    // The content written as the type in the charset; 0 without content.
    int GetData(TQHandle handle, int32_t type, uint16_t charset);
    // Fills the parcel from the best type another parcel offers, looking at its
    // items from `startItem` on. 1 when a type was taken.
    int SetData(CParcel* other, int32_t startItem);
    // Takes the data (*data cleared); whether the type is offered afterwards.
    int SetData(TQHandle* data, int32_t type, uint16_t charset);
    // Fills the parcel from one type of one item of another parcel.
    int SetData(CParcel* other, int32_t item, int32_t type);
    // Appends every run of the other parcel's content; 0 when it has none.
    int AppendParcel(CDocParcel* other);
    int GetText(TQHandle* text);

    void SetStyleMode(const tStyleModeSet& mode);
    void GetStyleMode(tStyleModeSet* mode);
    int SetSourceInfo(const char* url, int16_t objectID, int16_t index, uint32_t connection);
    int GetSourceInfo(std::string* url, int16_t* objectID, int16_t* index, uint32_t* connection);
    void SetHeaderText(TQHandle* text);
    int GetHeaderText(TQHandle* text);
    uint16_t SetContentCharset(uint16_t charset);
    int CanSource(int32_t type);
    // The document-properties record and, when it names a background picture,
    // that object record. 1 when the content has complete properties.
    int GetDocProps(tCmpDocPropRec* props, tCmpObjRec* background);
    // Gives back picture references, then resets the content.
    void ResetData(bool all);
    // Creates the content with its translators; 1 when content exists.
    int CreateContent();

    // Notes a reference the parcel took on an image (content of type 0 holds
    // pictures by their image); the parcel gives it back when its content is
    // reset, replaced or destroyed.
    void HoldPicture(uint32_t imageID);

    void SetContentType(tParcelContentType type) { mContentType = type; }
    tParcelContentType GetContentType() const { return mContentType; }
    CDocExchange* Content() const { return mContent; }
    void SetFrame(const RECT& frame) { mFrame = frame; }

private:
    void ReleasePictureRefs();

    CDocExchange* mContent = nullptr;
    RECT mFrame{};
    tParcelContentType mContentType = kContentWithSource;
    // Images this parcel holds a reference on (only what it took itself: ids read
    // from content that came from elsewhere are never followed).
    std::vector<uint32_t> mPictureRefs;
};
