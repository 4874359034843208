// Forms and the controls around the tree view: alignment, the caption bar, window lifetime,
// the input router (focus, capture, keys, modifiers, scroll bars, the context-menu rule),
// popup menus and their items, labels and image lists.
#include <gtest/gtest.h>

#include "treeview_fixture.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Host comes before Form so that it is there when the form is built and still there when it is
// destroyed.
class FormTest : public ::testing::Test {
protected:
    FormTest() {
        Form.Caption = "Demo";
        Form.SetBounds(0, 0, 320, 160);
    }
    // Makes a control owned by the form. Parent is set last, so the control joins the layout with
    // its size and alignment already in place. Alignment overrides the size along the edge, so
    // callers pass 1 for it.
    template <class C>
    C* Place(TAlign A, int W, int H) {
        auto* Ctl = new C(&Form);
        Ctl->SetBounds(0, 0, W, H);
        Ctl->Align = A;
        Ctl->Parent = &Form;
        return Ctl;
    }
    THostScope Host;
    TForm Form{nullptr};
};

TEST_F(FormTest, AlignedControlsShareTheClientAreaInAlignOrder) {
    // Created first on purpose: the client control still gets only what the others leave, 320 - 80
    // - 40 = 200 wide and 144 - 16 - 16 = 112 high.
    auto* Client = Place<TPanel>(alClient, 1, 1);
    auto* Top = Place<TPanel>(alTop, 1, 16);
    auto* Bottom = Place<TLabel>(alBottom, 1, 16);
    auto* Left = Place<TTreeView>(alLeft, 80, 1);
    auto* Right = Place<TPanel>(alRight, 40, 1);
    auto* Free = Place<TPanel>(alNone, 24, 16);
    // A control without alignment keeps the bounds it is given and takes no space from the rest.
    Free->SetBounds(300, 100, 8, 8);
    // The client area is 320 x 144 below the caption bar.
    EXPECT_EQ(Top->BoundsRect(), (TRect{0, 0, 320, 16}));
    EXPECT_EQ(Bottom->BoundsRect(), (TRect{0, 128, 320, 144}));
    EXPECT_EQ(Left->BoundsRect(), (TRect{0, 16, 80, 128}));
    EXPECT_EQ(Right->BoundsRect(), (TRect{280, 16, 320, 128}));
    EXPECT_EQ(Client->BoundsRect(), (TRect{80, 16, 280, 128}));
    EXPECT_EQ(Free->BoundsRect(), (TRect{300, 100, 308, 108}));

    // The client area becomes 400 x 80, so the client control ends at 400 - 40 = 360 and 80 - 16 =
    // 64.
    Form.SetBounds(0, 0, 400, 96);
    EXPECT_EQ(Client->BoundsRect(), (TRect{80, 16, 360, 64}));
    Top->Visible = false;
    EXPECT_EQ(Left->BoundsRect(), (TRect{0, 0, 80, 64})) << "a hidden control takes no space";
    // A height set while the control is hidden counts once it is shown again: the left control
    // then starts at 32.
    Top->Height = 32;
    Top->Visible = true;
    EXPECT_EQ(Left->BoundsRect(), (TRect{0, 32, 80, 64}));
}

TEST_F(FormTest, TheCaptionBarLiesAboveTheClientArea) {
    auto* L = new TLabel(&Form);
    L->Parent = &Form;
    L->Caption = "hello";
    // Moves the label but keeps the size it took from its text.
    L->SetBounds(16, 0, L->Width, L->Height);
    Form.Show();
    // 40 x 3 cells cover 320 x 48 pixels. Row 0 is the caption bar and row 1 the first of the
    // client area, where x 16 is the third cell.
    TCharCanvas C(40, 3);
    Form.PaintTo(C);
    EXPECT_EQ(C.RowText(0).substr(0, 8), " Demo   ");
    EXPECT_TRUE(C.Cell(1, 0).Attrs.Contains(caBold));
    EXPECT_EQ(C.Cell(1, 0).Bg, clHighlight);
    EXPECT_EQ(C.RowText(1).substr(0, 8), "  hello ");
    EXPECT_EQ(L->ClientToScreen({0, 0}), (TPoint{16, 16}));
    EXPECT_EQ(Form.ControlAtScreen({20, 20}), L);
    EXPECT_EQ(Form.ControlAtScreen({20, 5}), &Form) << "the caption bar";
    EXPECT_EQ(Form.ControlAtScreen({400, 5}), nullptr);
    // Dropping the border moves the client area up by the caption's 16 pixels, even on a form
    // already shown.
    Form.BorderStyle = bsNone;
    EXPECT_EQ(L->ClientToScreen({0, 0}), (TPoint{16, 0}));
}

