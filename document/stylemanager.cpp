/*
 * Tiles a document's text with a linked list of runs and points each run at shared,
 * reference-counted styles and objects kept in tables. An edit arrives through ContentChanged,
 * which stretches or shrinks runs; a formatting change arrives through ChangeStyle, which splits
 * runs at the range's ends, builds modified copies of their styles and merges equal neighbours
 * afterwards. Because equal styles are interned to one pointer, runs can be compared by address. A
 * pointer must go through its Add method before its count is raised, since interning may exchange
 * it for an existing equal. The rest walks runs for callbacks, finds common attributes and builds
 * file names.
 */
#include "document/stylemanager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/docowner.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"

// ---- Disposal ----

void CStyleManager::DisposeDataTables() {
    // Runs are freed here without releasing their styles and objects one by one, because the
    // tables holding those are emptied right after.
    while (runHead) {
        CStyleRun* r = runHead;
        runHead = r->next;
        delete r;
    }
    runTail = nullptr;
    runCount = 0;
    // Styles first: their destructors leave table members alone.
    styles.DeleteAll();
    objects.DeleteAll();
    fonts.DeleteAll();
    revisions.DeleteAll();
    numSpecs.DeleteAll();
    UpdateStats();
}

int32_t CStyleManager::TextLength() const {
    if (!pane || !pane->GetTextObject()) return 0;
    return pane->GetTextObject()->GetLength();
}

// The statistics are a snapshot. InsertRun and AddStyle do not refresh them, so call this before
// reading Stats after such a change.
void CStyleManager::UpdateStats() {
    stats.fonts = fonts.count;
    stats.numSpecs = numSpecs.count;
    stats.revisions = revisions.count;
    stats.styles = styles.count;
    stats.objects = objects.count;
    stats.runs = runCount;
}

// ---- Runs ----

CStyleRun* CStyleManager::RunFromOffset(int32_t o, int atBoundary, int32_t* runStart) const {
    int32_t length = TextLength();
    if (o < 0 || o > length) return nullptr;
    // Empty text can still have a run that carries the style for what is typed next; the result is
    // null if the list is empty too.
    if (length == 0) {
        if (runStart) *runStart = 0;
        return runHead;
    }
    int64_t s = 0;
    for (CStyleRun* r = runHead; r; r = r->next) {
        int64_t end = s + r->length;
        // An offset between two runs belongs to the left one unless atBoundary is set. With runs
        // of 5 and 3, offset 5 gives the first run, or with atBoundary the second, starting at 5.
        // Offset 8, the end of the text, gives the last run either way.
        if (o < end || (o == end && !(atBoundary && o < length && r->next))) {
            if (runStart) *runStart = int32_t(s);
            return r;
        }
        s = end;
    }
    // The runs end before the offset: the caller gets null, and runStart holds the total length of
    // the runs.
    if (runStart) *runStart = int32_t(s);
    return nullptr;
}

CStyle* CStyleManager::StyleFromOffset(int32_t offset, int atBoundary) const {
    CStyleRun* r = RunFromOffset(offset, atBoundary, nullptr);
    return r ? r->style : nullptr;
}

// A null after puts the run at the head. Its next is read before the neighbours are rewired, as
// after->next is overwritten below. The address of runHead in ownerTable is the membership mark
// that HasRun tests.
void CStyleManager::LinkRunAfter(CStyleRun* run, CStyleRun* after) {
    run->prev = after;
    run->next = after ? after->next : runHead;
    if (run->next) run->next->prev = run; else runTail = run;
    if (after) after->next = run; else runHead = run;
    run->ownerTable = &runHead;
    ++runCount;
}

// AddStyle may replace run->style with an equal style from the table, so the count is raised
// afterwards, on the pointer the run really keeps. AddObject's answer is ignored because an object
// already in the table still gains a holder.
void CStyleManager::RegisterRun(CStyleRun* run) {
    if (run->style) {
        AddStyle(&run->style);
        run->style->ModifyRefCount(1);
    }
    if (run->object) {
        AddObject(&run->object);
        run->object->ModifyRefCount(1);
    }
}

// Refuses a run that is already linked and an anchor that is not in this list; either would
// corrupt the links. A null after inserts at the front.
int CStyleManager::InsertRun(CStyleRun* run, CStyleRun* after) {
    if (!run || HasRun(run) || (after && !HasRun(after))) return 0;
    LinkRunAfter(run, after);
    RegisterRun(run);
    return 1;
}

