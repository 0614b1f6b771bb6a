// The document parcel over a document exchange.
#include "document/docparcel.h"

#include <new>

#include "document/docimage.h"
#include "document/filetranslator.h"
#include "document/picturetranslator.h"
#include "document/htmlwriter.h"
#include "document/rtftranslator.h"
#include "document/runcontainer.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "foundation/cfile.h"

namespace {

// Passed as the charset by the calls here whose caller names none, and returned by
// SetContentCharset when no content could be created.
constexpr uint16_t kAnyCharset = 20000;

// The types the editor takes, best first.
constexpr int32_t kAcceptableTypes[] = {dtTQStyledText, dtRTF,  dtPNG,          dtQVGif, dtMSWDIB, dtMacPICT,
                                        dtURL,          dtMacStylText, dtText, dtPCText, dtCFile};

// Whether item `item` of the parcel has the type among its listed types or
// answers a test request for it.
bool ItemHas(CParcel* parcel, int32_t item, int32_t type) {
    int32_t count = parcel->GetTypeCount(item);
    for (int32_t i = 0; i < count; ++i) {
        tParcelItemInfo info{};
        if (parcel->GetItemTypeInfo(item, i, &info) == 0 && info.type == type) return true;
    }
    // A type missing from the item's list can still be available: a zero handle only asks, and 0
    // means yes.
    return parcel->GetData(item, 0, type) == 0;
}

}  // namespace

CDocParcel::CDocParcel() = default;

CDocParcel::CDocParcel(const RECT& frame) : mFrame(frame) {}

CDocParcel::~CDocParcel() {
    ReleasePictureRefs();
    delete mContent;
}

int CDocParcel::CreateContent() {
    // Calling this again is harmless, so every method that must have content calls it first.
    if (mContent) return 1;
    mContent = new (std::nothrow) CDocExchange();
    if (!mContent) return 0;
    // Files first, then styled text, then pictures.
    CDocExTranslator* file = new (std::nothrow) CFileTranslator();
    // A translator that cannot be allocated is skipped and the content still counts as created,
    // only without that translator's conversions.
    if (file) mContent->AddTranslator(&file);
    CDocExTranslator* rtf = new (std::nothrow) CRTFTranslator();
    if (rtf) mContent->AddTranslator(&rtf);
    CDocExTranslator* html = new (std::nothrow) CHtmlTranslator();
    if (html) mContent->AddTranslator(&html);
    CDocExTranslator* picture = new (std::nothrow) CPictureTranslator();
    if (picture) mContent->AddTranslator(&picture);
    return 1;
}

void CDocParcel::HoldPicture(uint32_t imageID) {
    // Only a live image is noted, so each entry in mPictureRefs stands for exactly one reference.
    // Holding the same image twice makes two entries and gives two references back.
    if (CDocImage* image = LookupDocImage(imageID)) {
        image->ModifyRefCount(1);
        mPictureRefs.push_back(imageID);
    }
}

void CDocParcel::ReleasePictureRefs() {
    // Images are looked up again by id, because one may have gone since it was held; its id then
    // finds nothing. Clearing the list lets ResetData and the destructor both call this without
    // giving a reference back twice.
    for (uint32_t id : mPictureRefs)
        if (CDocImage* image = LookupDocImage(id)) image->ModifyRefCount(-1);
    mPictureRefs.clear();
}

int CDocParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    // Styled text goes to other programs as HTML wherever it goes as RTF (the
    // content's own list of types stays as it is).
    const int32_t offered = type == dtHTML ? dtRTF : type;
    // Nothing is written for a zero handle. Results follow the CParcel convention, 0 for success,
    // the reverse of the overload with a charset, which returns 0 for failure.
    if (!handle) return CanSource(offered) ? 0 : kParcelNoMemory;
    if (!mContent || (type == dtHTML && !CanSource(dtRTF))) return kParcelNoMemory;
    // The type asked for is passed on, not the substitute: HTML is tested as RTF above but written
    // as dtHTML.
    return mContent->GetData(handle, type, kAnyCharset) ? 0 : kParcelNoMemory;
}

int CDocParcel::GetData(TQHandle handle, int32_t type, uint16_t charset) {
    return mContent ? mContent->GetData(handle, type, charset) : 0;
}

int32_t CDocParcel::GetTypeCount(int32_t item) {
    if (item > 0 || !mContent) return 0;
    return mContent->GetTypeCount();
}

int CDocParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) {
        info->frame = mFrame;
        // Without content the call still succeeds, with type 0.
        info->type = mContent ? mContent->EnumerateAvailableTypes(0) : 0;
    }
    return 0;
}

int CDocParcel::GetItemTypeInfo(int32_t item, int32_t index, tParcelItemInfo* info) {
    if (!info) return 1;
    if (item != 0) return kParcelNoSuchItem;
    *info = tParcelItemInfo{};
    if (!mContent) return 1;
    int32_t type = mContent->EnumerateAvailableTypes(index);
    // Type 0 from the exchange means that index names no offered type.
    if (type == 0) return 1;
    info->frame = mFrame;
    info->type = type;
    return 0;
}

int CDocParcel::SetText(TQHandle* text) {
    if (!CreateContent()) return 0;
    return mContent->SetText(text, kAnyCharset);
}

void CDocParcel::GetHeader(tCmpHeader* header) {
    if (CreateContent() && header) mContent->GetHeader(header);
}

int CDocParcel::SetData(TQHandle* data, int32_t type, uint16_t charset) {
    if (!CreateContent()) return 0;
    // A URL name only supplements a URL already set, so held pictures stay; any other type gives
    // the references back first.
    if (type != dtURLName) ReleasePictureRefs();
    mContent->SetData(data, type, charset);
    return mContent->CanSource(type);
}

