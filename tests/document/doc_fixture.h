// A document without a pane for the model tests: a text object, a style manager,
// an image list, and edit helpers that change the text and tell the manager the
// way the editing pane does. CheckInvariants verifies everything the manager
// promises about its runs and tables.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "document/bodyobjects.h"
#include "document/docowner.h"
#include "document/stylemanager.h"
#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"

// Makes the program's own resources (string lists, the suffix table) reachable
// while it lives.
class CProgramResources {
public:
    CProgramResources() {
        // Remembers the current application file so the destructor can put it back. Objects of
        // this class that overlap must therefore end in reverse order.
        saved = gpAppResFile;
        app = new CWinResFile;
        app->IByInstance(QvProgramInstance());
        gpAppResFile = app;
    }
    ~CProgramResources() {
        // The global goes back first, so it never points to a file that has been disposed of.
        gpAppResFile = saved;
        app->Dispose();
    }

private:
    CResFile* saved;
    CWinResFile* app;
};

// Plays the owner that the style manager asks for text, selection, images and default font. The
// helpers below keep text and runs in step; changing the text directly without telling the manager
// leaves the run lengths wrong.
class CTestDoc : public CDocOwner {
public:
    CBodyText text;
    CStyleManager manager;
    // Head of a list linked through next; the document owns the images and deletes them in its
    // destructor.
    CDocImage* images = nullptr;
    CBodyObject* selObject = nullptr;
    CFontDef defaultFont;
    int32_t selStart = 0, selEnd = 0;
    int relayouts = 0;

    CTestDoc() {
        manager.SetOwner(this);
        selObject = &text;
    }
    ~CTestDoc() override {
        // Comes before the images are deleted, because body objects can hold counted references to
        // them and dropping a reference touches the image.
        manager.DisposeDataTables();
        while (images) {
            // The link is read before the image that holds it is deleted.
            CDocImage* next = images->next;
            delete images;
            images = next;
        }
    }

    CBodyText* GetTextObject() override { return &text; }
    void GetSelection(int32_t* a, int32_t* b) override {
        *a = selStart;
        *b = selEnd;
    }
    CDocImage* FirstImage() override { return images; }
    CBodyObject* GetSelObject() override { return selObject; }
    void SetSelObject(CBodyObject* o) override { selObject = o; }
    const CFontDef* GetDefaultFont() override { return &defaultFont; }
    // Does no layout; it only counts the requests, so a test can check whether an edit asked for
    // one.
    void RelayoutRange(int32_t, int32_t) override { ++relayouts; }

    // Adds at the head, so FirstImage gives the newest image. The document keeps ownership of the
    // pointer returned.
    CDocImage* AddImage(const char* attachName) {
        auto* im = new CDocImage;
        im->SetAttachName(attachName, int32_t(strlen(attachName)), 0);
        im->next = images;
        images = im;
        return im;
    }

    std::string Text() const {
        std::string s(size_t(text.GetLength()), '\0');
        if (!s.empty()) text.CopyTextBlock(s.data(), 0, text.GetLength());
        return s;
    }

    // Inserts text as typing does; a document without runs gets its first run
    // with the given style (a plain text style when none).
    void Insert(int32_t offset, const std::string& bytes, CStyle* firstStyle = nullptr) {
        // Existing runs must be stretched by the manager, while a document without runs needs one
        // made by hand to cover the new text. With runs present, firstStyle is ignored.
        bool hadRuns = manager.FirstRun() != nullptr;
        ASSERT_EQ(text.Insert(bytes.data(), offset, int32_t(bytes.size())), 1);
        if (hadRuns) {
            manager.ContentChanged(offset, int32_t(bytes.size()));
        } else {
            auto* run = new CStyleRun;
            // The first run covers the whole insertion. The bytes must not be empty here, since
            // CheckInvariants refuses a run of length 0.
            run->length = int32_t(bytes.size());
            run->style = firstStyle ? firstStyle : PlainStyle();
            manager.AppendRun(run);
        }
    }
    void Delete(int32_t offset, int32_t count) {
        ASSERT_EQ(text.Delete(offset, count), 1);
        // A negative count reports a removal: deleting 3 bytes at 2 is passed on as (2, -3), after
        // the text itself has changed.
        manager.ContentChanged(offset, -count);
    }
    // A plain text style in the default font, as the pane gives new text.
    CTextStyle* PlainStyle() {
        auto* style = new CTextStyle;
        // Each style gets a fresh copy, so changes to it cannot reach defaultFont. SetFont takes
        // the address of the pointer, and font is not used after the call.
        CFontDef* font = new CFontDef(&defaultFont);
        style->SetFont(&font);
        return style;
    }
    // Gives a range a style outright.
    void Apply(int32_t a, int32_t b, const CStyle& style) {
        manager.ChangeStyle(a, b, const_cast<CStyle*>(&style), &kCompleteStyleModeSet, nullptr, 0);
    }
    // Changes only what the mode set selects, where the overload above passes the complete set.
    // The set arrives by value, so the caller's own copy stays as it was.
    void Apply(int32_t a, int32_t b, const CStyle& style, tStyleModeSet set) {
        manager.ChangeStyle(a, b, const_cast<CStyle*>(&style), &set, nullptr, 0);
    }

    // Run lengths in order.
    std::vector<int32_t> Lengths() const {
        std::vector<int32_t> v;
        for (CStyleRun* r = manager.FirstRun(); r; r = r->next) v.push_back(r->length);
        return v;
    }
};