int CStyleManager::AppendRun(CStyleRun* run) {
    if (!run || HasRun(run)) return 0;
    LinkRunAfter(run, runTail);
    RegisterRun(run);
    return 1;
}

// DeleteStyle clears only this local parameter, so the caller's own pointer is left dangling if
// the last hold was dropped here.
void CStyleManager::ReleaseStyle(CStyle* style) {
    if (style && style->ModifyRefCount(-1) < 1) DeleteStyle(&style);
}

void CStyleManager::ReleaseObject(CBodyObject* object) {
    if (object && object->ModifyRefCount(-1) < 1) DeleteObject(&object);
}

// Frees the run and gives up its holds, so a caller walking the list must fetch next beforehand.
int CStyleManager::DeleteRun(CStyleRun** pr) {
    if (!pr || !HasRun(*pr)) return 0;
    CStyleRun* r = *pr;
    ReleaseStyle(r->style);
    ReleaseObject(r->object);
    if (r->prev) r->prev->next = r->next; else runHead = r->next;
    if (r->next) r->next->prev = r->prev; else runTail = r->prev;
    --runCount;
    delete r;
    *pr = nullptr;
    return 1;
}

void CStyleManager::MergeSameStyleRuns(CStyleRun* r) {
    if (!HasRun(r)) return;
    // Comparing pointers is enough since equal styles are interned. The walk goes on to the end of
    // the list, and r stays put after a merge so that three equal runs in a row become one. The
    // shared style survives DeleteRun because r has its own hold.
    while (r->next) {
        CStyleRun* n = r->next;
        if (n->style == r->style && n->object == r->object) {
            r->ModifyLength(n->length);
            DeleteRun(&n);
        } else {
            r = n;
        }
    }
}

void CStyleManager::ContentChanged(int32_t o, int32_t n) {
    // The text must already have changed when this is called: a length of zero here means all of
    // it was deleted, and no run is kept.
    if (TextLength() == 0) {
        while (runHead) {
            CStyleRun* r = runHead;
            DeleteRun(&r);
        }
        UpdateStats();
        return;
    }
    // Inserted text joins the run to its left: with runs of 5 and 3, inserting 2 at offset 5 gives
    // 7 and 3. The number of runs stays the same.
    if (n >= 0) {
        if (CStyleRun* r = RunFromOffset(o, 0, nullptr)) r->ModifyLength(n);
        return;
    }
    // For a deletion, d counts the characters still to be taken from the runs, in 64 bits so that
    // negating the smallest value cannot overflow.
    int64_t d = -int64_t(n);
    int32_t s = 0;
    CStyleRun* r = RunFromOffset(o, 1, &s);
    bool deleted = false;
    if (r && s < o) {
        // The run starts before the deletion, so its first part stays; e is what it has beyond o.
        // For a run of 10 at 0, deleting 4 at 3 leaves 6, while deleting 9 at 3 leaves 3 and
        // passes 2 on to the following runs.
        int64_t e = int64_t(r->length) - (o - s);
        if (e < d) {
            r->length = o - s;
            d -= e;
        } else {
            r->ModifyLength(int32_t(-d));
            d = 0;
        }
        r = r->next;
    }
    while (r && d > 0) {
        // Fetched first because DeleteRun frees r.
        CStyleRun* next = r->next;
        if (r->length <= d) {
            d -= r->length;
            DeleteRun(&r);
            deleted = true;
        } else {
            r->ModifyLength(int32_t(-d));
            d = 0;
        }
        r = next;
    }
    // Removing whole runs can bring two runs of the same style together. Looking up o without
    // atBoundary finds the run on the left of the gap, so the merge can reach across it.
    if (deleted)
        if (CStyleRun* m = RunFromOffset(o, 0, nullptr)) MergeSameStyleRuns(m);
    UpdateStats();
}

