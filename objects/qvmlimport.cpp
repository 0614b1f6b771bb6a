/*
 * Turns a QVML or RTF file into a new server object. Expat's callbacks are routed through static
 * functions into virtual methods. The QVML layer gathers one element's text and attributes at a
 * time and passes on finished values, which the importer appends to a record stream. The object's
 * record has to come first, because field values that arrive while there is no stream are dropped.
 * The stream is used for creation after the whole input has been read and the user has agreed. The
 * RTF path joins the same route by parsing the header text as QVML and adding the document text as
 * one more field.
 */
#include "objects/qvmlimport.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "foundation/base64.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/cfile.h"
#include "client/autocreate.h"
#include "document/docparcel.h"
#include "framework/exchange/parceltypes.h"
#include "objects/newmessage.h"
#include "objects/qvmltables.h"
#include "platform/textconv.h"

namespace {

constexpr int kQvmlimportErrNoMemory = 6001;
constexpr LONG kBlock = 1024;
#ifdef XML_DTD
// A document a few times its size when entities expand is as far as the
// reader goes (expat's own guard against nested expansions; entity
// declarations are refused before that in any case).
constexpr float kMaxAmplification = 4.0f;
#endif

// Two kinds of element count as a field: the general field tag, which takes its id from an
// attribute, and tags that TagToFldID maps straight to an id.
bool IsFieldTag(int32_t tag) { return tag == kQVMLTagField || TagToFldID(tag) != 0; }

// A decimal attribute: -1 when it is not a number within 32 bits.
int32_t Decimal(const char* text) {
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The text has to be a number to its last character, so "12x" gives -1. Digits too long for 64
    // bits saturate in strtoll and so fail the 32-bit range test as well. A negative number such
    // as "-5" is returned as it is; callers treat everything below zero as illegal.
    if (*end || v < INT32_MIN || v > INT32_MAX) return -1;
    return static_cast<int32_t>(v);
}

std::string ToSystem(const std::string& utf8) { return QvFromUtf8Lossy(utf8); }

// The object types an import may create: messages and documents.
bool AllowedObjectType(int32_t type) { return type == 3 || type == 4 || type == 22; }

}  // namespace

// ---------------------------------------------------------------------------
// CXMLParser

