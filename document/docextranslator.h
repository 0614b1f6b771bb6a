// A converter between a document exchange's content and one family of drop data
// types that the exchange does not convert itself (RTF, pictures, files). The
// exchange keeps a list of them and asks the first one that answers
// CanImport / CanExport for the type.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

class CDocExchange;

class CDocExTranslator {
public:
    CDocExTranslator() = default;
    CDocExTranslator(const CDocExTranslator&) = delete;
    CDocExTranslator& operator=(const CDocExTranslator&) = delete;
    virtual ~CDocExTranslator() = default;

    virtual int CanImport(int32_t type) = 0;
    virtual int CanExport(int32_t type) = 0;
    // Replaces the exchange's content with the data; 1 on success, 0 on failure.
    virtual int Import(TQHandle data, int32_t type) = 0;
    // Writes the content as the type into the handle; 1 on success, 0 on failure.
    virtual int Export(TQHandle handle, int32_t type, uint16_t charset) = 0;

    CDocExTranslator* next = nullptr;   // the exchange's list
    CDocExchange* exchange = nullptr;   // set by CDocExchange::AddTranslator
};
