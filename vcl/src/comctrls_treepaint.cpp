// Painting of the tree view: lines, expand buttons, state and node images, labels with the
// selection and drop-target highlight.
#include <algorithm>

#include "vcl/comctrls.h"

namespace vcl {

void TCustomTreeView::Paint(TCanvas& Canvas) {
    ValidateLayout();
    Canvas.Brush->Color = GetColor();
    Canvas.Brush->Style = bsSolid;
    Canvas.FillRect({0, 0, ClientW(), ClientH()});
    const int Rows = static_cast<int>(FRows.size());
    const int Last = std::min(Rows, FTopRow + ClientH() / FItemHeight + 1);
    for (int Row = FTopRow; Row < Last; ++Row) PaintRow(Canvas, Row);
}

void TCustomTreeView::PaintRow(TCanvas& Canvas, int Row) const {
    const TTreeNode* N = FRows[static_cast<std::size_t>(Row)];
    const int Top = RowTop(Row), DX = -FScrollX;
    const int ImageTop = Top + (FItemHeight - TSmallImage::Size) / 2;
    const TNodeGeometry G = Geometry(N);
    if (FShowLines) PaintLines(Canvas, N, Top, G);
    if (G.HasButton) {
        Canvas.Pen->Color = clGrayText;
        Canvas.Brush->Color = GetColor();
        Canvas.Font->Color = Font->Color;
        Canvas.DrawExpandButton({G.ButtonLeft + DX, Top, G.StateLeft + DX, Top + FItemHeight}, N->Expanded());
    }
    if (G.HasState) FStateImages->Draw(Canvas, G.StateLeft + DX, ImageTop, N->StateIndex());
    if (G.HasImage) {
        const bool UseSelected = N == FSelected && N->SelectedIndex() >= 0 && N->SelectedIndex() < FImages->Count();
        Canvas.Font->Color = Font->Color;
        FImages->Draw(Canvas, G.ImageLeft + DX, ImageTop, UseSelected ? N->SelectedIndex() : N->ImageIndex());
    }
    const bool Drop = N == FDropTarget;
    const bool Selected = N == FSelected && (Focused() || !FHideSelection);
    TColor Bg = GetColor(), Fg = Font->Color;
    if (Drop || (Selected && Focused()))
        Bg = clHighlight, Fg = clHighlightText;
    else if (Selected)
        Bg = clBtnFace;
    Canvas.Brush->Color = Bg;
    Canvas.Brush->Style = bsSolid;
    Canvas.Font->Assign(Font);
    Canvas.Font->Color = Fg;
    const TRect Label{G.LabelLeft + DX, Top, G.LabelRight + DX, Top + FItemHeight};
    Canvas.TextRect(Label, Label.Left + LabelPadding, Top + (FItemHeight - CellHeight) / 2, N->Text());
}

void TCustomTreeView::PaintLines(TCanvas& Canvas, const TTreeNode* N, int Top, const TNodeGeometry& G) const {
    Canvas.Pen->Color = clGrayText;
    Canvas.Pen->Style = psSolid;
    const int Mid = Top + FItemHeight / 2, Bottom = Top + FItemHeight;
    auto LineX = [&](int Level) { return (Level - (FShowRoot ? 0 : 1)) * FIndent + FIndent / 2 - FScrollX; };
    const int Level = N->Level();
    if (FShowRoot || Level > 0) {
        // The node's own piece: up to its previous sibling or parent, down to its next
        // sibling, and across to its images or label (starting beside the vertical line).
        const int X = LineX(Level);
        if (N->getPrevSibling() || N->Parent()) {
            Canvas.MoveTo(X, Top);
            Canvas.LineTo(X, Mid);
        }
        if (N->getNextSibling()) {
            Canvas.MoveTo(X, Mid);
            Canvas.LineTo(X, Bottom);
        }
        Canvas.MoveTo(X + 1, Mid);
        Canvas.LineTo(G.StateLeft - FScrollX, Mid);
    }
    // The sibling lines of the ancestors that pass this row on their way down.
    int L = Level - 1;
    for (const TTreeNode* A = N->Parent(); A && (FShowRoot || L > 0); A = A->Parent(), --L) {
        if (!A->getNextSibling()) continue;
        const int X = LineX(L);
        Canvas.MoveTo(X, Top);
        Canvas.LineTo(X, Bottom);
    }
}

}  // namespace vcl
