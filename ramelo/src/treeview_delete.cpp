// Deleting the checked records: the process list, the delete with its vetoes and
// notifications, and the offering of database errors that delete, move and copy share.
#include "recordops.h"

namespace ramelo {

namespace detail {

bool TWriteTally::SettleLost() {
    const std::size_t Before = FInTransaction.size();
    for (int I = 0; I < Session->DatabaseCount(); ++I)
        if (const std::uint64_t T = Session->Databases(I)->LostTransaction()) Lost(T);
    return FInTransaction.size() != Before;
}

}  // namespace detail

using detail::DataSetOf;
using detail::StandsOn;
using detail::TClosingSteps;
using detail::TParentRefresh;
using detail::TProcessList;
using detail::TryFinally;
using detail::TWriteTally;

void TDBCommonTreeView::Fill_ProcessList(TStringList* List, bool Children) {
    if (!List) return;
    const int N = Get_SelectedNodes()->Count();
    // Entries are read afresh each time: an expansion runs handlers that may uncheck or destroy
    // nodes, so the list can shrink on the way.
    auto Entry = [&](int I) {
        TList* Selection = Get_SelectedNodes();
        return I < Selection->Count() ? static_cast<TRameloNode*>(Selection->Get(I)) : nullptr;
    };
    // Every node is expanded before any entry is keyed: an expansion moves the tree positions
    // of the nodes below it, and keys taken before it would no longer be tree positions.
    if (Children)
        for (int I = 0; I < N; ++I)
            if (TRameloNode* Node = Entry(I); Node && !Node->Expanded()) Node->Expandv2();
    auto Add = [&](TTreeNode* Node) { List->AddObject(Format("%.8d", Node->AbsoluteIndex()), Node); };
    for (int I = 0; I < N; ++I) {
        TRameloNode* Node = Entry(I);
        if (!Node) break;
        if (!Children)
            Add(Node);
        else
            for (TTreeNode* C = Node->getFirstChild(); C; C = C->getNextSibling()) Add(C);
    }
}

void TDBCommonTreeView::Offer_DBError(EDatabaseError& E, TRameloNode* NodeAt, TDataSet* Table,
                                      TRameloViewAction Action) {
    TDataAction ErrAction = daFail;
    Do_TreeDBError(&E, NodeAt, Table, Action, ErrAction);
    if (ErrAction == daFail) throw;
    if (ErrAction == daAbort) Abort();
}

void TDBCommonTreeView::Offer_RecordError(EDatabaseError& E, const TTreeNodeGuard& Node, const TTreeNodeGuard& Parent,
                                          TDataSet* Table, TRameloViewAction Action, TWriteTally& Tally,
                                          TParentRefresh& Parents, bool& Stop) {
    ++FErrorCount;
    // The engine ended the application's transaction: what was written in it is undone, and a
    // write now would be committed on its own, outside it.
    if (const auto* Lost = dynamic_cast<const ETransactionLost*>(&E)) {
        Tally.Lost(Lost->Transaction);
        Parents.Lost();
        Stop = true;
    }
    Offer_DBError(E, static_cast<TRameloNode*>(Node ? Node.Node() : Parent.Node()), Table, Action);
}

bool TDBCommonTreeView::Go_toNodeRecord(TRameloNode* Node) {
    TDataSet* D = DataSetOf(Node);
    if (!D || !Node->Bookmark() || Node->BookmarkIssuer() != D) return false;
    TTreeNodeGuard Alive(Node);
    TComponentGuard DataSet(D);
    if (StandsOn(D, Node)) return true;
    Go_toBookMark(Node);
    return Alive && DataSet && StandsOn(D, Node);
}

void TDBCommonTreeView::Reach_NodeRecord(TRameloNode* Node) {
    const AnsiString Text(Node->Text());
    if (!Go_toNodeRecord(Node))
        throw ERameloRecordError("The record of '" + Text + "' cannot be reached: its dataset moved or changed");
}

void TDBCommonTreeView::DeleteSelectedNodes() {
    Reset_Counters();
    if (Get_SelectedNodes()->Count() == 0) return;
    // Handlers may destroy the tree itself: nothing of it is touched once this guard is empty.
    TComponentGuard Self(this);
    bool Continue = true;
    Do_TreeViewAction(nullptr, tvpDeleteSelect, Continue);
    if (!Self || !Continue) return;
    TList* Selection = Get_SelectedNodes();
    if (Selection->Count() == 0) return;  // the handler took every check mark off
    TDataSet* First = DataSetOf(static_cast<TRameloNode*>(Selection->Get(0)));
    TProcessList List(First && First->Is<TQuery>());
    TParentRefresh Parents(List);
    TWriteTally Tally;
    bool Locked = false;
    TryFinally(
        [&] {
            Fire_Action(tvpDeleteSelect, true);
            if (!Self) return;
            Items->BeginUpdate();
            Locked = true;
            Fill_ProcessList(&List, false);
            while (Self && List.Count() > 0)
                if (TRameloNode* Node = List.TakeLast(); Node && !Delete_Pass(Node, Parents, Tally)) break;
        },
        [&] {
            if (!Self) return;
            if (Tally.SettleLost()) Parents.Lost();
            TClosingSteps Closing;
            Parents.Finish(Closing);
            if (Self) Closing.Run([&] { SetDropTarget(nullptr); });
            if (Self && Locked) Closing.Run([&] { Items->EndUpdate(); });
            if (Self) Closing.Run([&] { Fire_Action(tvpDeleteSelect, false); });
            Closing.Finish();
        });
}

bool TDBCommonTreeView::Delete_Pass(TRameloNode* Node, TParentRefresh& Parents, TWriteTally& Tally) {
    TComponentGuard Self(this);
    TTreeNodeGuard Alive(Node);
    auto* Parent = static_cast<TRameloNode*>(Node->Parent());
    TTreeNodeGuard ParentAlive(Parent);
    TDataSet* D = DataSetOf(Node);
    TComponentGuard DataSet(D);
    try {
        Go_toBookMark(Node);
        if (!Alive) return true;
        bool Continue = true;
        Do_TreeNodeAction(Node, static_cast<TRameloNode*>(ParentAlive.Node()), DataSet ? D : nullptr, nullptr,
                          tvpDeleteSelect, Continue);
        if (Alive && !Continue) {
            Node->Change_CheckStatus();
        } else if (Alive && DataSet) {
            // The handler may have moved the dataset: only the node's own record is deleted, and
            // the dataset's own events that move it make the delete raise instead.
            Reach_NodeRecord(Node);
            TWriteLog Log;
            // Counted once the record is gone, also when a handler after the delete raises.
            TryFinally([&] { D->Delete(); },
                       [&] {
                           if (Self && Tally.Count(FDeletedCount, Log, D) && Alive) Node->Delete();
                       });
        }
        if (Self) Parents.Enter(ParentAlive.Node());
    } catch (EDatabaseError& E) {
        if (!Self) throw;
        bool Stop = false;
        Offer_RecordError(E, Alive, ParentAlive, DataSet ? D : nullptr, tvpDeleteSelect, Tally, Parents, Stop);
        return false;
    }
    return true;
}

}  // namespace ramelo
