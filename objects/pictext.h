// The two built-in picture extensions, written against the same parameter
// block as plug-ins: a PICT viewer and a PNG viewer. Each instance collects
// the data parts in memory, checks or decodes the picture once all data is
// in, answers its size and draws it into the host's device context.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/extensionblock.h"

class CFile;

// The entries of the PICT and PNG viewers.
void CXPictMain(tCXParamBlock* block);
void CXPNGMain(tCXParamBlock* block);

class CCXInternalViewer {
public:
    explicit CCXInternalViewer(uint32_t fileType) : fFileType(fileType) {}
    virtual ~CCXInternalViewer() = default;

    // The shared part of both entries (selectors 1, 3, 5, 7, 8, 9).
    static void CXMain(tCXParamBlock* block);

    int32_t DoCXHandlePart(const tCXDataPart& part);
    const std::vector<uint8_t>& Data() const { return fData; }
    bool AllIn() const { return fAllIn != 0; }

    // Commands 5 (Save As) and 6 (Save) save the collected data and answer
    // 0; any other answers 5003.
    int32_t DoCXCommand(int32_t command);
    // Writes the collected data to a file the user names, starting in the
    // download folder: 0, 4109 when nothing was named, or the file's error.
    // The new file is written beside the chosen one and renamed over it, so a
    // save that fails leaves the file that was there.
    int DoSave();

    virtual void WriteDataIntoHandle(const uint8_t* bytes, int32_t length);
    virtual void Reset();
    // What goes before the data in a saved file; its length in `written`.
    virtual int WriteHeader(std::vector<uint8_t>* out, int32_t* written);
    virtual int32_t DoCXDraw(tCXParamBlock* block) = 0;
    virtual int32_t DoCXGetBounds(tCXParamBlock* block) = 0;
    virtual int32_t AllDataNowIn() = 0;

    static constexpr uint32_t kCreator = 0x6F676C65;  // 'ogle'
    // Room is added in steps of this many bytes beyond what is needed.
    static constexpr uint32_t kGrowStep = 8192;

protected:
    int32_t fAllIn = 0;
    uint32_t fFileType;
    std::vector<uint8_t> fData;
};

class CCXPNGViewer : public CCXInternalViewer {
public:
    CCXPNGViewer();
    void Reset() override;
    int32_t DoCXDraw(tCXParamBlock* block) override;
    int32_t DoCXGetBounds(tCXParamBlock* block) override;
    int32_t AllDataNowIn() override;

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};

class CCXPictViewer : public CCXInternalViewer {
public:
    // A PICT file's header: the first bytes of a stream, never kept.
    static constexpr int32_t kFileHeader = 512;

    CCXPictViewer();
    void WriteDataIntoHandle(const uint8_t* bytes, int32_t length) override;
    void Reset() override;
    // A saved PICT file starts with the header's 512 zero bytes.
    int WriteHeader(std::vector<uint8_t>* out, int32_t* written) override;
    int32_t DoCXDraw(tCXParamBlock* block) override;
    int32_t DoCXGetBounds(tCXParamBlock* block) override;
    int32_t AllDataNowIn() override;

private:
    int32_t fSkipped = 0;
};
