// Text output streams: the sinks of plain-text export. Every view writes itself
// to one (SaveToStream); the stream also carries the character style of the text
// about to be written, for sinks that keep styles. The file stream is the sink
// of a window's Save As text: it asks the user for a file and writes the text to
// it as it comes.
#pragma once

#include <cstdint>

#include "framework/windows/fwtypes.h"

class CFile;

class CTextOutStream {
public:
    CTextOutStream();
    virtual ~CTextOutStream() = default;

    // Writes the bytes; 0 or a file-library error code.
    virtual int Write(const unsigned char* text, long length) = 0;
    // Carriage return and line feed.
    virtual int WriteNewLine();
    // One tab.
    virtual int WriteTab();
    // One form feed.
    virtual int WriteNewPage();

    // The system charset when the stream was made.
    int32_t mCharset;
    // The style of the text about to be written; writers set these before each
    // Write. A sink that keeps no styles ignores them.
    int32_t mFontID = 0;
    int32_t mFace = 0;
    int32_t mSize = 0;
    TQRGBColour mForeColour = {0, 0, 0, 0};
};

class CFileTextOutStream : public CTextOutStream {
public:
    // With a file object handed in (*file non-null) the stream takes it over and
    // creates and opens that file. Without one it asks the user for the file
    // (the save dialog), starting in the application's download folder with
    // `name` (length-prefixed) proposed, and remembers the chosen folder. The
    // outcome goes to *error: 0 when the file is open for writing; otherwise
    // nothing may be written (4109 when the user cancelled).
    CFileTextOutStream(CFile** file, const unsigned char* name, int* error);
    // Disposes of the file object.
    ~CFileTextOutStream() override;

    int Write(const unsigned char* text, long length) override;
    // Cuts the file at the current position and closes it; the result of closing.
    int Close();

    CFile* GetFile() const { return mFile; }

private:
    int OpenGivenFile();

    CFile* mFile = nullptr;
};

// Creates the file the object names. When the file system refuses the name
// ("Access denied"), the name is conformed to an 8.3 name and the file made
// under that name instead. 0, 4106 when the file exists, or another error.
int CreateFileAndMungeTo8Dot3IfNecessary(CFile* file);
