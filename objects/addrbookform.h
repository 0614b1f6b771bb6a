// The form of an address-book entry (form 105): editing the first, middle or
// last name builds the entry's display name (field 8010) from the three, in
// that order, separated by single blanks; empty parts are left out.
#pragma once

#include <string>

#include "objects/envelope.h"

class CFormDoc;

inline constexpr int16_t kFormAddressEntry = 105;

class CAddrBookForm : public CEnvelope {
public:
    explicit CAddrBookForm(CFormDoc* doc) : fDocument(doc) {}

    int Validate(CBox* box) override;

    // The display name of a first, middle and last name.
    static std::string DisplayName(const std::string& first, const std::string& middle, const std::string& last);

private:
    std::string FieldText(int16_t field);

    CFormDoc* fDocument;
};
