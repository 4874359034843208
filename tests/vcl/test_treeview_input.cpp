// The tree view's native input, driven by real messages: presses that select or toggle before
// MouseDown runs, double clicks, the navigation keys after KeyDown, characters after KeyPress
// with incremental search, the right button and csNoStdEvents.
#include <gtest/gtest.h>

#include <utility>

#include "treeview_fixture.h"
#include "vcl/menus.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Sends real Windows messages to a tree view and compares the fixture's event log, the selection,
// the expansion state and the scroll position with what each message should cause. The order of
// the log entries matters: it shows whether the native step ran before or after the handler.
// Reading the log with Take also empties it, so tests call it after setting up a selection to drop
// those events. Local subclasses replace single virtual handlers, and a destroyer object deletes
// the tree from inside its own events.
class TreeInputTest : public TreeViewTest {};

TEST_F(TreeInputTest, ALeftPressSelectsTheNodeOfItsRowBeforeMouseDownRuns) {
    Build({"A", " A1", "B"});
    Click(PointOn(Node("A1"), htOnLabel));
    EXPECT_EQ(Events.Take(), "Changing A1, Change A1, MouseDown A1");
    Click(PointOn(Node("B"), htOnRight));
    EXPECT_EQ(Events.Take(), "Changing B, Change B, MouseDown B") << "anywhere on the row";
    EXPECT_TRUE(Tree->Focused());
}

TEST_F(TreeInputTest, ARefusedChangeStillReachesMouseDownWithTheOldSelection) {
    Build({"A", "B"});
    Tree->Selected = Node("A");
    Events.Take();
    // A refused change logs Changing but no Change. The name after MouseDown is the node selected
    // at that moment, so it is still A although the press was on B.
    Events.RefuseChange = {"B"};
    Click(PointOn(Node("B"), htOnLabel));
    EXPECT_EQ(Events.Take(), "Changing B, MouseDown A");
}

TEST_F(TreeInputTest, APressOnTheExpandButtonTogglesWithoutSelecting) {
    Build({"A", " A1", "B"});
    Tree->Selected = Node("B");
    Events.Take();
    Click(PointOn(Node("A"), htOnButton));
    // Build leaves A expanded, so the first press collapses it and the second expands it again.
    // MouseDown names B, the selection, not the node under the mouse.
    EXPECT_EQ(Events.Take(), "Collapsing A, Collapsed A, MouseDown B");
    Click(PointOn(Node("A"), htOnButton));
    EXPECT_EQ(Events.Take(), "Expanding A, Expanded A, MouseDown B");
    EXPECT_EQ(Tree->Selected, Node("B"));
}

TEST_F(TreeInputTest, ADoubleClickOnTheLabelToggles) {
    Build({"A", " A1"});
    const TPoint P = PointOn(Node("A"), htOnLabel);
    Click(P);
    // Windows reports the second press of a double click as WM_LBUTTONDBLCLK instead of another
    // WM_LBUTTONDOWN. A is already selected by then, so the toggle is logged without a second
    // Changing.
    Mouse(WM_LBUTTONDBLCLK, P, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, P);
    EXPECT_EQ(Events.Take(), "Changing A, Change A, MouseDown A, Collapsing A, Collapsed A, MouseDownDouble A");
    // A is still collapsed from the double click before, so a toggle here would show as an
    // expanded node.
    Mouse(WM_LBUTTONDBLCLK, PointOn(Node("A"), htOnRight), MK_LBUTTON);
    EXPECT_FALSE(Node("A")->Expanded()) << "right of the label a double click does not toggle";
}

// One key press: the node selected before it, or "-" for no selection, and the name of the node
// selected after it.
struct KeyCase {
    const char* Start;
    WORD Key;
    const char* Selected;
};

