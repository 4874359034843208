// Message dialogs: a modal form with a message and the buttons that answer it.
#pragma once

#include <vector>

#include "vcl/forms.h"
#include "vcl/sets.h"

namespace vcl {

// A button of a dialog: its caption and the result it answers with.
struct TDlgChoice {
    AnsiString Caption;
    TModalResult Result;
};

// Shows Msg (wrapped to fit, a line break where it has one) in a modal form captioned Title,
// with a button for each choice in a row, Choices[Focus] focused; returns the result of the
// button chosen, mrCancel for Escape.
TModalResult ChoiceDlg(const AnsiString& Title, const AnsiString& Msg, const std::vector<TDlgChoice>& Choices,
                       std::size_t Focus = 0);

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = TSet<TMsgDlgBtn, std::uint16_t>;

// ChoiceDlg titled after DlgType ("Warning", "Error", "Information", "Confirm"), with one
// button for each member of Buttons in the order of TMsgDlgBtn, Focus focused (else the
// first); the buttons answer mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore.
TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        TMsgDlgBtn Focus = mbYes);

}  // namespace vcl
