/*
 * Saves a message or other object as a QVML document, or as RTF that carries the QVML as header
 * text. DoSaveAsQVML gathers the name, subject and body, asks for a file and picks the format from
 * the chosen name's ending. Both formats share QVMLDocument, which writes the object element,
 * walks the form's boxes through a callback and adds the body if it is given one. Markup goes
 * through AppendXML unescaped, while user text is converted to UTF-8 and escaped. The result is
 * built completely in a handle before the file is touched.
 */
#include "objects/qvmlexport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <cstring>
#include <vector>

#include "client/enclosingwind.h"
#include "document/docparcel.h"
#include "foundation/base64.h"
#include "objects/qvmlimport.h"
#include "foundation/dialogs.h"
#include "framework/exchange/parceltypes.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "objects/body.h"
#include "objects/dataviewer.h"
#include "objects/envelope.h"
#include "objects/message.h"
#include "objects/qvmltables.h"
#include "editor/doceditpane.h"
#include "framework/windows/wind.h"
#include "platform/textconv.h"
#include "tqfile/cfile.h"
#include "tqfile/replacefile.h"

namespace {

constexpr int kQvmlexportErrNoMemory = 6001;
constexpr int32_t kPropText = 9;
constexpr int32_t kPropNumber = 11;
constexpr int32_t kPropRaw = 28;
constexpr uint16_t kRTFCharset = 20000;
constexpr int16_t kSubjectField = 7;
constexpr size_t kNameCut = 27;
constexpr size_t kNameMax = 31;
constexpr unsigned short kQvmlexportSaveDialogFlags = 5;
constexpr TQOSType kTextType = FourCC('T', 'E', 'X', 'T');
constexpr TQOSType kCreator = FourCC('V', 'A', 'r', 'u');

// Every CR of the writer's own text goes out as CR LF.
void AppendXML(std::string* out, const char* text) {
    for (const char* p = text; *p; ++p) {
        out->push_back(*p);
        if (*p == '\r') out->push_back('\n');
    }
}

// The attribute lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Output is cut at 511 characters, so this serves short tags and numbers; names and field text
    // go through the escaping functions instead.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void AppendText(std::string* out, const std::string& systemText) {
    // The conversion comes before the escaping, which works on single bytes and passes those from
    // 128 up unchanged.
    const std::string utf8 = QvToUtf8(systemText);
    AppendXMLCharacterData(out, utf8.data(), utf8.size());
}

// An attribute's value. Line breaks and TABs go as references alone: written
// as themselves they would read back as blanks (a CR LF as one blank more), so
// a name the importer takes whole would come back longer, or be refused. Only
// as much of the name as the importer takes is written.
void AppendAttribute(std::string* out, const std::string& systemText) {
    // The limit counts bytes of the system text, before the conversion can make it longer.
    const std::string utf8 = QvToUtf8(systemText.substr(0, kQVMLMaxNameBytes));
    for (const char c : utf8) {
        // A TAB becomes "&#9;" and a CR "&#13;", without the real line break that
        // AppendXMLCharacterData adds after a CR.
        if (c == '\r' || c == '\n' || c == '\t')
            out->append("&#" + std::to_string(static_cast<int>(c)) + ";");
        else
            AppendXMLCharacterData(out, &c, 1);
    }
}

void AppendBase64(std::string* out, const void* bytes, size_t length) {
    // The first call has no output buffer and only answers the room needed; the second encodes and
    // answers the length used, to which the string is cut.
    const int32_t room = TQEncodeBase64(bytes, static_cast<int32_t>(length), nullptr, "\r");
    std::string encoded(static_cast<size_t>(room), '\0');
    encoded.resize(static_cast<size_t>(TQEncodeBase64(bytes, static_cast<int32_t>(length), encoded.data(), "\r")));
    AppendXML(out, "\r");
    // Going through AppendXML turns the encoder's CR line ends into CR LF like the rest of the
    // layout.
    AppendXML(out, encoded.c_str());
}

struct tWriteContext {
    std::string* out;
};

