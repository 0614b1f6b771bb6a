// Two string fields that show their text in a particular way: the icon string
// shows a small colour icon in front of its text, and the concatenation shows
// the texts of other fields of its form joined by a separator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/fieldtext.h"

// Property ids.
enum : int32_t {
    kIconStringPropResourceID = 12,
    kConcatenationPropFieldIDs = 104,
    kConcatenationPropSeparator = 105,
};

// The icon strip at the left of an icon string: the icon is 16 pixels wide and
// the text starts one pixel after it.
inline constexpr int kIconStringIconWidth = 16;
inline constexpr int kIconStringTextOffset = 17;
// The longest text a concatenation builds, in bytes.
inline constexpr int32_t kConcatenationMax = 512;

class CStringWithIcon : public CStringField {
public:
    static constexpr int32_t kClassID = 38;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The icon id; 1.
    int GetLong(int32_t* value) override;
    // 0 when unchanged; else the icon is set and its strip redrawn: 1.
    int SetLong(int32_t value) override;
    int GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) override;
    void Draw(int flags) override;
    // The string field's editor, starting after the icon.
    CEditor* CreateEditor() override;

    int16_t GetResourceID() const { return ResourceID; }
    bool MissingIconAsked() const { return fMissingIconAsked; }

private:
    int16_t ResourceID = 0;
    bool fMissingIconAsked = false;
};

class CConcatenation : public CStringField {
public:
    static constexpr int32_t kClassID = 99;

    ~CConcatenation() override;

    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // Rebuilds the text from the other fields, then draws as a string field.
    void Draw(int flags) override;

    // The field ids read from the id text.
    const std::vector<int16_t>& GetFieldIDs() const { return fIDs; }
    bool HasIDList() const { return fHaveList; }
    // Joins the texts of the fields into the field's own text (what Draw does
    // first); nothing without a list or a form.
    void RebuildText();

private:
    // Reads the ids: each ended by a ';'.
    void CalculateIDs();

    TQHandle hFieldIDs = 0;
    TQHandle hSeparator = 0;
    std::vector<int16_t> fIDs;
    bool fHaveList = false;
};

// Joins texts as a concatenation does: a separator follows each text but the
// last when that text is not empty; the result holds at most max bytes, each
// text cut to the room left and a separator added only where it fits whole.
std::string JoinFieldTexts(const std::vector<std::string>& texts, const std::string& separator,
                           size_t max = kConcatenationMax);

CPropertyRoot* ClassRegCStringWithIcon();
CPropertyRoot* ClassRegCConcatenation();