// The range must be non-empty and lie within the text, otherwise nothing happens. If an object is
// placed, the caller's pointer is set to null and the object belongs to the manager from then on.
void CStyleManager::ChangeStyle(int32_t a, int32_t b, CStyle* style, const tStyleModeSet* set, CBodyObject** object,
                                int relayout) {
    if (b < a || a < 0 || b > TextLength() || a == b) return;
    int32_t s = 0;
    CStyleRun* first = RunFromOffset(a, 1, &s);
    if (!first) return;
    CStyleRun* r = first;
    // The range starts inside a run: the left part keeps the run and the new run takes the rest.
    // InsertRun counts the new run's hold on the style.
    if (s != a) {
        auto* split = new CStyleRun;
        split->length = r->length - (a - s);
        split->style = r->style;
        r->length = a - s;
        InsertRun(split, r);
        r = split;
    }
    CStyleRun* e = r;
    // Finds the run containing the last character of the range; es is the offset where that run
    // starts.
    int64_t es = a;
    while (es + e->length < b && e->next) {
        es += e->length;
        e = e->next;
    }
    // Here the new run is the left part, placed before e, which keeps the tail. For one run of 10
    // and the range 2 to 6, the first split gives 2 and 8, and this one gives 2, 4 and 4.
    if (es + e->length > b) {
        auto* split = new CStyleRun;
        split->length = int32_t(b - es);
        split->style = e->style;
        e->length -= split->length;
        InsertRun(split, e->prev);
        // With the whole range in one run, the start must move to the new piece too, or the loop
        // below would begin after its own end and change the wrong runs.
        if (r == e) r = split;
        e = split;
    }
    CStyleRun* mergeFrom = r->prev ? r->prev : r;
    if (set) {
        for (CStyleRun* x = r;; x = x->next) {
            CStyle* newStyle = x->style;
            // A change that makes no difference comes back as the same interned pointer, and the
            // run is then left alone.
            if (StyleArrayOperate(&newStyle, style, set, x == r) && newStyle != x->style) {
                CStyle* old = x->style;
                newStyle->ModifyRefCount(1);
                x->style = newStyle;
                ReleaseStyle(old);
            }
            // The first run of a fitting class takes the object. Setting the caller's pointer to
            // null keeps later runs in the range from taking it as well.
            if ((set->attr & 0x008) && object && *object &&
                (*object)->GetCompatibleStyleClassID() == x->style->ClassID() && *object != x->object) {
                CBodyObject* old = x->object;
                x->object = *object;
                *object = nullptr;
                AddObject(&x->object);
                x->object->ModifyRefCount(1);
                ReleaseObject(old);
            }
            if (x == e) break;
        }
    }
    // Merge from the run before the change too, so that a range changed to the
    // style of its neighbour joins it.
    MergeSameStyleRuns(mergeFrom);
    UpdateStats();
    // Relayout comes last so that the pane sees the final, merged runs.
    if (relayout && pane) pane->RelayoutRange(a, b);
}

// The range is clipped to the text. The text handle stays locked during the walk, so the bytes
// given to the callback are valid only within its call. A callback must not delete the run it is
// given, as its length and next are read afterwards.
void CStyleManager::ForEachRun(int32_t a, int32_t b, CRunCallback& callback) {
    int32_t length = TextLength();
    a = std::max(a, 0);
    b = std::min(b, length);
    if (a >= b || !pane) return;
    CBodyText* textObject = pane->GetTextObject();
    TQHandle h = textObject->GetTextHandle(nullptr, nullptr);
    const char* text = static_cast<const char*>(TQLock(h, nullptr));
    int32_t s = 0;
    for (CStyleRun* r = RunFromOffset(a, 1, &s); r && s < b; s += r->length, r = r->next) {
        int32_t pieceStart = std::max(a, s);
        int32_t pieceEnd = std::min(b, s + r->length);
        if (pieceEnd <= pieceStart) continue;
        // The fourth argument reaches to the end of the run, possibly beyond the range. For a run
        // from 10 to 30 and the range 15 to 20, the piece starts at 15 with length 5 and the
        // remainder is 15.
        callback.Call(pieceStart, text ? text + pieceStart : nullptr, pieceEnd - pieceStart,
                      s + r->length - pieceStart, r);
        if (callback.IsDone()) break;
    }
    TQUnLock(h, 0);
}

// ---- Changing styles ----

int CStyleManager::StyleArrayOperate(CStyle** runStyle, const CStyle* given, const tStyleModeSet* set, int firstRun) {
    if (!runStyle || !styles.Contains(*runStyle) || !set || !given) {
        TQDebugStr("Bad parameter on call to StyleArrayOperate\n");
        return 0;
    }
    // Bit 0x004 changes the run to the given style's class; otherwise it keeps its own.
    int32_t cls = (set->attr & 0x004) ? given->ClassID() : (*runStyle)->ClassID();
    CStyle* made = NewStyleByClass(cls);
    if (!made) return 0;
    // The change is made on a copy because other runs may share the original. AddStyle then
    // exchanges the copy for an equal style if the table has one.
    made->CopyFromStyle(*runStyle);
    ModifyStyle(made, set, given, firstRun);
    AddStyle(&made);
    *runStyle = made;
    return 1;
}

