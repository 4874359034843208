// Message dialogs: a modal form with a message and the buttons that answer it.
#pragma once

#include "vcl/forms.h"
#include "vcl/sets.h"

namespace vcl {

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = TSet<TMsgDlgBtn, std::uint16_t>;

// Shows Msg (wrapped to fit, a line break where it has one) in a modal form titled after
// DlgType ("Warning", "Error", "Information", "Confirm"), with one button for each member of
// Buttons in the order of TMsgDlgBtn, Focus focused (else the first); returns the result of
// the button chosen (mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore), mrCancel for
// Escape.
TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        TMsgDlgBtn Focus = mbYes);

}  // namespace vcl
