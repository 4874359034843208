// TCharCanvas: a canvas that paints into a grid of character cells, for tests and the terminal host.
#pragma once

#include <vector>

#include "vcl/graphics.h"

namespace vcl {

enum TCellAttr : std::uint8_t { caBold, caUnderline, caReverse };
using TCellAttrs = TSet<TCellAttr, std::uint8_t>;

// One character cell: a glyph (UTF-8; empty in the right half of a wide glyph), its colours
// and attributes, and the line arms drawn through it.
struct TCharCell {
    AnsiString Glyph = " ";
    TColor Fg = clWindowText;
    TColor Bg = clWindow;
    TCellAttrs Attrs;
    std::uint8_t Lines = 0;  // TCharCanvas::LineUp | LineDown | LineLeft | LineRight
};

// Each cell covers CellWidth by CellHeight pixels. Fills take the cells whose centre they
// cover; text and images start in the cell nearest to their point. Horizontal and vertical
// lines become box-drawing characters (with AsciiLines: | for any cell a line runs through
// vertically, - for horizontal lines, ` for an up-right corner, + for the rest): a line lies
// in the cells its pixels fall in, and gives each of them an arm towards every cell edge it
// reaches (a line that touches neither edge of its only cell gets an arm in its direction).
// Arms of lines through one cell merge into corners, tees and crosses; writing text or filling
// a cell removes them. Diagonal lines are not drawn. Images show their glyph; the expand button
// shows a triangle (+ or - with AsciiLines) in the cell of its centre.
class TCharCanvas : public TCanvas {
public:
    static constexpr std::uint8_t LineUp = 1, LineDown = 2, LineLeft = 4, LineRight = 8;

    TCharCanvas(int Columns, int Rows, bool AsciiLines = false);

    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    bool AsciiLines() const { return FAscii; }
    void SetAsciiLines(bool Value) { FAscii = Value; }

    const TCharCell& Cell(int Column, int Row) const;  // EListError outside the grid
    // What the cell shows: its glyph, or the box character of its line arms.
    AnsiString CellText(int Column, int Row) const;
    // One row as text, trailing blanks kept; and all rows, each ended by "\n".
    AnsiString RowText(int Row) const;
    AnsiString Text() const;
    // Every cell blank with the given background.
    void Clear(TColor Bg = clWindow);

protected:
    void DoFillRect(const TRect& R, TColor Color) override;
    void DoLine(TPoint From, TPoint To, TColor Color) override;
    void DoText(int X, int Y, std::string_view Text, const TRect& Clip, bool Opaque) override;
    void DoImage(int X, int Y, const TSmallImage& Image, const TRect& Clip) override;
    void DoExpandButton(const TRect& R, bool Expanded) override;

private:
    TCharCell& At(int Column, int Row) { return FCells[static_cast<std::size_t>(Row * FColumns + Column)]; }
    bool CellVisible(int Column, int Row, const TRect& Clip) const;
    void AddArms(int Column, int Row, std::uint8_t Arms, TColor Color);
    // Writes Text from Column on Row, cell by cell, within the clip's columns.
    void PutText(int Column, int Row, std::string_view Text, TColor Fg, const TColor* Bg, TCellAttrs Attrs,
                 const TRect& Clip);

    int FColumns;
    int FRows;
    bool FAscii;
    std::vector<TCharCell> FCells;
};

}  // namespace vcl
