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
    // Brings the status line up to date: the checked nodes may have changed with any input.
    void UpdateStatus(vcl::TObject* Sender = nullptr);
    // Moves on to the next selection strategy, after the last back to the first.
    void NextStrategy();
    void Quit();
    // Shows the form with the root selected, so that the keys work from the start.
    void Start();

protected:
    void Resize() override;

private:
    void BuildDataPanel(const TChainData& Data);
    void SetStrategy(ramelo::TTreeSelectStrategy Strategy);
    void FireAction(vcl::TObject* Sender, ramelo::TRameloViewAction Action, bool BeginPhase);
    void TreeKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
    void TreeKeyPress(vcl::TObject* Sender, char& Key);
    void StrategyClick(vcl::TObject* Sender);
    void QuitClick(vcl::TObject* Sender);
    void MenuPopup(vcl::TObject* Sender);

    tui::TTerminalHost* FHost;
    ramelo::TRameloView* FTree;
    vcl::TPanel* FDataPanel;
    vcl::TPanel* FStatus;
    vcl::TImageList* FStateImages;
    vcl::TImageList* FImages;
    vcl::TPopupMenu* FMenu;
    std::vector<vcl::TMenuItem*> FStrategyItems;
    vcl::AnsiString FBusy;  // what the tree is doing between the begin and end of an action
};

// The strategy's name as the status line shows it.
const char* StrategyName(ramelo::TTreeSelectStrategy Strategy);
ramelo::TTreeSelectStrategy ToTreeStrategy(TStartStrategy Strategy);

}  // namespace demo
