/*
 * Implements the objects embedded in a document body, from text and pictures to tables and
 * document properties. Name texts are written through PutName, mostly with words from
 * DocEditorString, which prefers string list 614 and falls back to built-in English. CBodyText
 * keeps its bytes in a handle it owns and grows, while pictures and document properties share
 * images by reference count. A table's width array may be longer than its column count, so the
 * count decides which entries are in use.
 */
#include "document/bodyobjects.h"

#include <algorithm>
#include <cstring>

#include "document/docowner.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"

namespace {
// Writes a text as a name text: at most size bytes with the terminating zero.
int PutName(char* buffer, int32_t size, const std::string& text) {
    // A text that does not fit is cut, and the answer is still 1: "[Text]" with a size of 6 is
    // stored as "[Text" and the zero byte.
    if (!buffer || size <= 0) return 0;
    size_t n = std::min(size_t(size - 1), text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 1;
}
}  // namespace

std::string DocEditorString(int16_t item) {
    Str255 s{};
    // The first byte is the length. An empty entry counts as missing and falls through to the
    // built-in words; an item without those gives an empty string.
    if (TQGetIndString(s, 614, item) && s[0] > 0) return std::string(reinterpret_cast<char*>(s + 1), s[0]);
    switch (item) {
    case 2: return "[Image:";
    case 3: return "]";
    case 4: return "[Link]";
    case 16: return "New Link";  // the text of a link made from a bare URL
    case 5: return "[Table]";
    case 6: return "\r\n---------------\r\n";
    case 8: return "[Text]";
    case 9: return "[Cell]";
    case 10: return "[Quote]";
    case 11: return "[Marker]";
    case 12: return "[Renumber]";
    case 13: return "Page Break";
    case 23: return "<QVFORMSHEADER>";
    case 24: return "</QVFORMSHEADER>";
    default: return std::string();
    }
}

// ---- CBodyObject ----

CBodyObject::CBodyObject(const tEmbedParams* params) { SetParams(params); }

int CBodyObject::GetParams(tEmbedParams* p) const {
    if (!p) return 1;
    p->dataType = dataType;
    p->parent = parent;
    p->height = height;
    p->width = width;
    p->attachName = attachName;
    return 1;
}

int CBodyObject::SetParams(const tEmbedParams* p) {
    if (!p) return 0;
    dataType = p->dataType;
    parent = p->parent;
    height = p->height;
    width = p->width;
    attachName = p->attachName;
    return 1;
}

void CBodyObject::GetBoxSize(TQPoint* size) {
    if (!size) return;
    size->x = int16_t(GetWidth());
    size->y = int16_t(GetHeight());
}

int CBodyObject::SetAttachName(const char* bytes, int32_t length) {
    // Null removes the name, whereas a length of zero or less stores an empty name, which still
    // counts as present.
    if (!bytes) {
        attachName.reset();
        return 0;
    }
    attachName = std::string(bytes, size_t(std::max(length, 0)));
    return 1;
}

// ---- CBodyText ----

CBodyText::CBodyText() { Init(); }
CBodyText::CBodyText(const tEmbedParams* params) : CBodyObject(params) { Init(); }

// Runs after the parameters were applied, so the type set here replaces the one they carried.
void CBodyText::Init() {
    dataType = 5;
    text = TQNewHandleClr(uint32_t(capacity));
}

CBodyText::~CBodyText() { TQDispose(&text); }

int CBodyText::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, DocEditorString(8)); }

// Hands out the object's own handle, not a copy, so the caller must not dispose of it. Only the
// first len bytes are text; the rest of the handle is spare room.
TQHandle CBodyText::GetTextHandle(int32_t* offset, int32_t* len) const {
    if (offset) *offset = 0;
    if (len) *len = length;
    return text;
}

// Answers -1 without a destination or handle, else the number of bytes copied. With a length of
// 10, offset 8 and count 5 copy 2 bytes. No terminating zero is added.
int32_t CBodyText::CopyTextBlock(char* destination, int32_t offset, int32_t count) const {
    if (!destination || !text) return -1;
    if (offset < 0 || offset > length || count <= 0) return 0;
    int32_t n = std::min(count, length - offset);
    const char* p = static_cast<const char*>(TQLock(text, nullptr));
    if (!p) return 0;
    std::memcpy(destination, p + offset, size_t(n));
    TQUnLock(text, 0);
    return n;
}

