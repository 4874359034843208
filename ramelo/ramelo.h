// The data-aware tree view component: shows a chain of master-detail datasets as a lazily
// built tree, keeps every dataset on the selected node's records, checks nodes under five
// selection strategies, and deletes, moves or copies the checked records.
//
//     auto* Tree = new TRameloView(Form);
//     Tree->StateImages = Boxes;            // unchecked box at index 1, checked at index 2
//     Tree->RootText = "Customers";
//     Tree->LastDataSource = ItemsSource;   // the most detailed data source of the chain
//     Tree->SelectStrategy = tssMultiSelect;
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <vcl/comctrls.h>
#include <vcl/lists.h>
#include <vcldb/db.h>
#include <vcldb/dbtables.h>

#include "ramelonode.h"
#include "ramelotypes.h"

namespace ramelo {

namespace detail {
class TParentRefresh;
class TWriteTally;
struct TCopyOrMoveRun;
}

// The class library's tree view, unchanged: the base of the component's class line.
class TDBBasicTreeView : public TTreeView {
    VCL_DECLARE_CLASS(TDBBasicTreeView)
public:
    using TTreeView::TTreeView;
};

// All state and logic of the component.
class TDBCommonTreeView : public TDBBasicTreeView {
    VCL_DECLARE_CLASS(TDBCommonTreeView)
    friend class TRameloNode;

public:
    explicit TDBCommonTreeView(TComponent* AOwner);
    ~TDBCommonTreeView() override;

    // Published properties, in their published order.
    bool AutoScroll = true;
    AnsiString SeparatorString = " ";
    TDataSource* Get_LastDataSource() const { return FLastDataSource; }
    void Set_LastDataSource(TDataSource* Value);
    TProperty<TDataSource*, TDBCommonTreeView, &TDBCommonTreeView::Get_LastDataSource,
              &TDBCommonTreeView::Set_LastDataSource>
        LastDataSource{this};
    AnsiString Get_RootText() const { return FRootText; }
    void Set_RootText(AnsiString Value);
    TProperty<AnsiString, TDBCommonTreeView, &TDBCommonTreeView::Get_RootText, &TDBCommonTreeView::Set_RootText>
        RootText{this};
    bool QueryControl = true;
    TNodeDisplayStrategy DisplayStrategy = ndsOnVisible;
    TTreeSelectStrategy Get_SelectStrategy() const { return FSelectStrategy; }
    void Set_SelectStrategy(TTreeSelectStrategy Value);
    TProperty<TTreeSelectStrategy, TDBCommonTreeView, &TDBCommonTreeView::Get_SelectStrategy,
              &TDBCommonTreeView::Set_SelectStrategy>
        SelectStrategy{this};
    TTreeSelectBehaviour SelectBehaviour = tsbOneisNotMany;
    TTreeInsertStrategy InsertStrategy = tisNoInsert;
    TTreeDBErrorEvent OnTreeDBError;
    TAskQueryEvent OnAskQuery;
    TFireActionEvent OnFireAction;
    TTreeNodeActionEvent OnTreeNodeAction;
    TTreeViewActionEvent OnTreeViewAction;

    // Levels: entry 0 is LastDataSource, each further entry the master of the one before.
    int LevelCount() const { return FLevelCount; }
    TDataSource* LevelDataSource(int Index) const;  // EListError outside 0..LevelCount-1

    // Tallies of the last delete, move or copy.
    std::int32_t ErrorCount() const { return FErrorCount; }
    std::int32_t MovedCount() const { return FMovedCount; }
    std::int32_t CopiedCount() const { return FCopiedCount; }
    std::int32_t DeletedCount() const { return FDeletedCount; }
    void Reset_Counters();

    // The clipboard action a paste would carry out, and where the last right press was.
    TRameloViewAction PendingClipboardAction() const { return FClipboardAction; }
    // Under tssOneSelect, the node whose record a paste carries out: the node selected at the
    // cut or copy. Null when none was remembered or it is gone.
    TRameloNode* ClipboardNode() const;
    TPoint PopupPoint() const { return FPopupPoint; }
    bool CopyModifier() const { return FCopyModifier; }