int CDocParcel::SetData(CParcel* other, int32_t item, int32_t type) {
    if (!other || !CreateContent()) return 0;
    if (type != dtURLName) ReleasePictureRefs();
    // Two types add to what is there: a URL name belongs to the URL before it, and Mac style data
    // to the text the caller has just set. Resetting for them would lose that URL or text.
    if (type != dtURLName && type != dtMacStylText) mContent->ResetData(true);
    tParcelItemInfo info{};
    if (other->GetItemInfo(item, &info) == 0) mFrame = info.frame;
    TQHandle data = TQNewHandle(0);
    if (!data) return 0;
    // The earlier content has usually been reset by now, so a failure here does not bring it back.
    if (other->GetData(item, data, type) != 0) {
        TQDispose(&data);
        return 0;
    }
    if (type == dtCFile) {
        // A file comes as the token of a file object that is ours from here
        // on; no content is made of a file, so it is let go at once.
        if (CFile* file = TakeParcelFile(ParcelFileRefOf(data))) file->Dispose();
        TQDispose(&data);
        return 0;
    }
    mContent->SetData(&data, type, kAnyCharset);
    TQDispose(&data);
    // The name is optional: if the other parcel has none, the URL is kept and the result is still
    // 1.
    if (type == dtURL) {
        TQHandle name = TQNewHandle(0);
        if (name && other->GetData(item, name, dtURLName) == 0) mContent->SetData(&name, dtURLName, kAnyCharset);
        TQDispose(&name);
    }
    return 1;
}

int CDocParcel::SetData(CParcel* other, int32_t startItem) {
    if (!other) return 0;
    int32_t count = other->GetItemCount();
    // A start past the end or below zero means all items. With 2 items, 3 becomes 0 and both are
    // searched, while 2 stays and finds none.
    if (startItem > count || startItem < 0) startItem = 0;
    // Types form the outer loop, so a better type in a later item beats a poorer one in an earlier
    // item: with plain text in item 0 and RTF in item 1, the RTF is taken.
    for (int32_t type : kAcceptableTypes) {
        for (int32_t item = startItem; item < count; ++item) {
            if (!ItemHas(other, item, type)) continue;
            if (type == dtMacStylText) {
                // Style data without text: the item's text first.
                TQHandle text = TQNewHandle(0);
                if (text && other->GetData(item, text, dtText) == 0) {
                    ReleasePictureRefs();
                    SetText(&text);
                }
                TQDispose(&text);
            }
            // The first match decides; if fetching it fails, the result is 0 and no lesser type is
            // tried.
            return SetData(other, item, type);
        }
    }
    return 0;
}

int CDocParcel::AppendParcel(CDocParcel* other) {
    if (!other || !other->mContent) return 0;
    CDocExchange* from = other->mContent;
    tCmpRunRec first{};
    // Content may hold data not yet turned into runs. Asking for run 0 shows this; ImportData is
    // then called and the question repeated before giving up.
    if (!from->GetRun(0, &first)) {
        from->ImportData();
        if (!from->GetRun(0, &first)) return 0;
    }
    if (!CreateContent()) return 0;
    // The source is asked for its runs in the receiving content's charset.
    uint16_t charset = mContent->GetContentCharset();
    int appended = 0;
    for (int32_t n = 0;; ++n) {
        CRunContainer container;
        int32_t start = 0;
        if (!from->GetStyleRun(n, &container, &start, charset)) break;
        // A run that is refused is passed over and the walk goes on; one appended run is enough
        // for a result of 1.
        if (mContent->AppendStyleRun(&container)) ++appended;
    }
    return appended > 0 ? 1 : 0;
}

int CDocParcel::GetText(TQHandle* text) { return mContent ? mContent->GetText(text, kAnyCharset) : 0; }

void CDocParcel::SetStyleMode(const tStyleModeSet& mode) {
    if (mContent) mContent->SetStyleMode(mode);
}

void CDocParcel::GetStyleMode(tStyleModeSet* mode) {
    if (mContent) mContent->GetStyleMode(mode);
}

int CDocParcel::SetSourceInfo(const char* url, int16_t objectID, int16_t index, uint32_t connection) {
    if (!CreateContent()) return 0;
    return mContent->SetSourceInfo(url, objectID, index, connection);
}

int CDocParcel::GetSourceInfo(std::string* url, int16_t* objectID, int16_t* index, uint32_t* connection) {
    return mContent ? mContent->GetSourceInfo(url, objectID, index, connection) : 0;
}

void CDocParcel::SetHeaderText(TQHandle* text) {
    // Unlike SetSourceInfo, this creates no content; without any, the handle simply stays in
    // *text.
    if (mContent) mContent->SetHeaderText(text);
}

int CDocParcel::GetHeaderText(TQHandle* text) { return mContent ? mContent->GetHeaderText(text) : 0; }

uint16_t CDocParcel::SetContentCharset(uint16_t charset) {
    if (!CreateContent()) return kAnyCharset;
    return mContent->SetContentCharset(charset);
}

int CDocParcel::CanSource(int32_t type) { return mContent ? mContent->CanSource(type) : 0; }

int CDocParcel::GetDocProps(tCmpDocPropRec* props, tCmpObjRec* background) {
    if (!mContent || !props) return 0;
    if (!mContent->GetDocProps(props)) return 0;
    // Index 0 is a valid picture and a negative one means none, in which case *background is left
    // untouched. The result is 1 either way, so check backPictIndex before reading the record.
    if (background && props->backPictIndex >= 0) mContent->GetObject(props->backPictIndex, background);
    return 1;
}

void CDocParcel::ResetData(bool all) {
    // References are given back whatever `all` says, and even when there is no content.
    ReleasePictureRefs();
    if (mContent) mContent->ResetData(all);
}
