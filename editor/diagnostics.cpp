// Dumps of the pane's data on the debug console: the text, the laid-out
// lines, the runs, the styles, the fonts, the body objects and the document
// images. They change nothing; the Ctrl+Q keys choose them.
#include <algorithm>
#include <string>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "framework/exchange/parceltypes.h"

namespace {

// Bytes of text that DumpTheText prints on each line.
constexpr int32_t kTextBlock = 40;

// Bytes with control characters made visible.
std::string Visible(const char* bytes, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        // Without the unsigned type, bytes from 128 up could be negative, fall below 32 and be
        // printed as control codes.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') out += "<CR>";
        else if (c == '\t') out += "<TAB>";
        else if (c == 12) out += "<FF>";
        else if (c < 32) {
            char hex[8];
            // Lower-case hex without padding: byte 10 becomes "<a>" and byte 31 "<1f>", so eight
            // characters are ample.
            snprintf(hex, sizeof hex, "<%x>", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// A null string prints as empty, so the dumps can pass its result to %s without a test.
std::string Text(const tDocString& s) { return s ? *s : std::string(); }

// An unknown class id still gets a name, so a damaged or new style shows up in the dump instead of
// stopping it.
const char* StyleClassName(int32_t id) {
    switch (id) {
        case kClassStyle: return "CStyle";
        case kClassTextStyle: return "CTextStyle";
        case kClassPictureStyle: return "CPictureStyle";
        case kClassMarkerStyle: return "CMarkerStyle";
        case kClassRuleStyle: return "CRuleStyle";
        case kClassPageBreakStyle: return "CPageBreakStyle";
        case kClassTableStyle: return "CTableStyle";
        default: return "CRogueStyle";
    }
}

const char* ObjectClassName(int32_t id) {
    switch (id) {
        case kClassBodyText: return "CBodyText";
        case kClassBodyPicture: return "CBodyPicture";
        case kClassBodyLink: return "CBodyLink";
        case kClassBodyLabel: return "CBodyLabel";
        case kClassBodyRule: return "CBodyRule";
        case kClassBodyTable: return "CBodyTable";
        case kClassBodyCell: return "CBodyCell";
        case kClassBodyDocProps: return "CBodyDocProps";
        case kClassBodyQuote: return "CBodyQuote";
        case kClassBodyPageBreak: return "CBodyPageBreak";
        case kClassBodyParaRenum: return "CBodyParaRenum";
        default: return "CWeirdBodyObject";
    }
}

std::string DropTypeName(int32_t type) {
    // Indexed directly by type number, so the names must stay in the order of the type constants;
    // one put in the middle shifts all those after it. An entry left out at the end would be null,
    // which must not be turned into a std::string.
    static const char* const kNames[kLastDropDataType + 1] = {
        "dtNull",        "dtCFile",   "dtGenericFileInfo", "dtCreateCFile", "dtQVObject",      "dtText",
        "dtPCText",      "dtMacPICT", "dtMacCICN",         "dtMacSnd",      "dtMSWDIB",        "dtMSWWAV",
        "dtRTF",         "dtTQStyledText", "dtMacStylText", "dtURL",        "dtQVPoint",       "dtQVFields",
        "dtQVForms",     "dtURLName", "dtFileContents",    "dtQVBlobData",  "dtQVToolBarPlace", "dtQVGif",
        "dtPNG",         "dtQVs2",    "dtQVs3",            "dtQVs4",        "dtHTML"};
    if (type >= 0 && type <= kLastDropDataType) return kNames[type];
    // Numbers outside the table are printed as they are: -1 becomes "dt-1".
    return "dt" + std::to_string(type);
}

// The names carry their own line ends, which is why DumpAnImage prints them with a bare "%s".
const char* ViewStateName(int32_t state) {
    switch (state) {
        case kViewUnInitialized: return "UnInitialized\n";
        case kViewUnviewable: return "Unviewable\n";
        case kViewDownloading: return "Downloading\n";
        case kViewReadyToView: return "ReadyToView\n";
        default: return "?\n";
    }
}

// Prints top, left, bottom, right, in that order. The casts match the %ld format whatever the
// width of the rectangle's fields.
void PrintRect(const char* label, const tLongRect& r) {
    TQprintf("%s(%ld,%ld,%ld,%ld)", label, long(r.top), long(r.left), long(r.bottom), long(r.right));
}

}  // namespace

// Accepts any range and returns the part that lies in the text. With 100 bytes of text, start 90
// and length 40 give the last 10 bytes, and start 120 gives an empty string.
std::string CDocEditPane::TextRange(int32_t start, int32_t length) const {
    start = std::clamp<int32_t>(start, 0, textLength);
    // Uses the start already clamped above, so the upper limit can't be negative.
    length = std::clamp<int32_t>(length, 0, textLength - start);
    std::string bytes(size_t(length), '\0');
    if (length > 0) text.CopyTextBlock(bytes.data(), start, length);
    return bytes;
}

void CDocEditPane::DumpTextRun(int32_t start, int32_t length) {
    const std::string bytes = TextRange(start, length);
    // A zero byte has become "<0>" by now, so %s doesn't stop early on text that contains one.
    TQprintf("\"%s\"\n", Visible(bytes.data(), int32_t(bytes.size())).c_str());
}

void CDocEditPane::DumpTheText() {
    TQprintf(">>There are %ld bytes of text.\n", long(textLength));
    // The last block is cut to what remains: 100 bytes print as blocks at 0, 40 and 80, the last
    // with 20 bytes.
    for (int32_t at = 0; at < textLength; at += kTextBlock) {
        TQprintf("%6ld: ", long(at));
        DumpTextRun(at, std::min(kTextBlock, textLength - at));
    }
}

void CDocEditPane::DumpALine(size_t index) {
    // An index past the last line prints nothing.
    if (index >= lineArray.size()) return;
    const tLineRec& line = lineArray[index];
    // The end comes from LineEnd, and the length printed is its distance from the line's start.
    const int32_t end = LineEnd(index);
    TQprintf("%4ld: offset %ld len %ld height %ld ascent %ld shift %ld index %ld ", long(index), long(line.start),
             long(end - line.start), long(line.height), long(line.ascent), long(line.shift), long(line.paraLine));
    PrintRect("rect ", line.Rect());
    TQprintf(" flags %x ", unsigned(line.flags));
    DumpTextRun(line.start, end - line.start);
}

void CDocEditPane::DumpLines() {
    // The legend gives the flag values in hex, matching the %x that DumpALine uses.
    TQprintf("There are %ld lines.  Flags: 1->CR,2->FF,4->Pic,8->HR,10->ParaBrk,20->SPg\n", long(lineArray.size()));
    for (size_t i = 0; i < lineArray.size(); ++i) DumpALine(i);
}

// The start comes from the caller, because it is worked out from the lengths of the runs before
// this one.
void CDocEditPane::DumpARun(const CStyleRun* run, int32_t start) {
    TQprintf("  start %ld len %ld style %p object %p ", long(start), long(run->length),
             static_cast<const void*>(run->style), static_cast<const void*>(run->object));
    DumpTextRun(start, run->length);
}

void CDocEditPane::DumpRuns() {
    TQprintf("There are %ld runs\n", long(styleManager.RunCount()));
    int32_t start = 0;
    for (const CStyleRun* run = styleManager.FirstRun(); run; run = run->next) {
        DumpARun(run, start);
        // Runs of 5, 3 and 4 bytes start at 0, 5 and 8. A negative length counts as 0, so a bad
        // run can't move the later starts backwards.
        start += std::max<int32_t>(run->length, 0);
    }
}

// Prints the fields common to all styles, then those of the text, picture or rule class. The other
// classes have only the common part printed.
void CDocEditPane::DumpAStyle(const CStyle* style) {
    if (!style) {
        TQprintf("  >>Null Style!\n");
        return;
    }
    TQprintf("  %p refs %ld %s attrs %lx\n", static_cast<const void*>(style), long(style->GetRefCount()),
             StyleClassName(style->ClassID()), static_cast<unsigned long>(style->attributes));
    TQprintf("    spacing line %d para %d margins %d,%d indents left %d right %d first %d justify %ld\n",
             style->lineSpacing, style->paraSpacing, style->leftMargin, style->rightMargin, style->leftIndent,
             style->rightIndent, style->firstIndent, long(style->alignment));
    TQprintf("    tabs %d:", style->tabCount);
    // Bounded by both the count and the size of the array, so a count that is too large doesn't
    // read past the end.
    for (int16_t i = 0; i < style->tabCount && size_t(i) < style->tabs.size(); ++i) TQprintf(" %d", style->tabs[size_t(i)]);
    TQprintf("\n    colours fore %08lx back %08lx\n", static_cast<unsigned long>(style->foreColour),
             static_cast<unsigned long>(style->backColour));
    // The class id decides the cast, so each static_cast is made only on an object that reports
    // that class.
    switch (style->ClassID()) {
        case kClassTextStyle: {
            const auto* t = static_cast<const CTextStyle*>(style);
            TQprintf("    font %p index %d face %x size %d\n", static_cast<const void*>(t->font), t->GetFontIndex(),
                     unsigned(t->face), t->size);
            break;
        }
        case kClassPictureStyle: {
            const auto* p = static_cast<const CPictureStyle*>(style);
            TQprintf("    space %d align %ld\n", p->space, long(p->pictAlign));
            break;
        }
        case kClassRuleStyle: {
            const auto* r = static_cast<const CRuleStyle*>(style);
            TQprintf("    rule height %d width %d\n", r->GetRuleHeight(), r->GetRuleWidth());
            break;
        }
        default: break;
    }
}

void CDocEditPane::DumpStyles() {
    const auto& styles = styleManager.Styles();
    // The count is the list's own figure while the loop follows the links, so a difference between
    // the two shows in the dump.
    TQprintf("There are %ld styles:\n", long(styles.count));
    for (const CStyle* style = styles.head; style; style = style->next) DumpAStyle(style);
}

void CDocEditPane::DumpAFont(const CFontDef* font) {
    if (!font) {
        TQprintf("  >>Null Font!\n");
        return;
    }
    TQprintf("  %p refs %ld index %d charset %u direction %ld case sensitive %ld name \"%s\"\n",
             static_cast<const void*>(font), long(font->GetRefCount()), font->fontIndex, unsigned(font->charset),
             long(font->direction), long(font->contextSensitive), Text(font->name).c_str());
}

void CDocEditPane::DumpFonts() {
    const auto& fonts = styleManager.Fonts();
    TQprintf("There are %ld fonts:\n", long(fonts.count));
    for (const CFontDef* font = fonts.head; font; font = font->next) DumpAFont(font);
}

// Prints address, reference count, rectangle and class for any object, then the details by class.
// Classes without a case here, such as CBodyRule and CBodyQuote, end after the first line.
void CDocEditPane::DumpAnObject(const CBodyObject* object) {
    if (!object) {
        TQprintf("  >>Null Object!\n");
        return;
    }
    TQprintf("  %p refs %ld ", static_cast<const void*>(object), long(object->GetRefCount()));
    PrintRect("rect ", object->rect);
    TQprintf(" %s\n", ObjectClassName(object->ClassID()));
    switch (object->ClassID()) {
        case kClassBodyPicture: {
            const auto* p = static_cast<const CBodyPicture*>(object);
            TQprintf("    type %s size %ldx%ld file \"%s\" comment \"%s\" image %p\n", DropTypeName(p->dataType).c_str(),
                     long(p->width), long(p->height), Text(p->attachName).c_str(), Text(p->comment).c_str(),
                     static_cast<const void*>(p->image));
            break;
        }
        case kClassBodyLink: {
            const auto* l = static_cast<const CBodyLink*>(object);
            // Bit 0x2 is tested before 0x1, so flags of 3 print as "named"; with neither bit set
            // the window is "same".
            TQprintf("    destination \"%s\" window %s target \"%s\" flags %x title \"%s\"\n",
                     Text(l->targetURL).c_str(), (l->linkFlags & 0x2) ? "named" : ((l->linkFlags & 0x1) ? "new" : "same"),
                     Text(l->targetWind).c_str(), unsigned(l->linkFlags), Text(l->title).c_str());
            break;
        }
        case kClassBodyLabel:
            TQprintf("    name \"%s\"\n", Text(static_cast<const CBodyLabel*>(object)->labelName).c_str());
            break;
        case kClassBodyTable: {
            const auto* t = static_cast<const CBodyTable*>(object);
            // Widths are printed as pixels/percent pairs, for the table and then for each column;
            // the doubled sign in the format prints a single percent sign.
            TQprintf("    rows %d columns %d width %d/%d%%:", t->rows, t->columns, t->tableWidth.pixels,
                     t->tableWidth.percent);
            for (int32_t c = 0; c < t->columns; ++c) {
                const tCmpTblWidth w = t->GetColumnWidth(c);
                TQprintf(" %d/%d%%", w.pixels, w.percent);
            }
            TQprintf("\n");
            break;
        }
        case kClassBodyCell: {
            const auto* c = static_cast<const CBodyCell*>(object);
            TQprintf("    flags %x columns %d rows %d\n", unsigned(c->cellFlags), c->columnSpan, c->rowSpan);
            break;
        }
        case kClassBodyParaRenum:
            TQprintf("    number %ld\n", long(static_cast<const CBodyParaRenum*>(object)->newNumber));
            break;
        default: break;
    }
}

void CDocEditPane::DumpObjects() {
    const auto& objects = styleManager.Objects();
    TQprintf("There are %ld objects:\n", long(objects.count));
    for (const CBodyObject* object = objects.head; object; object = object->next) DumpAnObject(object);
}

void CDocEditPane::DumpAnImage(CDocImage* image) {
    if (!image) {
        TQprintf("  >>Null Image!\n");
        return;
    }
    TQPoint size{};
    image->GetSize(&size);
    TQprintf("  %p refs %ld crc %08lx name \"%s\" size %ldx%ld ", static_cast<const void*>(image),
             long(image->GetRefCount()), static_cast<unsigned long>(image->GetCRC()), Text(image->AttachName()).c_str(),
             long(size.x), long(size.y));
    TQprintf("%s", ViewStateName(image->GetViewState()));
}

void CDocEditPane::DumpImages() {
    TQprintf("There are %ld images:\n", long(imageCount));
    // The images hang on a list of the pane itself, unlike the styles, fonts and objects, which
    // come from the style manager.
    for (CDocImage* image = images; image; image = image->next) DumpAnImage(image);
}

namespace {

// Runs one operation over 100 values a million times, 100 million operations in all, and returns
// the ticks taken. An op that matches no case only loads and stores each value, which gives the
// cost of the loop itself.
template <class T>
long TimedPasses(char op, T* values) {
    const long began = TQTickCount();
    for (int pass = 0; pass < 1000000; ++pass) {
        for (int i = 0; i < 100; ++i) {
            // The volatile access makes every load and store happen; without it the compiler could
            // drop or merge the passes and leave nothing to time.
            volatile T* v = values;
            switch (op) {
                // The factor is so close to 1 that a million passes enlarge a double only by about
                // a tenth, so the values stay finite.
                case '*': v[i] = v[i] * T(1.0000001); break;
                case '/': v[i] = v[i] / T(1.0000001); break;
                case '+': v[i] = v[i] + T(0.5); break;
                case '-': v[i] = v[i] - T(0.5); break;
                default: v[i] = v[i]; break;
            }
        }
    }
    return TQTickDiff(static_cast<unsigned long>(TQTickCount()), static_cast<unsigned long>(began));
}

// Times the four operations in turn on one array, so each starts from the values the previous one
// left. The overhead in ticks is taken off every result.
template <class T>
void TimeOperations(const char* kind, long overhead) {
    T values[100];
    // Starts with 1 to 100, so no value is zero and the multiply and divide have real work to do.
    for (int i = 0; i < 100; ++i) values[i] = T(i + 1);
    static const struct {
        char op;
        const char* name;
    } kOps[] = {{'*', "multiply"}, {'/', "divide"}, {'+', "add"}, {'-', "subtract"}};
    for (const auto& o : kOps) {
        const long ticks = TimedPasses(o.op, values) - overhead;
        TQprintf("%s %s:", kind, o.name);
        // The 6000 fits ticks of a sixtieth of a second: 100 million operations in t ticks are
        // 100,000,000 / (t * 16,666.7) per microsecond, or 6000 / t. A result of 60 ticks prints
        // 100/us. The test above keeps out a zero or negative count, which subtracting the
        // overhead can produce.
        if (ticks > 0) TQprintf(" %f/us\n", 6000.0 / double(ticks));
        else TQprintf(" too fast to measure\n");
    }
}

}  // namespace

// Runs nine timings one after another, one for the overhead and four for each type, and returns
// only when all are done.
void TQFlopTest() {
    TQprintf("TQ Flop Test\n");
    float scratch[100] = {};
    // Op 0 matches no operation, so this measures the loop with its loads and stores alone.
    const long overhead = TimedPasses<float>(0, scratch);
    TQprintf("loop overhead %ld ticks\n", overhead);
    TimeOperations<float>("float", overhead);
    TimeOperations<double>("double", overhead);
}
