/*
 * Moves a document exchange's content between its own records and RTF bytes, through a CRtfParser
 * or a CRtfWriter that lives for a single call.
 */
#include "document/rtftranslator.h"

#include "document/docexchange.h"
#include "document/doctypes.h"
#include "document/rtfparser.h"
#include "document/rtfwriter.h"
#include "foundation/handles.h"

int CRTFTranslator::CanImport(int32_t type) { return type == dtRTF; }

int CRTFTranslator::CanExport(int32_t type) { return type == dtRTF; }

int CRTFTranslator::Import(TQHandle data, int32_t type) {
    if (!exchange || !data || type != dtRTF) return 0;
    exchange->ResetData(true);
    {
        CRtfParser parser(exchange);
        uint32_t size = TQGetHandleSize(data);
        uint8_t state = 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(TQLock(data, &state));
        if (bytes) parser.ParseRtfBuffer(bytes, size);
        TQUnLock(data, state);
    }  // the parser hands its results over as it ends
    return 1;
}

int CRTFTranslator::Export(TQHandle handle, int32_t type, uint16_t charset) {
    if (!exchange || !handle || type != dtRTF) return 0;
    tCmpHeader header;
    exchange->GetHeader(&header);
    // Tested before the handle is emptied, so an exchange without runs leaves the caller's bytes
    // as they were. Once the handle has been emptied, a failing writer does not bring them back.
    if (header.runCount <= 0) return 0;
    if (TQSetHandleSize(handle, 0) != 0) return 0;
    CRtfWriter writer;
    return writer.WriteRtfBuffer(handle, charset, exchange) == 0 ? 1 : 0;
}
