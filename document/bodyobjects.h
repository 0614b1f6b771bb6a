// Body objects: things embedded in the flow of a styled document (pictures,
// links, labels, rules, quote marks, page breaks, tables and cells, paragraph
// renumbering, the document's properties and the document text itself). An
// object sits on one style run whose characters are its name text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/docimage.h"
#include "document/editprop.h"
#include "document/styleprops.h"
#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

// Models the things that sit in a document's flow as classes over one abstract base, CBodyObject.
// The base holds what they share: list links, a parent, a rectangle, a box size, an attachment
// name and kind flags. Each concrete class adds its own data, reports its kind through ClassID and
// writes its name text through FormatNameText. GetCompatibleStyleClassID tells which class of
// style goes with an object. Objects can be built from a tEmbedParams, and GetParams and SetParams
// exchange the same structure with a live object.
class CDocOwner;

// The parameters an object is made from or read out into.
struct tEmbedParams {
    int32_t dataType = 0;
    // The elaborated type name also introduces CBodyObject here, so the structure can point to the
    // class before its definition below.
    class CBodyObject* parent = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    tDocString attachName;
};

// Kind flags.
enum : uint32_t { kObjPicture = 0x1, kObjLink = 0x2, kObjQuote = 0x4 };

class CBodyObject : public CEditProp {
public:
    CBodyObject* next = nullptr;
    CBodyObject* prev = nullptr;

    int32_t dataType = 0;
    CBodyObject* parent = nullptr;
    // All four sides stay -1 until SetObjRect stores a rectangle, so -1 marks an object that has
    // not been given one.
    tLongRect rect{-1, -1, -1, -1};
    tDocString attachName;
    int32_t attachIndex = -1;
    int32_t height = 0;
    int32_t width = 0;
    // The picture and quote constructors assign this in their bodies, after the base part is
    // built, so their value replaces whatever the base constructor left.
    uint32_t kindFlags = 0;

    CBodyObject() = default;
    explicit CBodyObject(const tEmbedParams* params);
    int32_t ClassID() const override { return kClassBodyObject; }

    virtual void GetBoxSize(TQPoint* size);
    virtual int32_t GetHeight() const { return height; }
    virtual int32_t GetWidth() const { return width; }
    virtual void SetHeight(int32_t h) { height = h; }
    virtual void SetWidth(int32_t w) { width = w; }
    // A null rectangle is ignored and the old one stays. The method is virtual because rules and
    // page breaks put their own handling in its place, so code that moves objects should call it
    // rather than write rect.
    virtual void SetObjRect(const tLongRect* r) {
        if (r) rect = *r;
    }
    virtual int32_t GetAttachIdx() const { return attachIndex; }
    // Writes the object's name text (at most size bytes with the terminating
    // zero); 1 when written.
    virtual int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) = 0;
    // -1 means that no style class goes with the object. Of the concrete classes here only
    // CBodyDocProps keeps this answer.
    virtual int32_t GetCompatibleStyleClassID() const { return -1; }

    int GetParams(tEmbedParams* params) const;
    int SetParams(const tEmbedParams* params);
    // Writes the two fields directly and does not go through the virtual SetWidth and SetHeight.
    // On a picture this changes the box but leaves drawWidth and drawHeight as they were.
    void SetBoxSize(const TQPoint& size) {
        width = size.x;
        height = size.y;
    }
    void GetObjRect(tLongRect* r) const {
        if (r) *r = rect;
    }
    int SetAttachName(const char* bytes, int32_t length);
    // The result is the masked bit, not a bool; test it against zero.
    uint32_t IsImage() const { return kindFlags & kObjPicture; }
};

class CBodyText : public CBodyObject {
public:
    CBodyText();
    explicit CBodyText(const tEmbedParams* params);
    ~CBodyText() override;
    int32_t ClassID() const override { return kClassBodyText; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassTextStyle; }

