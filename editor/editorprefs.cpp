// The editing pane's preferences: the default text and paragraph style, the
// quoted-text and link styles, the spelling options and the document defaults
// are read when the pane is made, followed while it is open and written back on
// the user's commands.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "framework/windows/prefs.h"

namespace {

// The numbers are the keys under which values are stored, so changing one loses the setting.
// PreferenceChanged routes by range, using the First and Apply names as bounds, so a group has to
// stay contiguous. Each bold id is followed by italic and underline at +1 and +2.
enum : int16_t {
    kPrefFont = 2000,
    kPrefSize = 2001,
    kPrefColour = 2002,
    kPrefBold = 2004,  // italic and underline follow
    kPrefLinkFirst = 2030,
    kPrefLinkFont = 2030,
    kPrefLinkSize = 2031,
    kPrefLinkColour = 2032,
    kPrefLinkBackColour = 2033,
    kPrefLinkBold = 2034,
    kPrefLinkApplyBack = 2056,
    kPrefLinkApplyColour = 2057,
    kPrefLinkApplySize = 2058,
    kPrefLinkApplyFont = 2059,
    kPrefQuoteFirst = 2060,
    kPrefQuoteFont = 2060,
    kPrefQuoteSize = 2061,
    kPrefQuoteColour = 2062,
    kPrefQuoteGray = 2063,
    kPrefQuoteBold = 2064,
    kPrefQuoteApplyColour = 2087,
    kPrefQuoteApplySize = 2088,
    kPrefQuoteApplyFont = 2089,
    kPrefZoom = 2090,
    kPrefShowImages = 2098,
    kPrefRulerShown = 2100,
    kPrefEditBarShown = 2101,
    kPrefViewMode = 2102,
    kPrefTopMargin = 2103,
    kPrefLeftMargin = 2104,
    kPrefBottomMargin = 2105,
    kPrefRightMargin = 2106,
    kPrefAlignment = 2120,
    kPrefLeftIndent = 2123,
    kPrefRightIndent = 2124,
    kPrefFirstIndent = 2125,
    kPrefTabs = 2126,
    kPrefLineSpacing = 2127,
    kPrefParaSpacing = 2128,
    kPrefShowFont = 2180,  // the presentation group: size, colour and faces follow as above
    kPrefSpellFirst = 2400,
    kPrefSpellLast = 2407,
    kPrefCheckOnSend = 2403,
};

// The presentation-text group lies this far above the normal-text one.
constexpr int16_t kShowGroupOffset = kPrefShowFont - kPrefFont;

// Which attributes of the quoted-text and link styles override the text they
// are laid over.
enum : uint32_t {
    // kModeFaces and kModeBackColour are both 0x20 but never meet: font, size and faces go into
    // the "text" word of tStyleModeSet, the two colours into its "para" word. Setting a bit in the
    // wrong word would switch on a different override.
    kModeFont = 0x01,
    kModeSize = 0x02,
    kModeFaces = 0x20,
    kModeColour = 0x10,
    kModeBackColour = 0x20,
};

// The order must match the preference ids, because the loops and updates use the distance from the
// bold id as the index here.
constexpr uint16_t kFaceBits[3] = {1, 2, 4};  // bold, italic, underline
constexpr uint32_t kFallbackQuoteBack = 0xD0D0CD00;
constexpr uint32_t kLiveQuoteBack = 0xC0C0C000;
constexpr int32_t kMaxFontName = 255;

// Colours are kept as 0xRRGGBBxx; the low byte means nothing.
uint32_t ColourOf(int32_t value) { return uint32_t(value) & 0xFFFFFF00u; }

// The fallback is returned both without a preferences object and when GetLong fails. It is
// assigned again after a failure in case the call has changed v.
int32_t Read(CGlobalPrefs* prefs, int16_t id, int32_t fallback) {
    int32_t v = fallback;
    if (prefs && !prefs->GetLong(id, 0, &v)) v = fallback;
    return v;
}

// The font name of a preference: false (leaving *name alone) when it holds
// something that is not text.
bool ReadFontName(CGlobalPrefs* prefs, int16_t id, std::string* name) {
    // A negative length makes this fail, so the caller keeps the font it has. No preferences
    // object, or an empty name, counts as success with Arial.
    const int32_t length = prefs ? prefs->GetStringLen(id, 0) : 0;
    if (length < 0) return false;
    if (length == 0) {
        *name = "Arial";
        return true;
    }
    char buffer[kMaxFontName + 1] = {};
    // n goes in as the room available and comes back as the count. It is clamped again before use,
    // so the string is never built from beyond the buffer.
    int32_t n = std::min<int32_t>(length, kMaxFontName);
    if (!prefs->GetString(id, 0, buffer, &n)) return false;
    name->assign(buffer, size_t(std::clamp<int32_t>(n, 0, kMaxFontName)));
    // A stored length may count the terminator: "Arial" saved as six bytes is cut back to five
    // here, so the zero does not become part of the name.
    if (const size_t end = name->find('\0'); end != std::string::npos) name->resize(end);
    if (name->empty()) *name = "Arial";
    return true;
}

void NameFont(CFontDef* font, const std::string& name) {
    font->SetName(name.data(), int32_t(name.size()));
    // The attributes are derived from the name, so this has to follow SetName.
    font->SetAttrsFromName();
}

// The style takes its own copy of the font.
void UseFont(CTextStyle* style, const CFontDef& font) {
    // The copy is handed over through its address and isn't deleted here. Because the style
    // doesn't share the source font, renaming that font has no effect on the style until UseFont
    // is called again.
    auto* copy = new CFontDef(&font);
    style->SetFont(&copy);
}

void SetMode(uint32_t* word, uint32_t bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// A live value: the first 32-bit word of the data.
int32_t FirstWord(const void* data, int32_t length) {
    // Missing data counts as 0, which switches a flag off. Shorter values are widened with their
    // sign, so the two bytes FF FF give -1. The bytes are in the machine's own order, unlike the
    // stored tab list. memcpy is used because the data may not be aligned.
    if (!data || length <= 0) return 0;
    if (length >= 4) {
        int32_t v = 0;
        std::memcpy(&v, data, 4);
        return v;
    }
    if (length >= 2) {
        int16_t v = 0;
        std::memcpy(&v, data, 2);
        return v;
    }
    return *static_cast<const int8_t*>(data);
}

std::string NameFromData(const void* data, int32_t length) {
    const auto* bytes = static_cast<const char*>(data);
    // The data must not be null, which the callers check first. Longer names are cut to 255 bytes,
    // and anything after a zero byte is dropped.
    std::string name(bytes, size_t(std::clamp<int32_t>(length, 0, kMaxFontName)));
    if (const size_t end = name.find('\0'); end != std::string::npos) name.resize(end);
    return name;
}

// A stored tab list: big-endian 16-bit values, the interval first.
std::vector<int16_t> TabsFromBytes(const uint8_t* bytes, int32_t length) {
    // The bytes 00 48 00 90 give 72 and 144. An odd last byte is ignored and a negative length
    // gives an empty list.
    std::vector<int16_t> tabs(size_t(std::max<int32_t>(length, 0) / 2));
    for (size_t i = 0; i < tabs.size(); ++i) tabs[i] = int16_t(uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    return tabs;
}

void ApplyTabs(CStyle* style, const std::vector<int16_t>& tabs) {
    // An empty list leaves the tabs the style already has.
    if (!tabs.empty()) style->CopyTabList(tabs.data(), int32_t(tabs.size()));
}

// What the quoted-text and link groups have in common: their font, size,
// colour and faces, and which of them override the text.
struct tOverrideIds {
    // kQuoteIds and kLinkIds fill these by position, so the order of members and initialisers must
    // agree. "bold" stands for three ids in a row.
    int16_t font, size, colour, bold, applyColour, applySize, applyFont;
};
constexpr tOverrideIds kQuoteIds{kPrefQuoteFont,        kPrefQuoteSize,      kPrefQuoteColour,   kPrefQuoteBold,
                                 kPrefQuoteApplyColour, kPrefQuoteApplySize, kPrefQuoteApplyFont};
constexpr tOverrideIds kLinkIds{kPrefLinkFont,        kPrefLinkSize,      kPrefLinkColour,   kPrefLinkBold,
                                kPrefLinkApplyColour, kPrefLinkApplySize, kPrefLinkApplyFont};

// A quoted-text or link style: a copy of the default text style with the
// group's own attributes, and the attributes that override the text.
void LoadOverride(CGlobalPrefs* prefs, const tOverrideIds& ids, const CTextStyle& base, CTextStyle* style,
                  CFontDef* font, tStyleModeSet* modes) {
    // The copy comes first, since it would overwrite the attributes set below. It also means the
    // default style must be loaded before this runs.
    style->CopyFromStyle(&base);
    *modes = tStyleModeSet{};
    std::string name;
    // The group's font is remembered even if it isn't applied, so that UpdateOverride can put it
    // to use as soon as the user switches the font override on.
    if (ReadFontName(prefs, ids.font, &name)) NameFont(font, name);
    style->SetSize(int16_t(std::clamp<int32_t>(Read(prefs, ids.size, 10), 1, 200)));
    style->foreColour = ColourOf(Read(prefs, ids.colour, 0));
    for (int i = 0; i < 3; ++i) {
        // Faces have no "apply" preference of their own. Any face that is on sets kModeFaces; with
        // all three off, the bit stays clear and the text keeps its own faces.
        const bool on = Read(prefs, int16_t(ids.bold + i), 0) != 0;
        style->SetFace(on ? kFaceBits[i] : 0, kFaceBits[i]);
        if (on) modes->text |= kModeFaces;
    }
    if (Read(prefs, ids.applyFont, 0)) {
        UseFont(style, *font);
        modes->text |= kModeFont;
    }
    // Size and colour were already stored in the style above; these bits only decide whether they
    // replace those of the text underneath.
    if (Read(prefs, ids.applySize, 0)) modes->text |= kModeSize;
    if (Read(prefs, ids.applyColour, 0)) modes->para |= kModeColour;
}

}  // namespace

// ---- Reading ----

void CDocEditPane::SetPrefs(CGlobalPrefs* newPrefs) {
    // The default style has to be loaded before the quoted-text and link styles, which start as
    // copies of it. With null preferences the three styles get their fallbacks, while the spelling
    // options and document defaults stay as they are. Layout is redone only once there is a
    // window.
    prefs = newPrefs;
    UseThisPrefObj(newPrefs);
    LoadDefaultStyle();
    LoadQuoteStyle();
    LoadLinkStyle();
    LoadSpellSettings();
    LoadDocDefaults(host != nullptr);
    if (GetWindHnd()) {
        ReCalc();
        AdjustBounds();
        Inval();
    }
}

void CDocEditPane::LoadDefaultStyle() {
    // Page and slideshow views read font, size, colour and faces from the presentation group: the
    // size id is 2181 there instead of 2001. The paragraph settings below are common to all views.
    const bool show = viewMode == kViewPage || viewMode == kViewSlideshow;
    const int16_t group = show ? kShowGroupOffset : 0;
    std::string name;
    if (ReadFontName(prefs, int16_t(kPrefFont + group), &name)) NameFont(&defaultFont, name);
    // Done even when the name couldn't be read, so the style still gets a copy of the font the
    // pane already holds.
    UseFont(&defaultStyle, defaultFont);
    defaultStyle.SetSize(int16_t(std::clamp<int32_t>(Read(prefs, int16_t(kPrefSize + group), 10), 1, 200)));
    defaultStyle.foreColour = ColourOf(Read(prefs, int16_t(kPrefColour + group), 0));
    for (int i = 0; i < 3; ++i)
        defaultStyle.SetFace(Read(prefs, int16_t(kPrefBold + group + i), 0) ? kFaceBits[i] : 0, kFaceBits[i]);
    defaultStyle.backColour = kWhiteColourLong;
    defaultStyle.alignment = Read(prefs, kPrefAlignment, 0);
    defaultStyle.SetLeftMargin(10);
    defaultStyle.SetRightMargin(10);
    defaultStyle.SetLeftIndent(int16_t(Read(prefs, kPrefLeftIndent, 0)));
    defaultStyle.SetRightIndent(int16_t(Read(prefs, kPrefRightIndent, 0)));
    defaultStyle.SetFirstIndent(int16_t(Read(prefs, kPrefFirstIndent, 0)));
    defaultStyle.SetLineSpacingPercent(int16_t(Read(prefs, kPrefLineSpacing, 100)));
    defaultStyle.SetParagraphSpacing(int16_t(Read(prefs, kPrefParaSpacing, 0)));
    // Tabs from an earlier load are cleared first, so preferences without a tab list leave the
    // reset list, not the old one.
    defaultStyle.ResetTabList();
    if (const int32_t length = prefs ? prefs->GetBinaryLen(kPrefTabs, 0) : 0; length > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        int32_t n = length;
        if (prefs->GetBinary(kPrefTabs, 0, bytes.data(), &n)) ApplyTabs(&defaultStyle, TabsFromBytes(bytes.data(), n));
    }
}

void CDocEditPane::LoadQuoteStyle() {
    LoadOverride(prefs, kQuoteIds, defaultStyle, &quoteStyle, &quoteFont, &quoteModes);
    // Grey is on unless the preference says otherwise. When it is off, the background stays the
    // one copied from the default style and does not override the text.
    if (Read(prefs, kPrefQuoteGray, 1)) {
        quoteStyle.backColour = kFallbackQuoteBack;
        quoteModes.para |= kModeBackColour;
    }
}

void CDocEditPane::LoadLinkStyle() {
    LoadOverride(prefs, kLinkIds, defaultStyle, &linkStyle, &linkFont, &linkModes);
    // The colour is loaded whether or not it is applied, so switching the override on later only
    // has to set the bit.
    linkStyle.backColour = ColourOf(Read(prefs, kPrefLinkBackColour, int32_t(kWhiteColourLong)));
    if (Read(prefs, kPrefLinkApplyBack, 0)) linkModes.para |= kModeBackColour;
}

void CDocEditPane::LoadDocDefaults(int withViewMode) {
    if (!prefs) return;
    // The zoom is a percentage held between 25 and 400, so a stored 1000 becomes 400. The two
    // saved scales are then taken from the resulting scale, not from the preference.
    ScaleDocument(std::clamp<int32_t>(Read(prefs, kPrefZoom, 100), 25, 400));
    savedScale = preZoomScale = scale;
    EnableImages(Read(prefs, kPrefShowImages, 0) != 0);
    // Without withViewMode the pane uses mode 0 whatever is stored. The comparison is made before
    // viewMode is overwritten, as the old value is needed to tell whether a new layout is due.
    const int32_t mode = withViewMode ? Read(prefs, kPrefViewMode, 0) : 0;
    const bool changed = mode != viewMode;
    viewMode = tDocViewMode(mode);
    docProps.viewMode = mode;
    if (mode != 0) SetDocumentDimensions();
    if (changed && GetWindHnd()) {
        ReCalc();
        AdjustBounds();
    }
    // RECT is filled in the order left, top, right, bottom, while the ids run top, left, bottom,
    // right. Each pair has its own fallback: 10 at the sides, 0 above and below.
    RECT margins{Read(prefs, kPrefLeftMargin, 10), Read(prefs, kPrefTopMargin, 0), Read(prefs, kPrefRightMargin, 10),
                 Read(prefs, kPrefBottomMargin, 0)};
    docProps.SetMargins(&margins);
}

int CDocEditPane::EnableImages(int on) {
    // Only the flag changes, and its former value is returned; fetching the pictures is left to
    // LoadImages.
    const int was = imagesEnabled;
    imagesEnabled = on ? 1 : 0;
    return was;
}

void CDocEditPane::LoadImages() {
    if (!host) return;
    // The list holds the newest image first; requests go oldest first.
    std::vector<CDocImage*> order;
    for (CDocImage* image = images; image; image = image->next) order.push_back(image);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // Images that are ready, or that can't be viewed, are not requested again.
        const int32_t state = (*it)->GetViewState();
        if (state != kViewUnviewable && state != kViewReadyToView) host->RequestAttachmentByName(*it, 0);
    }
}

// ---- Following changes ----

void CDocEditPane::PreferenceChanged(int16_t fieldId, int16_t index, int32_t, const void* data, int32_t length) {
    // A pane without preferences is told of the local ones' changes but keeps
    // its fallbacks.
    if (!prefs || GetPrefObj() != prefs || index != 0) return;
    // Each range goes to the method that knows its ids, and that method ignores numbers it has no
    // case for. An id in none of the ranges, such as kPrefTopMargin, has no effect on the open
    // pane.
    if ((fieldId >= 2000 && fieldId <= 2029) || (fieldId >= kPrefAlignment && fieldId <= kPrefParaSpacing))
        UpdateDefaultParam(fieldId, data, length);
    else if (fieldId >= kPrefLinkFirst && fieldId <= kPrefLinkApplyFont)
        UpdateLinkParam(fieldId, data, length);
    else if (fieldId >= kPrefQuoteFirst && fieldId <= kPrefQuoteApplyFont)
        UpdateQuoteParam(fieldId, data, length);
    else if (fieldId >= kPrefZoom && fieldId <= kPrefShowImages)
        UpdateDocDefaults(fieldId, data, length);
    else if (fieldId >= kPrefSpellFirst && fieldId <= kPrefSpellLast)
        UpdateSpellParam(fieldId, data, length);
}

namespace {
// Text measured under the quoted-text or link look keeps metrics of that
// look; a change of look (or of the default text) measures every style anew.
void RelayoutAll(CDocEditPane* pane) {
    // Only text styles carry measurements, so the class is checked before the cast. They must be
    // marked stale before ReCalc, or the layout would use the old widths and heights. The screen
    // part is skipped for a pane without a window.
    for (CStyle* s = pane->GetStyleManager().Styles().head; s; s = s->next)
        if (s->ClassID() == kClassTextStyle) static_cast<CTextStyle*>(s)->metricsValid = 0;
    pane->ReCalc();
    if (pane->GetWindHnd()) {
        pane->AdjustBounds();
        pane->Inval();
    }
}
}  // namespace

void CDocEditPane::UpdateDefaultParam(int16_t id, const void* data, int32_t length) {
    // Worked out for each id, though the font and tab cases ignore it and read the data
    // themselves. The cases that return instead of breaking have changed nothing and so skip the
    // new layout.
    const int32_t v = FirstWord(data, length);
    switch (id) {
        case kPrefFont:
            if (!data || length <= 0) return;
            NameFont(&defaultFont, NameFromData(data, length));
            // The style holds its own copy of the font, so renaming defaultFont alone wouldn't
            // change the text.
            UseFont(&defaultStyle, defaultFont);
            break;
        case kPrefSize: defaultStyle.SetSize(int16_t(std::clamp<int32_t>(v, 1, 200))); break;
        case kPrefColour: defaultStyle.foreColour = ColourOf(v); break;
        case kPrefBold:
        case kPrefBold + 1:
        case kPrefBold + 2: {
            const uint16_t bit = kFaceBits[id - kPrefBold];
            defaultStyle.SetFace(v ? bit : 0, bit);
            break;
        }
        case kPrefAlignment: defaultStyle.alignment = v; break;
        case kPrefLeftIndent: defaultStyle.SetLeftIndent(int16_t(v)); break;
        case kPrefRightIndent: defaultStyle.SetRightIndent(int16_t(v)); break;
        case kPrefFirstIndent: defaultStyle.SetFirstIndent(int16_t(v)); break;
        case kPrefTabs:
            if (!data || length < 2) return;
            ApplyTabs(&defaultStyle, TabsFromBytes(static_cast<const uint8_t*>(data), length));
            break;
        case kPrefLineSpacing: defaultStyle.SetLineSpacingPercent(int16_t(v)); break;
        case kPrefParaSpacing: defaultStyle.SetParagraphSpacing(int16_t(v)); break;
        default: return;
    }
    RelayoutAll(this);
}

namespace {

// 1 when the change was one of the shared ones.
int UpdateOverride(const tOverrideIds& ids, int16_t id, int32_t v, const void* data, int32_t length,
                   CTextStyle* style, CFontDef* font, tStyleModeSet* modes, const CFontDef& defaultFont) {
    // The name is always recorded, but it reaches the style only while the font override is on.
    // Empty data still returns 1, because 0 is kept for ids that are not part of the group.
    if (id == ids.font) {
        if (!data || length <= 0) return 1;
        NameFont(font, NameFromData(data, length));
        if (modes->text & kModeFont) UseFont(style, *font);
    } else if (id == ids.size) {
        style->SetSize(int16_t(std::clamp<int32_t>(v, 1, 200)));
    } else if (id == ids.colour) {
        style->foreColour = ColourOf(v);
    } else if (id >= ids.bold && id < ids.bold + 3) {
        const uint16_t bit = kFaceBits[id - ids.bold];
        style->SetFace(v ? bit : 0, bit);
    } else if (id == ids.applyColour) {
        SetMode(&modes->para, kModeColour, v != 0);
    } else if (id == ids.applySize) {
        SetMode(&modes->text, kModeSize, v != 0);
    } else if (id == ids.applyFont) {
        // Switching the override off gives the style the default font again; the group's own font
        // stays in *font for the next time it is switched on.
        UseFont(style, v ? *font : defaultFont);
        SetMode(&modes->text, kModeFont, v != 0);
    } else {
        return 0;
    }
    // The faces override the text exactly when the style has one.
    SetMode(&modes->text, kModeFaces, (style->face & (1 | 2 | 4)) != 0);
    return 1;
}
}  // namespace

void CDocEditPane::UpdateQuoteParam(int16_t id, const void* data, int32_t length) {
    const int32_t v = FirstWord(data, length);
    // The grey belongs to quoted text alone, so it is dealt with before the shared ids. Switching
    // it off restores the default style's background and clears the override. An unknown id
    // returns early and avoids a needless layout.
    if (id == kPrefQuoteGray) {
        quoteStyle.backColour = v ? kLiveQuoteBack : defaultStyle.backColour;
        SetMode(&quoteModes.para, kModeBackColour, v != 0);
    } else if (!UpdateOverride(kQuoteIds, id, v, data, length, &quoteStyle, &quoteFont, &quoteModes, defaultFont)) {
        return;
    }
    RelayoutAll(this);
}

void CDocEditPane::UpdateLinkParam(int16_t id, const void* data, int32_t length) {
    const int32_t v = FirstWord(data, length);
    // The background colour and its override are separate ids for links, so choosing a colour
    // doesn't make it visible until the override is on. The other ids are shared with quoted text.
    if (id == kPrefLinkBackColour) {
        linkStyle.backColour = ColourOf(v);
    } else if (id == kPrefLinkApplyBack) {
        SetMode(&linkModes.para, kModeBackColour, v != 0);
    } else if (!UpdateOverride(kLinkIds, id, v, data, length, &linkStyle, &linkFont, &linkModes, defaultFont)) {
        return;
    }
    RelayoutAll(this);
}

void CDocEditPane::UpdateDocDefaults(int16_t id, const void* data, int32_t length) {
    const int32_t v = FirstWord(data, length);
    if (id == kPrefZoom) {
        ScaleDocument(std::clamp<int32_t>(v, 25, 400));
        RelayoutAll(this);
    } else if (id == kPrefShowImages) {
        // Pictures are requested only when the setting goes from off to on. The test reads the old
        // flag, so it has to come before EnableImages.
        if (v && !imagesEnabled) LoadImages();
        EnableImages(v != 0);
    }
}

// ---- Writing ----

template <class Write>
void CDocEditPane::SaveToPrefs(Write write, bool hostOnly) {
    // The same writer runs on the pane's own preferences and on a group obtained from the host,
    // either of which may be absent. SaveAndDispose ends the group's life, so it can't be used
    // afterwards. With hostOnly set and no host, nothing is written at all.
    if (hostOnly && !host) return;
    if (prefs) write(prefs);
    if (CPrefsGroup* group = host ? host->CreatePrefObj() : nullptr) {
        write(group);
        group->SaveAndDispose();
    }
}

void CDocEditPane::SaveDefaultTextStyleToPrefObj(CGlobalPrefs* target) {
    if (!target) return;
    // The group is chosen as in LoadDefaultStyle, so a style saved in page view is stored under
    // the presentation ids and found there again.
    const bool show = viewMode == kViewPage || viewMode == kViewSlideshow;
    const int16_t group = show ? kShowGroupOffset : 0;
    // A style without a font of its own is saved under the pane's default font. An empty name
    // isn't written, so the stored one is kept.
    const CFontDef* font = defaultStyle.font ? defaultStyle.font : &defaultFont;
    if (font->GetNameLen() > 0)
        target->SetString(int16_t(kPrefFont + group), 0, font->name->data(), font->GetNameLen());
    target->SetLong(int16_t(kPrefSize + group), 0, defaultStyle.size);
    target->SetLong(int16_t(kPrefColour + group), 0, int32_t(defaultStyle.foreColour));
    for (int i = 0; i < 3; ++i)
        target->SetLong(int16_t(kPrefBold + group + i), 0, (defaultStyle.face & kFaceBits[i]) ? 1 : 0);
}

void CDocEditPane::SaveDefaultParagraphStyleToPrefObj(CGlobalPrefs* target) {
    if (!target) return;
    target->SetLong(kPrefAlignment, 0, defaultStyle.alignment);
    target->SetLong(kPrefLeftIndent, 0, defaultStyle.leftIndent);
    target->SetLong(kPrefRightIndent, 0, defaultStyle.rightIndent);
    target->SetLong(kPrefFirstIndent, 0, defaultStyle.firstIndent);
    target->SetLong(kPrefLineSpacing, 0, defaultStyle.lineSpacing);
    target->SetLong(kPrefParaSpacing, 0, defaultStyle.paraSpacing);
    // The count is limited to the capacity so the loop can't read past the tab array. With no tabs
    // the method returns without writing, and a list stored earlier remains.
    const int32_t count = std::min<int32_t>(defaultStyle.tabCount, defaultStyle.GetTabCapacity());
    if (count <= 0) return;
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < count; ++i) {
        const auto tab = uint16_t(defaultStyle.tabs[size_t(i)]);
        // High byte first, as TabsFromBytes expects: 72 is stored as 00 48.
        bytes.push_back(uint8_t(tab >> 8));
        bytes.push_back(uint8_t(tab));
    }
    target->SetBinary(kPrefTabs, 0, bytes.data(), int32_t(bytes.size()));
}

