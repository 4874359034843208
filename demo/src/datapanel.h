// The demo's data panel: one block per level of the chain with the current record of its
// dataset, field by field. Levels below the selected node are blank, long values end in an
// ellipsis, and the panel scrolls (by the wheel, and to keep the selected level in view) when
// its blocks do not fit.
#pragma once

#include <vector>

#include <vcl/stdctrls.h>
#include <vcldb/dbctrls.h>

#include "chaindata.h"

namespace demo {

class TDataPanel : public vcl::TPanel {
public:
    TDataPanel(vcl::TComponent* AOwner, const TChainData& Data);

    // Shows the records of the first Count levels of the chain (those on the selected node's
    // path) and blanks the others; scrolls the deepest level shown into view.
    void ShowLevels(int Count);
    int TopRow() const { return FTopRow; }
    // Scrolls so that Row (0: the first line of the blocks) is the top line, within range.
    void ScrollTo(int Row);
    int RowCount() const { return FRowCount; }

protected:
    void Resize() override;
    void WMMouseWheel(vcl::TMessage& Message) override;

private:
    struct TLine {
        vcl::TLabel* Control;
        int Row;
        int Column;
        int Level;
        bool Value;  // a field's value, stretched to the panel's right edge
    };
    void Layout();

    std::vector<TLine> FLines;
    std::vector<int> FLevelRows;  // the first row of each level's block
    int FRowCount = 0;
    int FTopRow = 0;
    int FShownLevels = 0;
};

}  // namespace demo