// One element per editable field line, in the order the boxes are visited.
int32_t WriteQVMLCallBack(CBox* box, void* user) {
    auto* c = static_cast<tWriteContext*>(user);
    // Boxes that cannot be edited and the groups themselves write nothing, but the walk has to go
    // on past them.
    if (!(box->GetAttrs() & kBoxEditable) || box->IsAGroup()) return kForEachGoOn;
    int16_t id = box->GetID(), line = 0;
    if (CGroup* owner = box->GetOwner()) owner->GetFldIdAndSubFld(box, &id, &line);
    int32_t property = 0, kind = 0;
    box->GetPrimaryProperty(&property, &kind);
    int32_t type = kQVMLText;
    int32_t number = 0;
    // A number, raw or text property fixes the type. For any other property the box is asked: a
    // long makes it a number, but binary data, if there is some, takes precedence, and with
    // neither it is text.
    if (property == kPropNumber)
        type = kQVMLNumber;
    else if (property == kPropRaw)
        type = kQVMLBinary;
    else if (property != kPropText) {
        if (box->GetLong(&number)) type = kQVMLNumber;
        if (box->HowMuchBinary() > 0) type = kQVMLBinary;
    }
    std::string data;
    // Text that turns out to hold control bytes changes type inside this branch. The binary branch
    // is then skipped, so `data` keeps the text's bytes and they go out as base64.
    if (type == kQVMLText) {
        data.resize(static_cast<size_t>(std::max<int32_t>(0, box->HowMuchText())));
        // The first call gives the room and the second the length really read; a negative answer
        // from either counts as empty.
        data.resize(static_cast<size_t>(std::max<int32_t>(0, box->GetText(data.data(), static_cast<int32_t>(data.size())))));
        // Control bytes XML cannot hold: the text goes as its bytes.
        if (HasNonXMLBytes(data.data(), data.size())) type = kQVMLBinary;
    } else if (type == kQVMLBinary) {
        data.resize(static_cast<size_t>(std::max<int32_t>(0, box->HowMuchBinary())));
        data.resize(static_cast<size_t>(std::max<int32_t>(0, box->GetBinary(data.data(), static_cast<int32_t>(data.size())))));
    } else if (property == kPropNumber) {
        box->GetLong(&number);
    }
    const char* tag = MapIntToStr(id, QVMLTagMap);
    // A tag of its own is used only if it maps back to the same ID, so that the field can be told
    // from the tag alone. Such an element carries no type, so binary data always takes the general
    // field element, which states ID and type.
    const bool named = *tag && TagToFldID(id) == id && type != kQVMLBinary;
    if (named) {
        AppendXML(c->out, Format("\t\t<%s index=\"%d\" >", tag, line).c_str());
    } else {
        tag = MapIntToStr(kQVMLTagField, QVMLTagMap);
        AppendXML(c->out, Format("\t\t<%s id=\"%d\" index=\"%d\" type=\"%s\">", tag, id, line,
                                 MapIntToStr(type, QVMLFldTypeMap))
                              .c_str());
    }
    switch (type) {
        case kQVMLText: AppendText(c->out, data); break;
        case kQVMLNumber: AppendText(c->out, Format("%ld", static_cast<long>(number))); break;
        default: AppendBase64(c->out, data.data(), data.size()); break;
    }
    // `tag` was replaced along with the start tag, so the end tag matches in both cases.
    AppendXML(c->out, Format("</%s>\r", tag).c_str());
    return kForEachGoOn;
}

int AppendToHandle(TQHandle handle, const std::string& bytes) {
    // The bytes are added after whatever the handle already holds. A zero handle and a failed
    // append give the same error, 6001.
    if (!handle) return kQvmlexportErrNoMemory;
    return TQPtrAndHandle(bytes.data(), handle, static_cast<uint32_t>(bytes.size())) ? kQvmlexportErrNoMemory : 0;
}