    virtual TQHandle GetTextHandle(int32_t* offset, int32_t* length) const;
    virtual int32_t CopyTextBlock(char* destination, int32_t offset, int32_t length) const;
    virtual int Insert(const char* bytes, int32_t offset, int32_t length);
    virtual int Delete(int32_t offset, int32_t count);
    virtual int32_t GetLength() const { return length; }
    int32_t GetCapacity() const { return capacity; }

private:
    void Init();
    int32_t length = 0;
    int32_t capacity = 256;
    TQHandle text = 0;
};

// A picture carries two sizes: the box size inherited from the base and a separate draw size.
// Setting the height or width moves both, while SetDrawSize moves only the draw size.
class CBodyPicture : public CBodyObject {
public:
    uint32_t crc = uint32_t(-1);
    CDocImage* image = nullptr;
    tDocString comment;
    std::vector<uint8_t> preview;
    int32_t viewState = kViewUnviewable;
    int32_t drawHeight = 0;
    int32_t drawWidth = 0;

    CBodyPicture() { kindFlags = kObjPicture; }
    explicit CBodyPicture(const tEmbedParams* params) : CBodyObject(params) { kindFlags = kObjPicture; }
    ~CBodyPicture() override;
    int32_t ClassID() const override { return kClassBodyPicture; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassPictureStyle; }
    void GetBoxSize(TQPoint* size) override;
    // Brings the draw height back to the new height, so an earlier SetDrawSize is lost for this
    // dimension. After SetHeight(40) and SetDrawSize(20, 30) the height is 40 and the draw height
    // 20; a further SetHeight(50) makes both 50.
    void SetHeight(int32_t h) override { height = drawHeight = h; }
    void SetWidth(int32_t w) override { width = drawWidth = w; }
    // Once an image is attached its own index counts, and the stored attachIndex is used only
    // while there is none.
    int32_t GetAttachIdx() const override { return image ? image->GetAttachIndex() : attachIndex; }

    void SetImage(CDocImage* newImage);
    CDocImage* GetImage() const { return image; }
    int GetPicture(TQHandle* data, int32_t* type, uint32_t* size) const;
    int32_t GetViewState();
    int32_t SetViewState(int32_t state);
    uint32_t GetCRC();
    int32_t GetDrawHeight() const { return drawHeight; }
    int32_t GetDrawWidth() const { return drawWidth; }
    void SetDrawSize(int32_t h, int32_t w) {
        drawHeight = h;
        drawWidth = w;
    }
    // A null pointer leaves the present comment in place; it does not clear it.
    void SetComment(const char* bytes, int32_t length) {
        if (bytes) SetDocString(comment, bytes, length);
    }
    int SetPreview(const uint8_t* bytes, int32_t length);
};

class CBodyLink : public CBodyObject {
public:
    tDocString targetURL;
    tDocString targetWind;
    tDocString title;
    uint16_t linkFlags = 1;  // 0x1 new window, 0x2 named window, 0x4 close the current window

    CBodyLink();
    explicit CBodyLink(const tEmbedParams* params);
    int32_t ClassID() const override { return kClassBodyLink; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassMarkerStyle; }
    // The comma operator drops whatever SetDocString yields, so this setter and the two after it
    // report 1 for every call.
    int SetTargetURL(const char* b, int32_t n) { return SetDocString(targetURL, b, n), 1; }
    int SetTargetWind(const char* b, int32_t n) { return SetDocString(targetWind, b, n), 1; }
    int SetLinkTitle(const char* b, int32_t n) { return SetDocString(title, b, n), 1; }
};

class CBodyLabel : public CBodyObject {
public:
    tDocString labelName;

    CBodyLabel();
    explicit CBodyLabel(const tEmbedParams* params);
    int32_t ClassID() const override { return kClassBodyLabel; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassMarkerStyle; }
    int SetName(const char* bytes, int32_t length);
};

class CBodyRule : public CBodyObject {
public:
    using CBodyObject::CBodyObject;
    int32_t ClassID() const override { return kClassBodyRule; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassRuleStyle; }
    void SetObjRect(const tLongRect* r) override;
};

// A table width: pixels and percent.
struct tCmpTblWidth {
    int16_t pixels = 0;
    int16_t percent = 0;
    // Widths are equal only when both parts agree: 0 pixels with 100 percent differs from 50
    // pixels with 100 percent.
    bool operator==(const tCmpTblWidth&) const = default;
};