void CDocEditPane::SaveToolbarDefaultsToPrefObj(CGlobalPrefs* target) {
    // The ruler and edit bar states come from the host, and only an editor host is asked for them.
    if (!target || !host || !host->IsEditorHost()) return;
    target->SetLong(kPrefRulerShown, 0, host->RulerShown() ? 1 : 0);
    target->SetLong(kPrefEditBarShown, 0, host->EditBarShown() ? 1 : 0);
}

namespace {
// The spelling options and their preferences.
struct tSpellPref {
    // Loading, saving and live changes all loop over the table below, so an option needs only a
    // row there. Its id must also lie between kPrefSpellFirst and kPrefSpellLast, or
    // PreferenceChanged won't pass it on.
    int16_t id;
    int16_t tSpellOptions::*flag;
};
constexpr tSpellPref kSpellPrefs[] = {
    {2400, &tSpellOptions::ignoreUpperCase}, {2401, &tSpellOptions::ignoreNumbers},
    {2402, &tSpellOptions::ignoreQuoted},    {kPrefCheckOnSend, &tSpellOptions::checkOnSend},
    {2404, &tSpellOptions::suggestions},     {2405, &tSpellOptions::ignoreURLs},
    {2406, &tSpellOptions::splitContracted}, {2407, &tSpellOptions::splitCompound},
};
}  // namespace