TEST_F(TreeInputTest, NavigationKeysMoveTheSelectionOverShownNodes) {
    // Rows: R, A, A1, A2, B, C, D, E (six fit).
    const KeyCase Cases[] = {
        {"A1", VK_UP, "A"},     {"A1", VK_DOWN, "A2"}, {"R", VK_UP, "R"},      {"E", VK_DOWN, "E"},
        {"C", VK_HOME, "R"},    {"A", VK_END, "E"},    {"R", VK_NEXT, "D"},    {"E", VK_PRIOR, "A"},
        {"A1", VK_LEFT, "A"},   {"A", VK_RIGHT, "A1"}, {"-", VK_DOWN, "R"},    {"B", VK_F5, "B"},
    };
    for (const KeyCase& C : Cases) {
        // Each case starts from a fresh tree, so no selection or collapsed node carries over from
        // the case before.
        Tree->Items->Clear();
        Build({"R", " A", "  A1", "  A2", " B", " C", " D", " E"});
        if (std::string(C.Start) != "-") Tree->Selected = Node(C.Start);
        Key(C.Key);
        EXPECT_EQ(NameOf(Tree->Selected), C.Selected) << C.Start << " key " << C.Key;
    }
}

TEST_F(TreeInputTest, LeftCollapsesAnExpandedNodeAndRightExpandsACollapsedOne) {
    Build({"A", " A1"});
    Tree->Selected = Node("A");
    Events.Take();
    Key(VK_LEFT);
    EXPECT_FALSE(Node("A")->Expanded());
    Key(VK_RIGHT);
    EXPECT_TRUE(Node("A")->Expanded());
    EXPECT_EQ(Tree->Selected, Node("A"));
    Key(VK_RETURN);
    EXPECT_FALSE(Node("A")->Expanded()) << "Enter toggles";
    Key(VK_RETURN);
    EXPECT_TRUE(Node("A")->Expanded());
}

TEST_F(TreeInputTest, KeyDownRunsFirstAndAClearedKeySkipsTheNativeStep) {
    Build({"A", "B"});
    Tree->Selected = Node("A");
    Events.Take();
    // The fixture's KeyDown handler clears this key, and the native step then sees no key to act
    // on. The second press, with swallowing off, shows that the same key would have moved the
    // selection.
    Events.SwallowKey = VK_DOWN;
    Key(VK_DOWN);
    EXPECT_EQ(Tree->Selected, Node("A"));
    EXPECT_EQ(Events.Take(), "KeyDown 40");
    Events.SwallowKey = 0;
    Key(VK_DOWN);
    EXPECT_EQ(Events.Take(), "KeyDown 40, Changing B, Change B");
}

TEST_F(TreeInputTest, CharactersReachKeyPressThenSearchTheShownNodes) {
    Build({"apple", "banana", "blueberry", "cherry", "avocado"});
    Type("b");
    EXPECT_EQ(Events.Take(), "KeyPress b, Changing banana, Change banana");
    // The pending text becomes "bl", which banana no longer matches, so the selection moves on to
    // blueberry.
    Type("l");
    EXPECT_EQ(NameOf(Tree->Selected), "blueberry") << "the prefix grows";
    Type("x");
    EXPECT_EQ(NameOf(Tree->Selected), "blueberry") << "no match: nothing moves";
    // No label continues the pending text with this letter, so "a" is searched alone. Going on
    // from blueberry, cherry fails and avocado matches before the search would wrap round to
    // apple.
    Type("a");
    EXPECT_EQ(NameOf(Tree->Selected), "avocado") << "a new search starts after the selection";
    Type("a");
    EXPECT_EQ(NameOf(Tree->Selected), "apple") << "the same letter again steps on, wrapping";
    // Down moves from apple to banana and ends the search, so the "c" after it starts a new one.
    Key(VK_DOWN);
    Type("c");
    EXPECT_EQ(NameOf(Tree->Selected), "cherry");
}

TEST_F(TreeInputTest, SearchMatchesLettersBeyondAsciiWithoutRegardToCase) {
    Build({"Zoé", "Öberg", "Łódź", "Ωmega", "Ярослав", "東京事変", "Ölund"});
    for (const auto& [Typed, Expected] : std::vector<std::pair<std::string, std::string>>{
             {"ö", "Öberg"}, {"ł", "Łódź"}, {"ω", "Ωmega"}, {"я", "Ярослав"}, {"東", "東京事変"}, {"zoÉ", "Zoé"}}) {
        // Home puts the selection back on the first node and ends the previous search, so every
        // entry starts from the same state.
        Key(VK_HOME);
        Type(Typed);
        EXPECT_EQ(NameOf(Tree->Selected), Expected) << Typed;
    }
    Key(VK_HOME);
    Type("ö");
    // No label starts with "öö", so the repeated letter steps from Öberg to the next label with
    // that initial instead of failing.
    Type("ö");
    EXPECT_EQ(NameOf(Tree->Selected), "Ölund") << "the same letter again steps on";
}