// Edits the target in place, so it must not be a style already in the table, where its value would
// change for every holder. Within each group of set, replace, toggle, add and remove, the first
// bit tested wins.
void CStyleManager::ModifyStyle(CStyle* t, const tStyleModeSet* set, const CStyle* g, int first) {
    if (!t || !set || !g) return;
    uint32_t aw = set->attr;
    if (aw & 0x010) {
        t->SetAttrs(g->attributes);
    } else if (aw & 0x020) {
        // The first run decides the direction for the whole range, which is why the mask is a
        // member kept between calls. With given attributes 1, a first run that has 1 yields mask 0
        // and the bit goes off everywhere; one without it yields 1 and it goes on everywhere.
        if (first) attrToggleMask = t->attributes ^ g->attributes;
        t->SetAttrs((t->attributes & ~g->attributes) | (attrToggleMask & g->attributes));
    } else if (aw & 0x040) {
        t->SetAttrs(t->attributes | g->attributes);
    } else if (aw & 0x080) {
        t->SetAttrs(t->attributes & ~g->attributes);
    }

    uint32_t pw = set->para;
    if (pw & 0x0001) t->alignment = g->alignment;
    if (pw & 0x0008) t->CopyTabList(g);
    if (pw & 0x0010) t->foreColour = g->foreColour;
    if (pw & 0x0020) t->backColour = g->backColour;
    if (pw & 0x0040) t->SetParagraphSpacing(g->paraSpacing);
    if (pw & 0x0080) t->SetLeftIndent(g->leftIndent);
    if (pw & 0x0100) t->SetRightIndent(g->rightIndent);
    if (pw & 0x0200) t->SetFirstIndent(g->firstIndent);
    // Tab stepping starts from the indent as it stands after the 0x0080 assignment above.
    if (pw & 0x2000) t->SetLeftIndent(t->NextTabStop(t->leftIndent, 0));
    if (pw & 0x4000) t->SetLeftIndent(t->PrevTabStop(t->leftIndent, 0));

    if (t->ClassID() == kClassTextStyle && g->ClassID() == kClassTextStyle) {
        auto* tt = static_cast<CTextStyle*>(t);
        auto* gt = static_cast<const CTextStyle*>(g);
        uint32_t tw = set->text;
        if (tw & 0x01) {
            const CFontDef* from = gt->font ? gt->font : (pane ? pane->GetDefaultFont() : nullptr);
            // The target gets a font of its own instead of the given style's pointer; AddStyle
            // later interns it along with a new style.
            CFontDef* copy = new CFontDef(from);
            tt->SetFont(&copy);
        }
        if (tw & 0x80) tt->SetLineSpacingPercent(gt->lineSpacing);
        if (tw & 0x08) {
            tt->SetFace(gt->face, 0xFFFF);
        } else if (tw & 0x10) {
            if (first) {
                faceToggleMask = uint16_t(tt->face ^ gt->face);
                // A superscript run toggled with subscript differs in both bits, which would turn
                // both on. The one not asked for leaves the mask, here superscript, and the lines
                // below then clear it from the face, so the result is subscript alone.
                if ((faceToggleMask & (kFaceSuperscript | kFaceSubscript)) == (kFaceSuperscript | kFaceSubscript))
                    faceToggleMask &= uint16_t(~((gt->face & kFaceSubscript) ? kFaceSuperscript : kFaceSubscript));
            }
            uint16_t face = uint16_t((tt->face & ~gt->face) | (faceToggleMask & gt->face));
            if (faceToggleMask & kFaceSuperscript) face &= uint16_t(~kFaceSubscript);
            else if (faceToggleMask & kFaceSubscript) face &= uint16_t(~kFaceSuperscript);
            tt->SetFace(face, 0xFFFF);
        } else if (tw & 0x20) {
            tt->SetFace(uint16_t(tt->face | gt->face), 0xFFFF);
        } else if (tw & 0x40) {
            tt->SetFace(uint16_t(tt->face & ~gt->face), 0xFFFF);
        }
        // Steps the size by one, using just the sign of the given size, with 0 counting as up.
        // This takes precedence over an absolute size, and both stay within 2 to 250, so 250
        // stepped up remains 250.
        if (tw & 0x04) {
            tt->SetSize(int16_t(std::clamp(tt->size + (gt->size < 0 ? -1 : 1), 2, 250)));
        } else if (tw & 0x02) {
            tt->SetSize(int16_t(std::clamp<int32_t>(gt->size, 2, 250)));
        }
    }

    uint32_t ow = set->object;
    if (g->ClassID() != t->ClassID()) return;
    if (g->ClassID() == kClassPictureStyle) {
        auto* tp = static_cast<CPictureStyle*>(t);
        auto* gp = static_cast<const CPictureStyle*>(g);
        if (ow & 0x0001) tp->pictAlign = gp->pictAlign;
        // A negative space means no value and leaves the target's own.
        if ((ow & 0x0002) && gp->space >= 0) tp->space = gp->space;
    } else if (g->ClassID() == kClassRuleStyle) {
        auto* tr = static_cast<CRuleStyle*>(t);
        auto* gr = static_cast<const CRuleStyle*>(g);
        if (ow & 0x0004) tr->SetRuleHeight(gr->ruleHeight);
        if (ow & 0x0008) tr->SetRuleWidth(gr->ruleWidth);
        if (ow & 0x1000) tr->ShowHide(gr->visible);
    } else if (g->ClassID() == kClassTableStyle) {
        auto* tb = static_cast<CTableStyle*>(t);
        auto* gb = static_cast<const CTableStyle*>(g);
        // Bits 0x0010 to 0x0040 select the three longs, and the next loop uses 0x0080 to 0x0400
        // for the four shorts.
        for (int i = 0; i < 3; ++i)
            if (ow & (0x0010u << i)) tb->longs[i] = gb->longs[i];
        for (int i = 0; i < 4; ++i)
            if (ow & (0x0080u << i)) tb->shorts[i] = gb->shorts[i];
        if (ow & 0x0800) tb->tableColour = gb->tableColour;
    }
}