CXMLParser::CXMLParser(int* error) {
    // Naming the encoding here makes expat read the input as UTF-8 whatever the XML declaration
    // says, which ToSystem relies on later.
    fParser = XML_ParserCreate("UTF-8");
    if (error) *error = fParser ? 0 : kQvmlimportErrNoMemory;
    if (!fParser) return;
    // Each static handler gets this pointer back as its user argument and casts it to CXMLParser.
    // The virtual methods are reached during Parse, when the derived object is complete.
    XML_SetUserData(fParser, this);
    XML_SetElementHandler(fParser, &CXMLParser::OnStart, &CXMLParser::OnEnd);
    XML_SetCharacterDataHandler(fParser, &CXMLParser::OnCharacterData);
    XML_SetStartDoctypeDeclHandler(fParser, &CXMLParser::OnDoctype);
    XML_SetEntityDeclHandler(fParser, &CXMLParser::OnEntity);
    // Parameter entities and the external DTD are never read; no handler
    // for external entities is installed, so none is ever fetched.
    XML_SetParamEntityParsing(fParser, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef XML_DTD
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(fParser, kMaxAmplification);
#endif
}

CXMLParser::~CXMLParser() {
    if (fParser) XML_ParserFree(fParser);
}

// The first reason wins and is the one logged. XML_FALSE makes the stop final, so the parser
// cannot be resumed, and fRefused makes later Parse calls fail at once.
void CXMLParser::Refuse(const char* why) {
    if (fRefused) return;
    fRefused = true;
    TQprintf("QVML refused: %s\n", why);
    XML_StopParser(fParser, XML_FALSE);
}

void CXMLParser::OnCharacterData(void* user, const char* bytes, int length) {
    auto* self = static_cast<CXMLParser*>(user);
    // The newline of the layout (a literal line end, not a reference to one)
    // is not data.
    if (length == 1 && bytes[0] == '\n' && XML_GetCurrentByteCount(self->fParser) <= 2) return;
    // Expat reports a line end as a single LF. Its source is 1 byte for LF or 2 for CR LF, so it
    // was dropped above, while "&#10;" is 5 bytes long and reaches this call. A CR written as
    // "&#13;" followed by CR LF therefore arrives as one CR.
    self->CharacterData(bytes, length);
}

void CXMLParser::OnStart(void* user, const char* name, const char** attributes) {
    auto* self = static_cast<CXMLParser*>(user);
    // The root element counts as depth 1, so 16 levels pass and the 17th is refused before the
    // derived class sees it. OnEnd takes the level off again, so siblings do not add up.
    if (++self->fDepth > kQVMLMaxDepth) {
        self->Refuse("the elements nest too deep");
        return;
    }
    self->StartElement(name, attributes);
}

void CXMLParser::OnEnd(void* user, const char* name) {
    auto* self = static_cast<CXMLParser*>(user);
    --self->fDepth;
    self->EndElement(name);
}

void CXMLParser::OnDoctype(void* user, const char*, const char*, const char*, int internalSubset) {
    // A document type that only names its DTD is the format's own header;
    // declarations inside the file are refused.
    if (internalSubset) static_cast<CXMLParser*>(user)->Refuse("the file declares a document type of its own");
}

void CXMLParser::OnEntity(void* user, const char*, int, const char*, int, const char*, const char*, const char*,
                          const char*) {
    static_cast<CXMLParser*>(user)->Refuse("the file declares entities");
}

// May be called repeatedly with consecutive pieces of one document; `final` marks the last piece
// and lets expat report elements still open. A refusal made inside a callback during the call also
// comes back as 4086.
int CXMLParser::Parse(const char* bytes, int32_t length, bool final) {
    if (!fParser || fRefused) return kErrQVMLUnreadable;
    if (length < 0) length = 0;
    // The limit applies to the running total over all calls and is tested before expat sees the
    // new bytes.
    if (fParsed + static_cast<size_t>(length) > kQVMLMaxFileBytes) {
        Refuse("the file is too large");
        return kErrQVMLUnreadable;
    }
    // Leading white space before the first byte the parser takes.
    if (XML_GetCurrentByteIndex(fParser) <= 0 && fParsed == 0) {
        // XML allows nothing before an "<?xml" declaration, so blanks there would make expat fail.
        // Skipped bytes are not added to fParsed, so a first block made up entirely of white space
        // leaves it at 0 and the trimming goes on in the next block.
        while (length > 0 && (*bytes == ' ' || *bytes == '\t' || *bytes == '\r' || *bytes == '\n')) {
            ++bytes;
            --length;
        }
    }
    fParsed += static_cast<size_t>(length);
    if (XML_Parse(fParser, bytes, length, final ? 1 : 0) == XML_STATUS_OK && !fRefused) return 0;
    if (!fRefused) {
        const XML_Error code = XML_GetErrorCode(fParser);
        TQprintf("XML_Parse Error:%d %s Line:%lu Column:%lu ByteIndex:%ld\n", static_cast<int>(code),
                 XML_ErrorString(code), static_cast<unsigned long>(XML_GetCurrentLineNumber(fParser)),
                 static_cast<unsigned long>(XML_GetCurrentColumnNumber(fParser)),
                 static_cast<long>(XML_GetCurrentByteIndex(fParser)));
    }
    return kErrQVMLUnreadable;
}

// Takes over the file: the caller's pointer is cleared before the open, and the file is closed and
// disposed of on success and on failure alike.
int CXMLParser::ParseFile(CFile** filePtr) {
    if (!filePtr || !*filePtr) return kErrQVMLUnreadable;
    CFile* file = *filePtr;
    *filePtr = nullptr;
    int error = file->Open(fsRead, shareDenyWrite);
    char block[kBlock];
    while (error == 0) {
        LONG count = kBlock;
        const int e = file->Read(block, &count);
        // End of file can arrive together with the last bytes, so `count` is still parsed here.
        // Even with a count of 0 the final call is needed, since it is what detects a truncated
        // document.
        if (e == kFileEOF) {
            error = Parse(block, count, true);
            break;
        }
        if (e != 0) {
            error = e;
            break;
        }
        error = Parse(block, count, false);
    }
    file->Close();
    file->Dispose();
    return error;
}

// ---------------------------------------------------------------------------
// CQVMLParser

void CQVMLParser::Error(const char* message) { TQprintf("QVML Error:%s\n", message); }

// Opens a field or announces the object. Field attributes are only noted here; the value goes out
// in EndElement, once its text is complete. Errors in attributes are logged and parsing continues,
// whereas Refuse ends it.
void CQVMLParser::StartElement(const char* name, const char** attributes) {
    const int32_t tag = LookupStr(name, QVMLTagMap);
    if (IsFieldTag(tag)) {
        if (fFieldOpen) {
            Error("Cannot nest tags");
            return;
        }
        fFieldOpen = true;
        fFieldID = TagToFldID(tag);
        fType = kQVMLText;
        fLine = 0;
        fData.clear();
        // Expat passes attributes as name and value pairs ended by a null, hence the step of two.
        for (const char** a = attributes; a && a[0]; a += 2) {
            switch (LookupStr(a[0], QVMLTagAttrsMap)) {
                case kQVMLAttrID: {
                    if (fFieldID > 0) Error("ID already specified");
                    // The id may be a name from the table or a decimal number. If it is neither,
                    // fFieldID becomes -1, and CharacterData then ignores the element's text.
                    int32_t id = LookupStr(a[1], QVMLFldIDMap);
                    if (id < 0) id = Decimal(a[1]);
                    if (id < 0) Error("Illegal Field:ID");
                    fFieldID = id;
                    break;
                }
                case kQVMLAttrType: {
                    const int32_t type = LookupStr(a[1], QVMLFldTypeMap);
                    if (type < 0)
                        Error("Illegal Field:Type");
                    else
                        fType = type;
                    fString = a[1];
                    break;
                }
                case kQVMLAttrIndex: {
                    const int32_t line = Decimal(a[1]);
                    if (line < 0)
                        Error("Illegal Field:Index");
                    else
                        fLine = line;
                    break;
                }
                default: break;
            }
        }
        return;
    }
    switch (tag) {
        case kQVMLTagRoot: return;
        case kQVMLTagObject: {
            fFormID = 0;
            fString.clear();
            // Type 22 stands when the type attribute is missing or illegal.
            fObjectType = 22;
            for (const char** a = attributes; a && a[0]; a += 2) {
                switch (LookupStr(a[0], QVMLTagAttrsMap)) {
                    case kQVMLAttrObjType: {
                        int32_t type = LookupStr(a[1], QVMLObjTypeMap);
                        if (type < 0) type = Decimal(a[1]);
                        if (type < 0)
                            Error("Illegal ObjType");
                        else
                            fObjectType = type;
                        break;
                    }
                    case kQVMLAttrObjName:
                        // Measured in the system charset, where a character
                        // takes one byte (up to four in the file).
                        if (std::strlen(a[1]) > 4 * kQVMLMaxNameBytes ||
                            (fString = ToSystem(a[1])).size() > kQVMLMaxNameBytes) {
                            Refuse("the object's name is too long");
                            return;
                        }
                        break;
                    // A missing, malformed or negative form id ends up as 0.
                    case kQVMLAttrFormID: fFormID = std::max(0, Decimal(a[1])); break;
                    default: break;
                }
            }
            // Called after the loop, so the attributes may come in any order.
            QVObject(fObjectType, fString, fFormID);
            return;
        }
        default: TQprintf("unrecognized tag\n"); return;
    }
}

void CQVMLParser::CharacterData(const char* bytes, int length) {
    // Text between elements, and text of a field without a usable id, is dropped here.
    if (!fFieldOpen || fFieldID <= 0) return;
    // Expat may deliver one value in several pieces, so they are appended. Testing before the
    // append keeps fData within 4 MB however many pieces come.
    if (fData.size() + static_cast<size_t>(length) > kQVMLMaxFieldBytes) {
        Refuse("a field is too large");
        return;
    }
    fData.append(bytes, static_cast<size_t>(length));
}

// Converts the collected text by the field's type and passes it to HandleField, then clears the
// state so that the next field can open.
void CQVMLParser::EndElement(const char* name) {
    if (!IsFieldTag(LookupStr(name, QVMLTagMap)) || !fFieldOpen) return;
    std::string value;
    switch (fType) {
        case kQVMLNumber: {
            // A number travels as its 4 bytes in the machine's own byte order: "258" becomes 02 01
            // 00 00 on a little-endian machine. Text that does not start with a number gives 0.
            const int32_t n = static_cast<int32_t>(std::strtol(fData.c_str(), nullptr, 10));
            value.assign(reinterpret_cast<const char*>(&n), sizeof n);
            break;
        }
        case kQVMLBinary: {
            // The first call has no output buffer and supplies the size; the second decodes into
            // the string. These bytes skip the charset conversion that text goes through.
            value.resize(static_cast<size_t>(TQDecodeBase64(fData.data(), static_cast<int32_t>(fData.size()), nullptr)));
            TQDecodeBase64(fData.data(), static_cast<int32_t>(fData.size()), value.data());
            break;
        }
        default: value = ToSystem(fData); break;
    }
    // The body is text however the file carried it.
    const int32_t type = fFieldID == kQVMLBodyField && fType == kQVMLBinary ? kQVMLText : fType;
    HandleField(fFieldID, type, fLine, value.data(), static_cast<int32_t>(value.size()));
    fData.clear();
    fFieldOpen = false;
    fFieldID = -1;
}

// ---------------------------------------------------------------------------
// CQVMLImporter

CQVMLImporter::CQVMLImporter(int* error, CQVConnObject* conn) : CQVMLParser(error), fConn(conn) {}

void CQVMLImporter::QVObject(int32_t type, const std::string& name, int32_t formID) {
    TQprintf("QVObject ObjType:%d ObjName:%s FormID:%d\n", type, name.c_str(), formID);
    // An existing stream means the object has already been announced, so a further object element
    // does not replace it.
    if (fStream) {
        Error("only one object is imported");
        return;
    }
    fStream = std::make_unique<CRecordStream>();
    fObjectType = type;
    fObjectName = name;
    // The object's record uses the same layout as a field's, with the object type in the id's
    // place and the form id in the line's place. It is written as soon as the stream exists, which
    // keeps it ahead of the fields.
    fStream->WriteRecord(type, formID, kRecordName, static_cast<int32_t>(name.size()), name.data());
}

// Receives values from EndElement and from AddBody, so the body of an RTF file passes the same
// checks. Ids 1 to 7999 are taken; others are logged and skipped without ending the import.
void CQVMLImporter::HandleField(int32_t fieldID, int32_t type, int32_t line, const char* bytes, int32_t length) {
    if (!fStream) return;
    // Requests to the program, not fields, are not taken from a file.
    if (fieldID <= 0 || fieldID >= kQVMLFirstSpecialField) {
        Error("field id outside the ordinary fields");
        return;
    }
    // Counted after the id check, so skipped ids do not use up the limit or appear in Describe's
    // total. The 4096th value is still taken and the 4097th is refused.
    if (++fFields > kQVMLMaxFields) {
        Refuse("too many fields");
        return;
    }
    // WriteRecord takes the line before the type, the reverse of this method's own parameters.
    if (!fStream->WriteRecord(fieldID, line, type, length, bytes)) Refuse("Out of Memory");
}

// For type 22 named Plan with one value this gives: Create a new document "Plan" with 1 field
// value from this file? A type that the table does not know is shown as its number.
std::string CQVMLImporter::Describe() const {
    const char* type = MapIntToStr(fObjectType, QVMLObjTypeMap);
    std::string kind = fObjectType == 22 ? "document" : "message";
    if (!*type) kind = std::to_string(fObjectType);
    return "Create a new " + kind + " \"" + fObjectName + "\" with " + std::to_string(fFields) + " field value" +
           (fFields == 1 ? "" : "s") + " from this file?";
}

namespace {
constexpr const char* kBoxCaption = "Import QVML";
}  // namespace

int CQVMLImporter::CreateQVObjectFromStream() {
    // No stream means that no object element was read, even if the XML itself was well-formed.
    if (!fStream) return kErrQVMLUnreadable;
    if (!AllowedObjectType(fObjectType)) {
        TQMessageBox("This file describes an object of a kind that cannot be imported.", kBoxCaption, 0);
        return kErrQVMLRefused;
    }
    // The type is checked before this question, so the user is not asked about an object that
    // would be turned down anyway. An answer other than 2 creates nothing.
    if (TQMessageBox(Describe().c_str(), kBoxCaption, 2) != 2) return kErrQVMLRefused;
    auto* message = new CNewMessage(fConn, std::move(fStream));
    return message->GetCreateError();
}

int CreateQVObjectFromQVML(CFile** file, CQVConnObject* conn) {
    int error = 0;
    auto importer = std::make_unique<CQVMLImporter>(&error, conn);
    // ParseFile is what takes over the file, so on this return the caller's pointer is still set
    // and the file still belongs to the caller.
    if (error) return kErrQVMLNoImporter;
    // Open and read errors are also reported as 4086 here; their own codes are not passed on.
    if (importer->ParseFile(file) != 0) return kErrQVMLUnreadable;
    return importer->CreateQVObjectFromStream();
}

// ---------------------------------------------------------------------------
// RTF files

namespace {

constexpr uint16_t kQvmlimportRTFCharset = 20000;
constexpr int32_t kDocumentType = 22;

// Copies the handle's bytes into a string and disposes of the handle. A null handle gives an empty
// string, which is how the caller recognises an RTF file without header text.
std::string TakeHandle(TQHandle* h) {
    std::string bytes;
    if (h && *h) {
        bytes.assign(static_cast<const char*>(TQLock(*h, nullptr)), TQGetHandleSize(*h));
        TQUnLock(*h, 0);
        TQDispose(h);
    }
    return bytes;
}

}  // namespace

// Needs an importer that has parsed nothing yet, since the header is handed to Parse as one
// complete document.
int ReadRTFIntoImporter(const std::string& rtf, const std::string& fileName, CQVMLImporter* importer) {
    if (!importer || rtf.size() > kQVMLMaxFileBytes || rtf.rfind("{\\rtf", 0) != 0) return kErrQVMLUnreadable;
    TQHandle data = TQNewHandle(static_cast<uint32_t>(rtf.size()));
    if (!data) return kQvmlimportErrNoMemory;
    std::memcpy(TQLock(data, nullptr), rtf.data(), rtf.size());
    TQUnLock(data, 0);
    CDocParcel parcel;
    const int taken = parcel.SetData(&data, dtRTF, kQvmlimportRTFCharset);
    TQDispose(&data);
    if (!taken) return kErrQVMLUnreadable;
    TQHandle header = 0, text = 0;
    parcel.GetHeaderText(&header);
    const std::string qvml = TakeHandle(&header);
    parcel.GetText(&text);
    const std::string body = TakeHandle(&text);
    if (!qvml.empty()) {
        if (importer->Parse(qvml.data(), static_cast<int32_t>(qvml.size()), true) != 0) return kErrQVMLUnreadable;
    } else {
        // Keeps what follows the last slash or backslash and then cuts the extension in any letter
        // case: "docs\Plan.RTF" becomes "Plan".
        std::string name = fileName.substr(fileName.find_last_of("\\/") == std::string::npos ? 0 : fileName.find_last_of("\\/") + 1);
        if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".rtf") == 0) name.resize(name.size() - 4);
        importer->QVObject(kDocumentType, name, 0);
    }
    // Has to follow the object's record, because HandleField drops values while there is no
    // stream. If the header held no object element, the body is dropped too and
    // CreateQVObjectFromStream answers 4086.
    importer->AddBody(body);
    return 0;
}

