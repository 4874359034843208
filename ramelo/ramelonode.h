// TRameloNode: a tree node that knows the record it shows (data source and bookmark) and keeps
// the tree's list of checked nodes in step with its check state.
#pragma once

#include <functional>

#include <vcl/comctrls.h>

#include "ramelotypes.h"

namespace ramelo {

class TDBCommonTreeView;

class TRameloNode : public TTreeNode {
public:
    explicit TRameloNode(TTreeNodes* AOwner);
    // Gives the bookmark back to the dataset that issued it and leaves the checked-nodes list.
    ~TRameloNode() override;

    // The data source whose dataset holds the node's record; none for the root.
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value) { FDataSource = Value; }

    // The node owns its bookmark from here on and frees it through the dataset that handed it
    // out, which the bookmark itself names (a data source can be pointed at another dataset
    // later); one whose dataset is gone is only forgotten.
    TBookmark Bookmark() const { return FBookmark; }
    TDataSet* BookmarkIssuer() const { return TDataSet::BookmarkIssuer(FBookmark); }
    void SetBookmark(TBookmark Value) { FBookmark = Value; }
    // Forgets the bookmark without freeing it: its dataset is going away and frees it itself.
    void DropBookmark();
    // Frees the bookmark through its dataset now and forgets it.
    void ReleaseBookmark();

    // Brings the tree's checked-nodes list in line with the state index: 1 removes the node,
    // 2 appends it, anything else changes nothing. Does nothing outside a TDBCommonTreeView.
    void Impact_SelectedNodesList();
    // Builds the children from the current records (even when already expanded), then expands.
    void Expandv2();
    // Discards the children through the tree's collapse logic, then collapses.
    void Collapsev2();
    // Collapsev2 then Expandv2: children rebuilt from the records as they are now.
    void Refresh();

    // The 16x16 square of the state icon, in the tree's client coordinates: left of the node
    // image when there is one, else left of the label; its bottom is the label's bottom.
    TRect Get_StateIconRect() const;
    // Toggles the check mark when the tree allows it for this node now.
    void Change_CheckStatus();
    // Checks the siblings from the anchor (first checked node) to this node, unchecking the rest.
    void Change_RangeCheckStatus();

private:
    TDBCommonTreeView* DBTree() const;
    void Run_AfterHook(TDBCommonTreeView* Tree, const std::function<void()>& Step);

    TDataSource* FDataSource = nullptr;
    TBookmark FBookmark = nullptr;
};

}  // namespace ramelo
