// Building and showing message dialogs.
#include "vcl/dialogs.h"

#include <algorithm>
#include <memory>

#include "vcl/stdctrls.h"

namespace vcl {

namespace {

// Builds modal message forms at run time, laid out in character cells. MessageDlg turns a set of
// standard buttons into captions and results and passes them to ChoiceDlg, which wraps the text,
// makes a label for each line and a button for each choice, and shows the form. The form is a
// local object that owns its controls, so they last only as long as the call.
constexpr int WrapCells = 60;

// Msg in lines of at most WrapCells cells, broken at blanks where it can be.
std::vector<AnsiString> WrapText(const AnsiString& Msg) {
    std::vector<AnsiString> Lines;
    std::size_t Start = 0;
    // Equality is allowed so that an empty text still gives one line, and "a\n" gives "a" and an
    // empty line.
    while (Start <= Msg.size()) {
        const std::size_t End = std::min(Msg.find('\n', Start), Msg.size());
        AnsiString Rest = Msg.substr(Start, End - Start);
        while (TextCells(Rest) > WrapCells) {
            // The last blank within the limit, else a cut at the limit.
            std::size_t Cut = 0, Cells = 0, At = 0;
            // Cut and At are byte positions while Cells counts columns; the two differ for glyphs
            // of several bytes.
            for (const TGlyphCell& G : SplitCells(Rest)) {
                if (Cells + static_cast<std::size_t>(G.Width) > WrapCells) break;
                if (G.Glyph == " ") Cut = At;
                Cells += static_cast<std::size_t>(G.Width);
                At += G.Glyph.size();
            }
            // No usable blank was found, so the line is cut at the limit: 70 letters become 60 and
            // 10.
            if (Cut == 0) Cut = At;
            Lines.push_back(Rest.substr(0, Cut));
            Rest = Rest.substr(Cut + (Cut < Rest.size() && Rest[Cut] == ' ' ? 1 : 0));
        }
        Lines.push_back(Rest);
        Start = End + 1;
    }
    return Lines;
}

}  // namespace

TModalResult ChoiceDlg(const AnsiString& Title, const AnsiString& Msg, const std::vector<TDlgChoice>& Choices,
                       std::size_t Focus) {
    // In the menus' colours, so that it stands out from the form it lies over.
    TForm Form(nullptr);
    Form.Caption = Title;
    Form.Color = clMenu;
    Form.Font->Color = clMenuText;
    // Two cells of margin on each side.
    int Cells = TextCells(Title) + 4;
    int Row = 1;
    for (const AnsiString& Line : WrapText(Msg)) {
        auto* L = new TLabel(&Form);
        L->Parent = &Form;
        L->Caption = Line;
        L->Color = clMenu;
        L->Font->Color = clMenuText;
        L->SetBounds(2 * CellWidth, Row++ * CellHeight, TextWidthOf(Line), CellHeight);
        Cells = std::max(Cells, TextCells(Line) + 4);
    }
    ++Row;
    std::vector<TButton*> Buttons;
    int ButtonCells = 0;
    for (const TDlgChoice& C : Choices) {
        auto* Button = new TButton(&Form);
        Button->Parent = &Form;
        Button->Caption = C.Caption;
        Button->Color = clMenu;
        Button->Font->Color = clMenuText;
        Button->ModalResult = C.Result;
        Button->Width = Button->FittingWidth();
        // Two cells separate neighbours: buttons of 6 and 8 cells take 16.
        ButtonCells += Button->Width / CellWidth + (Buttons.empty() ? 0 : 2);
        Buttons.push_back(Button);
    }
    Cells = std::max(Cells, ButtonCells + 4);
    // The buttons in a row, centred.
    int X = (Cells - ButtonCells) / 2 * CellWidth;
    // With 40 cells in all and 16 for those buttons, they start at cells 12 and 20.
    for (TButton* Button : Buttons) {
        Button->SetBounds(X, Row * CellHeight, Button->Width, CellHeight);
        X += Button->Width + 2 * CellWidth;
    }
    Form.SetBounds(0, 0, Cells * CellWidth, (Row + 2) * CellHeight + Form.ClientOffset().Y);
    // A Focus past the end selects the last button.
    if (!Buttons.empty()) Form.ActiveControl = Buttons[std::min(Focus, Buttons.size() - 1)];
    return Form.ShowModal();
}

TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, TMsgDlgBtn Focus) {
    // Titles and Answers are indexed by enum value, so their order must follow the enums.
    static const char* const Titles[] = {"Warning", "Error", "Information", "Confirm"};
    static const TDlgChoice Answers[] = {{"Yes", mrYes},       {"No", mrNo},       {"OK", mrOk},        {"Cancel", mrCancel},
                                         {"Abort", mrAbort}, {"Retry", mrRetry}, {"Ignore", mrIgnore}};
    std::vector<TDlgChoice> Choices;
    std::size_t FocusAt = 0;
    for (int B = mbYes; B <= mbIgnore; ++B) {
        if (!Buttons.Contains(static_cast<TMsgDlgBtn>(B))) continue;
        // Counts only the buttons shown: for Yes and Cancel, focus on Cancel gives 1. A Focus that
        // is not shown leaves the first.
        if (B == Focus) FocusAt = Choices.size();
        Choices.push_back(Answers[B]);
    }
    return ChoiceDlg(Titles[DlgType], Msg, Choices, FocusAt);
}

}  // namespace vcl
