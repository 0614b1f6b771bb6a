// The period field: a duration in seconds, typed as text (numbers with unit
// words, or a bare number in the field's default unit) and shown in the longest
// of three forms that fits the field.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/choice.h"

enum : int32_t { kPeriodPropHideChoices = 92, kPeriodPropDefTimeUnits = 97, kPeriodPropDisplayUnits = 98 };

class CPeriod : public CFieldWithChoices {
public:
    static constexpr int32_t kClassID = 30;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    // A choice label sets its value and stays as typed; a bare number counts in
    // the default unit; other texts are read as periods. An unreadable text beeps
    // and leaves the value. The text then shows the value's period form.
    int32_t SetText(const void* bytes, int32_t length) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    int ConvertToString() override;

    // The period form of the seconds that fits the field's content.
    std::string GetPeriodFromValue(uint32_t seconds);

    int8_t GetDefTimeUnits() const { return DefTimeUnits; }
    int32_t GetDisplayUnits() const { return DisplayUnits; }

protected:
    void StoreText(const void* bytes, int32_t length);

    int8_t DefTimeUnits = 0;
    int32_t DisplayUnits = 31;
    int16_t HideChoices = 0;
};

CPropertyRoot* ClassRegCPeriod();