void CStyleManager::GetContinuousTextStyle(CTextStyle* result, tStyleModeSet* set) {
    int32_t a = 0, b = 0;
    if (pane) pane->GetSelection(&a, &b);
    GetContinuousTextStyle(result, set, a, b);
}

void CStyleManager::GetContinuousTextStyle(CTextStyle* result, tStyleModeSet* set, int32_t a, int32_t b) {
    if (!result || !set) return;
    // A bare caret reports the character before it: at offset 5 the range is 4 to 5. At offset 0
    // it stays empty and no run is visited.
    if (a == b && a > 0) --a;
    tGetStyleInfo info;
    info.style = result;
    CContStyleCallback callback(pane, this, &info);
    ForEachRun(a, b, callback);
    // A value of 1 means no run was seen, so nothing is reported as common.
    uint32_t c = info.common == 1 ? 0 : info.common;
    *set = tStyleModeSet{};
    if (c & 0x2) set->attr |= 0x001;
    if (c & 0x4) set->attr |= 0x002;
    if (c & 0x8) set->attr |= 0x010;
    if (c & 0x40000) set->attr |= 0x100;
    if (c & 0x10) set->text |= 0x01;
    if (c & 0x20) set->text |= 0x08;
    if (c & 0x40) set->text |= 0x02;
    if (c & 0x80) set->text |= 0x80;
    // The paragraph bits are the same order moved up by 8: foreground colour is 0x1000 in common
    // and becomes 0x10, the bit ModifyStyle tests.
    set->para = ((c >> 8) & 0xFF) | ((c & 0x10000) ? 0x0100 : 0) | ((c & 0x20000) ? 0x0200 : 0);
    if (!(c & 0x8)) result->SetAttrs(0);
}

void CContStyleCallback::Call(int32_t, const char* bytes, int32_t length, int32_t, CStyleRun* run) {
    manager->GetContinuousStyleCallBack(bytes, length, run, info);
}