// Reads the whole file into memory first, as the RTF is converted in one piece, and releases the
// file before the importer is made or the user is asked.
int CreateQVObjectFromRTF(CFile** filePtr, CQVConnObject* conn) {
    if (!filePtr || !*filePtr) return kErrQVMLUnreadable;
    CFile* file = *filePtr;
    *filePtr = nullptr;
    char name[512] = {0};
    file->GetFileName(name);
    std::string rtf;
    int error = file->Open(fsRead, shareDenyWrite);
    char block[kBlock];
    // Reading stops with the first block that takes the total over 16 MB; ReadRTFIntoImporter then
    // refuses the data by its size.
    while (error == 0 && rtf.size() <= kQVMLMaxFileBytes) {
        LONG count = kBlock;
        const int e = file->Read(block, &count);
        // Appended before the end-of-file test, because the last read can return bytes together
        // with kFileEOF.
        rtf.append(block, static_cast<size_t>(std::max<LONG>(0, count)));
        if (e == kFileEOF) break;
        error = e;
    }
    file->Close();
    file->Dispose();
    if (error) return error;
    int made = 0;
    CQVMLImporter importer(&made, conn);
    if (made) return kErrQVMLNoImporter;
    if (int e = ReadRTFIntoImporter(rtf, name, &importer)) return e;
    return importer.CreateQVObjectFromStream();
}
