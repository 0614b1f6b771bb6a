// QVML import: a small XML reader over expat, the QVML element handler that
// turns elements into calls, and the importer that collects those calls into
// a record stream (the object record, then one record per field line) from
// which a new server object is created.
//
// The files come from outside, so the reader is strict: a document type with
// declarations of its own (an internal subset) and any entity declaration are
// refused, external entities are never fetched, files and field values are
// capped in size and count, only messages and documents are created, only
// field ids of ordinary fields are taken, and the user sees what will be
// created before anything is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/recordstream.h"

class CFile;
class CQVConnObject;
struct XML_ParserStruct;

inline constexpr int kErrQVMLUnreadable = 4086;  // "Unable to interpret file data."
inline constexpr int kErrQVMLNoImporter = 1002;
inline constexpr int kErrQVMLRefused = 4087;     // the user or the allow-list said no
inline constexpr size_t kQVMLMaxFileBytes = 16u << 20;
inline constexpr size_t kQVMLMaxFieldBytes = 4u << 20;
inline constexpr int32_t kQVMLMaxFields = 4096;
// An object's name is a window title: longer ones are not taken.
inline constexpr size_t kQVMLMaxNameBytes = 255;
// The format nests three deep; a file nesting deeper than this is refused.
inline constexpr int kQVMLMaxDepth = 16;
// Field ids from here on are requests to the program, not fields.
inline constexpr int32_t kQVMLFirstSpecialField = 8000;

class CXMLParser {
public:
    explicit CXMLParser(int* error);
    virtual ~CXMLParser();
    CXMLParser(const CXMLParser&) = delete;
    CXMLParser& operator=(const CXMLParser&) = delete;

    // 0, or 4086 when the bytes are not well-formed XML or were refused.
    int Parse(const char* bytes, int32_t length, bool final);
    // Reads the file in blocks of 1024 bytes; the file is closed, disposed
    // of and the caller's pointer cleared. 0 or an error.
    int ParseFile(CFile** file);
    size_t BytesParsed() const { return fParsed; }

protected:
    virtual void CharacterData(const char* bytes, int length) {}
    virtual void StartElement(const char* name, const char** attributes) {}
    virtual void EndElement(const char* name) {}
    // Stops the parse; Parse then answers 4086.
    void Refuse(const char* why);

private:
    static void OnCharacterData(void* user, const char* bytes, int length);
    static void OnStart(void* user, const char* name, const char** attributes);
    static void OnEnd(void* user, const char* name);
    static void OnDoctype(void* user, const char* name, const char* sysid, const char* pubid, int internalSubset);
    static void OnEntity(void* user, const char* name, int parameter, const char* value, int length,
                         const char* base, const char* sysid, const char* pubid, const char* notation);

    XML_ParserStruct* fParser = nullptr;
    size_t fParsed = 0;
    int fDepth = 0;
    bool fRefused = false;
};

class CQVMLParser : public CXMLParser {
public:
    explicit CQVMLParser(int* error) : CXMLParser(error) {}

protected:
    virtual void QVObject(int32_t type, const std::string& name, int32_t formID) {}
    virtual void HandleField(int32_t fieldID, int32_t type, int32_t line, const char* bytes, int32_t length) {}
    void Error(const char* message);

    void CharacterData(const char* bytes, int length) override;
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;

private:
    int32_t fFieldID = -1;
    int32_t fLine = 0;
    int32_t fType = 1;
    int32_t fObjectType = 22;
    std::string fString;
    int32_t fFormID = 0;
    std::string fData;
    bool fFieldOpen = false;
};

class CQVMLImporter : public CQVMLParser {
public:
    CQVMLImporter(int* error, CQVConnObject* conn);

    // The records gathered so far (null before the object element).
    CRecordStream* GetStream() const { return fStream.get(); }
    // The body text of an RTF file (field 43, line 0).
    void AddBody(const std::string& text) { HandleField(kBodyField, 1, 0, text.data(), int32_t(text.size())); }
    static constexpr int32_t kBodyField = 43;
    // What the import will create, for the user to confirm.
    std::string Describe() const;
    // Checks the allow-list and asks the user; then creates the object. 0,
    // 4087 when refused, or the error of the create request.
    int CreateQVObjectFromStream();

protected:
    friend int ReadRTFIntoImporter(const std::string&, const std::string&, CQVMLImporter*);
    void QVObject(int32_t type, const std::string& name, int32_t formID) override;
    void HandleField(int32_t fieldID, int32_t type, int32_t line, const char* bytes, int32_t length) override;

private:
    CQVConnObject* fConn;
    std::unique_ptr<CRecordStream> fStream;
    int32_t fObjectType = 0;
    std::string fObjectName;
    int32_t fFields = 0;
};

// A new object from a QVML file: 0, 1002 (no importer), 4086 (not QVML) or
// 4087 (refused).
int CreateQVObjectFromQVML(CFile** file, CQVConnObject* conn);
// Reads an RTF file into the importer: the QVML of its header text with the
// document's text as the body, or, without header text, a new document named
// after the file (without ".rtf") holding the text. 0, 4086 when the bytes
// are not RTF or the header is not QVML.
int ReadRTFIntoImporter(const std::string& rtf, const std::string& fileName, CQVMLImporter* importer);
// A new object from an RTF file, as ReadRTFIntoImporter reads it.
int CreateQVObjectFromRTF(CFile** file, CQVConnObject* conn);
