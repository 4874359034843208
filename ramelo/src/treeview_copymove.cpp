// Moving and copying the checked records under another master record, one record at a time
// through the working table.
#include "recordops.h"

namespace ramelo {

namespace detail {

// What the passes of one move or copy share.
struct TCopyOrMoveRun {
    TRameloViewAction Action;
    TTreeNodeGuard Target;
    TComponentGuard Source;        // the dataset whose records are written
    TComponentGuard TargetRecord;  // the target node's dataset
    std::optional<TComponentGuard> Table;  // the working table, once there is one
    AnsiString IndexFields;
    Variant KeyValues;

    TRameloNode* TargetNode() const { return static_cast<TRameloNode*>(Target.Node()); }
    TDataSet* SourceDataSet() const { return static_cast<TDataSet*>(Source.Get()); }
    TDataSet* TargetDataSet() const { return static_cast<TDataSet*>(TargetRecord.Get()); }
    TTable* WorkingTable() const { return Table ? static_cast<TTable*>(Table->Get()) : nullptr; }
};

}  // namespace detail

using detail::DataSetOf;
using detail::FieldsNamed;
using detail::TClosingSteps;
using detail::TCopyOrMoveRun;
using detail::TParentRefresh;
using detail::TProcessList;
using detail::TryFinally;

void TDBCommonTreeView::Move(TRameloNode* Target) { Perform_CopyOrMove(Target, tvpCutSelect); }

void TDBCommonTreeView::Copy(TRameloNode* Target) { Perform_CopyOrMove(Target, tvpCopySelect); }

void TDBCommonTreeView::Perform_CopyOrMove(TRameloNode* Target, TRameloViewAction Action) {
    Reset_Counters();
    // The new master is a record: the root and a node that lost its record have none to offer.
    if (!Target || Target->Level() == 0 || !Target->Bookmark()) return;
    TComponentGuard Self(this);
    TTreeNodeGuard TargetAlive(Target);
    bool Continue = true;
    Do_TreeViewAction(Target, Action, Continue);
    if (!Self || !Continue || !TargetAlive || Get_SelectedNodes()->Count() == 0) return;
    // The records written are those of the level below the target (ERameloInvalidLevelError
    // for a target on the last level).
    TDataSource* SourceSource = Get_CurrentDataSource(Target);
    TDataSet* Source = SourceSource ? static_cast<TDataSet*>(SourceSource->DataSet) : nullptr;
    TProcessList List(Source && Source->Is<TQuery>());
    const bool SiblingRefresh = List.Sorted() && Action == tvpCutSelect;
    const bool Children = Target->Level() == static_cast<TRameloNode*>(Get_SelectedNodes()->Get(0))->Level();
    const int SourceLevel = Target->Level() + 1;
    TCopyOrMoveRun Run{Action, TTreeNodeGuard(Target), TComponentGuard(Source), TComponentGuard(DataSetOf(Target)), {}, {}, {}};
    TTreeNodeGuard TargetParent(Target->Parent());
    TParentRefresh Parents(List);
    bool Locked = false;
    Fire_Action(Action, true);
    if (!Self) return;
    TryFinally(
        [&] {
            // Handlers run on the way (the expansions, OnAskQuery, OnTreeDBError): without the
            // source, its records cannot be written.
            Fill_ProcessList(&List, Children);
            if (!Self || !Run.Target || !Run.Source) return;
            TTable* Table = nullptr;
            AnsiString MasterFields;
            Build_WorkingTable(Run.TargetNode(), Source, Table, MasterFields);
            if (Table) Run.Table.emplace(Table);
            if (!Self || !Run.Source) return;
            if (Table && (Run.IndexFields = Get_IndexFieldNames(Source)).empty()) {
                try {
                    throw ERameloIndexNeededError(SNeedIndexName);
                } catch (EDatabaseError& E) {
                    TList* Selection = Get_SelectedNodes();
                    Offer_DBError(E, Selection->Count() > 0 ? static_cast<TRameloNode*>(Selection->Get(0)) : nullptr,
                                  Source, tvpNoAction);
                }
                if (!Self) return;
            }
            Go_toBookMark(Run.TargetNode());
            if (!Self || !Run.Target || !Run.TargetDataSet()) return;
            Run.KeyValues = Build_KeyValuesList(Run.TargetDataSet(), MasterFields);
            Items->BeginUpdate();
            Locked = true;
            while (Self && Run.Target && List.Count() > 0) {
                TRameloNode* Node = List.TakeLast();
                // Only records of the level below the target are written: a selection that spans
                // levels may list the target itself or records of other datasets.
                if (!Node || Node->Level() != SourceLevel) continue;
                TTreeNodeGuard Alive(Node);
                if (!SiblingRefresh) Parents.Enter(Node->Parent());
                if (Self && Alive) CopyOrMove_Pass(Node, Run);
            }
        },
        [&] {
            if (!Self) return;
            TClosingSteps Closing;
            if (!SiblingRefresh) {
                Parents.Finish(Closing);
                if (Run.Target) Closing.Run([&] { TParentRefresh::Refresh(Run.TargetNode()); });
            } else if (TargetParent) {
                Closing.Run([&] { TParentRefresh::Refresh(TargetParent.Node()); });
                // Each child is looked up after the refresh before it, which may rebuild the branch.
                for (TTreeNode* C = TargetParent ? TargetParent->getFirstChild() : nullptr; C && Self;) {
                    TTreeNodeGuard Child(C);
                    Closing.Run([&] { TParentRefresh::Refresh(C); });
                    C = Child && TargetParent ? C->getNextSibling() : nullptr;
                }
            }
            if (Self && Run.WorkingTable())
                Closing.Run([&] {
                    std::unique_ptr<TTable> Table(Run.WorkingTable());
                    Table->Close();
                });
            if (Self) Closing.Run([&] { SetDropTarget(nullptr); });
            if (Self && Locked) Closing.Run([&] { Items->EndUpdate(); });
            List.Clear();
            if (Self && FSelectStrategy != tssOneSelect) Closing.Run([&] { Uncheck_All(); });
            if (Self) Closing.Run([&] { Fire_Action(Run.Action, false); });
            Closing.Finish();
        });
}

void TDBCommonTreeView::CopyOrMove_Pass(TRameloNode* Node, TCopyOrMoveRun& Run) {
    TComponentGuard Self(this);
    TTreeNodeGuard Alive(Node);
    TTreeNodeGuard ParentAlive(Node->Parent());
    try {
        Go_toBookMark(Node);
        if (!Alive || !Run.Target) return;
        bool Continue = true;
        Do_TreeNodeAction(Node, Run.TargetNode(), DataSetOf(Node), Run.TargetDataSet(), Run.Action, Continue);
        TTable* Table = Run.WorkingTable();
        if (!Continue || !Table || !Alive) return;
        // The handler may have moved the source: only the node's own record is written.
        if (DataSetOf(Node) != Run.SourceDataSet() || !Go_toNodeRecord(Node) || !Run.Source) return;
        auto* Source = dynamic_cast<TTable*>(Run.SourceDataSet());
        if (!Source) DatabaseError(Run.SourceDataSet()->GetName() + " is not a table: its records cannot be written");
        Table->GotoCurrent(Source);
        if (Run.Action == tvpCutSelect) {
            Table->Edit();
        } else {
            const Variant Values = Build_AllValuesList(Table);
            Table->Insert();
            // A key the database assigns (an auto-increment column) is left to it, so that the
            // duplicate gets a key of its own.
            for (int I = 0; I < Table->FieldCount(); ++I)
                if (TField* F = Table->Fields[I]; F->DataType() != ftAutoInc && !F->ReadOnly())
                    F->SetValue(Values[I]);
        }
        int K = 0;
        for (TField* F : FieldsNamed(Table, Run.IndexFields)) F->SetValue(Run.KeyValues[K++]);
        Table->Post();
        if (Run.Action == tvpCutSelect) {
            ++FMovedCount;
            if (Alive) Node->Delete();
        } else {
            ++FCopiedCount;
        }
    } catch (EDatabaseError& E) {
        if (!Self) throw;
        // The failed record's change is dropped, so that the next pass does not post it again.
        TTable* Table = Run.WorkingTable();
        if (Table && Table->Active) Table->Cancel();
        Offer_RecordError(E, Alive, ParentAlive, Table, Run.Action);
    }
}

}  // namespace ramelo
