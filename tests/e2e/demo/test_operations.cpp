// The demo's record operations on a real sample database, headless: the confirmation with the
// number of records and its veto, the database error dialog and its three answers, the
// read-only refusal, the table information of a query level, and the status line's summary,
// each checked against the database through a connection of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include <vcl/stdctrls.h>
#include <vcldb/driver.h>

#include "demoform.h"
#include "sampledb.h"

using namespace demo;
using namespace vcl;
using namespace ramelo;
namespace fs = std::filesystem;

namespace {

// Drives the demo form without a screen: a headless window host is installed, and whenever a modal
// dialog opens, the host's handler notes its text and clicks the button named by the next entry of
// Answers. A test therefore fills Answers before it starts an operation on the tree, and
// afterwards reads Dialogs for what was asked. What the operation did to the records is read from
// the database file with Scalar, through a separate connection, so the form's own view of its data
// is not taken as proof. Changes to the schema go in with Exec before Open builds the form.
class DemoOperations : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // folders.
        Folder = fs::temp_directory_path() / ("ramelo-demoops-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(Folder);
        Old = SetWindowHost(&Host);
        // Each dialog is answered with the next button caption of Answers, and its text kept.
        Host.OnShowModal = [this](TCustomForm& Dialog) {
            std::string Text = Dialog.Caption() + ":";
            TButton* Chosen = nullptr;
            for (int I = 0; I < Dialog.ControlCount(); ++I) {
                if (auto* B = dynamic_cast<TButton*>(Dialog.Controls(I))) {
                    // With no answers left nothing is chosen, and the assertion below reports the
                    // dialog as unexpected.
                    if (!Answers.empty() && B->Caption() == Answers.front()) Chosen = B;
                } else if (auto* L = dynamic_cast<TLabel*>(Dialog.Controls(I))) {
                    Text += " " + L->Caption();
                }
            }
            // Kept before the assertion, so that a dialog without a matching button is still on
            // record.
            Dialogs.push_back(Text);
            ASSERT_NE(Chosen, nullptr) << "no button '" << (Answers.empty() ? "" : Answers.front()) << "' in " << Text;
            // Taken off before the click, so a dialog that the click itself leads to would find
            // its own answer at the front.
            Answers.erase(Answers.begin());
            // A point two pixels inside the button's corner, turned into screen coordinates; press
            // and release at the same spot make the click.
            const TPoint P = Chosen->ClientToScreen({2, 2});
            Dialog.HostMouse(WM_LBUTTONDOWN, P.X, P.Y, MK_LBUTTON);
            Dialog.HostMouse(WM_LBUTTONUP, P.X, P.Y, 0);
        };
    }
    void TearDown() override {
        // The form was built on *Data and so goes first; both go while Host is still the installed
        // window host.
        Form.reset();
        Data.reset();
        SetWindowHost(Old);
        // Connections are dropped before the folder is removed, so that no open connection still
        // refers to the deleted database file.
        if (Session) Session->DropConnections();
        fs::remove_all(Folder);
    }

    // Builds the chain data before the form that refers to it, and expands the root at the end
    // because Customer() picks its node from the root's children.
    void Open(bool Query = false, bool ReadOnly = false) {
        Data = TChainData::Sample(Path(), Query, ReadOnly);
        Form = std::make_unique<TDemoForm>(nullptr, *Data, TStartStrategy::Multi, nullptr);
        Form->SetBounds(0, 0, 100 * CellWidth, 30 * CellHeight);
        Form->Start();
        Root()->Expand(false);
    }
    std::string Path() const { return (Folder / "sample.db").string(); }
    TTreeNode* Root() const { return Form->Tree()->Items->GetFirstNode(); }
    // The customer node of that id (the customers are in id order), expanded.
    TRameloNode* Customer(int Id) const {
        auto* N = static_cast<TRameloNode*>(Root()->Item(Id - 1));
        N->Expand(false);
        return N;
    }
    static void Check(TTreeNode* N) { static_cast<TRameloNode*>(N)->Change_CheckStatus(); }
    // A value read through a connection of the test's own.
    std::string Scalar(const std::string& Sql) {
        TConnectionOptions O;
        O.Path = Path();
        auto C = OpenConnection("SQLITE", O);
        TStatementHandle S = C->Prepare(Sql);
        return S->Step() ? S->Value(0).AsString() : "";
    }
    // Needs the tables to be there, which is why the tests call EnsureSampleDatabase before it.
    void Exec(const std::string& Sql) {
        TConnectionOptions O;
        O.Path = Path();
        OpenConnection("SQLITE", O)->ExecuteScript(Sql);
    }
    AnsiString Status() const { return Form->StatusLine()->Caption(); }

