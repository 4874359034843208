// Building the demo's form and keeping its status line current.
#include "demoform.h"

#include <algorithm>
#include <cctype>

#include "printable.h"
#include "tui/terminalhost.h"

namespace demo {

using namespace vcl;
using namespace ramelo;

namespace {

constexpr TTreeSelectStrategy Strategies[] = {tssOneSelect, tssMultiSelect, tssMultiSelectOnTag, tssMultiSelectOnLast,
                                              tssMultiSelectOnOneLevel};

// The tree's actions in its menu, in the order the component numbers them.
constexpr std::pair<TRameloViewAction, const char*> ActionCaptions[] = {
    {tvpExpandNode, "Expand"},
    {tvpCollapseNode, "Collapse"},
    {tvpDeleteSelect, "Delete checked      Del"},
    {tvpCutSelect, "Cut checked         Ctrl-X"},
    {tvpCopySelect, "Copy checked        Ctrl-C"},
    {tvpPasteSelect, "Paste here          Ctrl-V"},
    {tvpChangeSelect, "Check / uncheck     Space"},
    {tvpClearSelect, "Clear check marks"},
    {tvpRefreshSelect, "Refresh checked"},
};

// What F1 shows, a line each.
constexpr const char* HelpLines[] = {
    "Up/Down, PgUp/PgDn, Home/End  move",
    "Right/Left, Enter             expand, collapse",
    "*                             expand the whole branch",
    "letters                       jump to a row that starts so",
    "Esc                           end a search, close a menu or box",
    "Space                         check or uncheck the row",
    "Ctrl-X, Ctrl-C                cut or copy the checked records",
    "Ctrl-V                        paste them under the selected row",
    "Del                           delete the checked records",
    "F2                            next check strategy",
    "F9                            menu: strategies, quit",
    "F1                            these keys",
    "F10, q                        quit",
    "",
    "Mouse: click a button to expand, a box to check,",
    "Shift-click to check a range, right-click for the actions,",
    "drag the checked records onto a row to move them there",
    "(with Ctrl held: copy them), the wheel scrolls.",
    "",
    "Any key closes this box.",
};

// The action a key asks for: Ctrl-X cut, Ctrl-C copy, Ctrl-V paste, Delete delete.
TRameloViewAction KeyAction(WORD Key, TShiftState Shift) {
    if (Key == VK_DELETE && !Shift.Contains(ssCtrl)) return tvpDeleteSelect;
    if (!Shift.Contains(ssCtrl)) return tvpNoAction;
    return Key == 'X' ? tvpCutSelect : Key == 'C' ? tvpCopySelect : Key == 'V' ? tvpPasteSelect : tvpNoAction;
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

std::vector<AnsiString> LevelGlyphs(const std::vector<std::string>& Tables) {
    std::vector<AnsiString> Glyphs;
    auto Taken = [&](char C) { return std::find(Glyphs.begin(), Glyphs.end(), AnsiString(1, C)) != Glyphs.end(); };
    for (const std::string& Table : Tables) {
        char Glyph = 0;
        for (char C : Table) {
            const char Upper = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
            if (std::isalpha(static_cast<unsigned char>(C)) && !(Upper & 0x80) && !Taken(Upper)) {
                Glyph = Upper;
                break;
            }
        }
        for (char D = '1'; !Glyph && D <= '9'; ++D)
            if (!Taken(D)) Glyph = D;
        Glyphs.push_back(Glyph ? AnsiString(1, Glyph) : AnsiString("+"));
    }
    return Glyphs;
}

TTreeSelectStrategy ToTreeStrategy(TStartStrategy Strategy) {
    return Strategies[static_cast<int>(Strategy)];
}

TDemoForm::TDemoForm(TComponent* AOwner, const TChainData& Data, TStartStrategy Strategy, tui::TTerminalHost* Host)
    : TForm(AOwner), FData(Data), FHost(Host), FReadOnly(Data.ReadOnly()) {
    Caption = "Ramelo demo - " + Printable(Data.DisplayPath()) + (FReadOnly ? " (read-only)" : "");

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
    std::vector<std::string> Tables;
    for (const TDataLevel& L : Data.Levels()) Tables.push_back(L.Table);
    for (const AnsiString& G : LevelGlyphs(Tables)) FImages->AddGlyph((Unicode ? "" : " ") + G);

    FStatus = new TPanel(this);
    FStatus->Parent = this;
    FStatus->Align = alBottom;
    FStatus->Height = CellHeight;
    FStatus->Alignment = taLeftJustify;
    FStatus->Color = clNavy;
    FStatus->Font->Color = clWhite;
    // The keys stay in view at the right end while there is room for them.
    FKeys = new TLabel(this);
    FKeys->Parent = FStatus;
    FKeys->Caption = "  F1 keys  F9 menu  q quit ";
    FKeys->Align = alRight;
    FKeys->Color = clNavy;
    FKeys->Font->Color = clWhite;
    FKeys->Font->Style = TFontStyles{fsBold};

    FDataPanel = new TDataPanel(this, Data);
    FDataPanel->Parent = this;
    FDataPanel->Align = alRight;

    // The menu of its own (F9): the strategies and Quit.
    FMainMenu = new TPopupMenu(this);
    FMainMenu->OnPopup = TNotifyEvent(this, &TDemoForm::MainMenuPopup);
    for (TTreeSelectStrategy S : Strategies) {
        auto* Item = new TMenuItem(this);
        Item->Caption = AnsiString("Strategy: ") + StrategyName(S);
        Item->Tag = S;
        Item->OnClick = TNotifyEvent(this, &TDemoForm::StrategyClick);
        FMainMenu->Items->Add(Item);
        FStrategyItems.push_back(Item);
    }
    auto* Separator = new TMenuItem(this);
    Separator->Caption = "-";
    FMainMenu->Items->Add(Separator);
    auto* QuitItem = new TMenuItem(this);
    QuitItem->Caption = "&Quit";
    QuitItem->OnClick = TNotifyEvent(this, &TDemoForm::QuitClick);
    FMainMenu->Items->Add(QuitItem);

    // The tree's own menu: the actions the tree offers where it was right-clicked.
    FActionMenu = new TPopupMenu(this);
    FActionMenu->OnPopup = TNotifyEvent(this, &TDemoForm::ActionMenuPopup);
    for (const auto& [Action, Caption] : ActionCaptions) {
        auto* Item = new TMenuItem(this);
        Item->Caption = Caption;
        Item->Tag = Action;
        Item->OnClick = TNotifyEvent(this, &TDemoForm::ActionClick);
        FActionMenu->Items->Add(Item);
        FActionItems.push_back(Item);
    }
    FNoActionItem = new TMenuItem(this);
    FNoActionItem->Caption = "Nothing to do here";
    FNoActionItem->Enabled = false;
    FActionMenu->Items->Add(FNoActionItem);

    FTree = new TDemoTreeView(this);
    FTree->Parent = this;
    // First what the chain decides, then the form's own parts, which a form file's tree
    // cannot name.
    Data.SetUpTree(*FTree, ToTreeStrategy(Strategy));
    FTree->StateImages = FStateImages;
    FTree->Images = FImages;
    FTree->PopupMenu = FActionMenu;
    FTree->OnFireAction = TFireActionEvent(this, &TDemoForm::FireAction);
    FTree->OnKeyDown = TKeyEvent(this, &TDemoForm::TreeKeyDown);
    FTree->OnKeyPress = TKeyPressEvent(this, &TDemoForm::TreeKeyPress);
    FTree->OnChange = TTVChangedEvent(this, &TDemoForm::TreeChange);
    FTree->OnTreeViewAction = TTreeViewActionEvent(this, &TDemoForm::ConfirmOperation);
    FTree->OnTreeDBError = TTreeDBErrorEvent(this, &TDemoForm::DatabaseError);
    FTree->OnAskQuery = TAskQueryEvent(this, &TDemoForm::AskQuery);

    BuildHelp();
    ActiveControl = FTree;
    UpdateStatus();
}

TDemoForm::~TDemoForm() {
    // The controls refer to each other and to the image lists: take them down while this is
    // still a form.
    Destroying();
    DestroyComponents();
}

void TDemoForm::BuildHelp() {
    // Made last, so that it lies over the tree and the data panel.
    FHelp = new TPanel(this);
    FHelp->Parent = this;
    FHelp->Visible = false;
    FHelp->Color = clNavy;
    FHelp->Caption = "";
    int Row = 1, Cells = 0;
    for (const char* Line : HelpLines) {
        auto* L = new TLabel(this);
        L->Parent = FHelp;
        L->Caption = Line;
        L->Color = clNavy;
        L->Font->Color = clWhite;
        L->SetBounds(2 * CellWidth, Row++ * CellHeight, TextWidthOf(Line), CellHeight);
        Cells = std::max(Cells, TextCells(Line));
    }
    FHelp->SetBounds(0, 0, (Cells + 4) * CellWidth, (Row + 1) * CellHeight);
}

void TDemoForm::Resize() {
    TForm::Resize();
    // The data panel takes the right part, the tree the rest.
    if (FDataPanel) FDataPanel->Width = std::max(20 * CellWidth, ClientWidth() * 2 / 5 / CellWidth * CellWidth);
    if (FHelp)
        FHelp->SetBounds(std::max((ClientWidth() - FHelp->Width) / 2 / CellWidth * CellWidth, 0),
                         std::max((ClientHeight() - FHelp->Height) / 2 / CellHeight * CellHeight, 0), FHelp->Width,
                         FHelp->Height);
    // Whether the keys fit on the status line depends on the width.
    if (FTree) UpdateStatus();
}

void TDemoForm::UpdateStatus(TObject*) {
    const TTreeSelectStrategy S = FTree->SelectStrategy;
    const int Checked = S == tssOneSelect ? 0 : FTree->Get_SelectedNodes()->Count();
    const TRameloViewAction Pending = FTree->PendingClipboardAction();
    // What does not fit goes, the least needed first: the keys, the strategy, the last result.
    struct TPart {
        AnsiString Text;
        int DropOrder;  // 0: never
    };
    std::vector<TPart> Parts{{FBusy.empty() ? AnsiString("Ready") : FBusy, 0}};
    if (!FLastOperation.empty() && FBusy.empty()) Parts.push_back({FLastOperation, 2});
    if (Pending != tvpNoAction) Parts.push_back({Pending == tvpCutSelect ? "cut: Ctrl-V moves" : "copied: Ctrl-V copies", 0});
    Parts.push_back({IntToStr(Checked) + " checked", 0});
    Parts.push_back({AnsiString("strategy: ") + StrategyName(S), 1});
    if (FReadOnly) Parts.push_back({"read-only", 0});
    auto Compose = [&](int Dropped) {
        AnsiString Text;
        for (const TPart& P : Parts)
            if (P.DropOrder == 0 || P.DropOrder > Dropped) Text += (Text.empty() ? " " : " | ") + P.Text;
        return Text;
    };
    const int Room = FStatus->ClientWidth();
    int Dropped = 0;
    AnsiString Text = Compose(0);
    while (Dropped < 2 && TextWidthOf(Text) > Room) Text = Compose(++Dropped);
    if (Text != FStatus->Caption()) FStatus->Caption = Text;
    const bool KeysFit = TextWidthOf(Text) + FKeys->Width() <= Room;
    if (KeysFit != FKeys->Visible()) FKeys->Visible = KeysFit;
}

void TDemoForm::FireAction(TObject*, TRameloViewAction Action, bool BeginPhase) {
    const bool Operation = Action == tvpDeleteSelect || Action == tvpCutSelect || Action == tvpCopySelect;
    if (BeginPhase) {
        FBusy = Action == tvpExpandNode     ? "Busy: expanding..."
                : Action == tvpCollapseNode ? "Busy: collapsing..."
                : Action == tvpDeleteSelect ? "Busy: deleting..."
                : Action == tvpCutSelect    ? "Busy: moving..."
                : Action == tvpCopySelect   ? "Busy: copying..."
                                            : "Busy...";
    } else {
        FBusy.clear();
        if (Operation) FLastOperation = OperationSummary(*FTree, Action);
    }
    UpdateStatus();
    // Shown at once: the action may take a while before the next paint.
    FStatus->Update();
}

void TDemoForm::SetStrategy(TTreeSelectStrategy Strategy) {
    // The marks go under the strategy that set them, which lets each one be taken off.
    if (auto* Root = dynamic_cast<TRameloNode*>(FTree->Items->GetFirstNode()))
        FTree->Execute_Action(Root, tvpClearSelect);
    FTree->SelectStrategy = Strategy;
    ShowBoxes();
    UpdateStatus();
}

void TDemoForm::ShowBoxes() {
    for (TTreeNode* N = FTree->Items->GetFirstNode(); N; N = N->GetNext())
        if (N->Level() > 0) N->SetStateIndex(FTree->Is_LevelToCheck(static_cast<TRameloNode*>(N)) ? STATEBOXARRAY[0] : -1);
}

void TDemoForm::TreeChange(TObject*, TTreeNode* Node) {
    // The datasets of the levels below the selected node stand on whatever record was walked
    // last: those blocks are blank.
    FDataPanel->ShowLevels(Node ? Node->Level() : 0);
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
    FQuitRequested = true;
    if (FHost) FHost->Terminate();
}

TRameloNode* TDemoForm::SelectedNode() const {
    return dynamic_cast<TRameloNode*>(static_cast<TTreeNode*>(FTree->Selected));
}

void TDemoForm::TreeKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    FEatChar = false;
    if (FHelp->Visible()) {
        FHelp->Visible = false;
        FEatChar = true;
        Key = 0;
    } else if (Key == VK_F1) {
        FHelp->Visible = true;
        Key = 0;
    } else if (Key == VK_F2) {
        NextStrategy();
        Key = 0;
    } else if (Key == VK_F9) {
        const TPoint P = FTree->ClientToScreen({0, 0});
        FMainMenu->Popup(P.X, P.Y);
        Key = 0;
    } else if (Key == VK_F10) {
        Quit();
        Key = 0;
    } else if (const TRameloViewAction Action = KeyAction(Key, Shift); Action != tvpNoAction) {
        Key = 0;
        // What would fail is not tried; the user is told why instead.
        if (const TActionCheck Check = FTree->Check_Action(SelectedNode(), Action); !Check) {
            RefuseAction(Action, Check.Reason);
            return;
        }
        FTree->Execute_Action(SelectedNode(), Action);
    }
}

void TDemoForm::TreeKeyPress(TObject*, char& Key) {
    if (FEatChar) {
        FEatChar = false;
        Key = 0;
    } else if (Key == '*' && FTree->SearchText().empty()) {
        Key = 0;
        FTree->FullExpandv2(SelectedNode());
    } else if ((Key == 'q' || Key == 'Q') && FTree->SearchText().empty()) {
        // In the middle of a search the letter searches on.
        Quit();
        Key = 0;
    }
}

void TDemoForm::ActionMenuPopup(TObject*) {
    // What the tree offers at the pointer, less what would fail there.
    const TRameloViewActions Offered = FTree->Get_TreeViewActions();
    const TPoint P = FTree->PopupPoint();
    auto* At = dynamic_cast<TRameloNode*>(FTree->GetNodeAt(P.X, P.Y));
    bool Any = false;
    for (TMenuItem* Item : FActionItems) {
        const auto Action = static_cast<TRameloViewAction>(Item->Tag);
        Item->Visible = Offered.Contains(Action) && FTree->Check_Action(At, Action).Allowed;
        Any = Any || Item->Visible;
    }
    FNoActionItem->Visible = !Any;
}

void TDemoForm::ActionClick(TObject* Sender) {
    FTree->Execute_PopupMenu(static_cast<TRameloViewAction>(static_cast<TMenuItem*>(Sender)->Tag));
}

void TDemoForm::MainMenuPopup(TObject*) {
    for (TMenuItem* Item : FStrategyItems) Item->Checked = Item->Tag == FTree->SelectStrategy();
}

void TDemoForm::StrategyClick(TObject* Sender) {
    SetStrategy(static_cast<TTreeSelectStrategy>(static_cast<TMenuItem*>(Sender)->Tag));
}

void TDemoForm::QuitClick(TObject*) { Quit(); }

}  // namespace demo