void CDocEditPane::SaveSpellSettingsToPrefObj(CGlobalPrefs* target) {
    if (!target) return;
    // "Automatically check on send" is the preferences' own: read, not written.
    for (const tSpellPref& p : kSpellPrefs)
        if (p.id != kPrefCheckOnSend) target->SetLong(p.id, 0, options.*p.flag ? 1 : 0);
}

void CDocEditPane::SaveDefaultTextStyle() {
    SaveToPrefs([this](CGlobalPrefs* t) { SaveDefaultTextStyleToPrefObj(t); }, false);
}

void CDocEditPane::SaveDefaultParagraphStyle() {
    SaveToPrefs([this](CGlobalPrefs* t) { SaveDefaultParagraphStyleToPrefObj(t); }, false);
}

void CDocEditPane::SaveToolbarDefaults() {
    // Checked before SaveToPrefs so that no preference group is created and saved when there is
    // nothing to put in it.
    if (!host || !host->IsEditorHost()) return;
    SaveToPrefs([this](CGlobalPrefs* t) { SaveToolbarDefaultsToPrefObj(t); }, true);
}

void CDocEditPane::SaveSpellSettings() {
    SaveToPrefs([this](CGlobalPrefs* t) { SaveSpellSettingsToPrefObj(t); }, false);
}

void CDocEditPane::LoadSpellSettings() {
    if (!prefs) return;
    // Starts from the current options, so a preference that can't be read leaves its option alone.
    // The finished set is then handed over in one call instead of one for each option.
    tSpellOptions read = options;
    for (const tSpellPref& p : kSpellPrefs) {
        int32_t v = 0;
        if (prefs->GetLong(p.id, 0, &v)) read.*p.flag = v != 0 ? 1 : 0;
    }
    SetSpellOptions(read);
}

void CDocEditPane::UpdateSpellParam(int16_t id, const void* data, int32_t length) {
    const int32_t v = FirstWord(data, length);
    for (const tSpellPref& p : kSpellPrefs)
        if (p.id == id) {
            // The change is made in a copy and passed through SetSpellOptions, the same way as on
            // loading, so the other options keep their values. An id not in the table does
            // nothing.
            tSpellOptions changed = options;
            changed.*p.flag = v != 0 ? 1 : 0;
            SetSpellOptions(changed);
        }
}
