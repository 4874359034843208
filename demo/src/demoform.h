// The demo's form: the tree on the left, the current record of every dataset of the chain on
// the right, and a status line with what is going on and the keys.
#pragma once

#include <vector>

#include <ramelo.h>
#include <vcl/forms.h>
#include <vcl/imglist.h>
#include <vcl/menus.h>
#include <vcl/stdctrls.h>
#include <vcldb/dbctrls.h>

#include "chaindata.h"
#include "datapanel.h"
#include "demoview.h"
#include "options.h"

namespace tui {
class TTerminalHost;
}

namespace demo {

class TDemoForm : public vcl::TForm {
public:
    TDemoForm(vcl::TComponent* AOwner, const TChainData& Data, TStartStrategy Strategy, tui::TTerminalHost* Host);
    ~TDemoForm() override;

    ramelo::TRameloView* Tree() const { return FTree; }
    vcl::TPanel* StatusLine() const { return FStatus; }
    TDataPanel* DataPanel() const { return FDataPanel; }
    // The box that F1 shows with the keys and the mouse's actions.
    vcl::TPanel* HelpBox() const { return FHelp; }
    // Brings the status line up to date: the checked nodes may have changed with any input.
    void UpdateStatus(vcl::TObject* Sender = nullptr);
    // Moves on to the next selection strategy, after the last back to the first. The check
    // marks go, and every node shows a box exactly where the new strategy lets it be checked.
    void NextStrategy();
    void Quit();
    bool QuitRequested() const { return FQuitRequested; }
    // Shows the form with the root selected, so that the keys work from the start.
    void Start();

protected:
    void Resize() override;

private:
    void BuildHelp();
    // Gives every node a box where the strategy lets it be checked, and none elsewhere.
    void ShowBoxes();
    void SetStrategy(ramelo::TTreeSelectStrategy Strategy);
    void TreeChange(vcl::TObject* Sender, vcl::TTreeNode* Node);
    void FireAction(vcl::TObject* Sender, ramelo::TRameloViewAction Action, bool BeginPhase);
    // The record operations' questions to the user (operations.cpp).
    void ConfirmOperation(vcl::TObject* Sender, ramelo::TRameloNode* NodeAt, ramelo::TRameloViewAction Action,
                          bool& Continue);
    void DatabaseError(vcl::TObject* Sender, vcl::EDatabaseError* E, ramelo::TRameloNode* NodeAt, vcl::TDataSet* Table,
                       ramelo::TRameloViewAction Action, vcl::TDataAction& ErrAction);
    void AskQuery(vcl::TObject* Sender, int Level, vcl::AnsiString& DatabaseName, vcl::TFileName& TableName,
                  vcl::AnsiString& MasterFields);
    // The function keys, the menu of its own, and the record operations' keys.
    void TreeKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
    ramelo::TRameloNode* SelectedNode() const;
    void TreeKeyPress(vcl::TObject* Sender, char& Key);
    void StrategyClick(vcl::TObject* Sender);
    void QuitClick(vcl::TObject* Sender);
    void MainMenuPopup(vcl::TObject* Sender);
    // Offers in the tree's menu what Get_TreeViewActions reports at the right press and
    // Check_Action lets succeed there.
    void ActionMenuPopup(vcl::TObject* Sender);
    // Tells why an action asked for by a key is not run: on the status line when there is
    // nothing to work on, else in a box.
    void RefuseAction(ramelo::TRameloViewAction Action, const vcl::AnsiString& Reason);
    void ShowReadOnly(ramelo::TRameloViewAction Action);
    void ActionClick(vcl::TObject* Sender);

    const TChainData& FData;
    tui::TTerminalHost* FHost = nullptr;
    TDemoTreeView* FTree = nullptr;
    TDataPanel* FDataPanel = nullptr;
    vcl::TPanel* FStatus = nullptr;
    vcl::TLabel* FKeys = nullptr;
    vcl::TPanel* FHelp = nullptr;
    bool FEatChar = false;  // the key that closed the help box types nothing
    bool FQuitRequested = false;
    bool FReadOnly = false;
    vcl::TImageList* FStateImages = nullptr;
    vcl::TImageList* FImages = nullptr;
    vcl::TPopupMenu* FMainMenu = nullptr;
    std::vector<vcl::TMenuItem*> FStrategyItems;
    vcl::TPopupMenu* FActionMenu = nullptr;
    std::vector<vcl::TMenuItem*> FActionItems;
    vcl::TMenuItem* FNoActionItem = nullptr;
    vcl::AnsiString FBusy;  // what the tree is doing between the begin and end of an action
    vcl::AnsiString FLastOperation;  // what the last delete, move or copy did
};

// The strategy's name as the status line shows it.
const char* StrategyName(ramelo::TTreeSelectStrategy Strategy);
// What the tree's last delete, move or copy did, from its counters: "moved 2, 1 error".
vcl::AnsiString OperationSummary(ramelo::TDBCommonTreeView& Tree, ramelo::TRameloViewAction Action);
// The glyph of each level's node image, no two alike: of each table's name the first letter
// (upper case) not taken by a level before it, else a digit.
std::vector<vcl::AnsiString> LevelGlyphs(const std::vector<std::string>& Tables);
ramelo::TTreeSelectStrategy ToTreeStrategy(TStartStrategy Strategy);

}  // namespace demo