void CStyleManager::GetContinuousStyleCallBack(const char*, int32_t, CStyleRun* run, tGetStyleInfo* info) {
    if (!run || !run->style || !info || !info->style) return;
    const CStyle* s = run->style;
    CTextStyle* res = info->style;
    // The first run is copied whole as the reference, with bits 1 to 18 all set. Later runs can
    // only clear bits, so what is left at the end is shared by the whole range.
    if (info->common == 1) {
        res->CopyFromStyle(s);
        info->object = run->object;
        info->classId = s->ClassID();
        info->common = 0x7FFFE;
        return;
    }
    uint32_t& c = info->common;
    // Null matches only null; otherwise the values are compared.
    auto same = [](const auto* x, const auto* y) { return (!x || !y) ? x == y : x->Compare(y) == 0; };
    if (!same(s->revision, res->revision)) c &= ~0x2u;
    if (!same(s->numSpec, res->numSpec)) c &= ~0x4u;
    if (s->attributes != res->attributes) c &= ~0x8u;
    if (s->alignment != res->alignment) c &= ~0x100u;
    if (s->CompareTabList(res->tabs.data(), res->tabCount) != 0) c &= ~0x800u;
    if (s->foreColour != res->foreColour) c &= ~0x1000u;
    if (s->backColour != res->backColour) c &= ~0x2000u;
    if (s->paraSpacing != res->paraSpacing) c &= ~0x4000u;
    if (s->leftIndent != res->leftIndent) c &= ~0x8000u;
    if (s->rightIndent != res->rightIndent) c &= ~0x10000u;
    if (s->firstIndent != res->firstIndent) c &= ~0x20000u;
    if (s->CompareStyleName(res) != 0) c &= ~0x40000u;
    if (s->ClassID() == kClassTextStyle) {
        auto* t = static_cast<const CTextStyle*>(s);
        if (!same(t->font, res->font)) c &= ~0x10u;
        if (t->face != res->face) c &= ~0x20u;
        // The face is narrowed to the bits all text runs share: 3 followed by 1 leaves 1, and the
        // cleared 0x20 bit tells that the faces differed.
        res->face &= t->face;
        if (t->size != res->size) c &= ~0x40u;
        if (t->lineSpacing != res->lineSpacing) c &= ~0x80u;
    } else {
        c &= ~0x70u;
    }
}

// ---- Interning ----

namespace {
// Afterwards the caller's pointer refers to a table member of equal value. The reference count is
// not raised; that is left to the caller.
template <class T>
int Intern(CPropTable<T>& table, T** p) {
    if (!p || !*p) return 0;
    if (table.Contains(*p)) return 1;
    for (T* m = table.head; m; m = m->next) {
        if (m != *p && m->Compare(*p) == 0) {
            // A duplicate is freed only if nobody holds it and no table owns it; otherwise it
            // stays with its holder.
            if ((*p)->GetRefCount() <= 0 && !(*p)->ownerTable) delete *p;
            *p = m;
            return 1;
        }
    }
    table.LinkHead(*p);
    return 1;
}
}  // namespace

int CStyleManager::AddFont(CFontDef** font) { return Intern(fonts, font); }
int CStyleManager::AddNumSpec(CNumSpec** spec) { return Intern(numSpecs, spec); }
int CStyleManager::AddRevision(CRevDef** rev) { return Intern(revisions, rev); }

int CStyleManager::AddStyle(CStyle** style) {
    if (!style || !*style) return 0;
    if (styles.Contains(*style)) return 1;
    CStyle* before = *style;
    Intern(styles, style);
    // An equal style was already in the table and took its holds when it was linked, so counting
    // them again would keep its font and formats alive for good.
    if (*style != before) return 1;
    // A newly linked style interns what it refers to; each gains one holder.
    CStyle* s = *style;
    if (s->numSpec && AddNumSpec(&s->numSpec)) s->numSpec->ModifyRefCount(1);
    if (s->revision && AddRevision(&s->revision)) s->revision->ModifyRefCount(1);
    if (s->ClassID() == kClassTextStyle) {
        auto* t = static_cast<CTextStyle*>(s);
        if (t->font && AddFont(&t->font)) t->font->ModifyRefCount(1);
    }
    return 1;
}

// Objects are matched by identity, never by value, so two equal objects stay separate entries.
int CStyleManager::AddObject(CBodyObject** object) {
    if (!object || !*object || objects.Contains(*object)) return 0;
    objects.LinkHead(*object);
    return 1;
}

namespace {
// Undoes one hold taken in AddStyle and frees the member when the last one goes. The pointer is
// cleared in either case, so the style's destructor no longer sees it.
template <class T>
void DropHolder(CPropTable<T>& table, T*& p) {
    if (p && p->ModifyRefCount(-1) == 0 && table.Contains(p)) {
        table.Unlink(p);
        delete p;
    }
    p = nullptr;
}
}  // namespace

