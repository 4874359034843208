// Building, blanking and scrolling the data panel.
#include "datapanel.h"

#include <algorithm>

#include "printable.h"

namespace demo {

using namespace vcl;

// Builds one block of labels per level of the chain and afterwards only moves, sizes and hides
// them. Each control is recorded with a fixed virtual row, and the top row decides where it lands
// on screen. Scrolling, resizing and a change of shown levels meet in ScrollTo, which clamps the
// top row and lays everything out again.
TDataPanel::TDataPanel(TComponent* AOwner, const TChainData& Data) : TPanel(AOwner) {
    Caption = "";
    int Row = 1;
    int Level = 0;
    for (const TDataLevel& L : Data.Levels()) {
        FLevelRows.push_back(Row);
        auto* Title = new TLabel(AOwner);
        Title->Parent = this;
        Title->Caption = Printable(L.Title);
        Title->Font->Style = TFontStyles{fsBold};
        FLines.push_back({Title, Row++, 1, Level, false});
        int NameWidth = 0;
        for (int I = 0; I < L.DataSet->FieldCount(); ++I)
            NameWidth = std::max(NameWidth, TextCells(Printable(L.DataSet->Fields[I]->FieldName())));
        for (int I = 0; I < L.DataSet->FieldCount(); ++I) {
            const AnsiString Name = L.DataSet->Fields[I]->FieldName();
            auto* FieldName = new TLabel(AOwner);
            FieldName->Parent = this;
            FieldName->Caption = Printable(Name);
            FieldName->Font->Color = clGrayText;
            FLines.push_back({FieldName, Row, 3, Level, false});
            auto* Value = new TDBText(AOwner);
            Value->Parent = this;
            Value->AutoSize = false;
            Value->EllipsisPosition = epEndEllipsis;
            Value->DataField = Name;
            Value->DataSource = L.Source;
            FLines.push_back({Value, Row++, 5 + NameWidth, Level, true});
        }
        // Leaves a blank row between blocks: a title on row 1 with three fields fills rows 1 to 4,
        // so the next block starts at 6.
        ++Row;
        ++Level;
    }
    FRowCount = Row;
    FShownLevels = Level;
    Layout();
}

void TDataPanel::ShowLevels(int Count) {
    FShownLevels = std::clamp(Count, 0, static_cast<int>(FLevelRows.size()));
    // The deepest level shown, with as much of its block as fits, else the top.
    if (FShownLevels > 0) {
        const int First = FLevelRows[static_cast<std::size_t>(FShownLevels - 1)];
        const int End = static_cast<std::size_t>(FShownLevels) < FLevelRows.size()
                            ? FLevelRows[static_cast<std::size_t>(FShownLevels)]
                            : FRowCount;
        const int Rows = std::max(ClientHeight() / CellHeight, 1);
        if (First < FTopRow) FTopRow = First - 1;
        else if (End > FTopRow + Rows) FTopRow = std::min(First - 1, End - Rows);
    }
    // Needed even when the top row stays the same, since the layout it runs applies the new
    // blanking.
    ScrollTo(FTopRow);
}

void TDataPanel::ScrollTo(int Row) {
    const int Rows = std::max(ClientHeight() / CellHeight, 1);
    FTopRow = std::clamp(Row, 0, std::max(FRowCount - Rows, 0));
    Layout();
}

void TDataPanel::Resize() {
    TPanel::Resize();
    // A taller panel lowers the largest valid top row, and value widths follow the new client
    // width.
    ScrollTo(FTopRow);
}

void TDataPanel::WMMouseWheel(TMessage& Message) {
    // The signed cast matters: a high word of 0xFF88 must read as -120, not 65416.
    const int Delta = static_cast<SHORT>(HIWORD(Message.WParam));
    ScrollTo(FTopRow + (Delta > 0 ? -3 : 3));
    Message.Result = 0;
}

void TDataPanel::Layout() {
    const int Rows = ClientHeight() / CellHeight;
    for (const TLine& L : FLines) {
        const int Row = L.Row - FTopRow;
        const int Width = L.Value ? std::max(ClientWidth() - L.Column * CellWidth, CellWidth) : L.Control->Width();
        L.Control->SetBounds(L.Column * CellWidth, Row * CellHeight, Width, CellHeight);
        // Titles and field names stay visible for blanked levels; only the values disappear.
        L.Control->Visible = Row >= 0 && Row < Rows && (!L.Value || L.Level < FShownLevels);
    }
}

}  // namespace demo