    fs::path Folder;
    THeadlessHost Host;
    TWindowHost* Old = nullptr;
    std::unique_ptr<TChainData> Data;
    std::unique_ptr<TDemoForm> Form;
    // Answers is used up from the front, one entry for each dialog; Dialogs grows in the order
    // shown, each entry being the caption, a colon and the label texts.
    std::vector<std::string> Answers, Dialogs;
};

TEST_F(DemoOperations, AMoveIsConfirmedWithTheNumberOfRecordsAndMovesThem) {
    Open();
    // The first two orders of customer 1 are 101 and 102; customer 3 starts with 106 alone, hence
    // the list of three expected below.
    Check(Customer(1)->Item(0));
    Check(Customer(1)->Item(1));
    Answers = {"Yes"};
    Form->Tree()->Move(Customer(3));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0], "Confirm: Move 2 records under \"Café Lumière Lyon\"?");
    // The inner query sorts the ids before they are joined, since group_concat by itself promises
    // no order.
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM (SELECT id FROM orders WHERE customer_id = 3 ORDER BY id)"), "101,102,106");
    Form->UpdateStatus();
    EXPECT_NE(Status().find("moved 2"), std::string::npos) << Status();
}

TEST_F(DemoOperations, AVetoInTheConfirmationLeavesTheDatabaseAsItWas) {
    Open();
    TTreeNode* Order = Customer(4)->Item(1);
    Order->Expand(false);
    const std::string Items = Scalar("SELECT count(*) FROM items WHERE order_id = 108");
    // Pins the starting count, without which "2" after the veto would prove nothing.
    ASSERT_EQ(Items, "2");
    Check(Order->Item(0));
    Check(Order->Item(1));
    Answers = {"No"};
    Form->Tree()->DeleteSelectedNodes();
    EXPECT_EQ(Dialogs.at(0), "Confirm: Delete 2 records?");
    EXPECT_EQ(Scalar("SELECT count(*) FROM items WHERE order_id = 108"), "2");
    // The two items are not checked again: the second deletion works on the checks that the veto
    // left in place.
    Answers = {"Yes"};
    Form->Tree()->DeleteSelectedNodes();
    EXPECT_EQ(Scalar("SELECT count(*) FROM items WHERE order_id = 108"), "0");
    Form->UpdateStatus();
    EXPECT_NE(Status().find("deleted 2"), std::string::npos) << Status();
}

TEST_F(DemoOperations, ADatabaseErrorOffersFailAbortAndRetryAndEachDoesWhatItSays) {
    EnsureSampleDatabase(Path());
    // The trigger makes the database refuse to give a shipped order another customer, while open
    // orders pass. RAISE(ABORT) undoes just the failing statement, and its text is what the error
    // dialog has to show.
    Exec("CREATE TRIGGER no_shipped_moves BEFORE UPDATE OF customer_id ON orders WHEN OLD.status = 'shipped' "
         "BEGIN SELECT RAISE(ABORT, 'shipped orders stay with their customer'); END;");
    Open();
    // Customer 1: SO-1001 and SO-1014 shipped, SO-1032 open; moved from the last checked up.
    for (int I = 0; I < 3; ++I) Check(Customer(1)->Item(I));
    // One answer for the confirmation and one for each of the two shipped orders. Retry goes on
    // with the remaining records, so each failing order asks once.
    Answers = {"Yes", "Retry", "Retry"};
    Form->Tree()->Move(Customer(12));
    ASSERT_EQ(Dialogs.size(), 3u);
    EXPECT_NE(Dialogs[1].find("shipped orders stay with their customer"), std::string::npos) << Dialogs[1];
    // Ids below 104 are the orders customer 1 began with, which leaves the orders customer 12
    // already had out of the result.
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM orders WHERE customer_id = 12 AND id < 104"), "103")
        << "the open one moved";
    EXPECT_EQ(Form->Tree()->ErrorCount(), 2);
    Form->UpdateStatus();
    EXPECT_NE(Status().find("moved 1, 2 errors"), std::string::npos) << Status();

    // Only the two shipped orders are left under customer 1, so the first record tried is bound to
    // fail.
    for (int I = 0; I < 2; ++I) Check(Customer(1)->Item(I));
    Dialogs.clear();
    Answers = {"Yes", "Abort"};
    EXPECT_THROW(Form->Tree()->Move(Customer(12)), EAbort) << "the silent exception, which the host swallows";
    // Counted from the cleared list: the confirmation and a single error, although two records
    // would fail.
    EXPECT_EQ(Dialogs.size(), 2u) << "abort stops at the first error";
    EXPECT_EQ(Scalar("SELECT count(*) FROM orders WHERE customer_id = 1"), "2");

    // Customer() expands the branch again, so the last round checks its nodes on a newly opened
    // branch.
    Customer(1)->Collapse(false);
    for (int I = 0; I < 2; ++I) Check(Customer(1)->Item(I));
    Answers = {"Yes", "Fail"};
    EXPECT_THROW(Form->Tree()->Move(Customer(12)), EDatabaseError) << "fail hands the error on";
    EXPECT_EQ(Scalar("SELECT count(*) FROM orders WHERE customer_id = 1"), "2");
}