// The style's count is not consulted: ReleaseStyle does that, and a direct caller must know that
// no run still uses the style.
int CStyleManager::DeleteStyle(CStyle** style) {
    if (!style || !styles.Contains(*style)) return 0;
    CStyle* s = *style;
    DropHolder(numSpecs, s->numSpec);
    DropHolder(revisions, s->revision);
    if (s->ClassID() == kClassTextStyle) DropHolder(fonts, static_cast<CTextStyle*>(s)->font);
    styles.Unlink(s);
    delete s;
    *style = nullptr;
    return 1;
}

int CStyleManager::DeleteObject(CBodyObject** object) {
    if (!object || !objects.Contains(*object)) return 0;
    CBodyObject* o = *object;
    objects.Unlink(o);
    // The selection moves back to the text before the object is freed, otherwise the pane would
    // keep a pointer to it.
    if (pane && pane->GetSelObject() == o) pane->SetSelObject(pane->GetTextObject());
    delete o;
    *object = nullptr;
    return 1;
}

namespace {
template <class T>
int DeleteMember(CPropTable<T>& table, T** p) {
    // The reference count is not checked, so a style still holding the member would be left with a
    // dangling pointer.
    if (!p || !table.Contains(*p)) return 0;
    table.Unlink(*p);
    delete *p;
    *p = nullptr;
    return 1;
}
}  // namespace

int CStyleManager::DeleteFont(CFontDef** font) { return DeleteMember(fonts, font); }
int CStyleManager::DeleteNumSpec(CNumSpec** spec) { return DeleteMember(numSpecs, spec); }
int CStyleManager::DeleteRevision(CRevDef** rev) { return DeleteMember(revisions, rev); }

// ---- Making styles and objects ----

CStyle* CStyleManager::NewStyleByClass(int32_t classId) {
    switch (classId) {
    case kClassTextStyle: return new CTextStyle;
    case kClassPictureStyle: return new CPictureStyle;
    case kClassMarkerStyle: return new CMarkerStyle;
    case kClassRuleStyle: return new CRuleStyle;
    case kClassPageBreakStyle: return new CPageBreakStyle;
    default: return nullptr;
    }
}

CStyle* CStyleManager::DuplicateStyle(const CStyle* style) {
    if (!style) return nullptr;
    // NewStyleByClass has no case for table styles, so they are made here.
    CStyle* copy = style->ClassID() == kClassTableStyle ? new CTableStyle : NewStyleByClass(style->ClassID());
    if (copy) copy->CopyFromStyle(style);
    return copy;
}

CBodyObject* CStyleManager::NewObjectByClass(int32_t classId) {
    // The new object is in no table yet; it enters one when a run carrying it is inserted or
    // ChangeStyle places it.
    switch (classId) {
    case kClassBodyText: return new CBodyText;
    case kClassBodyPicture: return new CBodyPicture;
    case kClassBodyLink: return new CBodyLink;
    case kClassBodyLabel: return new CBodyLabel;
    case kClassBodyRule: return new CBodyRule;
    case kClassBodyTable: return new CBodyTable;
    case kClassBodyCell: return new CBodyCell;
    case kClassBodyDocProps: return new CBodyDocProps;
    case kClassBodyQuote: return new CBodyQuote;
    case kClassBodyPageBreak: return new CBodyPageBreak;
    default: return nullptr;
    }
}

// ---- Batches ----

int CStyleManager::InsertStyleBegin(int32_t offset) {
    // Pair this with InsertStyleEnd, which lowers the depth again and hands the noted range to the
    // pane.
    ++batchDepth;
    recalcStart = recalcEnd = offset;
    return 1;
}

void CStyleManager::InsertStyleEnd() {
    --batchDepth;
    if (pane) pane->RecalcRange(recalcStart, recalcEnd);
}

// ---- File names ----

int ConformFileNameToDropDataType(const char* name, char* buffer, int32_t size, int32_t type) {
    if (!name || !buffer || size <= 3) return -1;
    size = std::min(size, 255);
    std::string s(name);
    // The end of the name is kept, and the cut comes before the old suffix is removed. With size
    // 12, longreport.txt becomes port.txt and then port.
    if (int32_t(s.size()) > size - 4) s = s.substr(s.size() - size_t(size - 4));
    if (size_t dot = s.rfind('.'); dot != std::string::npos) s.resize(dot);
    // The name comes from outside (attachments, documents): keep it one plain
    // path component.
    for (char& ch : s)
        if (ch == '/' || ch == '\\' || ch == ':' || uint8_t(ch) < 0x20) ch = '_';
    // A leading dot would hide the file on Unix, and a name of two dots, reduced to one by now,
    // would mean the current directory.
    if (!s.empty() && s[0] == '.') s[0] = '_';
    char suffix[256] = "";
    TQAppendFileSuffix(suffix, 255, DocDropTypeCode(type));
    // One byte is reserved for the terminator. On failure the buffer is left untouched.
    if (s.size() + strlen(suffix) > size_t(size - 1)) return -1;
    s += suffix;
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return 0;
}

