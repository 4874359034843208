// A real tree view on a shown form, for tests of the tree view and of controls built on it: a
// headless host that counts repaints, trees built from an outline, a log of the tree's events
// with handlers that can refuse, and functions that send real messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vcl/charcanvas.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"

namespace vcltest {

using namespace vcl;

// Installs a fresh headless host while it lives, and leaves no key held, mouse captured or drag
// running behind it.
class THostScope {
public:
    THostScope() : FOld(SetWindowHost(&Host)) {}
    ~THostScope() {
        TDragManager::Instance().Cancel();
        SetCaptureControl(nullptr);
        for (int K = 0; K < 256; ++K) SetKeyState(K, false);
        SetWindowHost(FOld);
    }
    THostScope(const THostScope&) = delete;
    THostScope& operator=(const THostScope&) = delete;

    THeadlessHost Host;

private:
    TWindowHost* FOld;
};

inline std::string NameOf(const TTreeNode* N) { return std::string(N ? N->Text() : "-"); }

// Logs the tree's events as "Event Node" lines; the sets name the nodes ("-" for none) whose
// change, expansion or collapse the handlers refuse.
class TTreeEvents : public TObject {
public:
    void Attach(TCustomTreeView* T) {
        auto* V = static_cast<TTreeView*>(T);
        V->OnChanging = TTVChangingEvent(this, &TTreeEvents::Changing);
        V->OnChange = TTVChangedEvent(this, &TTreeEvents::Changed);
        V->OnExpanding = TTVExpandingEvent(this, &TTreeEvents::Expanding);
        V->OnExpanded = TTVExpandedEvent(this, &TTreeEvents::Expanded);
        V->OnCollapsing = TTVCollapsingEvent(this, &TTreeEvents::Collapsing);
        V->OnCollapsed = TTVExpandedEvent(this, &TTreeEvents::Collapsed);
        V->OnDeletion = TTVExpandedEvent(this, &TTreeEvents::Deletion);
        V->OnMouseDown = TMouseEvent(this, &TTreeEvents::MouseDown);
        V->OnKeyDown = TKeyEvent(this, &TTreeEvents::KeyDown);
        V->OnKeyPress = TKeyPressEvent(this, &TTreeEvents::KeyPress);
        Tree = T;
    }
    std::string Take() {
        std::string S;
        for (const std::string& L : Log) S += (S.empty() ? "" : ", ") + L;
        Log.clear();
        return S;
    }

    std::vector<std::string> Log;
    std::set<std::string> RefuseChange, RefuseExpand, RefuseCollapse;
    bool LogDeletions = true;
    WORD SwallowKey = 0;  // KeyDown sets this key to 0
    TCustomTreeView* Tree = nullptr;

    void Changing(TObject*, TTreeNode* N, bool& Allow) {
        Log.push_back("Changing " + NameOf(N));
        if (RefuseChange.count(NameOf(N))) Allow = false;
    }
    void Changed(TObject*, TTreeNode* N) { Log.push_back("Change " + NameOf(N)); }
    void Expanding(TObject*, TTreeNode* N, bool& Allow) {
        Log.push_back("Expanding " + NameOf(N));
        if (RefuseExpand.count(NameOf(N))) Allow = false;
    }
    void Expanded(TObject*, TTreeNode* N) { Log.push_back("Expanded " + NameOf(N)); }
    void Collapsing(TObject*, TTreeNode* N, bool& Allow) {
        Log.push_back("Collapsing " + NameOf(N));
        if (RefuseCollapse.count(NameOf(N))) Allow = false;
    }
    void Collapsed(TObject*, TTreeNode* N) { Log.push_back("Collapsed " + NameOf(N)); }
    void Deletion(TObject*, TTreeNode* N) {
        if (LogDeletions) Log.push_back("Deletion " + NameOf(N));
    }
    void MouseDown(TObject*, TMouseButton B, TShiftState S, int, int) {
        Log.push_back(std::string(B == mbLeft ? "MouseDown" : B == mbRight ? "RMouseDown" : "MMouseDown") +
                      (S.Contains(ssDouble) ? "Double" : "") + " " + NameOf(Tree->GetSelected()));
    }
    void KeyDown(TObject*, WORD& Key, TShiftState) {
        Log.push_back("KeyDown " + std::to_string(Key));
        if (Key == SwallowKey) Key = 0;
    }
    void KeyPress(TObject*, char& Key) { Log.push_back(std::string("KeyPress ") + Key); }
};

// A borderless form of Columns x Rows cells at the screen's origin, showing a tree view that
// fills it unless a test places it otherwise.
class TreeViewTest : public ::testing::Test {
protected:
    static constexpr int Columns = 20, Rows = 6;

