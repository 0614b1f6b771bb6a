// The colour field: a swatch whose value is a colour (long form 0xRRGGBB00). It
// opens the colour chooser pop-up.
#pragma once

#include <cstdint>

#include "framework/forms/choice.h"

class CColourField : public CFieldWithChoices {
public:
    static constexpr int32_t kClassID = 58;

    CColourField();

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The value only: the field keeps no text.
    int SetLong(int32_t value) override;
    int32_t GetToolTip(char* buffer, int32_t size) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    int HasChoices() override { return 1; }
    CEditor* CreateChoicesEditor() override;

    int16_t GetFormResID() const { return FormResID; }

protected:
    int16_t FormResID = 153;
};

CPropertyRoot* ClassRegCColourField();
