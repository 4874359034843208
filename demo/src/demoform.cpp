// Building the demo's form and keeping its status line current.
#include "demoform.h"

#include <algorithm>
#include <cctype>

#include "tui/terminalhost.h"
#include "vcldb/driver.h"

namespace demo {

using namespace vcl;
using namespace ramelo;

namespace {

constexpr TTreeSelectStrategy Strategies[] = {tssOneSelect, tssMultiSelect, tssMultiSelectOnTag, tssMultiSelectOnLast,
                                              tssMultiSelectOnOneLevel};

// The glyph of a level's node image: the first letter of its table, upper case.
AnsiString LevelGlyph(const std::string& Table) {
    for (char C : Table)
        if (std::isalnum(static_cast<unsigned char>(C))) return AnsiString(1, static_cast<char>(std::toupper(C)));
    return "*";
}

}  // namespace

const char* StrategyName(TTreeSelectStrategy Strategy) {
    switch (Strategy) {
        case tssOneSelect: return "one select";
        case tssMultiSelect: return "multi select";
        case tssMultiSelectOnTag: return "multi on tag";
        case tssMultiSelectOnLast: return "multi on last level";
        case tssMultiSelectOnOneLevel: return "multi on one level";
    }
    return "";
}

TTreeSelectStrategy ToTreeStrategy(TStartStrategy Strategy) {
    return Strategies[static_cast<int>(Strategy)];
}

TDemoForm::TDemoForm(TComponent* AOwner, const TChainData& Data, TStartStrategy Strategy, tui::TTerminalHost* Host)
    : TForm(AOwner), FHost(Host) {
    Caption = "Ramelo demo - " + PathWithoutPassword(Data.Path());

    // Check boxes: index 1 unchecked, index 2 checked; index 0 is never shown.
    FStateImages = new TImageList(this);
    FStateImages->AddGlyph(" ");
    const bool Unicode = !Host || Host->Unicode();
    FStateImages->AddGlyph(Unicode ? "\u2610" : "[]");
    FStateImages->AddGlyph(Unicode ? "\u2612" : "[x", clGreen);
    // One image per level, numbered by level: the root's, then each table's.
    FImages = new TImageList(this);
    FImages->AddGlyph("*");
    // Without box-drawing characters the ASCII boxes need a blank before the image to read well.
    for (const TDataLevel& L : Data.Levels()) FImages->AddGlyph((Unicode ? "" : " ") + LevelGlyph(L.Title));

    FStatus = new TPanel(this);
    FStatus->Parent = this;
    FStatus->Align = alBottom;
    FStatus->Height = CellHeight;
    FStatus->Alignment = taLeftJustify;
    FStatus->Color = clNavy;
    FStatus->Font->Color = clWhite;
    // The keys stay in view at the right end, whatever the width.
    auto* Keys = new TLabel(this);
    Keys->Parent = FStatus;
    Keys->Caption = "   Space check  F2 strategy  F10/q quit ";
    Keys->Align = alRight;
    Keys->Color = clNavy;
    Keys->Font->Color = clWhite;
    Keys->Font->Style = TFontStyles{fsBold};

    FDataPanel = new TPanel(this);
    FDataPanel->Parent = this;
    FDataPanel->Align = alRight;
    FDataPanel->Caption = "";

    FMenu = new TPopupMenu(this);
    FMenu->OnPopup = TNotifyEvent(this, &TDemoForm::MenuPopup);
    for (TTreeSelectStrategy S : Strategies) {
        auto* Item = new TMenuItem(this);
        Item->Caption = AnsiString("Strategy: ") + StrategyName(S);
        Item->Tag = S;
        Item->OnClick = TNotifyEvent(this, &TDemoForm::StrategyClick);
        FMenu->Items->Add(Item);
        FStrategyItems.push_back(Item);
    }
    auto* Separator = new TMenuItem(this);
    Separator->Caption = "-";
    FMenu->Items->Add(Separator);
    auto* QuitItem = new TMenuItem(this);
    QuitItem->Caption = "&Quit";
    QuitItem->OnClick = TNotifyEvent(this, &TDemoForm::QuitClick);
    FMenu->Items->Add(QuitItem);

    FTree = new TRameloView(this);
    FTree->Parent = this;
    FTree->Align = alClient;
    FTree->StateImages = FStateImages;
    FTree->Images = FImages;
    FTree->RootText = "All " + Data.Levels().front().Title;
    FTree->SelectStrategy = ToTreeStrategy(Strategy);
    FTree->LastDataSource = Data.LastDataSource();
    FTree->PopupMenu = FMenu;
    FTree->OnFireAction = TFireActionEvent(this, &TDemoForm::FireAction);
    FTree->OnKeyDown = TKeyEvent(this, &TDemoForm::TreeKeyDown);
    FTree->OnKeyPress = TKeyPressEvent(this, &TDemoForm::TreeKeyPress);

    BuildDataPanel(Data);
    ActiveControl = FTree;
    UpdateStatus();
}

TDemoForm::~TDemoForm() {
    // The controls refer to each other and to the image lists: take them down while this is
    // still a form.
    Destroying();
    DestroyComponents();
}

void TDemoForm::BuildDataPanel(const TChainData& Data) {
    // One block per level: the table's name, then one line per field with its value, which
    // follows the dataset's current record.
    int Row = 1;
    for (const TDataLevel& L : Data.Levels()) {
        auto* Title = new TLabel(this);
        Title->Parent = FDataPanel;
        Title->Caption = L.Title;
        Title->Font->Style = TFontStyles{fsBold};
        Title->SetBounds(CellWidth, Row * CellHeight, TextWidthOf(L.Title), CellHeight);
        ++Row;
        int NameWidth = 0;
        for (int I = 0; I < L.DataSet->FieldCount(); ++I)
            NameWidth = std::max(NameWidth, TextCells(L.DataSet->Fields[I]->FieldName()));
        for (int I = 0; I < L.DataSet->FieldCount(); ++I) {
            const AnsiString Name = L.DataSet->Fields[I]->FieldName();
            auto* FieldName = new TLabel(this);
            FieldName->Parent = FDataPanel;
            FieldName->Caption = Name;
            FieldName->Font->Color = clGrayText;
            FieldName->SetBounds(3 * CellWidth, Row * CellHeight, TextWidthOf(Name), CellHeight);
            auto* Value = new TDBText(this);
            Value->Parent = FDataPanel;
            Value->SetBounds((5 + NameWidth) * CellWidth, Row * CellHeight, CellWidth, CellHeight);
            Value->DataField = Name;
            Value->DataSource = L.Source;
            ++Row;
        }
        ++Row;
    }
}

void TDemoForm::Resize() {
    TForm::Resize();
    // The data panel takes the right part, the tree the rest.
    if (FDataPanel) FDataPanel->Width = std::max(20 * CellWidth, ClientWidth() * 2 / 5 / CellWidth * CellWidth);
}

void TDemoForm::UpdateStatus(TObject*) {
    const TTreeSelectStrategy S = FTree->SelectStrategy;
    const int Checked = S == tssOneSelect ? 0 : FTree->Get_SelectedNodes()->Count();
    AnsiString Text = FBusy.empty() ? AnsiString(" Ready") : " " + FBusy;
    Text += " | " + IntToStr(Checked) + " checked | strategy: " + StrategyName(S);
    if (Text != FStatus->Caption()) FStatus->Caption = Text;
}

void TDemoForm::FireAction(TObject*, TRameloViewAction Action, bool BeginPhase) {
    if (BeginPhase)
        FBusy = Action == tvpExpandNode ? "Busy: expanding..." : Action == tvpCollapseNode ? "Busy: collapsing..." : "Busy...";
    else
        FBusy.clear();
    UpdateStatus();
    // Shown at once: the action may take a while before the next paint.
    FStatus->Update();
}

void TDemoForm::SetStrategy(TTreeSelectStrategy Strategy) {
    FTree->SelectStrategy = Strategy;
    UpdateStatus();
}

void TDemoForm::NextStrategy() {
    const auto* It = std::find(std::begin(Strategies), std::end(Strategies), FTree->SelectStrategy());
    const std::size_t Next = (static_cast<std::size_t>(It - std::begin(Strategies)) + 1) % std::size(Strategies);
    SetStrategy(Strategies[Next]);
}

void TDemoForm::Start() {
    Show();
    if (TTreeNode* Root = FTree->Items->GetFirstNode()) Root->SetSelected(true);
}

void TDemoForm::Quit() {
    if (FHost) FHost->Terminate();
}

void TDemoForm::TreeKeyDown(TObject*, WORD& Key, TShiftState) {
    if (Key == VK_F2) {
        NextStrategy();
        Key = 0;
    } else if (Key == VK_F10) {
        Quit();
        Key = 0;
    }
}

void TDemoForm::TreeKeyPress(TObject*, char& Key) {
    if (Key == 'q' || Key == 'Q') {
        Quit();
        Key = 0;
    }
}

void TDemoForm::MenuPopup(TObject*) {
    for (TMenuItem* Item : FStrategyItems) Item->Checked = Item->Tag == FTree->SelectStrategy();
}

void TDemoForm::StrategyClick(TObject* Sender) {
    SetStrategy(static_cast<TTreeSelectStrategy>(static_cast<TMenuItem*>(Sender)->Tag));
}

void TDemoForm::QuitClick(TObject*) { Quit(); }

}  // namespace demo
