// The demo's side of the record operations: the confirmation with the number of records, the
// database error with its message and the choice of fail, abort or retry, the table
// information of a query level, and the summary of what an operation did.
#include <cctype>

#include <vcl/dialogs.h>

#include "demoform.h"
#include "printable.h"

namespace demo {

using namespace vcl;
using namespace ramelo;

namespace {

// The dialog's answers for the three ways on after a database error.
constexpr TModalResult ResultFail = 100, ResultAbort = 101, ResultRetry = 102;

AnsiString Records(int N) { return IntToStr(N) + (N == 1 ? " record" : " records"); }

const char* Verb(TRameloViewAction Action) {
    switch (Action) {
        case tvpDeleteSelect: return "delete";
        case tvpCutSelect: return "move";
        case tvpCopySelect: return "copy";
        default: return "change";
    }
}

// Why the records of Table cannot be moved or copied, and what makes it possible.
AnsiString IndexAdvice(const TChainData& Data, const TDataSet* Table) {
    for (const TDataLevel& L : Data.Levels()) {
        if (L.DataSet != Table) continue;
        if (dynamic_cast<const TQuery*>(Table))
            return "The records of '" + Printable(L.Title) + "' are read by a query, and cannot be moved or copied.";
        AnsiString Fields = L.LinkFields, Name = L.Table;
        for (char& C : Fields) C = C == ';' ? ',' : C;
        for (char& C : Name) C = std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
        return "Moving or copying records of '" + Printable(L.Title) + "' needs a named index on just its link fields (" +
               Printable(Fields) + "), and its level must have no 'order'. For example:\n  CREATE INDEX " +
               Printable(Name) + "_link ON " + Printable(L.Table) + "(" + Printable(Fields) + ");";
    }
    return "Moving or copying these records needs a named index on their link fields.";
}

}  // namespace

AnsiString OperationSummary(TDBCommonTreeView& Tree, TRameloViewAction Action) {
    AnsiString Text = Action == tvpDeleteSelect ? "deleted " + IntToStr(Tree.DeletedCount())
                      : Action == tvpCutSelect  ? "moved " + IntToStr(Tree.MovedCount())
                                                : "copied " + IntToStr(Tree.CopiedCount());
    if (const int Errors = Tree.ErrorCount()) Text += ", " + IntToStr(Errors) + (Errors == 1 ? " error" : " errors");
    return Text;
}

void TDemoForm::ShowReadOnly(TRameloViewAction Action) {
    MessageDlg("The database is open read-only:\n" + Printable(FData.DisplayPath()) + "\nIts records cannot be " +
                   (Action == tvpDeleteSelect ? "deleted" : Action == tvpCutSelect ? "moved" : "copied") + ".",
               mtWarning, {mbOK});
}

void TDemoForm::RefuseAction(TRameloViewAction Action, const AnsiString& Reason) {
    // With nothing to work on the status line says so; a refusal of what is there gets a box.
    const bool Nothing = Action == tvpPasteSelect ? FTree->PendingClipboardAction() == tvpNoAction
                                                  : FTree->Get_SelectedNodes()->Count() == 0;
    if (Nothing) {
        FLastOperation = Action == tvpPasteSelect ? "nothing cut or copied" : "nothing checked";
        UpdateStatus();
    } else if (FReadOnly) {
        ShowReadOnly(Action == tvpPasteSelect ? FTree->PendingClipboardAction() : Action);
    } else {
        MessageDlg(Printable(Reason) + ".", mtInformation, {mbOK});
    }
}

void TDemoForm::ConfirmOperation(TObject*, TRameloNode* NodeAt, TRameloViewAction Action, bool& Continue) {
    if (FReadOnly) {
        ShowReadOnly(Action);
        Continue = false;
        return;
    }
    const int Count = FTree->Get_SelectedNodes()->Count();
    if (Count == 0) {
        FLastOperation = "nothing checked";
        Continue = false;
        return;
    }
    AnsiString Question = Verb(Action);
    Question[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Question[0])));
    Question += " " + Records(Count);
    if (NodeAt && Action != tvpDeleteSelect) Question += " under \"" + Printable(NodeAt->Text()) + "\"";
    Continue = MessageDlg(Question + "?", mtConfirmation, {mbYes, mbNo}, mbNo) == mrYes;
}

void TDemoForm::DatabaseError(TObject*, EDatabaseError* E, TRameloNode* NodeAt, TDataSet* Table,
                              TRameloViewAction Action, TDataAction& ErrAction) {
    if (dynamic_cast<ERameloIndexNeededError*>(E)) {
        // Going on would count records as moved whose link fields nobody wrote.
        MessageDlg(IndexAdvice(FData, Table), mtError, {mbOK});
        ErrAction = daAbort;
        return;
    }
    AnsiString Msg = Printable(E->Message);
    if (NodeAt && NodeAt->Level() > 0) Msg += "\nat \"" + Printable(NodeAt->Text()) + "\"";
    Msg += "\n\nFail: stop and show the error.\nAbort: stop here.\n";
    Msg += Action == tvpDeleteSelect ? "Retry: count it, and stop here." : "Retry: count it, and go on with the next record.";
    const TModalResult Answer = ChoiceDlg("Database error", Msg,
                                          {{"Fail", ResultFail}, {"Abort", ResultAbort}, {"Retry", ResultRetry}}, 1);
    // Escape, or a dialog ended by the host, stops the operation quietly.
    ErrAction = Answer == ResultFail ? daFail : Answer == ResultRetry ? daRetry : daAbort;
}

void TDemoForm::AskQuery(TObject*, int Level, AnsiString& DatabaseName, TFileName& TableName, AnsiString& MasterFields) {
    // Level is the target's: the records written are those of the level below it.
    const auto& Levels = FData.Levels();
    if (Level < 0 || static_cast<std::size_t>(Level) >= Levels.size()) return;
    const TDataLevel& L = Levels[static_cast<std::size_t>(Level)];
    DatabaseName = FData.DatabaseName();
    TableName = L.Table;
    MasterFields = L.MasterFields;
}

}  // namespace demo