// Builds the whole document in memory. Without a form there are no field elements; a null body
// writes no body element, while an empty one still writes its tags.
std::string QVMLDocument(const tQVMLObjectInfo& object, CForm* form, const std::string* body) {
    std::string out;
    AppendXML(&out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<!DOCTYPE QUENVAR SYSTEM \"quenvar.dtd\">\r<quenvar>\r");
    std::string type = MapIntToStr(object.type, QVMLObjTypeMap);
    // An object type without a name in the map is written as its number.
    if (type.empty()) type = std::to_string(object.type);
    AppendXML(&out, Format("\t<qvobject objtype=\"%s\" formid=\"%d\" objname=\"", type.c_str(), object.formID).c_str());
    AppendAttribute(&out, object.name);
    AppendXML(&out, "\">\r");
    if (form && form->GetFormBox()) {
        tWriteContext context{&out};
        form->GetFormBox()->ForEachChild(-1, kForEachAll, WriteQVMLCallBack, &context);
    }
    // A body with control bytes cannot use the body element; it goes as a binary field under the
    // body's ID.
    if (body && HasNonXMLBytes(body->data(), body->size())) {
        // Control bytes XML cannot hold: the text goes as its bytes.
        AppendXML(&out, Format("\t\t<%s id=\"%d\" index=\"0\" type=\"%s\">", MapIntToStr(kQVMLTagField, QVMLTagMap),
                               kQVMLBodyField, MapIntToStr(kQVMLBinary, QVMLFldTypeMap))
                            .c_str());
        AppendBase64(&out, body->data(), body->size());
        AppendXML(&out, Format("</%s>\r", MapIntToStr(kQVMLTagField, QVMLTagMap)).c_str());
    } else if (body) {
        // The end tag follows the text at once, so that the text reads back
        // without the layout's indent.
        AppendXML(&out, "\t\t<body>\r");
        AppendText(&out, *body);
        AppendXML(&out, "</body>\r");
    }
    AppendXML(&out, "\t</qvobject>\r</quenvar>\r");
    return out;
}

}  // namespace

bool HasNonXMLBytes(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // The byte must be unsigned: with a signed char, 0xE9 would be -23 and an accented letter
        // would pass for a control byte.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 32 && b != '\t' && b != '\n' && b != '\r') return true;
    }
    return false;
}

void AppendXMLCharacterData(std::string* out, const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (b) {
            // The reference stands for the CR itself and the CR LF after it only breaks the line
            // in the file: "a", CR, "b" is written as "a&#13;", a line break and "b".
            case '\r': out->append("&#13;\r\n"); break;
            case '"': out->append("&quot;"); break;
            case '&': out->append("&amp;"); break;
            case '<': out->append("&lt;"); break;
            case '>': out->append("&gt;"); break;
            default:
                // XML has no way to write the other control bytes, not even
                // as references: they are left out (a field holding them is
                // written as base64 instead).
                if (b == '\t' || b == '\n' || b == 127)
                    out->append("&#" + std::to_string(b) + ";");
                else if (b >= 32)
                    out->push_back(static_cast<char>(b));
                break;
        }
    }
}

int WriteQVMLIntoHandle(TQHandle handle, const tQVMLObjectInfo& object, CForm* form, const std::string* body) {
    return AppendToHandle(handle, QVMLDocument(object, form, body));
}

// The body goes into a parcel as plain text in the system code page and the QVML as its header
// text; the parcel then produces the RTF. Each failure on the way answers 6001.
int WriteRTFIntoHandle(TQHandle handle, const tQVMLObjectInfo& object, CForm* form, const std::string& body) {
    if (!handle) return kQvmlexportErrNoMemory;
    // Header text keeps the document's own line ends (CR): an LF would come
    // back from RTF as a line of its own.
    std::string qvml;
    // The body is left out here because it is the RTF's own text. Dropping every LF loses no data:
    // an LF in a name or field was written as "&#10;", so those left are only the layout's.
    for (char c : QVMLDocument(object, form, nullptr))
        if (c != '\n') qvml.push_back(c);
    CDocParcel parcel;
    TQHandle text = TQNewHandle(static_cast<uint32_t>(body.size()));
    if (!text) return kQvmlexportErrNoMemory;
    // An empty body has nothing to copy, so the lock is not needed and its pointer is never used.
    if (!body.empty()) {
        std::memcpy(TQLock(text, nullptr), body.data(), body.size());
        TQUnLock(text, 0);
    }
    if (!parcel.SetData(&text, dtText, GetACP())) {
        // The handle is disposed of here whether or not the parcel took the text.
        TQDispose(&text);
        return kQvmlexportErrNoMemory;
    }
    TQDispose(&text);
    TQHandle header = TQNewHandle(static_cast<uint32_t>(qvml.size()));
    if (!header) return kQvmlexportErrNoMemory;
    // No check for emptiness is needed here: the document always has at least its fixed opening
    // and closing lines.
    std::memcpy(TQLock(header, nullptr), qvml.data(), qvml.size());
    TQUnLock(header, 0);
    parcel.SetHeaderText(&header);
    TQDispose(&header);
    // The parcel answers true for success, which is turned into this function's 0.
    return parcel.GetData(handle, dtRTF, kRTFCharset) ? 0 : kQvmlexportErrNoMemory;
}

