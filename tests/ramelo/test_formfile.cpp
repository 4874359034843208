// TRameloView in a form file: every published property round-trips, and a form read for the
// designer is in design mode, where expanding the tree builds nothing and opens no dataset.
#include <gtest/gtest.h>

#include <sstream>

#include "chain_fixture.h"
#include "treeview_fixture.h"
#include "vcl/formfiles.h"
#include "vcl/forms.h"

using namespace vcl;
using namespace ramelo;

namespace {

// A form with one handler of each of the tree's event types.
class TTreeForm : public TForm {
public:
    // Each handler is registered under the name a form file uses for it, so a line such as
    // OnFireAction = FireAction can be tied to this instance's method when the text is read.
    explicit TTreeForm(TComponent* AOwner) : TForm(AOwner) {
        PublishMethod("TreeDBError", "TTreeDBErrorEvent", TTreeDBErrorEvent(this, &TTreeForm::TreeDBError));
        PublishMethod("AskQuery", "TAskQueryEvent", TAskQueryEvent(this, &TTreeForm::AskQuery));
        PublishMethod("FireAction", "TFireActionEvent", TFireActionEvent(this, &TTreeForm::FireAction));
        PublishMethod("TreeNodeAction", "TTreeNodeActionEvent", TTreeNodeActionEvent(this, &TTreeForm::TreeNodeAction));
        PublishMethod("TreeViewAction", "TTreeViewActionEvent", TTreeViewActionEvent(this, &TTreeForm::TreeViewAction));
    }
    void TreeDBError(TObject*, EDatabaseError*, TRameloNode*, TDataSet*, TRameloViewAction, TDataAction&) {}
    void AskQuery(TObject*, int, AnsiString&, TFileName&, AnsiString&) {}
    // Called at the beginning and again at the end of an action, so one complete expansion raises
    // Fired by 2.
    void FireAction(TObject*, TRameloViewAction, bool) { ++Fired; }
    void TreeNodeAction(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool&) {}
    void TreeViewAction(TObject*, TRameloNode*, TRameloViewAction, bool&) {}
    int Fired = 0;
};

class TreeFormFile : public ::testing::Test {
protected:
    // The sales chain and a tree on it with every property of its own off its default.
    AnsiString WrittenForm(bool Open) {
        // F owns every component made below and is destroyed on return, so only the text outlives
        // the call.
        TTreeForm F(nullptr);
        F.Name = "SalesForm";
        TDataSource* Last = nullptr;
        TDataSource* Master = nullptr;
        // Raised as each table is named, so N is 1 for customers, 2 for orders and 3 for items in
        // the rest of the pass.
        int N = 0;
        for (const char* Table : {"customers", "orders", "items"}) {
            auto* T = new TTable(&F);
            T->Name = AnsiString("Table") + std::to_string(++N);
            T->DatabaseName = Db.Path();
            T->TableName = Table;
            if (Master) {
                // Orders (N is 2) link to customers through customer_id and items (N is 3) link to
                // orders through order_id. Customers come first, have no master yet and skip this
                // block.
                T->IndexFieldNames = N == 2 ? "customer_id" : "order_id";
                T->MasterFields = "id";
                T->MasterSource = Master;
            }
            // A master is opened before its details because the tables are made from the top of
            // the chain down.
            if (Open) T->Open();
            // Master carries this source to the next table's link, while Last ends the loop as
            // DataSource3, the bottom of the chain.
            Last = Master = new TDataSource(&F);
            Master->Name = "DataSource" + std::to_string(N);
            Master->DataSet = T;
        }
        auto* Tree = new TRameloView(&F);
        Tree->Name = "Tree";
        Tree->Parent = &F;
        // A property left at its default would compare equal even if reading had skipped it, so
        // each gets another value.
        Tree->AutoScroll = false;
        Tree->SeparatorString = " | ";
        Tree->LastDataSource = Last;
        // The dash and the umlaut also put non-ASCII text through the round trip.
        Tree->RootText = "Kunden – Aufträge";
        Tree->QueryControl = false;
        Tree->DisplayStrategy = ndsOnTag;
        Tree->SelectStrategy = tssMultiSelect;
        Tree->SelectBehaviour = tsbOneisMany;
        Tree->InsertStrategy = tisInsert;
        Tree->OnTreeDBError = TTreeDBErrorEvent(&F, &TTreeForm::TreeDBError);
        Tree->OnAskQuery = TAskQueryEvent(&F, &TTreeForm::AskQuery);
        Tree->OnFireAction = TFireActionEvent(&F, &TTreeForm::FireAction);
        Tree->OnTreeNodeAction = TTreeNodeActionEvent(&F, &TTreeForm::TreeNodeAction);
        Tree->OnTreeViewAction = TTreeViewActionEvent(&F, &TTreeForm::TreeViewAction);
        return WriteComponentText(F);
    }