int CBodyText::Insert(const char* bytes, int32_t offset, int32_t count) {
    if (!text || count < 0 || (count > 0 && !bytes)) return 0;
    // An offset outside the text means append.
    if (offset < 0 || offset > length) offset = length;
    // The sum is formed in 64 bits so that it cannot overflow before it is compared.
    int64_t newLength = int64_t(length) + count;
    if (newLength > capacity) {
        // The extra 256 bytes let the next small inserts go without resizing. The capacity is
        // updated only after the resize has worked, so a failure leaves the text as it was.
        int64_t newSize = newLength + 256;
        if (newSize >= 0x7FFFFFF0) return 0;
        if (TQSetHandleSize(text, uint32_t(newSize)) != 0) return 0;
        capacity = int32_t(newSize);
    }
    char* p = static_cast<char*>(TQLock(text, nullptr));
    if (!p) return 0;
    // The tail moves first to open the gap, with memmove because the ranges can overlap. Inserting
    // "CD" at 2 into "ABEF" moves "EF" to 4, then fills 2 and 3.
    std::memmove(p + offset + count, p + offset, size_t(length - offset));
    if (count) std::memcpy(p + offset, bytes, size_t(count));
    TQUnLock(text, 0);
    length = int32_t(newLength);
    return 1;
}

// Stricter than Insert: a range that does not lie wholly inside the text is refused and nothing is
// removed. The handle keeps its size, so the capacity stays available for later inserts.
int CBodyText::Delete(int32_t offset, int32_t count) {
    if (!text || offset < 0 || count < 0 || int64_t(offset) + count > length) return 0;
    char* p = static_cast<char*>(TQLock(text, nullptr));
    if (!p) return 0;
    std::memmove(p + offset, p + offset + count, size_t(length - offset - count));
    TQUnLock(text, 0);
    length -= count;
    return 1;
}

// ---- CBodyPicture ----

CBodyPicture::~CBodyPicture() { SetImage(nullptr); }

// The buffer is both input and output: the name it holds on entry is wrapped, so "photo" becomes
// "[Image:photo]" with the built-in words. The name is copied out first because PutName overwrites
// the buffer.
int CBodyPicture::FormatNameText(char* buffer, int32_t size, CDocOwner*) {
    if (!buffer || size <= 0) return 0;
    std::string given(buffer, strnlen(buffer, size_t(size)));
    return PutName(buffer, size, DocEditorString(2) + given + DocEditorString(3));
}

void CBodyPicture::SetImage(CDocImage* newImage) {
    // Setting the same image again must do nothing: giving up its last reference first would abort
    // the image that is to be kept.
    if (newImage == image) return;
    if (image && image->ModifyRefCount(-1) == 0) image->AbortAttachImage();
    image = newImage;
    if (image) image->ModifyRefCount(1);
}

int CBodyPicture::GetPicture(TQHandle* data, int32_t* type, uint32_t* size) const {
    if (!image) return 0;
    int r = image->GetData(data, type, nullptr);
    // The size is taken from the handle GetData delivered, and is 0 when that call fails or the
    // caller passed no data pointer.
    if (size) *size = (r == 0 && data) ? TQGetHandleSize(*data) : 0;
    return r;
}

// The image's answer is stored as it is read, so the last known state remains available once the
// image is gone. GetCRC works the same way.
int32_t CBodyPicture::GetViewState() {
    if (image) viewState = image->GetViewState();
    return viewState;
}

int32_t CBodyPicture::SetViewState(int32_t state) {
    viewState = image ? image->SetViewState(state) : state;
    return viewState;
}

uint32_t CBodyPicture::GetCRC() {
    if (image) crc = image->GetCRC();
    return crc;
}

