// A shown popup menu: its place on the screen, keys and mouse working it, and what it paints.
#include <gtest/gtest.h>

#include <vcl/charcanvas.h>

#include "tui/menuview.h"

using namespace tui;
using namespace vcl;

namespace {

// Drives a TMenuView directly with host events, without a terminal or an event loop. The fixture
// builds one popup menu with a separator, a disabled item and a hidden item, and each test lays a
// view over it at a chosen point of a screen of given size. Handle takes an event and answers
// Stay, Pick or Close; after Pick, the chosen item is read from Picked. The positions used in the
// mouse and paint tests follow from the menu's corner plus one row of frame.
class MenuView : public testing::Test {
protected:
    MenuView() : Menu(new TPopupMenu(&Owner)) {
        for (const char* Caption : {"&Expand", "-", "Disabled", "Check &all", "Hidden", "&Quit"}) {
            auto* Item = new TMenuItem(&Owner);
            Item->Caption = Caption;
            Menu->Items->Add(Item);
        }
        // Indexes count every item added above, the separator included: 2 is "Disabled" and 4 is
        // "Hidden".
        Menu->Items->Items(2)->Enabled = false;
        Menu->Items->Items(4)->Visible = false;
    }

    static THostEvent KeyEvent(TKey K) {
        THostEvent E;
        E.Key = K;
        return E;
    }
    static THostEvent MouseEvent(THostEventKind Kind, int Column, int Row) {
        THostEvent E;
        E.Kind = Kind;
        E.Button = THostButton::Left;
        E.Column = Column;
        E.Row = Row;
        return E;
    }

    // Must stay declared before Menu: members are initialized in declaration order, and Menu's
    // initializer passes this component's address on.
    TComponent Owner{nullptr};
    TPopupMenu* Menu;
};

TEST_F(MenuView, ShowsTheVisibleEntriesInAFrameAtThePointer) {
    TMenuView V(Menu, 10, 5, 80, 24);
    // The separator and the disabled item count as entries; the hidden item does not.
    EXPECT_EQ(V.EntryCount(), 5);
    EXPECT_EQ(V.Bounds(), vcl::Bounds(10, 5, 9 + 5, 5 + 2)) << "widest caption 'Check all', frame and margins";
}

TEST_F(MenuView, MovesInsideTheScreenNearItsEdges) {
    // At the 14 by 7 size found in the test above, the frame has to move to column 66 and row 17
    // to end exactly at the screen's edges.
    TMenuView V(Menu, 75, 22, 80, 24);
    EXPECT_EQ(V.Bounds().Right, 80);
    EXPECT_EQ(V.Bounds().Bottom, 24);
}

TEST_F(MenuView, ArrowsSkipSeparatorsAndDisabledEntries) {
    TMenuView V(Menu, 0, 0, 80, 24);
    EXPECT_EQ(V.Highlighted(), -1);
    V.Handle(KeyEvent(TKey::Down));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "&Expand");
    V.Handle(KeyEvent(TKey::Down));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "Check &all");
    V.Handle(KeyEvent(TKey::Down));
    // The step before this one reached "&Quit", passing over the hidden item, so this one has to
    // wrap to the top.
    V.Handle(KeyEvent(TKey::Down));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "&Expand") << "wraps around";
    V.Handle(KeyEvent(TKey::Up));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "&Quit");
}

TEST_F(MenuView, EnterPicksTheHighlightedEntryEscapeCloses) {
    TMenuView V(Menu, 0, 0, 80, 24);
    EXPECT_EQ(V.Handle(KeyEvent(TKey::Enter)), TMenuView::TOutcome::Stay) << "nothing highlighted yet";
    V.Handle(KeyEvent(TKey::End));
    EXPECT_EQ(V.Handle(KeyEvent(TKey::Enter)), TMenuView::TOutcome::Pick);
    EXPECT_EQ(V.Picked()->Caption, "&Quit");
    EXPECT_EQ(V.Handle(KeyEvent(TKey::Escape)), TMenuView::TOutcome::Close);
}

TEST_F(MenuView, TheMouseHighlightsPicksAndClosesOutside) {
    TMenuView V(Menu, 10, 5, 80, 24);
    // Rows inside the frame: 6 Expand, 7 separator, 8 Disabled, 9 Check all, 10 Quit.
    V.Handle(MouseEvent(THostEventKind::MouseMove, 12, 9));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "Check &all");
    V.Handle(MouseEvent(THostEventKind::MouseMove, 12, 8));
    EXPECT_EQ(V.Entry(V.Highlighted())->Caption, "Check &all") << "a disabled entry does not light up";
    EXPECT_EQ(V.Handle(MouseEvent(THostEventKind::MouseDown, 12, 7)), TMenuView::TOutcome::Stay);
    EXPECT_EQ(V.Handle(MouseEvent(THostEventKind::MouseUp, 12, 7)), TMenuView::TOutcome::Stay) << "separator";
    EXPECT_EQ(V.Handle(MouseEvent(THostEventKind::MouseUp, 12, 8)), TMenuView::TOutcome::Stay) << "disabled";
    // The release alone picks: no press came before it on this row, and the highlight was still on
    // another entry.
    EXPECT_EQ(V.Handle(MouseEvent(THostEventKind::MouseUp, 12, 6)), TMenuView::TOutcome::Pick);
    EXPECT_EQ(V.Picked()->Caption, "&Expand");
    // Outside the frame it is the press that closes, without waiting for a release.
    EXPECT_EQ(V.Handle(MouseEvent(THostEventKind::MouseDown, 2, 2)), TMenuView::TOutcome::Close);
}

TEST_F(MenuView, PaintsCaptionsWithoutAcceleratorMarksAndTheCheckedEntry) {
    Menu->Items->Items(3)->Checked = true;
    TMenuView V(Menu, 2, 1, 30, 10);
    TCharCanvas Canvas(30, 10);
    V.Paint(Canvas);
    EXPECT_NE(Canvas.RowText(2).find("Expand"), std::string::npos);
    EXPECT_EQ(Canvas.RowText(2).find("&"), std::string::npos);
    EXPECT_NE(Canvas.RowText(5).find("* Check all"), std::string::npos);
    EXPECT_NE(Canvas.RowText(6).find("Quit"), std::string::npos);
    // The menu's corner is at column 2, row 1, so this cell lies just inside the frame on the
    // first entry's row. Nothing is highlighted yet, so it shows the plain menu background.
    EXPECT_EQ(Canvas.Cell(3, 2).Bg, clMenu);
}

TEST(MenuCaption, DropsAcceleratorMarks) {
    EXPECT_EQ(MenuCaption("&File"), "File");
    EXPECT_EQ(MenuCaption("Salt && Pepper"), "Salt & Pepper");
    EXPECT_EQ(MenuCaption("End&"), "End");
}

}  // namespace
