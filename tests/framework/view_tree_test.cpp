// The view tree: linking, disposal, the focus path, the walks and the validity
// test, and saving a tree as a property stream.
#include <cstring>

#include "foundation/handles.h"
#include "tests/framework/fw_fixture.h"

namespace fwtest {
namespace {

// A plain view that records its disposal and may call itself a pane.
class V : public CView {
public:
    // mCanTakeFocus belongs to the base class, so it cannot stand in the initializer list and is
    // set in the body, after CView's own constructor has given it a value.
    V(std::string name, bool pane = true, bool focus = true) : name_(std::move(name)), pane_(pane) {
        mCanTakeFocus = focus;
    }
    // A derived destructor body runs before the base destructor, so a view's own line is already
    // in the log when CView's destructor starts.
    ~V() override { qvharness::Record(name_ + " disposed"); }
    int IsAPane() override { return pane_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    bool pane_;
};

// Builds a tree from a nested description: each view under its parent.
struct Tree {
    CRecordingWin* root;
    std::map<std::string, V*> v;
};

class ViewTree : public FrameworkTest {
protected:
    // The view is allocated here and linked under its parent, which disposes of it together with
    // itself. Tests therefore keep plain pointers and must not use one after an ancestor has gone.
    V* Add(const std::string& name, CView* parent, bool pane = true, bool focus = true) {
        auto* view = new V(name, pane, focus);
        view->IView(0, parent, parent);
        return view;
    }
    // Lists the direct sub-views from first to last. The cast is unchecked, so each of them must
    // be a V; a pane window under the same parent would make it undefined behaviour.
    static std::vector<std::string> Children(CView* parent) {
        std::vector<std::string> out;
        for (CView* c = parent->GetFirstSubView(); c; c = c->GetNextSibling()) out.push_back(static_cast<V*>(c)->Name());
        return out;
    }
};

TEST_F(ViewTree, DisposingAParentDisposesItsSubViewsInOrderAndRelinksItsSiblings) {
    CRecordingWin* w = Window("W");
    V* a = Add("a", w);
    V* b = Add("b", w);
    V* c = Add("c", w);
    Add("b1", b);
    Add("b2", b);
    EXPECT_EQ(Children(w), (std::vector<std::string>{"a", "b", "c"}));
    Lines().clear();
    b->Dispose();
    // The parent's own destructor runs first, then its sub-views go in list order.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"b disposed", "b1 disposed", "b2 disposed"}));
    EXPECT_EQ(Children(w), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(a->GetNextSibling(), c);
    EXPECT_EQ(c->GetPrevSibling(), a);
    // This removes the head of the list, where b was in the middle: the parent's first link has to
    // move on to c, and c's back link has to become null.
    a->Dispose();
    EXPECT_EQ(w->GetFirstSubView(), c);
    EXPECT_EQ(c->GetPrevSibling(), nullptr);
}

TEST_F(ViewTree, TheFocusPathIsMarkedAndDisposingTheCurrentSubViewClearsIt) {
    CRecordingWin* w = Window("W");
    V* a = Add("a", w);
    V* a1 = Add("a1", a);
    // One call on the leaf sets the current sub-view at each level above it: w points to a, and a
    // points to a1.
    a1->BecomeFocus();
    EXPECT_EQ(w->GetCurrentSubView(), a);
    EXPECT_EQ(a->GetCurrentSubView(), a1);
    EXPECT_EQ(w->InnermostCurrent(), a1);
    // Disposing a1 clears the link in its direct parent. The link from w to a stays, so the
    // innermost current view is now a, not w.
    a1->Dispose();
    EXPECT_EQ(a->GetCurrentSubView(), nullptr);
    EXPECT_EQ(w->InnermostCurrent(), a);
}

TEST_F(ViewTree, NextPaneWrapsAndSkipsViewsThatCannotTakeTheFocus) {
    CRecordingWin* w = Window("W");
    V* p1 = Add("p1", w);
    V* grp = Add("grp", w, /*pane=*/false);
    V* p2 = Add("p2", grp);
    V* off = Add("off", w, true, /*focus=*/false);
    V* p3 = Add("p3", w);
    (void)off;
    // In tree order the views are p1, grp, p2, off, p3. From p1, grp is passed over because it is
    // no pane, but the search goes inside it and finds p2. From p2, off is skipped because it
    // cannot take the focus, which leaves p3, and p3 wraps to p1. The start need not be a pane
    // itself: grp leads to its own p2, and the window to p1.
    struct Case {
        CView* from;
        CView* next;
    } cases[] = {{p1, p2}, {p2, p3}, {p3, p1}, {grp, p2}, {w, p1}};
    for (const Case& c : cases) EXPECT_EQ(NextPane(c.from), c.next);
}

TEST_F(ViewTree, NextPaneWithOneFocusablePaneOrNone) {
    CRecordingWin* w = Window("W");
    V* only = Add("only", w);
    Add("plain", w, false);
    // With a single candidate the search wraps round to the view it started from. With no
    // candidate it has to end with null instead of circling on.
    EXPECT_EQ(NextPane(only), only);
    CRecordingWin* empty = Window("E");
    V* plain = Add("plain2", empty, false);
    EXPECT_EQ(NextPane(plain), nullptr);
}

TEST_F(ViewTree, NextPaneCommandsMoveTheFocusPath) {
    CRecordingWin* w = Window("W");
    V* p1 = Add("p1", w);
    V* p2 = Add("p2", w);
    p1->BecomeFocus();
    // With two panes a step in either direction lands on the other one, so each command must swap
    // them: 80 goes to p2, 81 back to p1, 82 to p2, 83 to p1 and 110 to p2.
    for (long cmd : {80L, 81L, 82L, 83L, 110L}) {
        CView* before = w->GetCurrentSubView();
        EXPECT_EQ(before->DoCommand(cmd), 1);
        EXPECT_EQ(w->GetCurrentSubView(), before == p1 ? p2 : p1) << cmd;
    }
    EXPECT_EQ(p1->DoCommand(607), 1);
}

TEST_F(ViewTree, EnumViewsStopsAtTheMaximumAndSkipsFilteredSubtrees) {
    CRecordingWin* w = Window("W");
    V* a = Add("a", w);
    Add("a1", a);
    V* skip = Add("skip", w);
    Add("skip1", skip);
    Add("b", w);
    CView* out[8] = {};
    int count = 0;
    // Starting at the first sub-view takes in its later siblings and everything below them, but
    // not w itself: a, a1, skip, skip1 and b make 5.
    w->GetFirstSubView()->EnumViews(out, 8, &count, nullptr);
    EXPECT_EQ(count, 5);
    count = 0;
    w->GetFirstSubView()->EnumViews(out, 2, &count, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(static_cast<V*>(out[0])->Name(), "a");
    EXPECT_EQ(static_cast<V*>(out[1])->Name(), "a1");
    count = 0;
    // The filter would accept skip1 by its own name. It is missing from the result because
    // refusing a view leaves out its whole subtree.
    w->GetFirstSubView()->EnumViews(out, 8, &count,
                                    [](CView* v) -> uint8_t { return static_cast<V*>(v)->Name() != "skip"; });
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(static_cast<V*>(out[i])->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a1", "b"}));
}

TEST_F(ViewTree, IsValidViewAnswersForLiveViewsAndFreedPointersAlike) {
    CRecordingWin* w = Window("W");
    V* a = Add("a", w);
    V* orphan = new V("orphan");  // in no live tree
    EXPECT_TRUE(IsValidView(w));
    EXPECT_TRUE(IsValidView(a));
    EXPECT_FALSE(IsValidView(orphan));
    EXPECT_FALSE(IsValidView(nullptr));
    CView* stale = a;
    a->Dispose();
    // The freed pointer is only compared (the address sanitizer would catch a read).
    EXPECT_FALSE(IsValidView(stale));
    // The orphan was never linked under a parent, so no other disposal reaches it and the test has
    // to do it.
    orphan->Dispose();
}

TEST_F(ViewTree, WalkNodeIsPreOrderAndStopsWhenTheCallbackSaysSo) {
    CRecordingWin* w = Window("W");
    V* a = Add("a", w);
    Add("a1", a);
    Add("b", w);
    std::vector<std::string> seen;
    // The lambda captures nothing, so the list reaches it through the data pointer. The class
    // check comes before the cast because the walk starts at the window, which is not a V.
    // Returning 0 at a1 ends the walk before b, and WalkNode hands that 0 back.
    auto visit = [](CView* v, void* data) -> int {
        auto* s = static_cast<std::vector<std::string>*>(data);
        s->push_back(v->IsA(CWin::kClassID) ? "W" : static_cast<V*>(v)->Name());
        return s->back() != "a1";
    };
    EXPECT_EQ(WalkNode(w, visit, &seen), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"W", "a", "a1"}));
}

// Turns each record into text: the id alone, or "id=value" when the data is two bytes long, so id
// 1 holding 5 becomes "1=5". The stream's own version, charset, checksum and end records are left
// out, but still answer kPropsGoOn so that the enumeration continues.
int32_t Collect(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    auto* out = static_cast<std::vector<std::string>*>(user);
    if (id == kPropIdVersion || id == kPropIdCharset || id == kPropIdChecksum || id == kPropIdEnd) return kPropsGoOn;
    std::string r = std::to_string(id);
    if (length == 2) {
        int16_t v;
        // Copied byte by byte because the data pointer need not be aligned for a 16-bit read.
        std::memcpy(&v, data, 2);
        r += "=" + std::to_string(v);
    }
    out->push_back(r);
    return kPropsGoOn;
}

TEST_F(ViewTree, ATreeSavesAsOwnPropertiesThenTheSubViewsInAListAndReadsBack) {
    auto* root = new CView;
    root->IView(5, nullptr, nullptr);
    auto* s1 = new CView;
    s1->IView(6, root, root);
    auto* s2 = new CView;
    s2->IView(7, root, root);
    auto* s21 = new CView;
    s21->IView(8, s2, s2);
    CPropertyStream out;
    EXPECT_EQ(root->SaveProperties(&out), 0);
    std::vector<std::string> records;
    out.EnumProperties(Collect, &records);
    // The values 5 to 8 after "1=" are the ids given to IView. Sub-views stand between 251 and
    // 252, and a view without any, such as 6, writes no such pair. The two closing 252 end the
    // list of view 7 first, then that of view 5.
    EXPECT_EQ(records, (std::vector<std::string>{"250=74", "1=5", "251", "250=74", "1=6", "250=74", "1=7", "251",
                                                 "250=74", "1=8", "252", "252"}));
    // The registry (filled at start-up) makes views again from the class id,
    // under their parents.
    CPropertyRoot* back = nullptr;
    ASSERT_EQ(out.RestoreObjectTree(&back), 0);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->IsA(CView::kClassID));
    auto* r = static_cast<CView*>(back);
    EXPECT_EQ(r->GetID(), 5);
    ASSERT_NE(r->GetFirstSubView(), nullptr);
    EXPECT_EQ(r->GetFirstSubView()->GetID(), 6);
    ASSERT_NE(r->GetFirstSubView()->GetNextSibling(), nullptr);
    EXPECT_EQ(r->GetFirstSubView()->GetNextSibling()->GetFirstSubView()->GetID(), 8);
    // Reading back built a second, separate tree, so each of the two is disposed through its own
    // root.
    back->Dispose();
    root->Dispose();
}

TEST_F(ViewTree, ReadingBackAcceptsOnlyViewsAsSubObjects) {
    CView root;
    CPropertyRoot* notAView = ClassRegCPropertyRoot();
    EXPECT_EQ(root.AppendSubObject(&notAView), kPropErrNoSubObjects);
    // A refused object is not taken over by root and stays with the caller, which disposes of it
    // here.
    notAView->Dispose();
    CPropertyRoot* view = ClassRegCView();
    EXPECT_EQ(root.AppendSubObject(&view), 0);
    EXPECT_EQ(root.GetFirstSubView(), view);
    EXPECT_EQ(static_cast<CView*>(view)->GetParent(), &root);
}

}  // namespace
}  // namespace fwtest