TEST_F(TreeInputTest, EscapeEndsASearchAndIsLeftAloneOtherwise) {
    Build({"apple", "banana", "blueberry"});
    Type("bl");
    EXPECT_EQ(Tree->SearchText(), "bl");
    Key(VK_ESCAPE);
    EXPECT_EQ(Tree->SearchText(), "");
    // The selection is on blueberry, which also starts with "b". Beginning after it and wrapping
    // past apple gives banana; a search that included the selected node would not move.
    Type("b");
    EXPECT_EQ(NameOf(Tree->Selected), "banana") << "a new search after Escape, from the node after the selection";
    Key(VK_DOWN);
    EXPECT_EQ(Tree->SearchText(), "") << "a navigation key ends it too";
    Events.Take();
    // With no search pending, Escape produces its KeyDown entry and nothing else.
    Key(VK_ESCAPE);
    EXPECT_EQ(Events.Take(), "KeyDown 27");
}

// A KeyPress override that consumes the space bar, as a check-box tree does.
class TSpaceTree : public TTreeView {
public:
    using TTreeView::TTreeView;
    int Spaces = 0;

protected:
    void KeyPress(char& Key) override {
        if (Key == ' ') {
            ++Spaces;
            // Clearing the character through the reference marks it as consumed. Returning without
            // the inherited call would not be enough, because the caller goes on to search with
            // whatever is left in Key.
            Key = 0;
            return;
        }
        TTreeView::KeyPress(Key);
    }
};

TEST(TreeInput, AConsumedCharacterNeverReachesTheSearch) {
    // Declared before the tree so that it is destroyed after it.
    THostScope Host;
    TSpaceTree T(nullptr);
    T.SetBounds(0, 0, 160, 96);
    T.Items->Add(nullptr, "a");
    // The label starts with a blank, so a space that leaked through to the search would select
    // this node and fail the check below.
    T.Items->Add(nullptr, " space");
    T.Selected = T.Items->GetFirstNode();
    T.Perform(WM_CHAR, ' ', 0);
    EXPECT_EQ(T.Spaces, 1);
    EXPECT_EQ(T.Selected, T.Items->GetFirstNode());
}

TEST_F(TreeInputTest, TheRightButtonSelectsOnlyWithRightClickSelect) {
    Build({"A", "B"});
    Tree->Selected = Node("A");
    Events.Take();
    // The option is off at first: the handler runs, but the selection stays on A. With it on, the
    // selection changes before the handler runs, as for a left press.
    Mouse(WM_RBUTTONDOWN, PointOn(Node("B"), htOnLabel), MK_RBUTTON);
    EXPECT_EQ(Events.Take(), "RMouseDown A");
    Tree->RightClickSelect = true;
    Mouse(WM_RBUTTONDOWN, PointOn(Node("B"), htOnLabel), MK_RBUTTON);
    EXPECT_EQ(Events.Take(), "Changing B, Change B, RMouseDown B");
}

// Takes over the right button as a tree with a popup menu does.
class TRightTree : public TTreeView {
public:
    using TTreeView::TTreeView;
    std::vector<std::string> Log;

protected:
    // Without a popup menu the inherited handling applies. With one, the inherited handler is
    // bypassed, so this override has to call MouseDown itself and has to honour csNoStdEvents
    // itself.
    void WMRButtonDown(TWMMouse& Message) override {
        if (!PopupMenu) return TTreeView::WMRButtonDown(Message);
        if (!ControlStyle.Contains(csNoStdEvents))
            MouseDown(mbRight, KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
    }
    // The word logged comes from the shift state, not from the button argument, so it checks the
    // conversion of the message's key flags.
    void MouseDown(TMouseButton, TShiftState Shift, int X, int Y) override {
        Log.push_back((Shift.Contains(ssRight) ? "right " : "left ") + std::to_string(X) + "," + std::to_string(Y));
    }
};

TEST(TreeInput, TheRightButtonMessageReachesAnOverriddenHandler) {
    THostScope Host;
    TRightTree T(nullptr);
    TPopupMenu Menu(nullptr);
    T.PopupMenu = &Menu;
    // Mouse coordinates travel as 16-bit halves of one parameter. A negative X has to come back
    // sign-extended, as -3 and not 65533.
    EXPECT_EQ(T.Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(-3, 40)), 0);
    EXPECT_EQ(T.Log, (std::vector<std::string>{"right -3,40"}));
    T.ControlStyle << csNoStdEvents;
    T.Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
    // The left press goes through the inherited handler, which has to respect the style as well;
    // the log therefore keeps its single entry.
    T.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(T.Log.size(), 1u) << "csNoStdEvents keeps MouseDown out";
}

