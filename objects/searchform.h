// The search form (form 8000): Escape closes its window without searching
// for what was being typed.
#pragma once

#include "objects/envelope.h"

inline constexpr int16_t kFormSearch = 8000;

class CSearchForm : public CEnvelope {
public:
    void DoKeyDown(char ch, char key) override;
};