// Joins the digits of the date, the digits of the time and a counter with underscores. The counter
// separates names made within the same second and wraps to 0 after 65535. Answers 1 on success,
// unlike the function it ends with, which answers 0.
int CStyleManager::NewObjFileName(char* buffer, int32_t size, int32_t type) {
    if (!buffer || size <= 20) return 0;
    unsigned long now = 0;
    TQGetDateTime(&now);
    char date[256] = {};
    TQDateString(now, 0, date);
    Str255 time{};
    TQTimeString(now, 1, time);
    std::string name;
    for (const char* p = date; *p; ++p)
        if (*p >= '0' && *p <= '9') name += *p;
    name += '_';
    // A Str255 holds its length in byte 0, so the characters start at 1.
    for (int i = 1; i <= time[0]; ++i)
        if (time[i] >= '0' && time[i] <= '9') name += char(time[i]);
    name += '_';
    name += std::to_string(nameCounter++);
    return ConformFileNameToDropDataType(name.c_str(), buffer, std::min(size, 255), type) == 0 ? 1 : 0;
}

namespace {
// Adds 1 to a string of decimal digits.
std::string IncrementDigits(std::string digits) {
    // Leading zeros are dropped: 009 becomes 10. Working on text avoids overflow however many
    // digits there are.
    size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    // Every digit was 9 and is now 0, so 99 has become 00 and turns into 100.
    return "1" + digits;
}
}  // namespace

// Makes one attempt: 0 if the name is free, 1 if it was taken and has been changed, -1 if a
// changed name does not fit. The changed name is not checked here, so the caller has to ask again.
int CStyleManager::CheckIfAttachmentNameIsUniqueAndMunge(char* name, int32_t size) {
    if (!name || size <= 0) return -1;
    std::string current(name);
    bool taken = false;
    char other[256];
    for (CDocImage* im = pane ? pane->FirstImage() : nullptr; im && !taken; im = im->next)
        if (im->GetAttachName(other, sizeof other) >= 0 && current == other) taken = true;
    if (!taken) return 0;
    size_t dot = current.rfind('.');
    std::string base = current, ext;
    // A name whose only dot comes first counts as all base, without a suffix.
    if (dot != std::string::npos && dot > 0) {
        base = current.substr(0, dot);
        ext = current.substr(dot).substr(0, 255);
    }
    if (int32_t(base.size() + ext.size() + 5) >= size) return -1;
    // For a base of digits alone the search fails and adding 1 wraps to 0, so a 1 is appended:
    // 2024.png becomes 20241.png. Otherwise a trailing number is raised, pic9.png to pic10.png,
    // and pic.png becomes pic1.png.
    size_t digitsAt = base.find_last_not_of("0123456789") + 1;
    if (digitsAt > 0 && digitsAt < base.size())
        base = base.substr(0, digitsAt) + IncrementDigits(base.substr(digitsAt));
    else
        base += '1';
    std::string result = base + ext;
    if (int32_t(result.size()) >= size) return -1;
    std::memcpy(name, result.c_str(), result.size() + 1);
    return 1;
}

int CStyleManager::EnsureAttachmentNameIsUnique(const char* name, char* buffer, int32_t size) {
    if (!name || !buffer || size <= 0) return -1;
    size_t n = strnlen(name, 255);
    if (n < 1 || n > 254) return -1;
    size = std::min(size, 255);
    char work[256];
    std::memcpy(work, name, n);
    work[n] = 0;
    int r;
    // Repeats until a name is free or no longer fits. With pic.png and pic1.png taken, pic.png
    // ends as pic2.png. The work copy keeps the caller's buffer unchanged on failure.
    while ((r = CheckIfAttachmentNameIsUniqueAndMunge(work, size)) == 1) {
    }
    if (r < 0) return -1;
    size_t len = std::strlen(work);
    if (int32_t(len) >= size) return -1;
    std::memcpy(buffer, work, len + 1);
    return 0;
}
