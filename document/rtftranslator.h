// The translator that gives a document exchange the RTF type (drop data type
// 12): RTF handed in is read into the content, and content asked for as RTF is
// written by the RTF writer.
#pragma once

#include "document/docextranslator.h"

class CRTFTranslator : public CDocExTranslator {
public:
    int CanImport(int32_t type) override;
    int CanExport(int32_t type) override;
    // Replaces the whole content with what the RTF holds; 1 once the bytes were
    // read, whatever they held. 0 without an exchange or data, or for another type.
    int Import(TQHandle data, int32_t type) override;
    // Writes the content (at least one run) as RTF into the emptied handle; 1 when
    // the writer reports no error. The charset is not used.
    int Export(TQHandle handle, int32_t type, uint16_t charset) override;
};
