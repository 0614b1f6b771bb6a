// Groups: finding children by id, by point and by place; the tab order and
// the arrow-key neighbour; drawing a group and its children.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/debug_out.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/graphics/frames.h"
#include "framework/windows/pane.h"

namespace {

constexpr int32_t kMainTabGroupClassID = 63;
constexpr int32_t kSingleTabGroupClassID = 66;
constexpr int32_t kRadioGroupClassID = 67;
constexpr int32_t kFindFixedListClassID = 37;
constexpr int32_t kGroupExpanderClassID = 82;
constexpr int16_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int64_t kFarAway = 0x7FFFFFF;
// Boxes whose tops differ by at most this many pixels are one row.
constexpr int32_t kRowSlack = 4;

bool Inside(TQPoint p, const RECT& r) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// The chain from the root down to the box, into `chain` (its room is reused).
void ChainInto(const CBox* box, std::vector<const CBox*>* chain) {
    chain->clear();
    for (const CBox* b = box; b != nullptr; b = b->GetOwner()) chain->push_back(b);
    std::reverse(chain->begin(), chain->end());
}

// Place order of two boxes, given their chains from the root: lifted to
// siblings under their nearest common owner; an ancestor sorts before its
// descendants; under a main tab group the tabs' order decides; otherwise rows
// by top (tops within four pixels are one row), then by left edge.
bool PlaceBefore(const std::vector<const CBox*>& ca, const std::vector<const CBox*>& cb) {
    size_t i = 0;
    while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
    if (i == ca.size()) return i != cb.size();  // a is b's ancestor (or b itself)
    if (i == cb.size()) return false;
    const CBox* sa = ca[i];
    const CBox* sb = cb[i];
    const CGroup* common = i > 0 ? static_cast<const CGroup*>(ca[i - 1]) : nullptr;
    if (common != nullptr && common->IsA(kMainTabGroupClassID)) return common->IndexOf(sa) < common->IndexOf(sb);
    const RECT& ra = sa->GetBounds();
    const RECT& rb = sb->GetBounds();
    if (std::abs(int64_t{ra.top} - rb.top) > kRowSlack) return ra.top < rb.top;
    return ra.left < rb.left;
}

int32_t CollectTabStops(CBox* box, void* user) {
    if (box->GetTabPos() != 0) static_cast<std::vector<CBox*>*>(user)->push_back(box);
    return kForEachGoOn;
}

bool IsTabStop(CBox* box) {
    return box->GetTabPos() != 0 && !box->IsProtected() && !box->IsAGroup() && !box->MeOrAnyParentHidden();
}

struct TabSearch {
    const CBox* from;
    int16_t position;
    int backward;
    CBox* best = nullptr;
    CBox* extreme = nullptr;  // smallest (forward) or largest (backward) for the wrap
};

int32_t VisitTabStop(CBox* box, void* user) {
    TabSearch* s = static_cast<TabSearch*>(user);
    if (!IsTabStop(box)) return kForEachGoOn;
    const int16_t p = box->GetTabPos();
    if (!s->backward) {
        if (p > s->position && (s->best == nullptr || p < s->best->GetTabPos())) s->best = box;
        if (s->extreme == nullptr || p < s->extreme->GetTabPos()) s->extreme = box;
    } else {
        if (p < s->position && (s->best == nullptr || p > s->best->GetTabPos())) s->best = box;
        if (s->extreme == nullptr || p > s->extreme->GetTabPos()) s->extreme = box;
    }
    return kForEachGoOn;
}

struct NearSearch {
    int16_t key;
    RECT from;
    CBox* best = nullptr;
    int64_t cost = kFarAway;
};

int32_t VisitNear(CBox* box, void* user) {
    NearSearch* s = static_cast<NearSearch*>(user);
    if (box->IsAGroup() || box->IsProtected() || box->MeOrAnyParentHidden()) return kForEachGoOn;
    const RECT& b = box->GetFullBounds();
    const int64_t dx = int64_t{b.left} - s->from.left;
    const int64_t dy = int64_t{b.top} - s->from.top;
    int64_t cost = 0;
    switch (s->key) {
        case kKeyLeft:
            if (dx >= 0) return kForEachGoOn;
            cost = std::llabs(dx) + 4 * std::llabs(dy);
            break;
        case kKeyRight:
            if (dx <= 0) return kForEachGoOn;
            cost = std::llabs(dx) + 4 * std::llabs(dy);
            break;
        case kKeyUp:
            if (dy >= 0) return kForEachGoOn;
            cost = std::llabs(dy) + 4 * std::llabs(dx);
            break;
        case kKeyDown:
            if (dy <= 0) return kForEachGoOn;
            cost = std::llabs(dy) + 4 * std::llabs(dx);
            break;
        default:
            return kForEachGoOn;
    }
    if (cost < s->cost) {
        s->cost = cost;
        s->best = box;
    }
    return kForEachGoOn;
}

}  // namespace

