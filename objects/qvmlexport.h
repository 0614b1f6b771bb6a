// QVML export: one server object written as XML — its type, form and name,
// every editable field line of its form with its id, line and value, and the
// body's text. Text is written as UTF-8 (converted from the system charset); a
// field holding control bytes that XML cannot carry goes as base64 binary. A
// file named ".rtf" gets the body as RTF instead, carrying the QVML of the
// form as the document's header text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/handles.h"

class CForm;
class CMessage;

struct tQVMLObjectInfo {
    int32_t type = 0;
    int16_t formID = 0;
    std::string name;  // system charset
};

// Appends the QVML document to the handle; `body` (system charset, CR line
// ends) null for none. 0, or 6001 when memory runs out.
int WriteQVMLIntoHandle(TQHandle handle, const tQVMLObjectInfo& object, CForm* form, const std::string* body);
// The body as RTF with the QVML of object and form (no body element) as its
// header text, written into the handle. 0 or 6001.
int WriteRTFIntoHandle(TQHandle handle, const tQVMLObjectInfo& object, CForm* form, const std::string& body);

// Bytes as XML character data: entities for the markup characters, "&#13;"
// and CR LF for a CR, references for TAB, LF and DEL; the control bytes XML
// cannot carry at all are left out; other bytes unchanged (the text is UTF-8
// by then).
void AppendXMLCharacterData(std::string* out, const char* bytes, size_t length);
// True when the bytes hold a control character XML 1.0 cannot carry even as a
// reference (everything below 32 but TAB, LF and CR).
bool HasNonXMLBytes(const char* bytes, size_t length);

// The suggested file name: the subject, else the name, cut to 27 characters
// and further so that it and ".qvml" stay within 31.
std::string QVMLDefaultFileName(const std::string& subject, const std::string& name);

// Asks for a file and writes the message to it (RTF when the name ends in
// ".rtf"). 0, the dialog's cancel code, or the error (reported to the user;
// the partly written file is deleted).
int DoSaveAsQVML(CMessage* message);