    TreeViewTest() {
        Form = std::make_unique<TForm>(nullptr);
        Form->BorderStyle = bsNone;
        Form->SetBounds(0, 0, Columns * CellWidth, Rows * CellHeight);
        Tree = new TTreeView(Form.get());
        Tree->Parent = Form.get();
        Tree->SetBounds(0, 0, Columns * CellWidth, Rows * CellHeight);
        Form->Show();
        Events.Attach(Tree);
    }
    ~TreeViewTest() override { Form.reset(); }

    // Builds nodes from an outline whose leading blanks give each node's level, and expands
    // every node that got children unless Expand is false. Returns the first node built.
    TTreeNode* Build(std::initializer_list<const char*> Outline, bool Expand = true) {
        std::vector<TTreeNode*> Last;
        TTreeNode* First = nullptr;
        Tree->Items->BeginUpdate();
        for (const char* Line : Outline) {
            std::string S(Line);
            const std::size_t Level = S.find_first_not_of(' ');
            TTreeNode* Parent = Level > 0 && Level <= Last.size() ? Last[Level - 1] : nullptr;
            TTreeNode* N = Tree->Items->AddChild(Parent, S.substr(Level));
            Last.resize(Level);
            Last.push_back(N);
            if (!First) First = N;
        }
        Tree->Items->EndUpdate();
        if (Expand) Tree->FullExpand();
        Events.Log.clear();
        return First;
    }

    // The first node with Text, depth first.
    TTreeNode* Node(const std::string& Text) const {
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext())
            if (N->Text() == Text) return N;
        ADD_FAILURE() << "no node " << Text;
        return nullptr;
    }

    // A client point on Node's row that hits Part, found by the tree's own hit test.
    TPoint PointOn(const TTreeNode* N, THitTest Part) const {
        const TRect Row = N->DisplayRect(false);
        for (int X = 0; X < Tree->ClientWidth(); ++X)
            if (Tree->GetHitTestInfoAt(X, Row.Top).Contains(Part) && Tree->GetNodeAt(X, Row.Top) == N)
                return {X, Row.Top + Row.Height() / 2};
        ADD_FAILURE() << "no such part on the row of " << N->Text();
        return {-1, -1};
    }

    LRESULT Mouse(UINT Msg, TPoint P, WORD Keys = 0) { return Tree->Perform(Msg, Keys, MAKELPARAM(P.X, P.Y)); }
    void Click(TPoint P, WORD Keys = 0) {
        Mouse(WM_LBUTTONDOWN, P, Keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, P, Keys);
    }
    void Key(WORD VK) {
        Tree->Perform(WM_KEYDOWN, VK, 0);
        Tree->Perform(WM_KEYUP, VK, 0);
    }
    void Type(const std::string& Chars) {
        for (char C : Chars) Tree->Perform(WM_CHAR, static_cast<unsigned char>(C), 0);
    }
    // The tree painted alone onto a canvas of its own size, as text.
    std::string Paint(bool Ascii = false) {
        TCharCanvas C(Tree->Width / CellWidth, Tree->Height / CellHeight, Ascii);
        Tree->PaintTo(C, 0, 0);
        return C.Text();
    }
    int Repaints() const { return Host.Host.InvalidateCount(Tree); }

    THostScope Host;
    std::unique_ptr<TForm> Form;
    TTreeView* Tree = nullptr;
    TTreeEvents Events;
};

}  // namespace vcltest
