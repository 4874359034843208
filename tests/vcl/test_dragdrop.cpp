// Drag and drop as the form's input router and the drag manager run it: the automatic start
// past the threshold, enter/move/leave to the control under the pointer, the drop on an
// accepting control, Escape, and the source's DoEndDrag at the end of every drag; and the
// tree view's drop-target highlight.
#include <gtest/gtest.h>

#include <utility>

#include "treeview_fixture.h"
#include "vcl/stdctrls.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Any state other than enter and leave reads as "move".
const char* StateName(TDragState S) { return S == dsDragEnter ? "enter" : S == dsDragLeave ? "leave" : "move"; }

// Gives "-" for null and for an object that is not a component, so a log entry can show a missing
// source or target.
std::string NameOfObject(TObject* O) {
    auto* C = dynamic_cast<TComponent*>(O);
    return C ? C->GetName() : "-";
}

// A tree that accepts drops on every node but "B" and logs what the drag manager tells it.
class TDragTree : public TTreeView {
public:
    // The log is held by reference and shared with the bin's handlers, so the entries of both
    // controls stand in the order they happened.
    TDragTree(TComponent* AOwner, std::vector<std::string>& ALog) : TTreeView(AOwner), Log(ALog) {}
    std::vector<std::string>& Log;

protected:
    // The base method is not called, so the answer depends on the node alone. Empty space, where
    // GetNodeAt gives null, refuses as "B" does.
    void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override {
        TTreeNode* N = GetNodeAt(X, Y);
        Accept = N && N->Text() != "B";
        Log.push_back(std::string("tree ") + StateName(State) + " " + NameOf(N) + " from " + NameOfObject(Source));
    }
    void DragDrop(TObject* Source, int X, int Y) override {
        Log.push_back("tree drop " + NameOf(GetNodeAt(X, Y)) + " from " + NameOfObject(Source));
    }
    // X and Y are in the target's coordinates when a target took the drop; without one they are
    // screen coordinates, as the refusing bin shows with 200,50 instead of 40,50.
    void DoEndDrag(TObject* Target, int X, int Y) override {
        Log.push_back("end on " + NameOfObject(Target) + " at " + std::to_string(X) + "," + std::to_string(Y));
        TTreeView::DoEndDrag(Target, X, Y);
    }
    // Logs ordinary mouse moves. While a drag runs the moves arrive as DragOver instead, so a
    // "move" entry means that no drag was active.
    void MouseMove(TShiftState, int X, int Y) override {
        Log.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
    }
};

class TBinEvents : public TObject {
public:
    // Must be set before the first event, since both handlers write through it.
    std::vector<std::string>* Log = nullptr;
    bool Accept = true;
    // Makes DragDrop throw after it has logged, so the test can see that the drop was delivered
    // before it failed.
    bool FailDrop = false;
    void DragOver(TObject*, TObject* Source, int, int, TDragState State, bool& A) {
        A = Accept;
        Log->push_back(std::string("bin ") + StateName(State) + " from " + NameOfObject(Source));
    }
    void DragDrop(TObject*, TObject* Source, int X, int Y) {
        Log->push_back("bin drop " + std::to_string(X) + "," + std::to_string(Y) + " from " + NameOfObject(Source));
        if (FailDrop) throw EInvalidOperation("drop failed");
    }
};

// Members are destroyed in reverse order, so Form and the controls it owns go while Log, BinEvents
// and Host still exist. Keep Form declared after them, because the tree and the bin's events refer
// to them.
class DragDropTest : public ::testing::Test {
protected:
    DragDropTest() {
        // Without a caption bar the client area starts at the form's corner, so screen and form
        // coordinates are equal. The tree fills x 0 to 159 and the bin 160 to 319.
        Form.BorderStyle = bsNone;
        Form.SetBounds(0, 0, 320, 128);
        Tree = new TDragTree(&Form, Log);
        Tree->Name = "Tree";
        Tree->Parent = &Form;
        Tree->SetBounds(0, 0, 160, 128);
        Tree->DragMode = dmAutomatic;
        Bin = new TPanel(&Form);
        Bin->Name = "Bin";
        Bin->Parent = &Form;
        Bin->SetBounds(160, 0, 160, 128);
        BinEvents.Log = &Log;
        Bin->OnDragOver = TDragOverEvent(&BinEvents, &TBinEvents::DragOver);
        Bin->OnDragDrop = TDragDropEvent(&BinEvents, &TBinEvents::DragDrop);
        for (const char* T : {"A", "B", "C"}) Tree->Items->Add(nullptr, T);
        Form.Show();
    }
    // Joins the entries and empties the log, so each check sees only what happened since the last
    // one.
    std::string Take() {
        std::string S;
        for (const std::string& L : Log) S += (S.empty() ? "" : "; ") + L;
        Log.clear();
        return S;
    }
    // Screen points on the rows of A, B, C and in the bin.
    static constexpr TPoint OnA{20, 8}, OnB{20, 24}, OnC{20, 40}, InBin{200, 50};

