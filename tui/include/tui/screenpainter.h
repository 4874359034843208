// Copies a character-cell canvas onto the ncurses screen: glyphs, colours and attributes.
#pragma once

#include <map>
#include <utility>

#include <vcl/charcanvas.h>

namespace tui {

class TScreenPainter {
public:
    // Draws every cell of Canvas at the same place on the screen; the caller presents it.
    void Paint(const vcl::TCharCanvas& Canvas);

private:
    // The colour pair of a foreground and background colour, made on first use.
    short Pair(int Fg, int Bg);

    std::map<std::pair<int, int>, short> FPairs;
};

}  // namespace tui