TEST_F(TreeInputTest, TheWheelScrollsThreeRowsANotch) {
    for (int I = 0; I < 20; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    // One notch is 120, and a negative delta scrolls down, here by three rows. The 240 afterwards
    // is two notches, six rows up from n3, and stops at the first row.
    Tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n3");
    Tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n0");
}

// Destroys the tree from whichever of its handlers is attached.
class TTreeDestroyer : public TObject {
public:
    TTreeView* Victim = nullptr;
    // The pointer is cleared before the delete runs, so a handler called again during destruction
    // deletes null, which does nothing. A null Victim afterwards proves that the handler ran.
    void Destroy() { delete std::exchange(Victim, nullptr); }
    void Key(TObject*, WORD&, TShiftState) { Destroy(); }
    void Press(TObject*, char&) { Destroy(); }
    void Changed(TObject*, TTreeNode*) { Destroy(); }
};

TEST_F(TreeInputTest, RegressionAKeyHandlerThatDestroysTheTreeEndsTheMessage) {
    // Each message reaches a different event. Two nodes are present so that Down and "b" would
    // have a native step to carry out after the handler returns.
    const std::pair<UINT, WPARAM> Messages[] = {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}, {WM_CHAR, 'b'}};
    for (const auto& [Msg, Key] : Messages) {
        SCOPED_TRACE(Msg);
        auto* Doomed = new TTreeView(Form.get());
        Doomed->Parent = Form.get();
        Doomed->Items->Add(nullptr, "a");
        Doomed->Items->Add(nullptr, "b");
        TTreeDestroyer Handler;
        Handler.Victim = Doomed;
        Doomed->OnKeyDown = TKeyEvent(&Handler, &TTreeDestroyer::Key);
        Doomed->OnKeyUp = TKeyEvent(&Handler, &TTreeDestroyer::Key);
        Doomed->OnKeyPress = TKeyPressEvent(&Handler, &TTreeDestroyer::Press);
        // Doomed dangles once this returns, so only the handler object, which lives on the stack,
        // is examined.
        Doomed->Perform(Msg, Key, 0);
        EXPECT_EQ(Handler.Victim, nullptr);
    }
}

TEST_F(TreeInputTest, RegressionAPressWhoseSelectionChangeDestroysTheTreeEndsTheMessage) {
    const UINT Presses[] = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN};
    for (UINT Msg : Presses) {
        SCOPED_TRACE(Msg);
        auto* Doomed = new TTreeView(Form.get());
        Doomed->Parent = Form.get();
        Doomed->SetBounds(0, 0, Columns * CellWidth, Rows * CellHeight);
        // Needed for the right button: without it that press changes no selection, and OnChange
        // would not run to destroy the tree.
        Doomed->RightClickSelect = true;
        Doomed->Items->Add(nullptr, "a");
        // The rectangle is taken before the press, while the node still exists. A point one pixel
        // inside the label selects "b", which fires OnChange.
        const TRect Label = Doomed->Items->Add(nullptr, "b")->DisplayRect(true);
        TTreeDestroyer Handler;
        Handler.Victim = Doomed;
        Doomed->OnChange = TTVChangedEvent(&Handler, &TTreeDestroyer::Changed);
        Doomed->Perform(Msg, MK_LBUTTON, MAKELPARAM(Label.Left + 1, Label.Top + 1));
        EXPECT_EQ(Handler.Victim, nullptr);
    }
}

}  // namespace
