// Painting a character-cell canvas with ncurses.
#include "tui/screenpainter.h"

#include <curses.h>

#include "tui/colormap.h"

namespace tui {

using namespace vcl;

short TScreenPainter::Pair(int Fg, int Bg) {
    if (!has_colors() || (Fg < 0 && Bg < 0)) return 0;
    const auto Key = std::make_pair(Fg, Bg);
    if (auto It = FPairs.find(Key); It != FPairs.end()) return It->second;
    const int Next = static_cast<int>(FPairs.size()) + 1;
    if (Next >= COLOR_PAIRS || Next > 0x7FFF) return 0;  // out of pairs: the default colours
    init_pair(static_cast<short>(Next), static_cast<short>(Fg), static_cast<short>(Bg));
    FPairs.emplace(Key, static_cast<short>(Next));
    return static_cast<short>(Next);
}

void TScreenPainter::Paint(const TCharCanvas& Canvas) {
    const int Rows = std::min(Canvas.Rows(), LINES);
    const int Columns = std::min(Canvas.Columns(), COLS);
    for (int Row = 0; Row < Rows; ++Row) {
        for (int Column = 0; Column < Columns; ++Column) {
            const TCharCell& Cell = Canvas.Cell(Column, Row);
            if (Cell.Glyph.empty() && Cell.Lines == 0) continue;  // covered by the wide glyph before it
            attr_t Attrs = A_NORMAL;
            if (Cell.Attrs.Contains(caBold)) Attrs |= A_BOLD;
            if (Cell.Attrs.Contains(caUnderline)) Attrs |= A_UNDERLINE;
            if (Cell.Attrs.Contains(caReverse)) Attrs |= A_REVERSE;
            const short P = Pair(TerminalColor(Cell.Fg, COLORS), TerminalColor(Cell.Bg, COLORS));
            attr_set(Attrs, P, nullptr);
            const AnsiString Text = Canvas.CellText(Column, Row);
            // The last cell of the screen is written with insertion so that the cursor's
            // move past the end cannot scroll the screen.
            if (Row == LINES - 1 && Column == COLS - 1) {
                mvinsstr(Row, Column, Text.c_str());
            } else {
                mvaddstr(Row, Column, Text.c_str());
            }
        }
    }
    attr_set(A_NORMAL, 0, nullptr);
}

}  // namespace tui
