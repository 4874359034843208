// A popup menu while it is shown: where it lies on the screen, which entry is highlighted,
// how keys and the mouse work it, and how it paints.
#pragma once

#include <vector>

#include <vcl/menus.h>

#include "tui/hostevent.h"

namespace tui {

class TMenuView {
public:
    // Shows Menu's visible entries with the top-left corner at cell (Column, Row), moved as
    // little as needed to fit a screen of ScreenColumns by ScreenRows cells.
    TMenuView(vcl::TPopupMenu* Menu, int Column, int Row, int ScreenColumns, int ScreenRows);

    vcl::TPopupMenu* Menu() const { return FMenu; }
    // The menu's frame in cells, right and bottom outside.
    vcl::TRect Bounds() const { return FBounds; }
    // The highlighted entry, -1 when none.
    int Highlighted() const { return FHighlighted; }
    // Whether Component is the menu or one of the entries shown.
    bool Shows(const vcl::TComponent* Component) const;
    vcl::TMenuItem* Entry(int Index) const { return FEntries[static_cast<std::size_t>(Index)]; }
    int EntryCount() const { return static_cast<int>(FEntries.size()); }
    // The entry on cell (Column, Row), -1 for none (a separator, the frame, outside).
    int EntryAt(int Column, int Row) const;

    enum class TOutcome { Stay, Close, Pick };
    // Works the menu: arrows move the highlight over enabled entries, Enter (or Space) picks,
    // Escape closes; moving the pointer highlights, a release on an entry picks it, a press
    // outside closes. Pick: the caller closes the menu, then clicks Picked().
    TOutcome Handle(const THostEvent& Event);
    vcl::TMenuItem* Picked() const { return FPicked; }

    // Paints the menu onto a canvas whose logical units are pixels of the whole screen.
    void Paint(vcl::TCanvas& Canvas) const;

private:
    bool Selectable(int Index) const;
    void Step(int Direction);

    vcl::TPopupMenu* FMenu;
    std::vector<vcl::TMenuItem*> FEntries;
    vcl::TRect FBounds;
    int FHighlighted = -1;
    vcl::TMenuItem* FPicked = nullptr;
};

// An entry's caption as shown: the accelerator marks ('&') removed, "&&" kept as '&'.
vcl::AnsiString MenuCaption(const vcl::AnsiString& Caption);

}  // namespace tui
