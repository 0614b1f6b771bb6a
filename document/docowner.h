// What the style manager and the body objects ask of the editing pane that owns
// the document: its text, selection, images, current object and default font,
// and the re-layout after a change. The editing pane implements it; so does any
// holder of a document without a pane (tests, converters).
#pragma once

#include <cstdint>
#include <string>

class CBodyObject;
class CBodyText;
class CDocImage;
class CDocParcel;
class CFontDef;
class CRunCallback;
class CStyleRun;
class CTextOutStream;
struct tMeasureParams;
struct tRunTransfer;
struct tSelectInfo;

class CDocOwner {
public:
    virtual ~CDocOwner() = default;
    // The document's text object (never null).
    virtual CBodyText* GetTextObject() = 0;
    virtual void GetSelection(int32_t* start, int32_t* end) = 0;
    // The first image of the document's image list (linked through next).
    virtual CDocImage* FirstImage() = 0;
    virtual CBodyObject* GetSelObject() = 0;
    virtual void SetSelObject(CBodyObject* object) = 0;
    // The font new text gets when no other is given; may be null.
    virtual const CFontDef* GetDefaultFont() = 0;
    // Re-lay out and redraw [start, end) after its styles changed.
    virtual void RelayoutRange(int32_t start, int32_t end) {}
    // Re-lay out a range of inserted styles at the end of a batch.
    virtual void RecalcRange(int32_t start, int32_t end) {}
    // A link's target made absolute against the document's location.
    virtual std::string MakeURLAbsolute(const std::string& url) { return url; }

    // The work of the run callbacks for one piece of a walk over the text; the
    // editing pane does it, a holder without a pane does nothing. A callback may
    // end the walk with its Finish.
    virtual void CopyParcelCallBack(CRunCallback* callback, tRunTransfer* transfer, CDocParcel* parcel) {}
    virtual void PointToOffsetCallBack(CRunCallback* callback, const char* bytes, int32_t length,
                                       int32_t runRemainder, CStyleRun* run, tSelectInfo* select,
                                       tMeasureParams* measure) {}
    virtual void OffsetToPointCallBack(CRunCallback* callback, const char* bytes, int32_t length,
                                       int32_t runRemainder, CStyleRun* run, tSelectInfo* select,
                                       tMeasureParams* measure) {}
    virtual void SaveToStreamCallBack(CRunCallback* callback, const char* bytes, int32_t length, CStyleRun* run,
                                      CTextOutStream* stream) {}
};
