// Geometry, input and painting of a shown popup menu.
#include "tui/menuview.h"

#include <algorithm>

namespace tui {

using namespace vcl;

// Lays out a popup menu as a framed box of character cells, moves its highlight with keys and
// mouse, and paints it. The constructor fixes the entries and the bounds once; EntryAt and Paint
// both rely on that one-row-per-entry layout, so they must change together. Handle works in cell
// coordinates and tells its caller whether to stay, close or pick, while Paint converts the same
// bounds to pixels. The highlighted index, negative while there is none, links the two.
AnsiString MenuCaption(const AnsiString& Caption) {
    AnsiString Result;
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        // A doubled ampersand yields one, a single one vanishes and a trailing one is dropped:
        // "&Cut" becomes "Cut", "A&&B" becomes "A&B".
        if (Caption[I] == '&' && I + 1 < Caption.size()) ++I;
        else if (Caption[I] == '&') continue;
        Result += Caption[I];
    }
    return Result;
}

namespace {
bool IsSeparator(const TMenuItem* Item) { return Item->Caption == "-"; }
}  // namespace

TMenuView::TMenuView(TPopupMenu* Menu, int Column, int Row, int ScreenColumns, int ScreenRows) : FMenu(Menu) {
    int Widest = 0;
    for (int I = 0; I < Menu->Items->Count(); ++I) {
        TMenuItem* Item = Menu->Items->Items(I);
        if (!Item->Visible) continue;
        // Hidden items are left out, so an entry's index can differ from its index in the menu.
        FEntries.push_back(Item);
        Widest = std::max(Widest, TextCells(MenuCaption(Item->Caption)));
    }
    // A frame, a column for the check mark and one blank on either side of the caption.
    const int Width = Widest + 5;
    const int Height = EntryCount() + 2;
    // Shifts the box left until it fits: width 11 at column 75 of 80 starts at 69. A box wider
    // than the screen starts at 0 and loses its right side.
    const int Left = std::max(0, std::min(Column, ScreenColumns - Width));
    const int Top = std::max(0, std::min(Row, ScreenRows - Height));
    FBounds = vcl::Bounds(Left, Top, Width, Height);
}

int TMenuView::EntryAt(int Column, int Row) const {
    // Right is exclusive, so Right - 1 is the frame's column. Disabled entries still return their
    // index; callers ask Selectable as well.
    if (Column <= FBounds.Left || Column >= FBounds.Right - 1) return -1;
    const int Index = Row - FBounds.Top - 1;
    if (Index < 0 || Index >= EntryCount() || IsSeparator(Entry(Index))) return -1;
    return Index;
}

bool TMenuView::Shows(const TComponent* Component) const {
    return Component == FMenu || std::find(FEntries.begin(), FEntries.end(), Component) != FEntries.end();
}

bool TMenuView::Selectable(int Index) const { return !IsSeparator(Entry(Index)) && Entry(Index)->Enabled; }

void TMenuView::Step(int Direction) {
    const int N = EntryCount();
    int I = FHighlighted;
    for (int Tried = 0; Tried < N; ++Tried) {
        // Adding N keeps the remainder from going negative: with four entries, up from 0 gives 3.
        // At most N tries are made, so a menu with nothing selectable ends the loop with the
        // highlight unchanged.
        I = I < 0 ? (Direction > 0 ? 0 : N - 1) : (I + Direction + N) % N;
        if (Selectable(I)) {
            FHighlighted = I;
            return;
        }
    }
}

TMenuView::TOutcome TMenuView::Handle(const THostEvent& Event) {
    switch (Event.Kind) {
        case THostEventKind::Key:
            if (Event.Key == TKey::Escape) return TOutcome::Close;
            // Home and End clear the highlight first, so that Step begins at the outermost entry
            // and skips inward past separators and disabled ones.
            if (Event.Key == TKey::Down || Event.Key == TKey::Tab) Step(1);
            else if (Event.Key == TKey::Up) Step(-1);
            else if (Event.Key == TKey::Home) FHighlighted = -1, Step(1);
            else if (Event.Key == TKey::End) FHighlighted = -1, Step(-1);
            else if ((Event.Key == TKey::Enter || (Event.Key == TKey::None && Event.Char == U' ')) && FHighlighted >= 0) {
                FPicked = Entry(FHighlighted);
                return TOutcome::Pick;
            }
            return TOutcome::Stay;
        case THostEventKind::MouseMove: {
            const int I = EntryAt(Event.Column, Event.Row);
            // Off a selectable entry the previous highlight stays.
            if (I >= 0 && Selectable(I)) FHighlighted = I;
            return TOutcome::Stay;
        }
        case THostEventKind::MouseDown:
            // A press inside picks nothing yet; the release does, on whichever entry it lands.
            return PtInRect(FBounds, {Event.Column, Event.Row}) ? TOutcome::Stay : TOutcome::Close;
        case THostEventKind::MouseUp: {
            const int I = EntryAt(Event.Column, Event.Row);
            if (I < 0 || !Selectable(I)) return TOutcome::Stay;
            FPicked = Entry(I);
            return TOutcome::Pick;
        }
        case THostEventKind::Wheel:
            return TOutcome::Stay;
    }
    return TOutcome::Stay;
}

void TMenuView::Paint(TCanvas& Canvas) const {
    const TRect Px{FBounds.Left * CellWidth, FBounds.Top * CellHeight, FBounds.Right * CellWidth,
                   FBounds.Bottom * CellHeight};
    Canvas.Brush->Color = clMenu;
    Canvas.Brush->Style = bsSolid;
    Canvas.Pen->Color = clMenuText;
    Canvas.FillRect(Px);
    // The frame runs through the centres of the outer cells.
    const int L = Px.Left + CellWidth / 2, R = Px.Right - CellWidth / 2;
    const int T = Px.Top + CellHeight / 2, B = Px.Bottom - CellHeight / 2;
    Canvas.MoveTo(L, T);
    Canvas.LineTo(R, T);
    Canvas.LineTo(R, B);
    Canvas.LineTo(L, B);
    Canvas.LineTo(L, T);
    for (int I = 0; I < EntryCount(); ++I) {
        const TMenuItem* Item = Entry(I);
        const int Y = Px.Top + (I + 1) * CellHeight;
        if (IsSeparator(Item)) {
            // Uses the frame's own L and R, so the line meets both sides.
            Canvas.MoveTo(L, Y + CellHeight / 2);
            Canvas.LineTo(R, Y + CellHeight / 2);
            continue;
        }
        const bool Lit = I == FHighlighted;
        Canvas.Brush->Color = Lit ? clHighlight : clMenu;
        Canvas.Font->Color = Lit ? clHighlightText : Item->Enabled ? clMenuText : clGrayText;
        // Widest + 3 cells wide: check mark, blank, caption, blank.
        const TRect Row{Px.Left + CellWidth, Y, Px.Right - CellWidth, Y + CellHeight};
        Canvas.FillRect(Row);
        // The inner parentheses make a string first; two bare literals cannot be added.
        Canvas.TextRect(Row, Row.Left, Y, (Item->Checked ? "*" : " ") + (" " + MenuCaption(Item->Caption)));
    }
}

}  // namespace tui