// Checks the promises of the style manager; reports the first broken one.
inline ::testing::AssertionResult CheckInvariants(const CTestDoc& doc) {
    // Works in two passes: the runs are walked first, counting the users of each style and object,
    // then the tables are walked and their reference counts compared with those tallies. The order
    // matters, as the second pass relies on the maps filled by the first.
    const CStyleManager& m = doc.manager;
    int64_t total = 0;
    int32_t runs = 0;
    std::map<const CStyle*, int32_t> styleUsers;
    std::map<const CBodyObject*, int32_t> objectUsers;
    const CStyleRun* prev = nullptr;
    // prev trails one run behind and ends as the last run, or null for an empty document, which is
    // what LastRun is compared with below.
    for (const CStyleRun* r = m.FirstRun(); r; prev = r, r = r->next) {
        ++runs;
        if (r->prev != prev) return ::testing::AssertionFailure() << "broken back link at run " << runs;
        if (r->length <= 0) return ::testing::AssertionFailure() << "run " << runs << " has length " << r->length;
        total += r->length;
        if (!r->style || !m.Styles().Contains(r->style))
            return ::testing::AssertionFailure() << "run " << runs << " has a style outside the table";
        ++styleUsers[r->style];
        if (r->object) {
            if (!m.Objects().Contains(r->object))
                return ::testing::AssertionFailure() << "run " << runs << " has an object outside the table";
            ++objectUsers[r->object];
        }
        // Comparing pointers is enough, because the table may not hold two equal styles, as
        // checked further down. Neighbours with the same style but different objects rightly stay
        // apart.
        if (prev && prev->style == r->style && prev->object == r->object)
            return ::testing::AssertionFailure() << "runs " << runs - 1 << " and " << runs << " should have merged";
    }
    if (prev != m.LastRun()) return ::testing::AssertionFailure() << "tail pointer is wrong";
    if (runs != m.RunCount()) return ::testing::AssertionFailure() << "run count " << m.RunCount() << " != " << runs;
    // Runs must cover the text exactly: lengths 3 and 2 need a text of 5 bytes.
    if (total != doc.text.GetLength())
        return ::testing::AssertionFailure() << "runs cover " << total << " bytes of " << doc.text.GetLength();

    std::map<const CFontDef*, int32_t> fontUsers;
    std::map<const CNumSpec*, int32_t> specUsers;
    std::map<const CRevDef*, int32_t> revUsers;
    int32_t styleCount = 0;
    for (const CStyle* s = m.Styles().head; s; s = s->next) {
        ++styleCount;
        // A style no run uses is looked up as 0, so it may stay in the table only with a count of
        // 0.
        if (s->GetRefCount() != styleUsers[s])
            return ::testing::AssertionFailure() << "style count " << s->GetRefCount() << " but " << styleUsers[s]
                                                 << " runs use it";
        // Starts after s, so each pair is compared once.
        for (const CStyle* t = s->next; t; t = t->next)
            if (s->Compare(t) == 0) return ::testing::AssertionFailure() << "two equal styles in the table";
        if (s->numSpec) {
            if (!m.NumSpecs().Contains(s->numSpec)) return ::testing::AssertionFailure() << "number spec outside";
            // Counted per style and not per run: a number spec shared by two styles has a count of
            // 2, however many runs use those styles.
            ++specUsers[s->numSpec];
        }
        if (s->revision) {
            if (!m.Revisions().Contains(s->revision)) return ::testing::AssertionFailure() << "revision outside";
            ++revUsers[s->revision];
        }
        // The class check makes the cast valid; only text styles are looked at for a font.
        if (s->ClassID() == kClassTextStyle) {
            auto* t = static_cast<const CTextStyle*>(s);
            if (t->font) {
                if (!m.Fonts().Contains(t->font)) return ::testing::AssertionFailure() << "font outside the table";
                ++fontUsers[t->font];
            }
        }
    }
    if (styleCount != m.Styles().count) return ::testing::AssertionFailure() << "style table count is wrong";
    // Has to follow the walk over the styles, which fills fontUsers.
    for (const CFontDef* f = m.Fonts().head; f; f = f->next) {
        if (f->GetRefCount() != fontUsers[f])
            return ::testing::AssertionFailure() << "font count " << f->GetRefCount() << " but " << fontUsers[f]
                                                 << " styles use it";
        for (const CFontDef* g = f->next; g; g = g->next)
            if (f->Compare(g) == 0) return ::testing::AssertionFailure() << "two equal fonts in the table";
    }
    // For number specs and revisions only the counts are checked; equal entries are not looked
    // for.
    for (const CNumSpec* n = m.NumSpecs().head; n; n = n->next)
        if (n->GetRefCount() != specUsers[n]) return ::testing::AssertionFailure() << "number spec count is wrong";
    for (const CRevDef* r = m.Revisions().head; r; r = r->next)
        if (r->GetRefCount() != revUsers[r]) return ::testing::AssertionFailure() << "revision count is wrong";
    // Object counts come from the runs alone, so a reference held by anything other than a run
    // shows up here as a mismatch.
    for (const CBodyObject* o = m.Objects().head; o; o = o->next)
        if (o->GetRefCount() != objectUsers[o])
            return ::testing::AssertionFailure() << "object count " << o->GetRefCount() << " but "
                                                 << objectUsers[o] << " runs carry it";
    return ::testing::AssertionSuccess();
}