std::string QVMLDefaultFileName(const std::string& subject, const std::string& name) {
    static const std::string suffix = ".qvml";
    std::string base = subject.empty() ? name : subject;
    // The two cuts work together: a subject of 40 bytes is first cut to 27, and as 27 and the 5 of
    // the suffix make 32, it is cut again to 26, for a name of 31. With subject and name both
    // empty, only the suffix remains.
    if (base.size() > kNameCut) base.resize(kNameCut);
    if (base.size() + suffix.size() > kNameMax) base.resize(kNameMax - suffix.size());
    return base + suffix;
}

// Answers 0, an error, or kFileCanceled when the user backs out. A null message gives -1 without a
// dialog.
int DoSaveAsQVML(CMessage* message) {
    if (!message) return -1;
    CEnvelope* form = message->GetForm();
    tQVMLObjectInfo object;
    object.type = message->GetObjType();
    object.formID = message->GetFormID();
    if (CWind* wind = message->GetDirectedWind()) {
        unsigned char title[256] = {0};
        wind->GetTitle(title);
        // The window title is a Pascal string, with its length in byte 0.
        object.name.assign(reinterpret_cast<const char*>(title + 1), title[0]);
    }
    std::string subject;
    if (form) {
        if (CBox* box = form->GetBoxPtr(kSubjectField, 0)) {
            subject.resize(static_cast<size_t>(std::max<int32_t>(0, box->HowMuchText())));
            subject.resize(static_cast<size_t>(std::max<int32_t>(0, box->GetText(subject.data(), static_cast<int32_t>(subject.size())))));
        }
    }
    std::string body;
    // Tells a message without a body pane from one whose body is empty: only the second gets a
    // body element in QVML.
    bool hasBody = false;
    if (CBody* b = message->GetBody(); b && b->GetPane()) {
        CDocEditPane* pane = b->GetPane();
        body.resize(static_cast<size_t>(pane->HowMuchData()));
        pane->GetTextAtOffset(0, body.data(), static_cast<int32_t>(body.size()));
        hasBody = true;
    }

    CFile* file = NewDiskFile();
    if (!file) return kQvmlexportErrNoMemory;
    // The steps run in a lambda so that each early return still reaches the Dispose and the error
    // dialog below.
    const int error = [&]() -> int {
        if (int e = file->IHomeRelative()) return e;
        const std::string suggested = QVMLDefaultFileName(subject, object.name);
        unsigned char name[256];
        // The suggested name is passed as a Pascal string, whose length byte holds at most 255.
        name[0] = static_cast<unsigned char>(std::min<size_t>(suggested.size(), 255));
        std::memcpy(name + 1, suggested.data(), name[0]);
        // The suggestion must be in place before the dialog opens, since the dialog works on this
        // same file object.
        file->ILastComponent(name, 1);
        if (int e = file->IByDialog(0, pickSave, kQvmlexportSaveDialogFlags, nullptr)) return e;
        char chosen[512] = {0};
        file->GetFileName(chosen);
        const std::string chosenName(chosen);
        // The name the user finally chose decides the format: ".rtf" in upper or lower case gives
        // RTF, anything else QVML.
        const bool rtf = chosenName.size() >= 4 && strcasecmp(chosenName.c_str() + chosenName.size() - 4, ".rtf") == 0;
        TQHandle data = TQNewHandle(0);
        if (!data) return kQvmlexportErrNoMemory;
        // RTF takes the body as it is, empty when there is none; only QVML can leave it out.
        int e = rtf ? WriteRTFIntoHandle(data, object, form, body)
                    : WriteQVMLIntoHandle(data, object, form, hasBody ? &body : nullptr);
        if (e == 0) {
            tGenericFileInfo info{};
            info.type = kTextType;
            info.creator = kCreator;
            // `bytes` lives in this inner block, so it is gone before the handle is disposed of.
            // No pointer with a size above 0 is treated as lack of memory, whereas an empty handle
            // may be written as it is.
            CLockedBytes bytes(data);
            // A file already there is replaced only once the new one is written.
            e = bytes.Bytes() || bytes.Size() == 0 ? TQReplaceFileData(file, bytes.Bytes(), bytes.Size(), &info)
                                                   : kQvmlexportErrNoMemory;
        }
        TQDispose(&data);
        return e;
    }();
    file->Dispose();
    // A failed export is said so; a cancelled one is not a failure.
    if (error != 0 && error != kFileCanceled) ErrorDialog(error, nullptr);
    return error;
}