    // Built anew for each test and destroyed after the test body's local forms, so the database
    // outlasts the tables that use it.
    vcltest::THostScope Host;
    vcltest::TTestDatabase Db{"SQLITE", rametest::SalesScript};
};

TEST_F(TreeFormFile, EveryPublishedPropertyRoundTrips) {
    const AnsiString Text = WrittenForm(true);
    // The tree's own properties, after the tree view's, in declaration order.
    std::vector<AnsiString> Own;
    // Starting at the tree's own object keeps the lines of the form and the tables out of the
    // search.
    std::istringstream Lines(Text.substr(Text.find("object Tree: TRameloView")));
    // OnMouseUp is the last inherited line. The 14 lines after it are 9 properties and 5 events;
    // without that line Own stays empty and the comparison fails.
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.find("OnMouseUp = ") != std::string::npos)
            for (int I = 0; I < 14 && std::getline(Lines, Line); ++I) Own.push_back(Line);
    EXPECT_EQ(Own, (std::vector<AnsiString>{
                       "    AutoScroll = False", "    SeparatorString = ' | '", "    LastDataSource = DataSource3",
                       "    RootText = 'Kunden – Aufträge'", "    QueryControl = False",
                       "    DisplayStrategy = ndsOnTag", "    SelectStrategy = tssMultiSelect",
                       "    SelectBehaviour = tsbOneisMany", "    InsertStrategy = tisInsert",
                       "    OnTreeDBError = TreeDBError", "    OnAskQuery = AskQuery", "    OnFireAction = FireAction",
                       "    OnTreeNodeAction = TreeNodeAction", "    OnTreeViewAction = TreeViewAction"}))
        << Text;

    TTreeForm F(nullptr);
    ReadComponentText(&F, Text);
    // Writing the read form again compares all of it, including inherited properties and the table
    // links, which the 14 lines above leave out.
    EXPECT_EQ(WriteComponentText(F), Text);
    auto* Tree = static_cast<TRameloView*>(F.FindComponent("Tree"));
    // The reference has to resolve to the reading form's own component, since the source it was
    // written from is already destroyed.
    EXPECT_EQ(Tree->LastDataSource(), F.FindComponent("DataSource3"));
    EXPECT_EQ(Tree->RootText(), "Kunden – Aufträge");
    EXPECT_EQ(Tree->SelectStrategy(), tssMultiSelect);
    // WrittenForm never assigns this one, so the value comes from the tree itself.
    EXPECT_TRUE(Tree->ReadOnly());
    // The read tree works: it shows the chain and calls the reading form's handlers.
    Tree->HandleNeeded();
    Tree->Items->GetFirstNode()->Expand(false);
    EXPECT_EQ(Tree->Items->GetFirstNode()->Count(), 3);
    // One begin and one end from the single expansion; creating the window and its root node adds
    // nothing to the count.
    EXPECT_EQ(F.Fired, 2);
}

TEST_F(TreeFormFile, AFormReadForTheDesignerIsInDesignModeAndTheTreeOpensNoDataset) {
    // The tables are written closed, so one found active at the end could only have been opened
    // after reading.
    const AnsiString Text = WrittenForm(false);
    TTreeForm F(nullptr);
    TFormReadOptions Design;
    Design.Designing = true;
    ReadComponentText(&F, Text, Design);
    EXPECT_TRUE(F.ComponentState().Contains(csDesigning));
    for (int I = 0; I < F.ComponentCount(); ++I)
        EXPECT_TRUE(F.Components(I)->ComponentState().Contains(csDesigning)) << F.Components(I)->GetName();
    // It takes the state from its owner F, having had no part in the reading.
    auto* Placed = new TTable(&F);
    EXPECT_TRUE(Placed->ComponentState().Contains(csDesigning)) << "a component the designer adds later";

    auto* Tree = static_cast<TRameloView*>(F.FindComponent("Tree"));
    Tree->HandleNeeded();
    // The root node exists in design mode too and shows RootText; only its expansion is held back.
    TTreeNode* Root = Tree->Items->GetFirstNode();
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->Text(), "Kunden – Aufträge");
    Root->Expand(false);
    EXPECT_EQ(Root->Count(), 0) << "expanding builds nothing";
    EXPECT_EQ(F.Fired, 0) << "and announces nothing";
    for (const char* Name : {"Table1", "Table2", "Table3"})
        EXPECT_FALSE(static_cast<TDataSet*>(F.FindComponent(Name))->Active()) << Name;
}

}  // namespace