    THostScope Host;
    std::vector<std::string> Log;
    TBinEvents BinEvents;
    TForm Form{nullptr};
    TDragTree* Tree;
    TPanel* Bin;
};

TEST_F(DragDropTest, ASmallMoveWithTheButtonDownIsNoDrag) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    // Four pixels stay below the threshold, so the tree gets a plain mouse move to 20 + 4 = 24.
    Form.HostMouse(WM_MOUSEMOVE, OnA.X + 4, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, OnA.X + 4, OnA.Y, 0);
    EXPECT_EQ(Take(), "move 24,8");
    EXPECT_EQ(NameOf(Tree->Selected), "A");
    // The release also drops the drag that the press had prepared.
    EXPECT_FALSE(TDragManager::Instance().Pending());
}

TEST_F(DragDropTest, AnAutomaticDragEntersMovesLeavesDropsAndEnds) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    // The jump from row A to row C is 32 pixels, enough to start the drag. The first control told
    // is the one under the pointer now, so the tree is entered at C, not at A.
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, MK_LBUTTON);
    EXPECT_TRUE(Tree->Dragging());
    Form.HostMouse(WM_MOUSEMOVE, OnC.X + 8, OnC.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0);
    // The tree's leave names no node because the pointer is already at 200,50, outside its rows.
    // The bin starts at x 160, so its drop and the end of the drag read 200 - 160 = 40.
    EXPECT_EQ(Take(),
              "tree enter C from Tree; tree move C from Tree; tree leave - from Tree; bin enter from Tree; "
              "bin drop 40,50 from Tree; end on Bin at 40,50");
    EXPECT_FALSE(Tree->Dragging());
    EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(DragDropTest, ARefusingTargetGetsNoDropAndTheEndNamesNoTarget) {
    BinEvents.Accept = false;
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0);
    // On release a refusing target hears a leave in place of a drop, and the source still learns
    // that the drag ended.
    EXPECT_EQ(Take(), "bin enter from Tree; bin leave from Tree; end on - at 200,50");
}

TEST_F(DragDropTest, RegressionADropThatRaisesStillEndsTheDragAtTheSource) {
    BinEvents.FailDrop = true;
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    // The exception reaches the caller of HostMouse, but only after the source's DoEndDrag has run
    // and the manager is idle again. Otherwise the next press would meet a drag still active.
    EXPECT_THROW(Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0), EInvalidOperation);
    EXPECT_EQ(Take(), "bin enter from Tree; bin drop 40,50 from Tree; end on Bin at 40,50");
    EXPECT_FALSE(TDragManager::Instance().Active());
}

TEST_F(DragDropTest, DroppingOnTheSourceItselfCallsItsDragDrop) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, OnC.X, OnC.Y, 0);
    // A source can be its own target; the drop follows the enter directly, with no leave between.
    EXPECT_EQ(Take(), "tree enter C from Tree; tree drop C from Tree; end on Tree at 20,40");
}

TEST_F(DragDropTest, EscapeCancelsTheDrag) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, MK_LBUTTON);
    Form.HostKey(WM_KEYDOWN, VK_ESCAPE, {});
    // The button is still down here, yet after Escape this move starts no new drag and the tree no
    // longer gets it, so neither this nor the release adds an entry.
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0);
    EXPECT_EQ(Take(), "tree enter C from Tree; tree leave C from Tree; end on - at 20,40");
}

// TDragTree::DragOver neither sets DropTarget nor calls the base, so the highlight must follow
// from the Accept value it returns.
TEST_F(DragDropTest, TheDropTargetFollowsAcceptedNodesAndIsClearedOnLeaving) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, MK_LBUTTON);
    EXPECT_EQ(NameOf(Tree->DropTarget), "C");
    Form.HostMouse(WM_MOUSEMOVE, OnB.X, OnB.Y, MK_LBUTTON);
    EXPECT_EQ(NameOf(Tree->DropTarget), "C") << "a refusal leaves the highlight";
    Form.HostMouse(WM_MOUSEMOVE, OnA.X, OnA.Y, MK_LBUTTON);
    EXPECT_EQ(NameOf(Tree->DropTarget), "A");
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    EXPECT_EQ(Tree->DropTarget, nullptr);
    // Enters the tree again so that the drop has a highlight to clear.
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, OnC.X, OnC.Y, 0);
    EXPECT_EQ(Tree->DropTarget, nullptr) << "a drop clears it";
}

