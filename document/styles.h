// Styles: every attribute of a style run. A text style for ordinary text, a
// picture style for a run carrying a picture, a marker style for link, label and
// quote markers, a rule style, a page-break style and a table style. Styles are
// shared: the style manager keeps one copy of each distinct style and counts its
// users. Lengths are document pixels at 100 %.
#pragma once

#include <cstdint>
#include <vector>

#include "document/editprop.h"
#include "document/styleprops.h"

struct tMeasureParams;
struct tDrawParams;
struct tTextDrawParams;
class CBodyObject;

// Class flag bits.
enum : uint32_t {
    kStyleFlagText = 0x1,
    kStyleFlagPicture = 0x2,
    kStyleFlagIndents = 0x10,
};

class CStyle : public CEditProp {
public:
    CStyle* next = nullptr;
    CStyle* prev = nullptr;

    uint32_t attributes = 0;
    CNumSpec* numSpec = nullptr;
    CRevDef* revision = nullptr;
    int16_t leftMargin = 10;
    int16_t rightMargin = 10;
    int32_t alignment = 0;  // 0 left, 1 centre, 2 full, -1 right
    uint32_t foreColour = 0;
    uint32_t backColour = kWhiteColourLong;
    int16_t lineSpacing = 100;
    int16_t paraSpacing = 0;
    int16_t leftIndent = 0;
    int16_t rightIndent = 0;
    int16_t firstIndent = 0;
    int16_t tabCount = 1;
    std::vector<int16_t> tabs;  // the allocated list; its size is the capacity
    uint32_t classFlags = 0;
    tDocString name;
    uint32_t visible = 1;

    CStyle();
    ~CStyle() override;
    int32_t ClassID() const override { return kClassStyle; }

    // Measuring (body object or null, parameters); the base measures nothing.
    virtual void Measure(CBodyObject* object, tMeasureParams* params) {}
    // Drawing one piece of a line (body object or null, parameters); the base
    // draws nothing.
    virtual void Draw(CBodyObject* object, tDrawParams* params) {}
    virtual void AdjustObjectVertical(CBodyObject* object, const tLongRect& line, int32_t baseline,
                                      int32_t scale) {}
    // 0 when equal, 1 otherwise.
    virtual int Compare(const CStyle* other) const;
    // 0 when the paragraph layout is equal.
    virtual int CompareLayout(const CStyle* other) const;
    virtual void CopyFromStyle(const CStyle* source);
    virtual void GetTQTextStyle(TQTextStyle* out) const;
    virtual void SetAttrs(uint32_t attrs) { attributes = attrs; }
    virtual void SetLineSpacingPercent(int16_t percent);
    virtual void SetParagraphSpacing(int16_t spacing) { paraSpacing = spacing; }
    // Tab stop positions, -1 without a tab list.
    virtual int16_t NextTabStop(int32_t position, int32_t origin) const;
    virtual int16_t PrevTabStop(int32_t position, int32_t origin) const;

    int16_t GetTabCapacity() const { return int16_t(tabs.size()); }
    int16_t GetTabInterval() const { return tabs.empty() ? int16_t(-1) : tabs[0]; }

    void SetLeftMargin(int16_t value);
    void SetRightMargin(int16_t value);
    void SetRightIndent(int16_t value);
    void SetLeftIndent(int16_t value);
    void SetFirstIndent(int16_t value);
    void SetForeColour(TQRGBColour c) { foreColour = TQColourToLong(c); }
    void SetBackColour(TQRGBColour c) { backColour = TQColourToLong(c); }
    TQRGBColour GetForeColour() const { return LongToTQColour(foreColour); }
    TQRGBColour GetBackColour() const { return LongToTQColour(backColour); }

    // Take over *spec (the caller's pointer becomes null); the old one is deleted
    // when it is not the new one and nothing holds it. A null address only clears.
    void SetNumSpec(CNumSpec** spec);
    void SetRevision(CRevDef** rev);

    int SetName(const char* bytes, int32_t length);
    void CopyName(char* buffer, int32_t size) const;
    int32_t GetNameLen() const { return name ? int32_t(name->size()) : 0; }
    int CompareStyleName(const CStyle* other) const;
    // Returns the previous visible flag.
    uint32_t ShowHide(uint32_t flag);

    int32_t AddTabStop(int32_t position);
    int MoveTabStop(int32_t index, int32_t position);
    int DeleteTabStop(int32_t index);
    void ResetTabList();
    int CompareTabList(const int16_t* list, int32_t count) const;
    void CopyTabList(const CStyle* source);
    void CopyTabList(const int16_t* list, int32_t count);

    TQRGBColour CalcSelectBackColour(TQRGBColour colour) const;

    bool IsTextStyle() const { return ClassID() == kClassTextStyle; }

protected:
    // Deletes a shared property that no table holds and nobody counts.
    template <class T>
    static void ReleaseOrphan(T* p) {
        if (p && !p->ownerTable && p->GetRefCount() <= 0) delete p;
    }
};