void CBodyPicture::GetBoxSize(TQPoint* size) {
    if (!size) return;
    // One missing dimension is enough to take both from the image: a width of 100 with a height of
    // 0 loses the 100. The result is stored, so later calls ask the image again only if a
    // dimension is still not positive.
    if (image && (width <= 0 || height <= 0)) {
        TQPoint s;
        image->GetSize(&s);
        width = drawWidth = s.x;
        height = drawHeight = s.y;
    }
    CBodyObject::GetBoxSize(size);
}

int CBodyPicture::SetPreview(const uint8_t* bytes, int32_t length) {
    if (!bytes || length < 0) return 0;
    preview.assign(bytes, bytes + length);
    return 1;
}

// ---- Links, labels, markers ----

CBodyLink::CBodyLink() {
    kindFlags = kObjLink;
    width = 5;
    height = 11;
}
// The fixed size is set after the base constructor has applied the parameters, so it replaces any
// width and height they carried.
CBodyLink::CBodyLink(const tEmbedParams* p) : CBodyObject(p) {
    kindFlags = kObjLink;
    width = 5;
    height = 11;
}

// Without a target the text is the general link word. With one, the URL is made absolute only if
// there is an owner to resolve it; otherwise it appears as stored.
int CBodyLink::FormatNameText(char* buffer, int32_t size, CDocOwner* owner) {
    if (!targetURL) return PutName(buffer, size, DocEditorString(4));
    std::string url = owner ? owner->MakeURLAbsolute(*targetURL) : *targetURL;
    return PutName(buffer, size, "[ " + url + " ]");
}

CBodyLabel::CBodyLabel() {
    width = 5;
    height = 11;
}
CBodyLabel::CBodyLabel(const tEmbedParams* p) : CBodyObject(p) {
    width = 5;
    height = 11;
}

int CBodyLabel::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, DocEditorString(11)); }

int CBodyLabel::SetName(const char* bytes, int32_t length) {
    // Null is refused and the old name stays, unlike SetAttachName, where null removes it.
    if (!bytes) return 0;
    labelName = std::string(bytes, size_t(std::max(length, 0)));
    return 1;
}

int CBodyQuote::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, DocEditorString(10)); }
int CBodyParaRenum::FormatNameText(char* buffer, int32_t size, CDocOwner*) {
    return PutName(buffer, size, DocEditorString(12));
}
int CBodyCell::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, DocEditorString(9)); }
int CBodyTable::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, DocEditorString(5)); }

int CBodyRule::FormatNameText(char* buffer, int32_t size, CDocOwner*) {
    std::string s = DocEditorString(6);
    // Only the line feeds are taken out; the carriage returns before and after the dashes remain.
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return PutName(buffer, size, s);
}

// Rules and page breaks take their size from where layout placed them.
static void SetRectAndSize(CBodyObject& object, const tLongRect* r) {
    // A null rectangle leaves position and size untouched. Otherwise a top of 10 and a bottom of
    // 12 give a height of 2.
    if (!r) return;
    object.rect = *r;
    object.height = r->bottom - r->top;
    object.width = r->right - r->left;
}

void CBodyRule::SetObjRect(const tLongRect* r) { SetRectAndSize(*this, r); }

int CBodyPageBreak::FormatNameText(char* buffer, int32_t size, CDocOwner*) { return PutName(buffer, size, "\f"); }

void CBodyPageBreak::SetObjRect(const tLongRect* r) { SetRectAndSize(*this, r); }

// ---- CBodyTable ----

void CBodyTable::SetTableWidth(tCmpTblWidth w) {
    // The requested width is a minimum that the columns can raise. Columns of 60 and 70 percent
    // add up to 130, are capped at 100, and so turn a request for 50 percent into 100.
    int32_t pixels = 0, percent = 0;
    for (int32_t c = 0; c < columns && c < GetColumnCapacity(); ++c) {
        pixels += columnWidths[size_t(c)].pixels;
        percent += columnWidths[size_t(c)].percent;
    }
    percent = std::min(percent, 100);
    tableWidth.pixels = int16_t(std::max<int32_t>(w.pixels, std::min(pixels, 0x7FFF)));
    tableWidth.percent = int16_t(std::max<int32_t>(w.percent, percent));
}