int32_t CGroup::IndexOf(const CBox* box) const {
    for (int32_t i = 0; i < fCount; ++i)
        if (fChildren[i] == box) return i;
    return -1;
}

CBox* CGroup::HitChild(TQPoint where, tHitFilter filter, void* data) {
    for (int32_t i = fCount - 1; i >= 0; --i) {
        CBox* child = fChildren[i];
        if (!Inside(where, child->GetBounds())) continue;
        if (filter != nullptr && !filter(child, data)) continue;
        if (!child->IsAGroup()) return child;
        const RECT& b = child->GetBounds();
        return static_cast<CGroup*>(child)->HitChild(TQPoint{where.x - b.left, where.y - b.top}, filter, data);
    }
    return this;
}

CBox* CGroup::GetFirst(int fromEnd) const {
    if (fCount == 0) return nullptr;
    return fromEnd ? fChildren[fCount - 1] : fChildren[0];
}

CBox* CGroup::GetNext(const CBox* box, int backward) const {
    // The columns of a group expander move along its lines.
    if (fOwner != nullptr && fOwner->IsA(kGroupExpanderClassID)) return fOwner->GetNext(box, backward);
    const int32_t i = IndexOf(box);
    if (i < 0) return nullptr;
    return GetNthChild(backward ? i - 1 : i + 1);
}

CBox* CGroup::GetBoxPtr(int16_t id, int16_t subIndex, int nested) {
    if (id == fID) {
        if (subIndex == -1) return GetFirst(1);
        if (subIndex == static_cast<int16_t>(0x8000)) return this;
        if (subIndex == 0) {
            if (IsA(kMainTabGroupClassID) || IsA(kRadioGroupClassID)) {
                TQprintf("CALLING GETBOXPTR ON TAB OR RADIO WITH SUBINDEX=0\n");
                return this;
            }
            return GetFirst(0);
        }
        return GetNthChild(subIndex);
    }
    for (int32_t i = 0; i < fCount; ++i) {
        CBox* child = fChildren[i];
        if (child->IsAGroup()) {
            if (!nested) continue;
            if (CBox* hit = static_cast<CGroup*>(child)->GetBoxPtr(id, subIndex, nested)) return hit;
        } else if (subIndex == 0 && child->GetID() == id) {
            return child;
        }
    }
    return nullptr;
}

CGroup* CGroup::FindGroup(int16_t id, int nested) {
    for (int32_t i = 0; i < fCount; ++i) {
        CBox* child = fChildren[i];
        if (!child->IsAGroup()) continue;
        CGroup* group = static_cast<CGroup*>(child);
        if (group->GetID() == id) return group;
        if (nested)
            if (CGroup* inner = group->FindGroup(id, nested)) return inner;
    }
    return nullptr;
}

void CGroup::GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const {
    if (id != nullptr) *id = box != nullptr ? box->GetID() : 0;
    if (subIndex != nullptr) *subIndex = 0;
}

int16_t CGroup::SortTabsByPos(CBox* box, int32_t, int32_t* count) {
    box->SetTabPos(32767);
    std::vector<CBox*> stops;
    for (CGroup* g = this; g != nullptr; g = g->GetOwner()) {
        stops.clear();
        g->ForEachChild(-1, kForEachAll, CollectTabStops, &stops);
        if (stops.size() >= 2) break;
    }
    if (count != nullptr) *count = static_cast<int32_t>(stops.size());
    // The box's neighbours in place order, stops of equal place keeping their
    // tree order: the stop just before it and the first stop after it, found
    // in one pass (a box added to a long form costs one look at each stop, not
    // a sort of them all).
    std::vector<const CBox*> boxChain, chain, before, after;
    ChainInto(box, &boxChain);
    CBox* previous = nullptr;
    CBox* next = nullptr;
    bool found = false;
    for (CBox* stop : stops) {
        if (stop == box) {
            found = true;
            continue;
        }
        ChainInto(stop, &chain);
        const bool comesBefore = found ? PlaceBefore(chain, boxChain) : !PlaceBefore(boxChain, chain);
        if (comesBefore) {
            // Of the stops before the box, the last in place order; a later
            // stop of equal place is the later one.
            if (previous == nullptr || !PlaceBefore(chain, before)) {
                previous = stop;
                before.swap(chain);
            }
        } else if (next == nullptr || PlaceBefore(chain, after)) {
            next = stop;
            after.swap(chain);
        }
    }
    if (!found) return 1;
    if (previous == nullptr) return next != nullptr ? next->GetTabPos() : 1;
    return static_cast<int16_t>(previous->GetTabPos() + 1);
}