TEST_F(DragDropTest, BeginDragAtOnceAndEndDragFromCode) {
    // BeginDrag(true) starts under the last known pointer position, so the pointer is first put on
    // B. The plain move this logs is then cleared.
    Form.HostMouse(WM_MOUSEMOVE, OnB.X, OnB.Y, 0);
    Log.clear();
    Tree->BeginDrag(true);
    EXPECT_TRUE(Tree->Dragging());
    // EndDrag(false) cancels: the target hears a leave and the end names no target.
    Tree->EndDrag(false);
    EXPECT_EQ(Take(), "tree enter B from Tree; tree leave B from Tree; end on - at 20,24");
    // No button is held and no threshold applies. The pointer has not moved, so this drag enters
    // at B as well.
    Tree->BeginDrag(true);
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, 0);
    // EndDrag(true) drops where the pointer is, now row C.
    Tree->EndDrag(true);
    EXPECT_EQ(Take(), "tree enter B from Tree; tree move C from Tree; tree drop C from Tree; end on Tree at 20,40");
}

TEST_F(DragDropTest, TheCapturedControlGetsTheMouseOutsideItself) {
    // In manual mode a press starts no drag, which leaves only the mouse capture to be seen.
    Tree->DragMode = dmManual;
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0);
    // Same point as before, but the release ended the capture, so the tree hears nothing.
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, 0);
    EXPECT_EQ(Take(), "move 200,50") << "captured while the button was down, not after";
}

TEST_F(DragDropTest, ASourceDestroyedDuringTheDragEndsItQuietly) {
    Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
    Form.HostMouse(WM_MOUSEMOVE, InBin.X, InBin.Y, MK_LBUTTON);
    // The source goes in the middle of a drag. The release that follows must find no drag to
    // finish, and only the log is read from here on, as Tree no longer points to an object.
    delete Tree;
    EXPECT_FALSE(TDragManager::Instance().Active());
    Form.HostMouse(WM_LBUTTONUP, InBin.X, InBin.Y, 0);
    EXPECT_EQ(Take(), "bin enter from Tree; bin leave from -") << "the target hears the drag leave, without DoEndDrag";
}

TEST_F(DragDropTest, RegressionASourceDestroyedDuringTheDragLeavesNoDropTargetHighlighted) {
    Form.HostMouse(WM_MOUSEMOVE, OnC.X, OnC.Y, 0);
    // The roles are swapped: the bin is the source and the tree the target. The drag enters the
    // tree at once because the pointer is on C.
    Bin->BeginDrag(true);
    ASSERT_EQ(NameOf(Tree->DropTarget), "C");
    delete Bin;
    EXPECT_EQ(Tree->DropTarget, nullptr);
    EXPECT_EQ(Take(), "move 20,40; tree enter C from Bin; tree leave C from -");
}

// Accepts every drag, and destroys the tree it handles when the drag reaches the given stage.
class TTreeDestroyingDrop : public TObject {
public:
    TTreeView* Victim = nullptr;
    bool OnOver = false;
    void DragOver(TObject*, TObject*, int, int, TDragState, bool& Accept) {
        Accept = true;
        // Victim is nulled before the delete runs, so a further event, such as one sent during the
        // destruction, deletes nothing.
        if (OnOver) delete std::exchange(Victim, nullptr);
    }
    void DragDrop(TObject*, TObject*, int, int) { delete std::exchange(Victim, nullptr); }
};

TEST_F(DragDropTest, RegressionATargetTreeDestroyedByItsDragHandlerIsNotTouchedAfterwards) {
    // The first pass destroys the target on the first DragOver, the second only on the drop. Both
    // use the same mouse input.
    for (bool OnOver : {true, false}) {
        SCOPED_TRACE(OnOver ? "over" : "drop");
        auto* Doomed = new TTreeView(&Form);
        Doomed->Parent = &Form;
        // The new tree covers the bin, so the point 200,8 falls on its row "X" at 40,8.
        Doomed->SetBounds(160, 0, 160, 128);
        Doomed->Items->Add(nullptr, "X");
        // The handler lives for one pass only, while the tree's events point to it, so the tree
        // must be gone by the end of the pass; the Victim check confirms it.
        TTreeDestroyingDrop Handler;
        Handler.Victim = Doomed;
        Handler.OnOver = OnOver;
        Doomed->OnDragOver = TDragOverEvent(&Handler, &TTreeDestroyingDrop::DragOver);
        Doomed->OnDragDrop = TDragDropEvent(&Handler, &TTreeDestroyingDrop::DragDrop);
        Form.HostMouse(WM_LBUTTONDOWN, OnA.X, OnA.Y, MK_LBUTTON);
        Form.HostMouse(WM_MOUSEMOVE, 200, 8, MK_LBUTTON);
        Form.HostMouse(WM_LBUTTONUP, 200, 8, 0);
        EXPECT_EQ(Handler.Victim, nullptr);
        EXPECT_FALSE(TDragManager::Instance().Active());
    }
}

}  // namespace