tCmpTblWidth CBodyTable::GetColumnWidth(int32_t column) const {
    if (column < 0 || column >= columns || column >= GetColumnCapacity()) return {};
    return columnWidths[size_t(column)];
}

void CBodyTable::SetColumnWidth(int32_t column, tCmpTblWidth w) {
    if (column < 0 || column >= columns || column >= GetColumnCapacity()) return;
    columnWidths[size_t(column)] = w;
}

// The width array grows in steps of ten, so with 10 entries and 12 needed it becomes 20. The
// column count changes only after the resize, so running out of memory leaves the table as it was.
int CBodyTable::AppendColumns(int32_t count) {
    if (count <= 0 || int32_t(columns) + count > 0x7FFF) return 0;
    int32_t needed = columns + count;
    try {
        size_t capacity = columnWidths.size();
        while (int32_t(capacity) < needed) capacity += 10;
        columnWidths.resize(capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    columns = int16_t(needed);
    return 1;
}

int CBodyTable::AppendRows(int32_t count) {
    if (count <= 0 || int32_t(rows) + count > 0x7FFF) return 0;
    rows = int16_t(rows + count);
    return 1;
}

int CBodyTable::InsertColumns(int32_t column, int32_t count) {
    int32_t oldColumns = columns;
    if (!AppendColumns(count)) return 0;
    // New columns go in after the given one, and -1 puts them in front. With 3 columns, inserting
    // 2 after column 0 moves widths 1 and 2 to places 3 and 4 and resets places 1 and 2. Any other
    // position leaves the new columns at the end. The iterators are taken after AppendColumns
    // because its resize can invalidate them.
    if (column < oldColumns - 1 && column >= -1) {
        auto first = columnWidths.begin() + (column + 1);
        std::copy_backward(first, columnWidths.begin() + oldColumns, columnWidths.begin() + oldColumns + count);
        std::fill(first, first + count, tCmpTblWidth{});
    }
    return 1;
}

// Rows exist only as a count, so the position is checked but does not otherwise matter.
int CBodyTable::InsertRows(int32_t row, int32_t count) { return row < rows ? AppendRows(count) : 0; }

int CBodyTable::DeleteColumns(int32_t column, int32_t count) {
    if (column < 0 || count <= 0 || column + count >= columns || columnWidths.empty()) return 0;
    auto end = columnWidths.begin() + columns;
    std::copy(columnWidths.begin() + column + count, end, columnWidths.begin() + column);
    // The array is not shortened, and AppendColumns takes up these entries again without clearing
    // them, so they are reset here.
    std::fill(end - count, end, tCmpTblWidth{});
    columns = int16_t(columns - count);
    return 1;
}

int CBodyTable::DeleteRows(int32_t row, int32_t count) {
    if (row < 0 || count < 0 || row + count > rows) return 0;
    rows = int16_t(rows - count);
    return 1;
}

// ---- CBodyDocProps ----

int CBodyDocProps::CopyFromDocProps(const CBodyDocProps* s, uint32_t mask) {
    if (!s) return 0;
    // Each mask bit copies one group of properties: 0x12 takes the background flags and the
    // margins and leaves the rest.
    if (mask & 0x1) {
        viewMode = s->viewMode;
        secondPageParam = s->secondPageParam;
        firstPageParam = s->firstPageParam;
    }
    if (mask & 0x2) bgFlags = s->bgFlags;
    if (mask & 0x4) bgColour = s->bgColour;
    // Goes through the setter so that this object takes its own reference; a plain assignment
    // would share the image uncounted.
    if (mask & 0x8) SetBGImage(s->bgImage);
    if (mask & 0x10) margins = s->margins;
    return 1;
}

void CBodyDocProps::SetBGImage(CDocImage* newImage) {
    if (newImage == bgImage) return;
    if (bgImage && bgImage->ModifyRefCount(-1) == 0) bgImage->AbortAttachImage();
    bgImage = newImage;
    if (bgImage) bgImage->ModifyRefCount(1);
}
