// Moving and copying the checked records under another master record, one record at a time
// through the working table.
#include "recordops.h"

namespace ramelo {

namespace detail {

// What the passes of one move or copy share.
struct TCopyOrMoveRun {
    TCopyOrMoveRun(TRameloViewAction AAction, TRameloNode* ATarget, TDataSet* ASource, TParentRefresh& AParents)
        : Action(AAction), Target(ATarget), Source(ASource), TargetRecord(DataSetOf(ATarget)), Parents(AParents) {}

    TRameloViewAction Action;
    TTreeNodeGuard Target;
    TComponentGuard Source;        // the dataset whose records are written
    TComponentGuard TargetRecord;  // the target node's dataset
    TParentRefresh& Parents;
    std::optional<TComponentGuard> Table;  // the working table, once there is one
    AnsiString MasterFields;
    AnsiString IndexFields;
    Variant KeyValues;
    std::vector<Variant> Key;  // the same values, to compare with
    // In a table under itself, for a move: the target's record and its masters, none of which
    // may be moved under the target.
    std::optional<TAncestry> TargetMasters;
    TWriteTally Tally;
    bool Stop = false;  // nothing more is written: the transaction the records went in is gone
    // The copies made so far, as the working table stood on each once it was posted. A node whose
    // record is one of them lost its own record since it was shown, and the engine gave its key
    // to a copy made here: that copy is no record anyone chose.
    std::vector<TBookmark> Copies;
    bool MadeHere(TBookmark Bookmark) const {
        TTable* T = WorkingTable();
        return T && std::any_of(Copies.begin(), Copies.end(), [&](TBookmark C) { return T->CompareBookmarks(Bookmark, C) == 0; });
    }