TEST_F(DemoOperations, AReadOnlyDatabaseRefusesEveryOperationWithAMessageThatSaysSo) {
    EnsureSampleDatabase(Path());
    // Pairs such as "104:2" for order 104 of customer 2, so a deleted order and a moved one would
    // both change the text.
    const std::string Before = Scalar("SELECT group_concat(id || ':' || customer_id) FROM orders");
    Open(false, true);
    Check(Customer(1)->Item(0));
    // One answer for each operation: the refusal comes at once, with no confirmation before it.
    Answers = {"OK", "OK"};
    Form->Tree()->DeleteSelectedNodes();
    Form->Tree()->Move(Customer(2));
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_NE(Dialogs[0].find("The database is open read-only:"), std::string::npos) << Dialogs[0];
    EXPECT_NE(Dialogs[0].find("Its records cannot be deleted."), std::string::npos) << Dialogs[0];
    EXPECT_NE(Dialogs[1].find("cannot be moved"), std::string::npos) << Dialogs[1];
    EXPECT_EQ(Scalar("SELECT group_concat(id || ':' || customer_id) FROM orders"), Before);
}

TEST_F(DemoOperations, ALevelWithoutANamedIndexOnItsLinkFieldsIsNotMovedButSaysWhatItNeeds) {
    EnsureSampleDatabase(Path());
    // Dropped before the form opens the database, so the level is without its index from the
    // start.
    Exec("DROP INDEX orders_by_customer");
    Open();
    Check(Customer(2)->Item(0));
    // The confirmation still comes first; the refusal is the second dialog and ends the move with
    // the silent exception.
    Answers = {"Yes", "OK"};
    EXPECT_THROW(Form->Tree()->Move(Customer(5)), EAbort);
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_NE(Dialogs[1].find("needs a named index on just its link fields (customer_id)"), std::string::npos) << Dialogs[1];
    EXPECT_NE(Dialogs[1].find("CREATE INDEX orders_link ON orders(customer_id);"), std::string::npos) << Dialogs[1];
    EXPECT_EQ(Scalar("SELECT customer_id FROM orders WHERE id = 104"), "2");
    EXPECT_EQ(Form->Tree()->MovedCount(), 0) << "nothing counted as moved that was not";
}

TEST_F(DemoOperations, AQueryLevelAsksForItsTableAndIsRefusedWithoutCountingAMove) {
    Open(true);
    // The first order of customer 2 is 104, the one whose customer is looked up after the refusal.
    Check(Customer(2)->Item(0));
    Answers = {"Yes", "OK"};
    EXPECT_THROW(Form->Tree()->Move(Customer(5)), EAbort);
    EXPECT_NE(Dialogs.at(1).find("read by a query"), std::string::npos) << Dialogs[1];
    EXPECT_EQ(Scalar("SELECT customer_id FROM orders WHERE id = 104"), "2");
    EXPECT_EQ(Form->Tree()->MovedCount(), 0);
}

TEST_F(DemoOperations, TheStatusLineKeepsWithinEightyColumnsWhateverItHasToSay) {
    EnsureSampleDatabase(Path());
    // Built by hand instead of through Open, which uses another start strategy and a window 100
    // columns wide.
    Data = TChainData::Sample(Path(), false, true);
    Form = std::make_unique<TDemoForm>(nullptr, *Data, TStartStrategy::Last, nullptr);
    Form->SetBounds(0, 0, 80 * CellWidth, 24 * CellHeight);
    Form->Start();
    Root()->Expand(false);
    Customer(1)->Item(0)->Expand(false);
    Check(Customer(1)->Item(0)->Item(0));
    // Answers the read-only refusal of the deletion; the item stays checked and is counted in the
    // status line.
    Answers = {"OK"};
    Form->Tree()->DeleteSelectedNodes();
    Form->Tree()->Execute_Action(Customer(1), tvpCutSelect);
    Form->UpdateStatus();
    EXPECT_LE(TextCells(Status()), 80) << Status();
    // All four parts must be there at once, so the line cannot keep within its width by leaving
    // one out.
    for (const char* Part : {"Ready", "cut: Ctrl-V moves", "1 checked", "read-only"})
        EXPECT_NE(Status().find(Part), std::string::npos) << Part << " in " << Status();
}

}  // namespace
