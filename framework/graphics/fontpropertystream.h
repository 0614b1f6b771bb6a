// The property stream that forms, toolbars and preferences are read through: it
// translates the font ids inside the stream into this machine's local font ids.
// The stream declares its fonts (record 18, the font's number in the stream,
// then record 17, its face) before the boxes that use them (record 15).
#pragma once

#include <cstdint>

#include "foundation/property.h"

class CFontMapper;

class FontPropertyStream : public CPropertyStream {
public:
    FontPropertyStream();
    ~FontPropertyStream() override;
    int32_t EnumerateOneProperty(int32_t id, const void* data, int32_t length, int32_t kind,
                                 tPropRestoreContext* context) override;
    // The stream's own table of declared fonts; null when it could not be made.
    CFontMapper* FontMapper() const { return fFontMapper; }
    int32_t LastFontFaceId() const { return fLastFaceId; }

private:
    CFontMapper* fFontMapper = nullptr;
    int32_t fLastFaceId = 0;
};