    // Empties the tree and adds the root node with RootText.
    void Initialize_Tree();
    // Moves every dataset on Node's path onto Node's records, masters first.
    void Go_toBookMark(TTreeNode* Node);
    // Brings the datasets back onto Node's records; nothing for a null node.
    void Synchronize_On(TRameloNode* Node);
    // Expands or collapses a whole branch; a null node stands for the root.
    void FullExpandv2(TTreeNode* Node);
    void FullCollapsev2(TTreeNode* Node);

    // The nodes to work on: the checked nodes in check order, or under tssOneSelect just the
    // selected node. Always the tree's own list; the caller must not free it.
    TList* Get_SelectedNodes();
    bool Is_LevelToCheck(TRameloNode* Node);
    bool Is_NodeToCheck(TRameloNode* Node);

    // Appends to List one entry per checked node (Children false) or per child of each checked
    // node (Children true; a collapsed node is expanded first), keyed by tree position in eight
    // digits, the node as the entry's object. Nothing for a null list.
    void Fill_ProcessList(TStringList* List, bool Children);
    // Deletes the records of the checked nodes (under tssOneSelect: of the selected node) and
    // their nodes. DeletedCount and ErrorCount tell the outcome.
    void DeleteSelectedNodes();
    // Move rewrites the link fields of the checked records (or of their children, when Target
    // lies on their level) with Target's key; Copy inserts duplicates carrying that key.
    void Move(TRameloNode* Target);
    void Copy(TRameloNode* Target);

    // The actions that make sense at the popup point, computed afresh; changes nothing.
    TRameloViewActions Get_TreeViewActions();
    // Runs Action on Node (nothing for a null node), whether or not it is offered. Cut and copy
    // only remember the pending clipboard action, which a paste then carries out on Node.
    void Execute_Action(TRameloNode* Node, TRameloViewAction Action);
    // Execute_Action on the node at the popup point; nothing when there is none.
    void Execute_PopupMenu(TRameloViewAction Action);
    // Whether Action at Node can succeed now, and if not why, in words for the user: what
    // Get_TreeViewActions offers, less what would fail (a read-only dataset or database, a
    // query level, a level without a named index of its link fields, a copy that would repeat
    // a key the database does not assign, a paste onto a target that may not take the
    // records). Reads the database, moves no dataset, raises no event.
    TActionCheck Check_Action(TRameloNode* Node, TRameloViewAction Action);