CBox* CGroup::FindNear(int16_t key, const RECT* from) {
    NearSearch search;
    search.key = key;
    search.from = from != nullptr ? *from : RECT{};
    ForEachChild(-1, kForEachVisible, VisitNear, &search);
    return search.best;
}

CBox* CGroup::GetNextTabField(CBox* box, int backward, int* wrapped, int16_t key) {
    if (wrapped != nullptr) *wrapped = 0;
    if (key >= kKeyLeft && key <= kKeyDown) {
        RECT from = box != nullptr ? box->GetFullBounds() : RECT{};
        return FindNear(key, &from);
    }
    TabSearch search;
    search.from = box;
    search.position = box != nullptr ? box->GetTabPos() : 0;
    search.backward = backward;
    ForEachChild(-1, kForEachVisible, VisitTabStop, &search);
    if (search.best != nullptr) return search.best;
    if (search.extreme != nullptr && box != nullptr && wrapped != nullptr) *wrapped = 1;
    return search.extreme;
}

int CGroup::SwapChild(CBox* oldBox, CBox* newBox) {
    const int32_t i = IndexOf(oldBox);
    if (i < 0 || newBox == nullptr) return 0;
    fChildren[i] = newBox;
    newBox->SetTabPos(oldBox->GetTabPos());
    newBox->SetOwner(this);
    oldBox->SetOwner(nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

void CGroup::FillGroupContents(int eraseWhenEditable) {
    if ((fAttributes & kBoxTransparent) != 0) return;
    if (!g3DLook || (eraseWhenEditable && IsEditable())) {
        TQEraseRect(&fAbsBounds);
    } else if (gFormBackgroundImage != nullptr && gTileImageProc != nullptr) {
        gTileImageProc(gFormBackgroundImage, &fAbsBounds, 0, 0);
    } else {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const TQRGBColour old = TQRGBForeColour(TQRGBColour{GetRValue(face), GetGValue(face), GetBValue(face), 0});
        TQPaintRect(&fAbsBounds);
        TQRGBForeColour(old);
    }
}

void CGroup::DrawChildren() {
    RECT clip{};
    TQGetClipRect(&clip);
    const bool clipped = clip.right > clip.left && clip.bottom > clip.top;
    for (int32_t i = 0; i < fCount; ++i) {
        CBox* child = fChildren[i];
        if ((child->GetAttrs() & kBoxHidden) != 0) continue;
        const RECT& b = child->GetFullBounds();
        if (clipped && (b.right < clip.left || b.left > clip.right || b.bottom < clip.top || b.top > clip.bottom))
            continue;
        if (!TQIsRectVisible(&b)) continue;
        child->Draw(kDrawAll);
    }
}

void CGroup::Draw(int flags) {
    if (!TQIsRectVisible(&fAbsBounds) || (flags & kDrawContents) == 0) return;
    FillGroupContents(0);
    DrawChildren();
}

void CPaneBox::Draw(int flags) {
    RECT clip{};
    TQGetClipRect(&clip);
    if (clip.right > fAbsBounds.right || clip.bottom > fAbsBounds.bottom) {
        // The part of the clip right of and below the tree gets the form's background.
        const RECT saved = fAbsBounds;
        RECT right{std::max(fAbsBounds.right, clip.left), clip.top, clip.right, clip.bottom};
        RECT below{clip.left, std::max(fAbsBounds.bottom, clip.top), clip.right, clip.bottom};
        for (const RECT& r : {right, below}) {
            if (r.right <= r.left || r.bottom <= r.top) continue;
            fAbsBounds = r;
            FillGroupContents(0);
        }
        fAbsBounds = saved;
    }
    CGroup::Draw(flags);
}

void CBoxArray::Draw(int flags) {
    if ((flags & kDrawFrame) != 0) DrawFrame();
    if ((flags & kDrawContents) == 0) return;
    FillGroupContents(1);
    RECT clip{};
    TQGetClipRect(&clip);
    const bool clipped = clip.right > clip.left && clip.bottom > clip.top;
    for (int32_t i = 0; i < fCount; ++i) {
        CBox* row = fChildren[i];
        const RECT& b = row->GetFullBounds();
        if (clipped && (b.top > clip.bottom || b.left > clip.right)) break;
        if ((row->GetAttrs() & kBoxHidden) != 0) continue;
        if (clipped && (b.bottom < clip.top || b.right < clip.left)) continue;
        row->Draw(kDrawAll);
    }
}
