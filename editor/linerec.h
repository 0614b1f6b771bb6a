// The records the editing pane keeps about its laid-out text: one line of the
// layout, and the position record of one text offset (where it lies on which
// line, and where the caret stands for it).
#pragma once

#include <cstdint>

#include "document/doctypes.h"

// Line flags.
enum : uint16_t {
    kLineHardReturn = 0x01,  // ends with a carriage return
    kLinePageBreak = 0x02,   // holds a page break
    kLineFloatPict = 0x04,   // the own line of a floating picture
    kLineRule = 0x08,        // holds a rule
    kLineParaEnd = 0x10,     // ends a paragraph
    kLinePageStart = 0x20,   // starts a page (page modes)
};

struct tLineRec {
    int32_t start = -1;  // first offset; the line ends where the next begins
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t ascent = 0;
    int32_t height = 0;
    int32_t shift = 0;      // justification shift
    int32_t paraLine = -1;  // number of the line within its paragraph
    uint16_t flags = 0;
    uint16_t indentSum = 0;  // left + right + first-line indent of a paragraph style

    bool operator==(const tLineRec&) const = default;
    tLongRect Rect() const { return tLongRect{top, left, bottom, right}; }
};

// The view modes of the pane.
enum tDocViewMode : int32_t {
    kViewNormal = 0,
    kViewPageLayout = 1,
    kViewPage = 2,
    kViewSlideshow = 3,
};

struct tSelectInfo {
    int32_t offset = 0;
    int32_t line = -1;  // -1: the record is not valid
    int32_t lineInPara = 0;
    int32_t lineStart = -1;
    int32_t lineLength = -1;
    double x = 0;
    double lineBottomF = 0;
    int32_t pointV = 0;
    int32_t pointH = 0;
    tLongRect lineRect;
    int32_t caretHeight = 0;
    int32_t lineAscent = 0;
    int32_t caretAscent = 0;
    int16_t lineShift = 0;
    uint16_t lineFlags = 0;
    double textStartX = 0;
    int32_t eolSense = 0;  // 1: a soft line end belongs to the earlier line
    int32_t page = 0;

    void Reset() { *this = tSelectInfo{0, -1, 0, -1, -1}; }
    void Invalidate() { line = -1; }
    bool IsValid() const { return line >= 0; }
};

// Where a body object goes, decided during one layout.
struct tObjPlaceRec {
    int32_t offset = 0;
    class CBodyObject* object = nullptr;
    class CStyle* style = nullptr;
    tLongRect oldRect;
    tLongRect newRect;
    int16_t space = 0;
};