    // Opens the working table: a second, writable TTable on Source's physical table, owned by
    // the tree; its table information comes from Source when that is a table, else from
    // OnAskQuery. MasterFields receives the names of the master fields of the link.
    void Build_WorkingTable(TRameloNode* Target, TDataSet* Source, TTable*& WorkingTable, AnsiString& MasterFields);
    // The fields of the table's current index when a named index definition matches its
    // IndexName or IndexFieldNames; empty otherwise (and for a dataset that is not a table).
    AnsiString Get_IndexFieldNames(TDataSet* DataSet);
    void Build_Names(TDataSet* DataSet, AnsiString& Names);
    // The current record's values of the named fields the dataset has, in list order, or of
    // all its fields: variant arrays from 0.
    Variant Build_KeyValuesList(TDataSet* DataSet, const AnsiString& FieldNames);
    Variant Build_AllValuesList(TDataSet* DataSet);

protected:
    void CreateWnd() override;
    TTreeNode* CreateNode() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    void WMRButtonDown(TWMMouse& Message) override;
    // The fifteen overridable operations of the component, in their declaration order.
    virtual bool Verify_LastDataSource(TDataSource* DataSource);
    virtual AnsiString Build_DisplayString(TDataSet* DataSet);
    virtual void Set_ImageIndexes(TTreeNode* Node, TTreeNodePhase Phase);
    virtual void Set_HasChildren(TTreeNode* Node, TTreeNodePhase Phase);
    virtual TDataSource* Get_ParentDataSource(TTreeNode* Node);
    virtual TDataSource* Get_CurrentDataSource(TTreeNode* Node);
    virtual void Build_Collapse(TTreeNode* Node);
    virtual void Build_Expand(TTreeNode* Node);
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyUp(WORD& Key, TShiftState Shift) override;
    bool CanChange(TTreeNode* Node) override;
    void KeyPress(char& Key) override;
    virtual void Compute_TreeMoves(int X, int Y);
    // Only the tree's own drags act: the selected node dragged onto another record node moves
    // its records there, or copies them while the copy modifier is set. Drags from other
    // controls get the class library's handling alone.
    void DoEndDrag(TObject* Target, int X, int Y) override;
    void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
    void DragDrop(TObject* Source, int X, int Y) override;
    virtual void Perform_CopyOrMove(TRameloNode* Target, TRameloViewAction Action);
    virtual void Do_TreeDBError(EDatabaseError* E, TRameloNode* NodeAt, TDataSet* Table, TRameloViewAction Action,
                                TDataAction& ErrAction);
    virtual void Do_TreeViewAction(TRameloNode* NodeAt, TRameloViewAction Action, bool& Continue);
    virtual void Do_TreeNodeAction(TRameloNode* NodeFrom, TRameloNode* NodeAt, TDataSet* TableFrom,
                                   TDataSet* TableAt, TRameloViewAction Action, bool& Continue);
    virtual void Do_AskQuery(const int Level, AnsiString& DatabaseName, AnsiString& TableName,
                             AnsiString& MasterFields);
    bool CanCollapse(TTreeNode* Node) override;
    bool CanExpand(TTreeNode* Node) override;
    virtual void Fire_Action(TRameloViewAction Action, bool BeginPhase);

private:
    // Runs Body between Action's begin and end notifications, with D's controls disabled (when
    // there is a D) and painting locked. The closing steps run whichever way Body ends, each
    // even when an earlier one fails: BeforeUnlock, unlock painting, re-enable controls, the
    // end notification. A lock is released only if it was taken; when a handler destroyed the
    // tree on the way, only D's lock is left to release.
    void Run_Announced(TRameloViewAction Action, TDataSet* D, const std::function<void()>& Body,
                       const std::function<void()>& BeforeUnlock);
    // Empties the checked-nodes list and takes the mark off every node that was in it, whatever
    // the strategy lets toggle now.
    void Uncheck_All();
    // What dragging and dropping ask of a target before its level: a record node, while there is
    // a selected node, that is neither the selected node nor its parent.
    bool Is_DropTarget(TTreeNode* Target);
    // What a drop does now: a copy while the copy modifier is set, else a move.
    TRameloViewAction DropAction() const { return FCopyModifier ? tvpCopySelect : tvpCutSelect; }
    // Why a move (tvpCutSelect) or a copy (tvpCopySelect) of the checked records onto Target
    // would not write what the user chose; empty when it would. Target must have a record with
    // a key and a level below it and not be checked itself; the first checked node lies on
    // Target's level (the checked nodes' children are written) or a checked node lies on the
    // level below (it is written). A move also needs a record not under Target already, and
    // none of its records may be Target's own record or one of Target's masters. Reads the
    // database, moves no dataset, never raises.
    AnsiString Why_NotTarget(TTreeNode* Target, TRameloViewAction Action);
    bool Is_CopyOrMoveTarget(TTreeNode* Target, TRameloViewAction Action) { return Why_NotTarget(Target, Action).empty(); }
    // Why the records of Source cannot be moved or copied (Action), empty when they can: a
    // table that may be modified, on a named index of its link fields, whose key a copy does
    // not repeat.
    AnsiString Why_NotWritable(TDataSet* Source, TRameloViewAction Action);
    // Runs Body with the selection a paste works on: under tssOneSelect, the node remembered
    // at the cut or copy instead of the selected one.
    template <class F>
    void With_PasteSelection(F Body);
    // Offers the database error being handled to OnTreeDBError; rethrows it on daFail, aborts
    // silently on daAbort, returns on daRetry. Call it only from the handler that caught E.
    void Offer_DBError(EDatabaseError& E, TRameloNode* NodeAt, TDataSet* Table, TRameloViewAction Action);
    // Counts a database error met on one record's pass and offers it as Offer_DBError does, with
    // the record's node, or with the parent it was under when the node is gone by now (deleted,
    // or discarded by a refresh). An error that tells of a lost transaction first takes the
    // records written in it off the counters, marks the parents refreshed so far to be
    // refreshed again, and sets Stop: nothing more is written, whatever the answer.
    void Offer_RecordError(EDatabaseError& E, const TTreeNodeGuard& Node, const TTreeNodeGuard& Parent,
                           TDataSet* Table, TRameloViewAction Action, detail::TWriteTally& Tally,
                           detail::TParentRefresh& Parents, bool& Stop);
    // Puts the node's dataset on the node's record unless it stands there already; false when
    // it cannot (no record, or a handler on the way changed the tree or the dataset).
    bool Go_toNodeRecord(TRameloNode* Node);
    // Go_toNodeRecord, raising ERameloRecordError when the record cannot be reached.
    void Reach_NodeRecord(TRameloNode* Node);
    // Moves the datasets of Node's path onto its records, the root end first, every node of
    // the path held before the first move; false once the walk stops short.
    bool Go_toPath(TTreeNode* Node);
    // Deletes one node's record and the node; false when the operation stops there.
    bool Delete_Pass(TRameloNode* Node, detail::TParentRefresh& Parents, detail::TWriteTally& Tally);
    // Reads the key values from the target's own record, which must have a key; false, once the
    // reason is offered to OnTreeDBError, when nothing is to be written.
    bool Target_KeyValues(detail::TCopyOrMoveRun& Run);
    // Moves or copies one node's record through the working table.
    void CopyOrMove_Pass(TRameloNode* Node, detail::TCopyOrMoveRun& Run);
    // Asks to be told when the data source, or the dataset behind it, is destroyed.
    void Watch(TDataSource* DataSource);
    // A data source or dataset is going away: drop every reference the tree holds to it.
    void Forget(TComponent* AComponent);