TEST_F(FormTest, LabelsSizeToTheirTextAndAlignIt) {
    TLabel L(nullptr);
    L.Caption = "abc";
    EXPECT_EQ(L.Width, 24);
    EXPECT_EQ(L.Height, 16);
    // Switched off before the width is set, so the label keeps 80 pixels instead of fitting its
    // text.
    L.AutoSize = false;
    L.Width = 80;
    L.Alignment = taRightJustify;
    TCharCanvas C(10, 1);
    L.PaintTo(C, 0, 0);
    EXPECT_EQ(C.RowText(0), "       abc");
    L.Alignment = taCenter;
    L.PaintTo(C, 0, 0);
    // Of the 10 cells 7 are spare; the odd one goes to the right, giving 3 before and 4 after.
    EXPECT_EQ(C.RowText(0), "   abc    ");
}

TEST_F(FormTest, ALabelTooNarrowForItsTextEndsInAnEllipsis) {
    TLabel L(nullptr);
    L.AutoSize = false;
    L.Width = 6 * CellWidth;
    L.EllipsisPosition = epEndEllipsis;
    // Two cells wider than the label, so text running past its edge would show.
    TCharCanvas C(8, 1);
    // "sixsix" fills the 6 cells exactly and is not cut. The wide characters take two cells each:
    // two of them and the ellipsis make 5, a third would make 7, so one cell of the label stays
    // blank.
    for (const auto& [Caption, Shown] : std::vector<std::pair<AnsiString, AnsiString>>{
             {"fits", "fits    "}, {"sixsix", "sixsix  "}, {"longer text", "longe\u2026  "}, {"東京事変です", "東京\u2026   "}}) {
        L.Caption = Caption;
        // Removes the previous caption, whose remains could otherwise show beside a shorter one.
        C.Clear();
        L.PaintTo(C, 0, 0);
        EXPECT_EQ(C.RowText(0), Shown) << Caption;
    }
}

// Logs window creation and destruction.
class TWindowLog : public TTreeView {
public:
    TWindowLog(TComponent* AOwner, std::vector<std::string>& ALog) : TTreeView(AOwner), Log(ALog) {}
    std::vector<std::string>& Log;

protected:
    // Creation is logged after the inherited call and destruction before it, so both entries are
    // made while the window exists.
    void CreateWnd() override {
        TTreeView::CreateWnd();
        Log.push_back("create");
    }
    void DestroyWnd() override {
        Log.push_back("destroy");
        TTreeView::DestroyWnd();
    }
};

TEST_F(FormTest, WindowsAreMadeWhenShownOrNeededAndMadeAgainByRecreateWnd) {
    std::vector<std::string> Log;
    auto* Panel = Place<TPanel>(alNone, 100, 100);
    auto* T = new TWindowLog(&Form, Log);
    T->Parent = Panel;
    // Giving a control a parent makes no window yet. Showing the form makes one for the panel and
    // for the tree inside it.
    EXPECT_FALSE(T->HandleAllocated());
    Form.Show();
    EXPECT_TRUE(T->HandleAllocated());
    EXPECT_TRUE(Panel->HandleAllocated());
    // Destroys the window and makes a new one at once, without waiting for the next use.
    T->RecreateWnd();
    EXPECT_EQ(Log, (std::vector<std::string>{"create", "destroy", "create"}));

    std::vector<std::string> Log2;
    TPanel Alone(nullptr);
    auto* U = new TWindowLog(nullptr, Log2);
    U->Parent = &Alone;
    // Nothing is shown here: asking for the child's window is enough to make the parent's as well.
    U->HandleNeeded();
    EXPECT_TRUE(Alone.HandleAllocated()) << "a window needs its parent's";
    EXPECT_EQ(Log2, (std::vector<std::string>{"create"}));
    Host.Host.ResetCounts();
    TTreeView Windowless(nullptr);
    Windowless.Invalidate();
    EXPECT_EQ(Host.Host.InvalidateCount(&Windowless), 0) << "nothing to repaint without a window";
}

