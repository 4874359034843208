// Maps the class library's colours onto the colour numbers of a terminal.
#pragma once

#include <vcl/graphics.h>

namespace tui {

// The terminal colour closest to Color among the first ColorCount (8, 16 or 256, as xterm
// numbers them), or -1 for the terminal's own default colour. The window and text colours
// (and clDefault, clNone) are the default colours, so the demo looks like the terminal it runs
// in; the highlight is blue with white text, menus are black on white.
int TerminalColor(vcl::TColor Color, int ColorCount);

}  // namespace tui