    TDataSource* FLastDataSource = nullptr;
    std::int32_t FLevelCount = 0;
    AnsiString FRootText;
    std::unique_ptr<TList> FLevelList;
    // The data sources of the level list with the datasets behind them as they were watched,
    // and the climb that is compared with them (kept to reuse its storage).
    struct TChainLevel {
        TDataSource* Source;
        TDataSet* DataSet;
        bool Linked;  // a table or a query: the chain goes on to its master
        bool operator==(const TChainLevel&) const = default;
    };
    std::vector<TChainLevel> FChain, FClimb;
    // Whether a climb from DataSource gives FChain again, compared level by level as it goes.
    bool ChainHolds(TDataSource* DataSource) const;
    TTreeSelectStrategy FSelectStrategy = tssOneSelect;
    TTreeNode* FLastExpandedNode = nullptr;
    std::unique_ptr<TList> FSelectedNodes;
    bool FCopyModifier = false;
    TRameloViewAction FClipboardAction = tvpNoAction;
    // Under tssOneSelect, the node selected at the cut or copy; FPasting while a paste works
    // on it, so that Get_SelectedNodes answers with it.
    std::unique_ptr<TTreeNodeGuard> FClipboardNode;
    bool FPasting = false;
    TPoint FPopupPoint{0, 0};
    std::int32_t FErrorCount = 0;
    std::int32_t FMovedCount = 0;
    std::int32_t FCopiedCount = 0;
    std::int32_t FDeletedCount = 0;
    // Set while Expandv2/Collapsev2 hand their node to the class library's Expand/Collapse
    // after having built or discarded its children themselves, so they are not built twice.
    TTreeNode* FHookAlreadyRun = nullptr;
    // Set once the tree's own destructor runs. Not csDestroying: an owner marks all its
    // components as destroying first and may then free datasets before the tree, which must
    // still forget them.
    bool FDestroyingTree = false;
};

// The component on the palette: gives new record nodes their images and check boxes, and an
// expand button where a detail level lies below them.
class TRameloView : public TDBCommonTreeView {
    VCL_DECLARE_CLASS(TRameloView)
public:
    using TDBCommonTreeView::TDBCommonTreeView;

protected:
    void Set_ImageIndexes(TTreeNode* Node, TTreeNodePhase Phase) override;
    void Set_HasChildren(TTreeNode* Node, TTreeNodePhase Phase) override;
};

// Puts TRameloView on the designer's palette page "Zelko Org."; the package calls it when loaded.
void Register();

}  // namespace ramelo