// Logs the keys and clicks a control gets.
class TInputLog : public TObject {
public:
    std::vector<std::string> Log;
    // Logs the key's number: 113 is VK_F2, 17 is VK_CONTROL and 67 is 'C'. Ctrl is read from the
    // shift state passed with the key.
    void KeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
        Log.push_back(static_cast<TComponent*>(Sender)->GetName() + " key " + std::to_string(Key) +
                      (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    }
    void Popup(TObject*) { Log.push_back("popup"); }
    void Clicked(TObject* Sender) { Log.push_back("click " + static_cast<TMenuItem*>(Sender)->Caption); }
};

TEST_F(FormTest, APressFocusesAFocusableControlAndKeysGoToTheFocusedOne) {
    TInputLog In;
    auto* T = Place<TTreeView>(alLeft, 80, 1);
    T->Name = "Tree";
    auto* L = Place<TLabel>(alTop, 1, 16);
    Form.Show();
    Form.Name = "Form";
    T->OnKeyDown = TKeyEvent(&In, &TInputLog::KeyDown);
    Form.OnKeyDown = TKeyEvent(&In, &TInputLog::KeyDown);
    // No control is active yet, so the form itself gets the key.
    Form.HostKey(WM_KEYDOWN, VK_F2, {});
    // The caption bar and the label end at y 32, so y 50 is on the tree.
    Form.HostMouse(WM_LBUTTONDOWN, 10, 50, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, 10, 50, 0);
    EXPECT_TRUE(T->Focused());
    EXPECT_EQ(Form.ActiveControl, T);
    const TPoint OnLabel = L->ClientToScreen({2, 2});
    Form.HostMouse(WM_LBUTTONDOWN, OnLabel.X, OnLabel.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, OnLabel.X, OnLabel.Y, 0);
    EXPECT_TRUE(T->Focused()) << "a label takes no focus";
    Form.HostKey(WM_KEYDOWN, VK_CONTROL, {ssCtrl});
    Form.HostKey(WM_KEYDOWN, 'C', {ssCtrl});
    // The release comes with an empty shift state, after which GetKeyState must no longer report
    // Ctrl. It adds no log entry because only OnKeyDown is bound.
    Form.HostKey(WM_KEYUP, VK_CONTROL, {});
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(In.Log, (std::vector<std::string>{"Form key 113", "Tree key 17 ctrl", "Tree key 67 ctrl"}));
}

TEST_F(FormTest, ARightReleaseShowsThePopupMenuOfTheControlOrOfItsParent) {
    TInputLog In;
    auto* Menu = new TPopupMenu(&Form);
    Menu->OnPopup = TNotifyEvent(&In, &TInputLog::Popup);
    auto* Cut = new TMenuItem(&Form);
    Cut->Caption = "Cut";
    Cut->OnClick = TNotifyEvent(&In, &TInputLog::Clicked);
    auto* Paste = new TMenuItem(&Form);
    Paste->Caption = "Paste";
    Paste->OnClick = TNotifyEvent(&In, &TInputLog::Clicked);
    Menu->Items->Add(Cut);
    Menu->Items->Add(Paste);
    auto* T = Place<TTreeView>(alLeft, 80, 1);
    auto* P = Place<TPanel>(alClient, 1, 1);
    T->PopupMenu = Menu;
    Form.Show();

    Form.HostMouse(WM_RBUTTONDOWN, 10, 40, MK_RBUTTON);
    EXPECT_EQ(Host.Host.PopupCount, 0) << "the menu comes with the release";
    Form.HostMouse(WM_RBUTTONUP, 10, 40, 0);
    EXPECT_EQ(Host.Host.LastPopup, Menu);
    EXPECT_EQ(Host.Host.LastPopupPoint, (TPoint{10, 40}));
    EXPECT_EQ(Menu->PopupComponent, T);
    EXPECT_EQ(In.Log, (std::vector<std::string>{"popup"})) << "OnPopup before the host shows it";
    // Disabled while the menu is up: its Click then does nothing, and only Cut is logged.
    Paste->Enabled = false;
    Host.Host.LastPopup->Items->Items(1)->Click();
    Host.Host.LastPopup->Items->Items(0)->Click();
    EXPECT_EQ(In.Log, (std::vector<std::string>{"popup", "click Cut"}));

    // This point is on the panel. The search goes from the control up through its parents and
    // shows nothing if none has a menu.
    Form.HostMouse(WM_RBUTTONDOWN, 200, 40, MK_RBUTTON);
    Form.HostMouse(WM_RBUTTONUP, 200, 40, 0);
    EXPECT_EQ(Host.Host.PopupCount, 1) << "the panel and the form have no menu";
    Form.PopupMenu = Menu;
    // The release alone brings up the menu. PopupComponent is the form, where the menu was found,
    // not the panel under the pointer.
    Form.HostMouse(WM_RBUTTONUP, 200, 40, 0);
    EXPECT_EQ(Host.Host.PopupCount, 2);
    EXPECT_EQ(Menu->PopupComponent, &Form);
    // Destroying the menu must clear the references to it in the host and in the tree, which would
    // otherwise point to a dead object.
    delete Menu;
    EXPECT_EQ(Host.Host.LastPopup, nullptr);
    EXPECT_EQ(T->PopupMenu, nullptr);
    (void)P;
}

TEST_F(FormTest, APressOnAScrollBarScrolls) {
    auto* T = Place<TTreeView>(alClient, 1, 1);
    for (int I = 0; I < 30; ++I) T->Items->Add(nullptr, "n" + std::to_string(I));
    Form.Show();
    // The vertical bar takes the right 16 pixels; its arrows are one cell high.
    const TPoint Down = T->ClientToScreen({T->Width - 4, T->Height - 4});
    Form.HostMouse(WM_LBUTTONDOWN, Down.X, Down.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, Down.X, Down.Y, 0);
    EXPECT_EQ(GetScrollPos(T->Handle, SB_VERT), 1);
    // Twenty pixels up is past the 16-pixel arrow and so on the track, which scrolls by a page of
    // VisibleRowCount rows on top of the earlier 1.
    const TPoint Track = T->ClientToScreen({T->Width - 4, T->Height - 20});
    Form.HostMouse(WM_LBUTTONDOWN, Track.X, Track.Y, MK_LBUTTON);
    EXPECT_EQ(GetScrollPos(T->Handle, SB_VERT), 1 + T->VisibleRowCount());
    EXPECT_EQ(T->Selected, nullptr) << "a press on the bar selects nothing";
}

TEST_F(FormTest, TheWheelScrollsTheControlUnderThePointer) {
    auto* T = Place<TTreeView>(alLeft, 80, 1);
    Place<TPanel>(alClient, 1, 1);
    for (int I = 0; I < 30; ++I) T->Items->Add(nullptr, "n" + std::to_string(I));
    Form.Show();
    // The high word carries the wheel's turn; -120 is one notch towards the user and scrolls three
    // rows down.
    Form.HostMouse(WM_MOUSEWHEEL, 10, 40, MAKEWPARAM(0, -120));
    EXPECT_EQ(GetScrollPos(T->Handle, SB_VERT), 3);
    // The pointer is now on the panel, so the tree stays where it is.
    Form.HostMouse(WM_MOUSEWHEEL, 200, 40, MAKEWPARAM(0, -120));
    EXPECT_EQ(GetScrollPos(T->Handle, SB_VERT), 3) << "over the panel";
}

TEST(Menus, ItemsBelongToOneParentAndLeaveItWhenDestroyed) {
    TPopupMenu Menu(nullptr);
    auto* A = new TMenuItem(nullptr);
    auto* B = new TMenuItem(nullptr);
    auto* Sub = new TMenuItem(nullptr);
    Menu.Items->Add(A);
    Menu.Items->Insert(0, B);
    A->Add(Sub);
    EXPECT_EQ(Menu.Items->IndexOf(A), 1);
    EXPECT_EQ(Sub->Parent(), A);
    // Adding an item that already has a parent takes it out of that parent first.
    B->Add(Sub);
    EXPECT_EQ(A->Count(), 0) << "moved, not copied";
    // B is Sub's parent, so adding it below Sub would close a loop.
    EXPECT_THROW(Sub->Add(B), EInvalidOperation);
    delete B;  // and Sub with it
    EXPECT_EQ(Menu.Items->Count(), 1);
    // With B gone only A is left, at index 0.
    EXPECT_THROW(Menu.Items->Items(1), EListError);
}

TEST(ImageLists, ChangeLinksHearOfEveryChangeUntilTheyGo) {
    TImageList L(nullptr);
    // Declared before Link, so it is still there when the link that calls it is destroyed.
    struct TCounter : TObject {
        int N = 0;
        void Changed(TObject*) { ++N; }
    } Counter;
    auto Link = std::make_unique<TChangeLink>();
    Link->OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
    // The list gets a plain pointer and the test keeps the ownership, so the link has to sign off
    // when it is destroyed.
    L.RegisterChanges(Link.get());
    EXPECT_EQ(L.AddGlyph("a"), 0);
    L.Add(TSmallImage("b"));
    L.Replace(1, TSmallImage("c"));
    EXPECT_EQ(L.Image(1).Glyph, "c");
    L.Delete(0);
    // One call each for AddGlyph, Add, Replace and Delete. Deleting index 0 moves "c" down to it,
    // so index 1 is out of range afterwards.
    EXPECT_EQ(Counter.N, 4);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_THROW(L.Image(1), EListError);
    Link.reset();
    // Changes the list after the link has gone; the count stays at 4 because nothing is left to
    // call.
    L.Clear();
    EXPECT_EQ(Counter.N, 4);
}

}  // namespace
