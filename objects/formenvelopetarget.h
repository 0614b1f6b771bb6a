// The envelope of a form document as the target of a "mailto:" text or of a
// record stream: names go into its address fields, values into its boxes.
#pragma once

#include <string>

#include "client/mailto.h"

class CFormDoc;

class CFormEnvelopeTarget : public CMailEnvelopeTarget {
public:
    explicit CFormEnvelopeTarget(CFormDoc* doc) : fDoc(doc) {}

    void RemoveNames(int fieldID) override;
    void Validate1Name(int fieldID, const std::string& name) override;
    void ShowBcc() override;
    int AttachByPath(const std::string& path) override;
    void SetDeleteAfterAttaching(bool on) override;
    // A text set marks the document changed.
    bool SetFieldText(int fieldID, int32_t index, const std::string& text) override;
    bool SetFieldLong(int fieldID, int32_t index, int32_t value) override;
    bool SetFieldBinary(int fieldID, int32_t index, const uint8_t* data, int32_t length) override;

private:
    CFormDoc* fDoc;
};
