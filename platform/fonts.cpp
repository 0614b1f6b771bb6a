// Font resolution, metrics and glyph rendering (see fonts.h).
#include "platform/fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/fontcache.h"
#include "platform/locations.h"
#include "platform/textconv.h"

namespace qvfont {

namespace {

// Null until LoadConfiguration has run. Match and the listing functions use it directly, so
// EnsureInit comes first; QvUsePinnedFonts takes a non-null value to mean that it is too late to
// pin.
FcConfig* gConfig = nullptr;
FT_Library gFt = nullptr;
bool gPinned = false;
// Set once the cache of resolved faces is made for a configuration: the fonts
// can no longer be pinned then.
std::atomic<bool> gFacesMade{false};
// Function-local so that a static initialiser elsewhere may pin the fonts.
std::string& PinnedFile() {
    static auto* file = new std::string;
    return *file;
}

// A null string gives an empty one. The cast is needed because tolower is undefined for negative
// values, which bytes from 0x80 up would be in a signed char.
std::string Lower(const char* s) {
    std::string out;
    for (; s && *s; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

// QV_PINNED_FONTS=1 pins the fonts at the first font use, unless the program
// pinned them (or loaded the configuration) already.
std::once_flag gPinnedDecided;

// Called by both LoadConfiguration and Faces before they set gConfig or gFacesMade, since
// QvUsePinnedFonts refuses once either is set.
void DecidePinned() {
    std::call_once(gPinnedDecided, [] {
        if (gPinned) return;
        const char* want = std::getenv("QV_PINNED_FONTS");
        if (want && std::strcmp(want, "1") == 0) {
            const char* root = std::getenv("QV_SOURCE_DIR");
            char cwd[4096];
            if (!root) root = getcwd(cwd, sizeof cwd) ? cwd : ".";
            QvUsePinnedFonts(root);
        }
    });
}

// FreeType opens the faces; it is ready before the configuration, which only
// faces the cache of resolved faces does not know need.
std::once_flag gFreeTypeOnce;

void EnsureFreeType() {
    std::call_once(gFreeTypeOnce, [] { FT_Init_FreeType(&gFt); });
}

// The configuration is loaded once, by the first face the cache of resolved
// faces does not answer, by a font listing, or by QvLoadFonts on another thread
// while the program starts; a second caller waits for it.
std::once_flag gInitOnce;

void LoadConfiguration() {
    DecidePinned();
    if (gPinned) {
        gConfig = FcConfigCreate();
        // The pinned file, plus a font cache inside the build folder when the
        // tests say where that is (QV_BINARY_DIR); otherwise no cache at all.
        std::string text = "<?xml version=\"1.0\"?><fontconfig><include>" + PinnedFile() + "</include>";
        if (const char* build = std::getenv("QV_BINARY_DIR"); build && *build)
            text += std::string("<cachedir>") + build + "/fontconfig-cache</cachedir>";
        text += "</fontconfig>";
        bool ok = FcConfigParseAndLoadFromMemory(gConfig, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) &&
                  FcConfigBuildFonts(gConfig);
        // A failed load leaves gConfig null, and the block below falls back to fontconfig's
        // default. QvUsePinnedFonts has set FONTCONFIG_FILE by then, so the default also starts
        // from the pinned file.
        if (!ok) {
            FcConfigDestroy(gConfig);
            gConfig = nullptr;
        }
    }
    if (!gConfig) {
        FcInit();
        // With a null argument this returns the current configuration with one more reference, so
        // it is not freed while gConfig points to it.
        gConfig = FcConfigReference(nullptr);
    }
    EnsureFreeType();
}

void EnsureInit() { std::call_once(gInitOnce, LoadConfiguration); }

std::string FontEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The folder under $HOME, or under the XDG variable's absolute value.
std::string FontXdgFolder(const char* variable, const char* fallback) {
    std::string base = FontEnv(variable);
    // A relative value counts as unset. With XDG_DATA_HOME unset and HOME=/home/u, the fallback
    // gives /home/u/.local/share; without HOME too the result is empty and the caller leaves the
    // folder out.
    if (base.empty() || base[0] != '/') {
        const std::string home = FontEnv("HOME");
        if (home.empty()) return "";
        base = home + "/" + fallback;
    }
    return base;
}

// The faces resolved by earlier runs, for the configuration in use: the pinned
// file alone, or fontconfig's own (its files, the folders fonts are installed
// in and the folders of its font caches, which fc-cache rewrites when fonts
// are installed or removed).
ResolvedFaces& Faces() {
    // Built at first use, once even with several threads, and never deleted. The pinning is
    // decided first because it chooses both the configuration text and the watched files.
    static ResolvedFaces* faces = [] {
        DecidePinned();
        gFacesMade = true;
        const std::string cache = QvCacheFolder();
        // Without a cache folder the path is empty, and ResolvedFaces keeps its entries in memory
        // for this run only.
        const std::string path = cache.empty() ? "" : cache + "/resolved-faces";
        if (gPinned) return new ResolvedFaces(path, "pinned " + PinnedFile(), {PinnedFile()});
        const std::string home = FontEnv("HOME");
        const std::string configHome = FontXdgFolder("XDG_CONFIG_HOME", ".config");
        const std::string dataHome = FontXdgFolder("XDG_DATA_HOME", ".local/share");
        const std::string cacheHome = FontXdgFolder("XDG_CACHE_HOME", ".cache");
        const std::string configDir = FontEnv("FONTCONFIG_PATH").empty() ? "/etc/fonts" : FontEnv("FONTCONFIG_PATH");
        const std::string configFile =
            FontEnv("FONTCONFIG_FILE").empty() ? configDir + "/fonts.conf" : FontEnv("FONTCONFIG_FILE");
        std::vector<std::string> watched = {configFile, configDir + "/conf.d", "/var/cache/fontconfig",
                                            "/usr/share/fonts", "/usr/local/share/fonts"};
        if (!configHome.empty())
            for (const char* leaf : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
                watched.push_back(configHome + leaf);
        if (!cacheHome.empty()) watched.push_back(cacheHome + "/fontconfig");
        if (!dataHome.empty()) watched.push_back(dataHome + "/fonts");
        if (!home.empty())
            for (const char* leaf : {"/.fonts", "/.fonts.conf", "/.fonts.conf.d", "/.fontconfig"})
                watched.push_back(home + leaf);
        // Runs with other settings use the same cache file, so the text has to differ with the
        // settings; otherwise one run would take the other's fonts.
        return new ResolvedFaces(path, "system " + configFile + " " + FontEnv("FONTCONFIG_SYSROOT"), watched);
    }();
    return *faces;
}

// The familiar Windows face names and the metric-compatible families that stand in for them.
struct Alias {
    const char* name;
    const char* family;
};
const Alias kAliases[] = {
    {"ms sans serif", "Liberation Sans"}, {"ms shell dlg", "Liberation Sans"}, {"ms shell dlg 2", "Liberation Sans"},
    {"arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},    {"helv", "Liberation Sans"},
    {"system", "Liberation Sans"},        {"tahoma", "Liberation Sans"},       {"verdana", "Liberation Sans"},
    {"times new roman", "Liberation Serif"}, {"times", "Liberation Serif"},   {"tms rmn", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},     {"courier new", "Liberation Mono"},  {"courier", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"},      {"terminal", "Liberation Mono"},     {"lucida console", "Liberation Mono"},
};

const char* AliasFamily(const char* face) {
    std::string f = Lower(face);
    for (const Alias& a : kAliases)
        if (f == a.name) return a.family;
    return nullptr;
}

const char* GenericFamily(BYTE pitchFamily) {
    // The low two bits hold the pitch and the high four the family. Fixed pitch is tested first,
    // so FIXED_PITCH with FF_ROMAN gives Liberation Mono.
    if ((pitchFamily & 0x03) == FIXED_PITCH || (pitchFamily & 0xF0) == FF_MODERN) return "Liberation Mono";
    if ((pitchFamily & 0xF0) == FF_ROMAN) return "Liberation Serif";
    return "Liberation Sans";
}

BYTE FamilyBits(const std::string& family, bool fixed) {
    std::string f = Lower(family.c_str());
    if (fixed || f.find("mono") != std::string::npos) return FF_MODERN;
    if (f.find("serif") != std::string::npos && f.find("sans") == std::string::npos) return FF_ROMAN;
    return FF_SWISS;
}

// Needs gConfig, so EnsureInit must have run. FcFontMatch gives the nearest font it has, not a
// failure, when the family is missing; RealizeNew finds out by comparing `found` with the name it
// asked for. The outputs are untouched on failure.
bool Match(const char* family, int weight, bool italic, std::string& file, int& index, std::string& found) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // The two weight scales differ: FcWeightFromOpenType turns 400 into 80 and 700 into 200. A
    // weight of 0 or less means normal.
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : FW_NORMAL));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(gConfig, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(gConfig, p, &r);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* f = nullptr;
    FcChar8* fam = nullptr;
    int idx = 0;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch;
    FcPatternGetInteger(m, FC_INDEX, 0, &idx);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) != FcResultMatch) fam = nullptr;
    if (ok) {
        file = reinterpret_cast<const char*>(f);
        index = idx;
        found = fam ? reinterpret_cast<const char*>(fam) : "";
    }
    FcPatternDestroy(m);
    return ok;
}

// A face through the cache of resolved faces, and fontconfig (loaded first)
// for what it does not answer.
bool Resolve(const char* family, int weight, bool italic, std::string& file, int& index, std::string& found) {
    ResolvedFace face;
    // The weight is normalised before the lookup, so 0 and 400 share one entry. The lambda runs
    // only on a miss, which keeps fontconfig unloaded while the cache answers. It runs under the
    // cache's lock and must not call Faces().Resolve.
    const bool ok = Faces().Resolve(FaceRequest{family, weight > 0 ? weight : FW_NORMAL, italic}, &face,
                                    [](const FaceRequest& r, ResolvedFace* out) {
                                        EnsureInit();
                                        return Match(r.family.c_str(), r.weight, r.italic, out->file, out->index,
                                                     out->family);
                                    });
    if (ok) {
        file = face.file;
        index = face.index;
        found = face.family;
    }
    return ok;
}

long Scale(long v, double emPx, int upem) { return std::lround(v * emPx / upem); }

// Nothing is removed from this map, so the pointers that Realize hands out and gRecent holds stay
// valid until the program ends.
std::map<std::string, std::unique_ptr<Realized>>& Cache() {
    static auto* cache = new std::map<std::string, std::unique_ptr<Realized>>;
    return *cache;
}

// The code points for bytes 0x80 to 0x9F, indexed by byte minus 0x80. Decode takes bytes outside
// that range as they are.
const uint16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

int Realized::Advance(uint32_t cp) {
    // A negative entry in latinAdvances means not measured yet; higher code points are kept in the
    // map.
    if (cp < kLatinAdvances && latinAdvances[cp] >= 0) return latinAdvances[cp];
    auto it = advances.find(cp);
    if (it != advances.end()) return it->second;
    auto face = static_cast<FT_Face>(ftFace);
    int adv = 0;
    // Loaded at the size RealizeNew set, with hinting to suit the way the glyph is drawn. The
    // advance is in 64ths of a pixel and is rounded: 470 gives (470 + 32) >> 6 = 7. A glyph that
    // fails to load is stored with advance 0 and not tried again.
    if (FT_Load_Glyph(face, Glyph(cp), FT_LOAD_DEFAULT | (antialias ? 0 : FT_LOAD_TARGET_MONO)) == 0)
        adv = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    if (cp < kLatinAdvances)
        latinAdvances[cp] = adv;
    else
        advances.emplace(cp, adv);
    return adv;
}

uint32_t Realized::Glyph(uint32_t cp) { return FT_Get_Char_Index(static_cast<FT_Face>(ftFace), cp); }

namespace {

// What of a request tells realised fonts apart: the fields of the cache's key.
struct RequestKey {
    char face[LF_FACESIZE] = {};
    LONG height = 0, width = 0, weight = 0;
    BYTE italic = 0, underline = 0, strikeOut = 0, quality = 0, pitchAndFamily = 0;

    // RealizeNew's text key holds the same fields. A LOGFONTA field that starts to affect the
    // result must be added to both, or two different requests would share a font.
    explicit RequestKey(const LOGFONTA& lf)
        : height(lf.lfHeight), width(lf.lfWidth), weight(lf.lfWeight), italic(lf.lfItalic),
          underline(lf.lfUnderline), strikeOut(lf.lfStrikeOut), quality(lf.lfQuality),
          pitchAndFamily(lf.lfPitchAndFamily) {
        // Bytes after the terminator are left out and stay zero, so leftovers in lfFaceName cannot
        // make equal names differ in the memcmp.
        std::memcpy(face, lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    }
    RequestKey() = default;
    bool operator==(const RequestKey& o) const {
        return std::memcmp(face, o.face, sizeof face) == 0 && height == o.height && width == o.width &&
               weight == o.weight && italic == o.italic && underline == o.underline && strikeOut == o.strikeOut &&
               quality == o.quality && pitchAndFamily == o.pitchAndFamily;
    }
};

// The fonts asked for last. Text is measured run by run with the same few
// fonts again and again; these answer without formatting the cache's key.
struct RecentFont {
    RequestKey key;
    Realized* font = nullptr;
};
// A ring of eight slots, filled in turn; a null font marks an unused one. An overwritten font
// stays in Cache and is found there by its text key.
RecentFont gRecent[8];
unsigned gRecentNext = 0;

Realized* RealizeNew(const LOGFONTA& lf);

}  // namespace

Realized* Realize(const LOGFONTA& lf) {
    const RequestKey key(lf);
    for (const RecentFont& r : gRecent)
        if (r.font && r.key == key) return r.font;
    Realized* f = RealizeNew(lf);
    gRecent[gRecentNext] = RecentFont{key, f};
    gRecentNext = (gRecentNext + 1) % (sizeof gRecent / sizeof gRecent[0]);
    return f;
}

namespace {

Realized* RealizeNew(const LOGFONTA& lf) {
    EnsureFreeType();
    char key[160];
    std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%d|%d|%d", lf.lfFaceName, lf.lfHeight, lf.lfWidth, lf.lfWeight,
                  lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfQuality, lf.lfPitchAndFamily);
    auto& cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();

    auto f = std::make_unique<Realized>();
    const char* alias = AliasFamily(lf.lfFaceName);
    // The alias wins over an installed font of the requested name; an empty name goes straight to
    // the generic family.
    const char* want = alias ? alias : (lf.lfFaceName[0] ? lf.lfFaceName : GenericFamily(lf.lfPitchAndFamily));
    std::string file, found;
    int index = 0;
    bool italic = lf.lfItalic != 0;
    bool ok = Resolve(want, lf.lfWeight, italic, file, index, found);
    // Match can succeed with a different family, so the names are compared. If the generic lookup
    // also fails, the first answer is kept.
    if (!ok || Lower(found.c_str()) != Lower(want)) {
        // Not installed: the generic family for the pitch and family bits.
        std::string gfile, gfound;
        int gindex = 0;
        if (Resolve(GenericFamily(lf.lfPitchAndFamily), lf.lfWeight, italic, gfile, gindex, gfound)) {
            file = gfile;
            index = gindex;
            found = gfound;
            ok = true;
        }
    }
    FT_Face face = nullptr;
    if (!ok || FT_New_Face(gFt, file.c_str(), index, &face) != 0) {
        // Last resort: any scalable font fontconfig knows.
        EnsureInit();
        // The configuration is loaded first because the cache may have answered so far without it,
        // and Match uses gConfig directly. Without a usable font the program ends.
        if (!Match("sans-serif", FW_NORMAL, false, file, index, found) ||
            FT_New_Face(gFt, file.c_str(), index, &face) != 0)
            std::abort();
    }
    f->file = file;
    f->index = index;
    f->family = found;
    bool known = alias || Lower(found.c_str()) == Lower(lf.lfFaceName);
    // An aliased or matching request reports the name the caller used: "Arial" stays "Arial"
    // although Liberation Sans is drawn. A substitute reports its own family.
    f->reportFace = known && lf.lfFaceName[0] ? lf.lfFaceName : found;
    f->ftFace = face;

    // units_per_EM is 0 in a font without outlines; the 2048 avoids a division by zero.
    int upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    long winAscent = os2 ? os2->usWinAscent : face->ascender;
    long winDescent = os2 ? os2->usWinDescent : -face->descender;
    double em;
    // A negative height is the em size, a positive one the cell height, and 0 means a cell of 16
    // pixels. With 2048 units per em, winAscent 1854 and winDescent 434, a height of 16 gives 16 *
    // 2048 / 2288 = 14.32, rounded below to 14.328, the nearest 64th.
    if (lf.lfHeight < 0)
        em = -static_cast<double>(lf.lfHeight);
    else if (lf.lfHeight > 0)
        em = static_cast<double>(lf.lfHeight) * upem / static_cast<double>(winAscent + winDescent);
    else
        em = 16.0 * upem / static_cast<double>(winAscent + winDescent);
    // FreeType takes sizes in 64ths, and at 72 dots per inch a point is a pixel. Rounding here
    // makes emPx the size it really uses, and cairo draws at that size too.
    em = std::max(1.0, std::round(em * 64) / 64);
    f->emPx = em;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em * 64), 72, 72);

    // Ascent rounded up (no accent is cut), descent to the nearest pixel.
    f->ascent = static_cast<int>(std::ceil(winAscent * em / upem - 1e-6));
    // Continuing the example, the ascent 12.97 becomes 13 and the descent 3.04 becomes 3, which
    // adds up to the 16 pixels asked for; the internal leading is 16 - 14 = 2.
    f->descent = static_cast<int>(Scale(winDescent, em, upem));
    f->internalLeading = std::max(0, f->ascent + f->descent - static_cast<int>(std::lround(em)));
    long lineGap = hhea ? hhea->Line_Gap : 0;
    long hheaSpan = hhea ? hhea->Ascender - hhea->Descender : winAscent + winDescent;
    // The line gap counts only as far as the win metrics do not already exceed the hhea span: a
    // gap of 67 with 88 extra units gives -21, and so 0.
    f->externalLeading = static_cast<int>(std::max(0L, Scale(lineGap - ((winAscent + winDescent) - hheaSpan), em, upem)));
    f->aveWidth = static_cast<int>(Scale(os2 ? os2->xAvgCharWidth : upem / 2, em, upem));
    f->maxWidth = static_cast<int>(Scale(hhea ? hhea->advance_Width_Max : upem, em, upem));
    f->weight = os2 ? os2->usWeightClass : (lf.lfWeight ? lf.lfWeight : FW_NORMAL);
    f->italic = italic;
    f->underline = lf.lfUnderline != 0;
    f->strikeOut = lf.lfStrikeOut != 0;
    f->fixedPitch = FT_IS_FIXED_WIDTH(face);
    f->family_bits = FamilyBits(found, f->fixedPitch);
    f->antialias = lf.lfQuality != NONANTIALIASED_QUALITY;
    if (post) {
        // The font gives the position as negative below the baseline; here it is a distance
        // downwards. The minimum of 1 keeps a small font's line visible and off the baseline.
        f->underlinePos = static_cast<int>(std::max(1L, Scale(-post->underlinePosition, em, upem)));
        f->underlineThickness = static_cast<int>(std::max(1L, Scale(post->underlineThickness, em, upem)));
    } else {
        f->underlinePos = std::max(1, f->descent / 2);
    }
    if (os2) {
        f->strikePos = static_cast<int>(Scale(os2->yStrikeoutPosition, em, upem));
        f->strikeThickness = static_cast<int>(std::max(1L, Scale(os2->yStrikeoutSize, em, upem)));
    } else {
        f->strikePos = f->ascent / 3;
    }
    if (lf.lfWidth > 0 && f->aveWidth > 0) f->aveWidth = lf.lfWidth;

    // The pattern names the file and index directly, so the glyph numbers from ftFace fit cairo's
    // face. Hinting, antialiasing and emboldening are fixed here so that cairo draws the glyphs as
    // Advance measured them.
    FcPattern* cp = FcPatternCreate();
    FcPatternAddString(cp, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(cp, FC_INDEX, index);
    FcPatternAddBool(cp, FC_HINTING, FcTrue);
    FcPatternAddInteger(cp, FC_HINT_STYLE, FC_HINT_FULL);
    FcPatternAddBool(cp, FC_AUTOHINT, FcFalse);
    FcPatternAddBool(cp, FC_ANTIALIAS, f->antialias ? FcTrue : FcFalse);
    FcPatternAddInteger(cp, FC_RGBA, FC_RGBA_NONE);
    FcPatternAddBool(cp, FC_EMBOLDEN, FcFalse);
    f->cairoFace = cairo_ft_font_face_create_for_pattern(cp);
    FcPatternDestroy(cp);

    Realized* out = f.get();
    cache.emplace(key, std::move(f));
    return out;
}

}  // namespace

std::vector<uint32_t> Decode(const char* text, int count) {
    std::vector<uint32_t> out;
    if (!text || count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    if (QvSystemCodePage() == 1252) {
        for (int i = 0; i < count; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            out.push_back(c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c);
        }
        return out;
    }
    std::string u = QvToUtf8(std::string_view(text, static_cast<size_t>(count)));
    for (size_t i = 0; i < u.size();) {
        auto c = static_cast<unsigned char>(u[i]);
        uint32_t cp = c;
        int n = 1;
        if (c >= 0xF0 && i + 3 < u.size() + 0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        // Each following byte adds six bits: E2 82 AC starts with 2, then 2 * 64 + 2 = 130, then
        // 130 * 64 + 44 = 8364, which is 0x20AC. The bound stops a sequence cut off at the end.
        for (int k = 1; k < n && i + k < u.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(u[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

void RenderGlyphs(Realized* f, const std::vector<uint32_t>& cps, const std::vector<int>& xs, int x0, int y0,
                  int baseline, int w, int h, std::vector<uint8_t>& mask) {
    mask.assign(static_cast<size_t>(w) * h, 0);
    if (w <= 0 || h <= 0 || cps.empty()) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(f->cairoFace));
    cairo_set_font_size(cr, f->emPx);
    cairo_font_options_t* opt = cairo_font_options_create();
    // Set to agree with the face's pattern and with Advance, so that glyphs keep to the positions
    // computed from the measured widths.
    cairo_font_options_set_antialias(opt, f->antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(opt, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
    std::vector<cairo_glyph_t> glyphs(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        glyphs[i].index = f->Glyph(cps[i]);
        // Positions are moved to the bitmap's own origin: a baseline of 20 with y0 of 8 is drawn
        // at 12.
        glyphs[i].x = xs[i] - x0;
        glyphs[i].y = baseline - y0;
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_destroy(cr);
    // cairo may hold back drawing until the flush, so the pixels are read after it.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // Rows are copied singly because cairo pads them: a row of 10 pixels takes 12 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(mask.data() + static_cast<size_t>(y) * w, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w));
    cairo_surface_destroy(s);
}

std::vector<std::string> Families() {
    EnsureInit();
    // The set sorts the names and removes repeats, since several fonts can share a family.
    std::set<std::string> names;
    FcPattern* p = FcPatternCreate();
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(gConfig, p, os);
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* fam = nullptr;
            if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    std::vector<std::string> out;
    // A name that does not fit in lfFaceName with its terminator could not be asked for and is
    // left out.
    for (const std::string& n : names)
        if (n.size() < LF_FACESIZE) out.push_back(n);
    return out;
}

std::vector<StyleInfo> Styles(const std::string& family) {
    EnsureInit();
    std::vector<StyleInfo> out;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_STYLE, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fs = FcFontList(gConfig, p, os);
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* style = nullptr;
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetString(fs->fonts[i], FC_STYLE, 0, &style);
            FcPatternGetInteger(fs->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(fs->fonts[i], FC_SLANT, 0, &slant);
            out.push_back(StyleInfo{style ? reinterpret_cast<const char*>(style) : "Regular",
                                    FcWeightToOpenType(weight), slant != FC_SLANT_ROMAN});
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    // Lighter first, upright before italic at the same weight, then by style name: Regular,
    // Italic, Bold, Bold Italic.
    std::sort(out.begin(), out.end(), [](const StyleInfo& a, const StyleInfo& b) {
        if (a.weight != b.weight) return a.weight < b.weight;
        if (a.italic != b.italic) return !a.italic;
        return a.style < b.style;
    });
    return out;
}

// An alias is answered without checking that its family is installed and without loading the
// configuration. Other names come back in the installed spelling, or empty.
std::string KnownFamily(const char* face) {
    if (const char* a = AliasFamily(face)) return a;
    std::string want = Lower(face);
    for (const std::string& f : Families())
        if (Lower(f.c_str()) == want) return f;
    return "";
}

}  // namespace qvfont

void QvLoadFonts() {
    qvfont::EnsureFreeType();
    if (!qvfont::Faces().Warm()) qvfont::EnsureInit();
}

void QvUsePinnedFonts(const char* reposRoot) {
    // Pinning after this point would leave faces already resolved and later ones coming from
    // different configurations.
    if (qvfont::gConfig || qvfont::gPinned || qvfont::gFacesMade || !reposRoot) return;
    qvfont::PinnedFile() = std::string(reposRoot) + "/resources/fonts/fonts.conf";
    // An unreadable file leaves gPinned false, and the stored path is then not used.
    if (access(qvfont::PinnedFile().c_str(), R_OK) != 0) return;
    setenv("FONTCONFIG_FILE", qvfont::PinnedFile().c_str(), 1);
    qvfont::gPinned = true;
}
