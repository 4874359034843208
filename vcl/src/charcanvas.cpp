// The character-cell canvas: fills, text, line arms and glyphs on a grid of cells.
#include "vcl/charcanvas.h"

namespace vcl {

namespace {

// Rounds down for negative A too, with B positive: -1 by 8 gives -1, where plain division gives 0
// and would pull a point just left of or above the canvas into the first cell.
int FloorDiv(int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

const char* BoxChar(std::uint8_t Arms) {
    using C = TCharCanvas;
    static const char* const Box[16] = {
        " ",                  // none
        "\u2575",             // up
        "\u2577",             // down
        "\u2502",             // up down
        "\u2574",             // left
        "\u2518",             // up left
        "\u2510",             // down left
        "\u2524",             // up down left
        "\u2576",             // right
        "\u2514",             // up right
        "\u250C",             // down right
        "\u251C",             // up down right
        "\u2500",             // left right
        "\u2534",             // up left right
        "\u252C",             // down left right
        "\u253C",             // all
    };
    static_assert(C::LineUp == 1 && C::LineDown == 2 && C::LineLeft == 4 && C::LineRight == 8);
    return Box[Arms & 15];
}

const char* AsciiChar(std::uint8_t Arms) {
    using C = TCharCanvas;
    const bool Up = Arms & C::LineUp, Down = Arms & C::LineDown, H = Arms & (C::LineLeft | C::LineRight);
    if (!Up && !Down) return H ? "-" : " ";
    if (Up && Down) return "|";  // a line running on; a branch off it is seen in the next cell
    if (!H) return "|";
    // The whole mask is compared, so only a plain up-right corner gets the backquote; up, left and
    // right together give "+".
    return Arms == (C::LineUp | C::LineRight) ? "`" : "+";
}

}  // namespace

// Negative sizes become 0. FCells is sized from FColumns and FRows, not from the parameters, so
// those two must be declared before it in the class.
TCharCanvas::TCharCanvas(int Columns, int Rows, bool AsciiLines)
    : FColumns(Columns > 0 ? Columns : 0), FRows(Rows > 0 ? Rows : 0), FAscii(AsciiLines),
      FCells(static_cast<std::size_t>(FColumns * FRows)) {
    ResetClip({0, 0, FColumns * CellWidth, FRows * CellHeight});
    Brush->Color = clWindow;
    Font->Color = clWindowText;
}

const TCharCell& TCharCanvas::Cell(int Column, int Row) const {
    if (Column < 0 || Column >= FColumns || Row < 0 || Row >= FRows)
        throw EListError(Format("Cell (%d, %d) is outside the canvas", Column, Row));
    return FCells[static_cast<std::size_t>(Row * FColumns + Column)];
}

// Line arms show only in a cell whose glyph is a blank; any other glyph hides them.
AnsiString TCharCanvas::CellText(int Column, int Row) const {
    const TCharCell& C = Cell(Column, Row);
    if (C.Lines && C.Glyph == " ") return FAscii ? AsciiChar(C.Lines) : BoxChar(C.Lines);
    return C.Glyph;
}

// The second cell of a wide glyph holds an empty text (see PutText), so the glyph appears once and
// the string may have fewer characters than the row has columns.
AnsiString TCharCanvas::RowText(int Row) const {
    AnsiString S;
    for (int C = 0; C < FColumns; ++C) S += CellText(C, Row);
    return S;
}

AnsiString TCharCanvas::Text() const {
    AnsiString S;
    for (int R = 0; R < FRows; ++R) S += RowText(R) + "\n";
    return S;
}

// Resets each cell, line arms and attributes included, without regard to the clip.
void TCharCanvas::Clear(TColor Bg) {
    for (TCharCell& C : FCells) C = TCharCell{" ", Font->Color, Bg, {}, 0};
}

// A cell counts as visible when its centre is inside Clip, so a partly covered cell is drawn whole
// or not at all.
bool TCharCanvas::CellVisible(int Column, int Row, const TRect& Clip) const {
    return Column >= 0 && Column < FColumns && Row >= 0 && Row < FRows &&
           PtInRect(Clip, {Column * CellWidth + CellWidth / 2, Row * CellHeight + CellHeight / 2});
}

// A cell is filled when its centre lies in R. As right and bottom edges are outside, two
// rectangles that share an edge never claim the same cell. The fill also wipes text and line arms.
void TCharCanvas::DoFillRect(const TRect& R, TColor Color) {
    for (int Row = FloorDiv(R.Top, CellHeight); Row * CellHeight < R.Bottom; ++Row)
        for (int Col = FloorDiv(R.Left, CellWidth); Col * CellWidth < R.Right; ++Col) {
            const TPoint Centre{Col * CellWidth + CellWidth / 2, Row * CellHeight + CellHeight / 2};
            if (!PtInRect(R, Centre) || !CellVisible(Col, Row, DeviceClip())) continue;
            At(Col, Row) = TCharCell{" ", Font->Color, Color, {}, 0};
        }
}

void TCharCanvas::AddArms(int Column, int Row, std::uint8_t Arms, TColor Color) {
    if (!CellVisible(Column, Row, DeviceClip())) return;
    TCharCell& C = At(Column, Row);
    if (C.Glyph != " ") return;  // text and glyphs stay on top of lines
    // Arms add up, so a vertical line drawn across a horizontal one becomes a crossing; the colour
    // is that of the last line.
    C.Lines |= Arms;
    C.Fg = Color;
}

// Draws only horizontal and vertical lines; slanted ones and those of no length are ignored.
void TCharCanvas::DoLine(TPoint From, TPoint To, TColor Color) {
    const bool Horizontal = From.Y == To.Y;
    if (From == To || (!Horizontal && From.X != To.X)) return;
    // The pixels covered, end point excluded, as an ascending inclusive range along the axis.
    const int A0 = Horizontal ? From.X : From.Y, A1 = Horizontal ? To.X : To.Y;
    const int Forward = A1 > A0 ? 1 : -1;
    // A line from 10 to 4 covers the pixels 10 down to 5, so Lo is 5 and Hi is 10.
    const int Lo = Forward > 0 ? A0 : A1 + 1, Hi = Forward > 0 ? A1 - 1 : A0;
    const int Size = Horizontal ? CellWidth : CellHeight;
    const std::uint8_t Near = Horizontal ? LineLeft : LineUp, Far = Horizontal ? LineRight : LineDown;
    const int Across = FloorDiv(Horizontal ? From.Y : From.X, Horizontal ? CellHeight : CellWidth);
    const int First = FloorDiv(Lo, Size), Last = FloorDiv(Hi, Size);
    for (int Cell = First; Cell <= Last; ++Cell) {
        std::uint8_t Arms = 0;
        // An arm is set where the line reaches that edge of the cell. With cells of 8 pixels, the
        // pixels 4 to 15 give the first cell its far arm only and the second cell both.
        if (Lo <= Cell * Size) Arms |= Near;
        if (Hi >= Cell * Size + Size - 1) Arms |= Far;
        // A line that touches neither edge of its cell would vanish; it gets the arm in the
        // direction it was drawn.
        if (!Arms) Arms = Forward > 0 ? Far : Near;
        if (Horizontal)
            AddArms(Cell, Across, Arms, Color);
        else
            AddArms(Across, Cell, Arms, Color);
    }
}

// Column and Row are in cells. A null Bg keeps each cell's background. Clip must already include
// the device clip, since only Clip is tested here.
void TCharCanvas::PutText(int Column, int Row, std::string_view Text, TColor Fg, const TColor* Bg, TCellAttrs Attrs,
                          const TRect& Clip) {
    int Col = Column;
    for (const TGlyphCell& G : SplitCells(Text)) {
        for (int Part = 0; Part < G.Width; ++Part, ++Col) {
            // Col still advances over a hidden cell, so the text after it keeps its place.
            if (!CellVisible(Col, Row, Clip)) continue;
            TCharCell& C = At(Col, Row);
            // A wide glyph whose second half is clipped away shows as a blank.
            const bool Whole = G.Width == 1 || CellVisible(Col + (Part == 0 ? 1 : -1), Row, Clip);
            C.Glyph = !Whole ? " " : Part == 0 ? G.Glyph : "";
            C.Fg = Fg;
            if (Bg) C.Bg = *Bg;
            C.Attrs = Attrs;
            // Text replaces the line arms of its cell; AddArms in turn leaves cells with a visible
            // glyph alone.
            C.Lines = 0;
        }
    }
}

void TCharCanvas::DoText(int X, int Y, std::string_view Text, const TRect& Clip, bool Opaque) {
    TCellAttrs Attrs;
    if (Font->Style.Contains(fsBold)) Attrs << caBold;
    if (Font->Style.Contains(fsUnderline)) Attrs << caUnderline;
    const TColor Bg = Brush->Color;
    // Adding half a cell rounds to the nearest one: with cells 8 pixels wide, X = 3 starts in
    // column 0 and X = 4 in column 1.
    PutText(FloorDiv(X + CellWidth / 2, CellWidth), FloorDiv(Y + CellHeight / 2, CellHeight), Text, Font->Color,
            Opaque ? &Bg : nullptr, Attrs, IntersectRect(Clip, DeviceClip()));
}

void TCharCanvas::DoImage(int X, int Y, const TSmallImage& Image, const TRect& Clip) {
    const int Col = FloorDiv(X + CellWidth / 2, CellWidth), Row = FloorDiv(Y + CellHeight / 2, CellHeight);
    const TColor Fg = Image.GlyphColor == clDefault ? Font->Color : Image.GlyphColor;
    const TRect C = IntersectRect(Clip, DeviceClip());
    const int Cells = TSmallImage::Size / CellWidth;
    // The glyph, then blanks up to the image's width, all on the background already there.
    AnsiString Glyph = Image.Glyph;
    // The blanks overwrite what stood in the image's remaining cells: a one-cell glyph in a
    // two-cell image gets one.
    for (int N = TextCells(Glyph); N < Cells; ++N) Glyph += " ";
    int Col2 = Col;
    for (const TGlyphCell& G : SplitCells(Glyph)) {
        // A glyph that would pass the image's width is dropped with all that follow, so the text
        // beside the image is not overwritten.
        if (Col2 + G.Width > Col + Cells) break;
        PutText(Col2, Row, G.Glyph, Fg, nullptr, {}, C);
        Col2 += G.Width;
    }
}

// Puts a single glyph in the cell at the middle of R, keeping the background; R itself does not
// clip it.
void TCharCanvas::DoExpandButton(const TRect& R, bool Expanded) {
    const int Col = FloorDiv((R.Left + R.Right) / 2, CellWidth);
    const int Row = FloorDiv((R.Top + R.Bottom) / 2, CellHeight);
    const char* Glyph = FAscii ? (Expanded ? "-" : "+") : (Expanded ? "\u25BE" : "\u25B8");
    PutText(Col, Row, Glyph, Font->Color, nullptr, {}, DeviceClip());
}

}  // namespace vcl