class CTextStyle : public CStyle {
public:
    uint16_t face = 0;
    CFontDef* font = nullptr;
    int16_t size = 10;
    int16_t fontInfo[5] = {};  // ascent, descent, widest, leading, height
    int16_t overhang = 0;
    int16_t secondaryInfo[5] = {};
    int16_t extraLineSpacing = -1;
    uint32_t metricsValid = 0;

    CTextStyle();
    explicit CTextStyle(const CStyle* source);
    explicit CTextStyle(const TQTextStyle& source);
    ~CTextStyle() override;
    int32_t ClassID() const override { return kClassTextStyle; }

    void Measure(CBodyObject* object, tMeasureParams* params) override;
    void Draw(CBodyObject* object, tDrawParams* params) override;
    // Selects the font, face and size of the drawing parameters' style.
    void SetDrawParams(const tTextDrawParams* params);
    // One stretch of text (or, with no text, a bare block): its background in
    // the background pass, the text and its strike-through bar otherwise.
    void DrawTheText(const char* text, int32_t length, const tFloatRect* block, const tFloatPoint* point,
                     const tTextDrawParams* params);
    // Reads this style's metrics from the font the scratch style selects, when
    // they are not valid.
    void UpdateMetrics(const CTextStyle* scratch);
    int Compare(const CStyle* other) const override;
    void CopyFromStyle(const CStyle* source) override;
    void GetTQTextStyle(TQTextStyle* out) const override;
    void SetAttrs(uint32_t attrs) override;
    void SetLineSpacingPercent(int16_t percent) override;

    void SetFont(CFontDef** newFont);
    void SetFace(uint16_t value, uint16_t mask);
    void SetSize(int16_t newSize);
    int16_t GetFontIndex() const { return font ? font->fontIndex : int16_t(-1); }
    // Ascent, descent, widest, leading, height and overhang; 0 when not valid.
    int GetMetrics(int16_t out[6]) const;
    int16_t GetLineSpacingPixels() const { return metricsValid ? extraLineSpacing : int16_t(0); }
};

class CPictureStyle : public CStyle {
public:
    int32_t pictAlign = 5;  // 0 right, 1 left, 2 centre, 3 inline top, 4 inline bottom, 5 inline centre
    int16_t space = 5;

    CPictureStyle();
    explicit CPictureStyle(const CStyle* source);
    int32_t ClassID() const override { return kClassPictureStyle; }
    void Measure(CBodyObject* object, tMeasureParams* params) override;
    void Draw(CBodyObject* object, tDrawParams* params) override;
    void AdjustObjectVertical(CBodyObject* object, const tLongRect& line, int32_t baseline, int32_t scale) override;
    int Compare(const CStyle* other) const override;
    void CopyFromStyle(const CStyle* source) override;
};

class CMarkerStyle : public CStyle {
public:
    CMarkerStyle();
    explicit CMarkerStyle(const CStyle* source);
    int32_t ClassID() const override { return kClassMarkerStyle; }
    void Measure(CBodyObject* object, tMeasureParams* params) override;
    void Draw(CBodyObject* object, tDrawParams* params) override;
    void AdjustObjectVertical(CBodyObject* object, const tLongRect& line, int32_t baseline, int32_t scale) override;
};

class CRuleStyle : public CStyle {
public:
    int16_t ruleHeight = 1;
    int16_t ruleWidth = 990;  // per mille of the available width

    CRuleStyle();
    explicit CRuleStyle(const CStyle* source);
    int32_t ClassID() const override { return kClassRuleStyle; }
    void Measure(CBodyObject* object, tMeasureParams* params) override;
    void Draw(CBodyObject* object, tDrawParams* params) override;
    int Compare(const CStyle* other) const override;
    void CopyFromStyle(const CStyle* source) override;
    int16_t GetRuleHeight() const { return ruleHeight; }
    void SetRuleHeight(int16_t h) { ruleHeight = h; }
    int16_t GetRuleWidth() const { return ruleWidth; }
    void SetRuleWidth(int16_t w) {
        if (w >= 1 && w <= 1000) ruleWidth = w;
    }
};

class CPageBreakStyle : public CStyle {
public:
    CPageBreakStyle();
    explicit CPageBreakStyle(const CStyle* source);
    int32_t ClassID() const override { return kClassPageBreakStyle; }
    void Measure(CBodyObject* object, tMeasureParams* params) override;
    void Draw(CBodyObject* object, tDrawParams* params) override;
};

class CTableStyle : public CStyle {
public:
    uint32_t longs[3] = {1, 0, 0};
    int16_t shorts[4] = {5, 4, 4, 4};
    uint32_t tableColour = 0xCCCCCC00;

    CTableStyle();
    explicit CTableStyle(const CStyle* source);
    int32_t ClassID() const override { return kClassTableStyle; }
    int Compare(const CStyle* other) const override;
    void CopyFromStyle(const CStyle* source) override;
};