class CBodyTable : public CBodyObject {
public:
    int16_t rows = 0;
    int16_t columns = 0;
    // A new table starts with 0 pixels and 100 percent.
    tCmpTblWidth tableWidth{0, 100};
    std::vector<tCmpTblWidth> columnWidths;  // its size is the column capacity

    using CBodyObject::CBodyObject;
    int32_t ClassID() const override { return kClassBodyTable; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassTableStyle; }

    // The capacity is the size of columnWidths and is kept apart from columns, so the two numbers
    // may differ. The result is narrowed to 16 bits, which holds at most 32767.
    int16_t GetColumnCapacity() const { return int16_t(columnWidths.size()); }
    void SetTableWidth(tCmpTblWidth w);
    tCmpTblWidth GetColumnWidth(int32_t column) const;
    void SetColumnWidth(int32_t column, tCmpTblWidth w);
    int AppendColumns(int32_t count);
    int AppendRows(int32_t count);
    int InsertColumns(int32_t column, int32_t count);
    int InsertRows(int32_t row, int32_t count);
    int DeleteColumns(int32_t column, int32_t count);
    int DeleteRows(int32_t row, int32_t count);
};

class CBodyCell : public CBodyObject {
public:
    uint16_t cellFlags = 0;  // 0x1 new row, 0x2 spans columns, 0x4 spans rows
    // A span of 1 covers just the cell's own column, and rowSpan starts the same way for its row.
    int16_t columnSpan = 1;
    int16_t rowSpan = 1;

    using CBodyObject::CBodyObject;
    int32_t ClassID() const override { return kClassBodyCell; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassTableStyle; }
};

class CBodyDocProps : public CBodyObject {
public:
    int32_t viewMode = 0;
    int16_t secondPageParam = -1;
    int16_t firstPageParam = -1;
    uint16_t bgFlags = 16;
    uint32_t bgColour = kWhiteColourLong;
    CDocImage* bgImage = nullptr;
    // RECT runs left, top, right, bottom, so the default is 10 at the left and right and 0 at the
    // top and bottom.
    RECT margins{10, 0, 10, 0};

    using CBodyObject::CBodyObject;
    // Lets go of the background image through the same setter that replaces it, so both paths
    // treat the old image alike.
    ~CBodyDocProps() override { SetBGImage(nullptr); }
    int32_t ClassID() const override { return kClassBodyDocProps; }
    // The document's properties have no name text: the buffer is left untouched and 0 reports that
    // nothing was written.
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override { return 0; }

    int CopyFromDocProps(const CBodyDocProps* source, uint32_t mask);
    void SetBGImage(CDocImage* image);
    // A null pointer keeps the present margins, and GetMargins likewise writes nothing when given
    // null.
    void SetMargins(const RECT* r) {
        if (r) margins = *r;
    }
    void GetMargins(RECT* r) const {
        if (r) *r = margins;
    }
};

class CBodyQuote : public CBodyObject {
public:
    // Both constructors have to set the flag, since neither calls the other.
    CBodyQuote() { kindFlags = kObjQuote; }
    explicit CBodyQuote(const tEmbedParams* p) : CBodyObject(p) { kindFlags = kObjQuote; }
    int32_t ClassID() const override { return kClassBodyQuote; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassMarkerStyle; }
};

class CBodyPageBreak : public CBodyObject {
public:
    using CBodyObject::CBodyObject;
    int32_t ClassID() const override { return kClassBodyPageBreak; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassPageBreakStyle; }
    void SetObjRect(const tLongRect* r) override;
};

class CBodyParaRenum : public CBodyObject {
public:
    int32_t newNumber = -1;

    using CBodyObject::CBodyObject;
    int32_t ClassID() const override { return kClassBodyParaRenum; }
    int FormatNameText(char* buffer, int32_t size, CDocOwner* owner) override;
    int32_t GetCompatibleStyleClassID() const override { return kClassMarkerStyle; }
};

// The editor's display text of a string list item (list 614), or the built-in
// text when the program carries no such list.
std::string DocEditorString(int16_t item);
