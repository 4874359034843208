// A tree on a shown form beside a panel, for dragging its nodes and opening its popup menu as
// a user does, on the sales chain: drags go through the form's input and the drag manager.
#pragma once

#include <vcl/forms.h>
#include <vcl/stdctrls.h>

#include "ops_fixture.h"
#include "treeview_fixture.h"

namespace rametest {

// A tree that also logs the scroll requests it is sent, as "up", "down", "left", "right".
class TDragView : public TLoggingView {
public:
    using TLoggingView::TLoggingView;
    std::vector<std::string> Scrolls;
    std::string TakeScrolls() {
        std::string S;
        for (const std::string& E : Scrolls) S += (S.empty() ? "" : " ") + E;
        Scrolls.clear();
        return S;
    }

protected:
    void WMVScroll(TWMScroll& Message) override {
        Scrolls.push_back(Message.ScrollCode == SB_LINEUP ? "up" : Message.ScrollCode == SB_LINEDOWN ? "down" : "v?");
        TLoggingView::WMVScroll(Message);
    }
    void WMHScroll(TWMScroll& Message) override {
        Scrolls.push_back(Message.ScrollCode == SB_PAGELEFT    ? "left"
                          : Message.ScrollCode == SB_PAGERIGHT ? "right"
                                                               : "h?");
        TLoggingView::WMHScroll(Message);
    }
};

// The sales tree fully expanded under tssOneSelect, with insert on and automatic dragging, on a
// borderless form at the screen's origin with a panel beside it.
class DragTest : public OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        delete Tree;
        View = MakeTree<TDragView>();
        Tree = View;
        Tree->InsertStrategy = tisInsert;
        Tree->DragMode = dmAutomatic;
        Log.Attach(Tree);
        Screen = new TForm(Form.get());
        Screen->BorderStyle = bsNone;
        Screen->SetBounds(0, 0, 480, 480);
        Tree->Parent = Screen;
        Bin = new TPanel(Form.get());
        Bin->Parent = Screen;
        Bin->SetBounds(320, 0, 160, 480);
        Screen->Show();
        Tree->FullExpandv2(nullptr);
        Log.Entries.clear();
    }
    // The tree goes while the host scope still stands.
    void TearDown() override { Form.reset(); }

    TPoint On(const TTreeNode* N) const { return Tree->ClientToScreen(CenterOf(N->DisplayRect(true))); }
    void Mouse(UINT Msg, TPoint P, WPARAM Keys) { Screen->HostMouse(Msg, P.X, P.Y, Keys); }
    // A left press on Node, a move along its row far enough to start the drag, then onto
    // Target with the button held.
    void DragOnto(const TTreeNode* Node, const TTreeNode* Target) {
        const TPoint P = On(Node);
        Mouse(WM_LBUTTONDOWN, P, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, {P.X + DragThreshold + 1, P.Y}, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, On(Target), MK_LBUTTON);
    }
    // Nodes get their check boxes when they are built: the tree is built again.
    void UseStrategy(TTreeSelectStrategy S) {
        Tree->SelectStrategy = S;
        Tree->FullExpandv2(nullptr);
        Log.Entries.clear();
    }
    TRameloNode* NodeOf(int Id) const {
        return Id == 0 ? Root() : Id < 10 ? Customer(Id) : Id < 100 ? Order(Id) : Item(Id);
    }
    void Release(const TTreeNode* Target) { Mouse(WM_LBUTTONUP, On(Target), 0); }
    void Drag(const TTreeNode* Node, const TTreeNode* Target) {
        DragOnto(Node, Target);
        Release(Target);
    }
    void Ctrl(bool Down) {
        Screen->HostKey(Down ? WM_KEYDOWN : WM_KEYUP, VK_CONTROL, Down ? TShiftState{ssCtrl} : TShiftState{});
    }
    bool Accepted() const { return TDragManager::Instance().Active() && TDragManager::Instance().Accepted(); }
    std::string AllItems() {
        return Column("SELECT id || ':' || order_id || ':' || product AS c FROM items ORDER BY id");
    }
    static constexpr const char* Untouched = "100:10:Tea,101:10:Cups,102:10:Tray,120:12:Jam";

    vcltest::THostScope Host;
    TDragView* View = nullptr;
    TForm* Screen = nullptr;
    TPanel* Bin = nullptr;
};

}  // namespace rametest