    TRameloNode* TargetNode() const { return static_cast<TRameloNode*>(Target.Node()); }
    TDataSet* SourceDataSet() const { return static_cast<TDataSet*>(Source.Get()); }
    TDataSet* TargetDataSet() const { return static_cast<TDataSet*>(TargetRecord.Get()); }
    TTable* WorkingTable() const { return Table ? static_cast<TTable*>(Table->Get()) : nullptr; }
};

}  // namespace detail

using detail::AnyNull;
using detail::DataSetOf;
using detail::FieldsNamed;
using detail::StandsOn;
using detail::TAncestry;
using detail::TClosingSteps;
using detail::TCopyOrMoveRun;
using detail::TParentRefresh;
using detail::TProcessList;
using detail::TryFinally;
using detail::ValuesOf;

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
    TTreeNodeGuard TargetParent(Target->Parent());
    TParentRefresh Parents(List);
    TCopyOrMoveRun Run(Action, Target, Source, Parents);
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
            AnsiString& MasterFields = Run.MasterFields;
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
            if (!Target_KeyValues(Run)) return;
            Items->BeginUpdate();
            Locked = true;
            while (Self && Run.Target && !Run.Stop && List.Count() > 0) {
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
            if (Run.Tally.SettleLost()) Parents.Lost();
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

bool TDBCommonTreeView::Target_KeyValues(TCopyOrMoveRun& Run) {
    TRameloNode* T = Run.TargetNode();
    TDataSet* TD = Run.TargetDataSet();
    const AnsiString Text = "'" + AnsiString(T->Text()) + "'";
    try {
        // Positioning stops short when a handler changed the chain on the way: the key read then
        // would be another record's, and the records would go under another master.
        if (!StandsOn(TD, T)) throw ERameloRecordError(Text + " cannot be reached: its dataset moved or changed");
        Run.KeyValues = Build_KeyValuesList(TD, Run.MasterFields);
        for (int I = Run.KeyValues.LowBound(); I <= Run.KeyValues.HighBound(); ++I) Run.Key.push_back(Run.KeyValues[I]);
        // A link set to null puts a record under no master: it would vanish from the tree.
        if (AnyNull(Run.Key)) throw ERameloRecordError(Text + " has no key (" + Run.MasterFields + ") to put records under");
        if (Run.Action == tvpCutSelect && Run.WorkingTable() && !Run.IndexFields.empty() &&
            detail::SamePhysicalTable(Run.SourceDataSet(), TD))
            Run.TargetMasters.emplace(static_cast<TTable*>(TD), T->Bookmark(), Run.MasterFields, Run.IndexFields);
    } catch (ERameloRecordError& E) {
        Offer_DBError(E, T, TD, tvpNoAction);
        return false;
    }
    return true;
}

void TDBCommonTreeView::CopyOrMove_Pass(TRameloNode* Node, TCopyOrMoveRun& Run) {
    TComponentGuard Self(this);
    TTreeNodeGuard Alive(Node);
    TTreeNodeGuard ParentAlive(Node->Parent());
    const bool Moving = Run.Action == tvpCutSelect;
    try {
        Go_toBookMark(Node);
        if (!Alive || !Run.Target) return;
        bool Continue = true;
        Do_TreeNodeAction(Node, Run.TargetNode(), DataSetOf(Node), Run.TargetDataSet(), Run.Action, Continue);
        TTable* Table = Run.WorkingTable();
        // A handler that destroyed the source leaves no record of it to write.
        if (!Continue || !Table || !Alive || !Run.Source) return;
        // The handler may have moved the source: only the node's own record is written.
        if (DataSetOf(Node) != Run.SourceDataSet())
            throw ERameloRecordError("The record of '" + AnsiString(Node->Text()) +
                                     "' is no longer one of the records to be written");
        Reach_NodeRecord(Node);
        if (!Moving && Run.MadeHere(Node->Bookmark()))
            throw ERameloRecordError("The record of '" + AnsiString(Node->Text()) +
                                     "' is gone: its key now names a copy this operation made");
        auto* Source = dynamic_cast<TTable*>(Run.SourceDataSet());
        if (!Source) DatabaseError(Run.SourceDataSet()->GetName() + " is not a table: its records cannot be written");
        Table->GotoCurrent(Source);
        const std::vector<TField*> Links = FieldsNamed(Table, Run.IndexFields);
        if (Moving) {
            // A record under the target already stays as it is, and is not counted as moved.
            const std::vector<Variant> Linked = ValuesOf(Links);
            if (!Linked.empty() && Linked.size() <= Run.Key.size() && std::equal(Linked.begin(), Linked.end(), Run.Key.begin()))
                return;
            if (Run.TargetMasters && Run.TargetMasters->HasKey(ValuesOf(FieldsNamed(Table, Run.MasterFields))))
                throw ERameloRecordError("'" + AnsiString(Node->Text()) +
                                         "' cannot be moved under its own record or a record below it");
            Table->Edit();
        } else {
            // The engine copies every value as it is stored at the moment of the write; only
            // the link fields get the target's key, and a key the database assigns a new one.
            Table->InsertCopy();
        }
        int K = 0;
        for (TField* F : Links) F->SetValue(Run.KeyValues[K++]);
        // Counted once the record is written, also when a handler after the write raises.
        TWriteLog Log;
        TryFinally([&] { Table->Post(); },
                   [&] {
                       if (!Self || !Run.Tally.Count(Moving ? FMovedCount : FCopiedCount, Log, Table)) return;
                       if (Moving && Alive) Node->Delete();
                       if (TTable* W = Run.WorkingTable(); !Moving && W && W->State() == dsBrowse)
                           if (TBookmark B = W->GetBookmark()) Run.Copies.push_back(B);
                   });
    } catch (EDatabaseError& E) {
        if (!Self) throw;
        // The failed record's change is dropped, so that the next pass does not post it again.
        TTable* Table = Run.WorkingTable();
        if (Table && Table->Active) Table->Cancel();
        Offer_RecordError(E, Alive, ParentAlive, Table, Run.Action, Run.Tally, Run.Parents, Run.Stop);
    }
}

}  // namespace ramelo
