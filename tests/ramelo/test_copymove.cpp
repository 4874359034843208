// Moving and copying the checked records under another master on a real database: what is
// written, the order of the passes, the refreshes, the vetoes, and every error site with each
// answer, checked against the database through a connection of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <vcldb/driver.h>

#include "ops_fixture.h"

using namespace rametest;

namespace {

// Order 11 already holds a cup, and an order cannot hold two items of one product.
const std::string Unique = std::string(SalesScript) + R"(
INSERT INTO items VALUES (110, 11, 'Cups', 9);
CREATE UNIQUE INDEX one_product_per_order ON items (order_id, product);
)";

// Frees the dataset a move writes from one of the tree's events: at a record's turn, or at the
// end of an expansion.
struct TSourceDestroyer : TObject {
    TDataSet* Victim = nullptr;
    void Node(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool&) {
        // The event comes once for each record; the exchange leaves null behind, so the later ones
        // delete nothing.
        delete std::exchange(Victim, nullptr);
    }
    void Fire(TObject*, TRameloViewAction A, bool Begin) {
        // Begin phases and other actions pass by, so the dataset dies only when an expansion
        // announces its end.
        if (A == tvpExpandNode && !Begin) delete std::exchange(Victim, nullptr);
    }
};

}  // namespace

class CopyMoveFixture : public OpsTest {
protected:
    using OpsTest::OpsTest;

    // id, order, product, qty of every item, ordered by id.
    std::string AllItems() {
        return Column("SELECT id || ':' || order_id || ':' || product || ':' || qty AS c FROM items ORDER BY id");
    }
    // What has to hold however an operation ended: the working table the tree owned under this
    // name is gone, the update lock is released, no drop target is left and no node is checked.
    void ExpectCleanEnd() {
        EXPECT_EQ(Tree->FindComponent("RameloViewCopyTable"), nullptr);
        EXPECT_FALSE(Tree->IsUpdating());
        EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
        EXPECT_TRUE(Checked().empty());
    }
    // After a handler freed the items table: nothing moved and the operation closed cleanly.
    void ExpectNothingMovedWithoutTheItems() {
        // The handler has deleted the dataset, so the fixture's pointer to it is cleared before
        // anything else looks at it.
        Items = nullptr;
        EXPECT_EQ(Tree->MovedCount(), 0);
        EXPECT_EQ(ItemsOf(10), "100,101,102");
        ExpectCleanEnd();
    }
};

// Every copy and move test without a parameter of its own runs on each driver.
class CopyMoveTest : public CopyMoveFixture, public ::testing::WithParamInterface<const char*> {
protected:
    CopyMoveTest() : CopyMoveFixture(SalesScript, GetParam()) {}
};

// The list is walked from its end, so 101 goes before 100. Order 10 is refreshed once after its
// last record, then the target, and both refreshes fall before the closing notification.
TEST_P(CopyMoveTest, MovingDetailsRewritesTheirLinkAndRefreshesTheOldParentAndTheTarget) {
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Take(), "ask 11, +cut, node 101>11, node 100>11, refresh 10, refresh 11, -cut");
    // Each record is offered with its dataset on it; the target's dataset is the records'
    // master, so it stands on their old master's record, the target being NodeAt.
    EXPECT_EQ(Log.Tables, (std::vector<std::string>{"Items:101>Orders:10", "Items:100>Orders:10"}));
    EXPECT_EQ(Tree->MovedCount(), 2);
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(AllItems(), "100:11:Tea:2,101:11:Cups:4,102:10:Tray:1,120:12:Jam:3");
    EXPECT_EQ(Ids(Order(10)), "102");
    EXPECT_EQ(Ids(Order(11)), "100,101");
    ExpectCleanEnd();
}

// The first checked node and the target are both orders, so order 10 stands for its items and is
// not moved itself. It is collapsed beforehand, so the operation has to build its children to find
// them, and then takes them from last to first.
TEST_P(CopyMoveTest, ATargetOnTheSelectionsLevelTakesTheChildrenOfTheCheckedNodes) {
    Order(10)->Collapsev2();
    Check({Order(10)});
    Tree->Move(Order(12));
    EXPECT_EQ(Log.Take(), "ask 12, +cut, node 102>12, node 101>12, node 100>12, refresh 10, refresh 12, -cut");
    EXPECT_EQ(ItemsOf(12), "100,101,102,120");
    EXPECT_EQ(ItemsOf(10), "");
    EXPECT_EQ(Ids(Order(12)), "100,101,102,120");
    // No order was added, deleted or renumbered; only the items changed hands.
    EXPECT_EQ(Column("SELECT id AS c FROM orders ORDER BY id"), "10,11,12");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, CopyGivesEachDuplicateANewKeyAndTheTargetsLink) {
    Check({Item(100), Item(101), Item(102)});
    Tree->Copy(Order(12));
    EXPECT_EQ(Log.Take(), "ask 12, +copy, node 102>12, node 101>12, node 100>12, refresh 10, refresh 12, -copy");
    EXPECT_EQ(Tree->CopiedCount(), 3);
    EXPECT_EQ(Tree->ErrorCount(), 0);
    // The duplicates are written in the order 102, 101, 100 and get rising keys above 120, so
    // sorted by id they read Tray, Cups, Tea.
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    EXPECT_EQ(Column("SELECT product || ':' || qty AS c FROM items WHERE order_id = 12 AND id > 120 ORDER BY id"),
              "Tray:1,Cups:4,Tea:2");
    // The values of the new keys are left open; only the old item 120 in first place is fixed.
    EXPECT_EQ(Ids(Order(12)).substr(0, 3), "120");
    EXPECT_EQ(Order(12)->Count(), 4);
    ExpectCleanEnd();
}

// The question comes before the begin notification, so a refusal leaves nothing that needs an end.
// The mark stays too, and the user can try another target with the same selection.
TEST_P(CopyMoveTest, TheOperationVetoWritesNothingAndAnnouncesNothing) {
    Log.RefuseOperation = true;
    Check({Item(100)});
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Take(), "ask 11");
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    EXPECT_EQ(Checked().size(), 1u);
}

TEST_P(CopyMoveTest, ARefusedRecordIsLeftAloneAndTheOthersAreWritten) {
    Log.Refuse = {"101"};
    Check({Item(100), Item(101), Item(102)});
    // The walk goes 102, 101, 100. Refusing the middle one shows that a veto skips one record and
    // does not end the pass.
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->MovedCount(), 2);
    EXPECT_EQ(ItemsOf(10), "101");
    EXPECT_EQ(ItemsOf(11), "100,102");
    EXPECT_EQ(Ids(Order(10)), "101");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, AnEmptySelectionIsStillAskedAboutAndThenNothingHappens) {
    // The question is asked before the selection is looked at, so a handler hears of the target
    // even when there is nothing to move.
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Take(), "ask 11");
}

TEST_P(CopyMoveTest, TheRootOrALeafAsTargetWritesNothing) {
    Check({Item(100)});
    // The root is turned away before the question is asked. An item gets as far as the question
    // and then raises, because no level lies below it to receive records.
    Tree->Move(Root());
    EXPECT_EQ(Log.Take(), "");
    EXPECT_THROW(Tree->Move(Item(120)), ERameloInvalidLevelError);
    EXPECT_EQ(Log.Take(), "ask 120");
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
}

TEST_P(CopyMoveTest, OnlyRecordsOfTheLevelBelowTheTargetAreWritten) {
    // The checked order lies on the target's level but is not the first entry: it is no
    // record of the items table and is left as it is.
    Check({Item(120), Order(10)});
    // The first entry, item 120, decides that items are being moved into order 11. Order 10 keeps
    // its customer and its three items, so just one record counts as moved.
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:11:Jam:3");
    EXPECT_EQ(Column("SELECT id || ':' || customer_id AS c FROM orders ORDER BY id"), "10:1,11:1,12:3");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, CheckedChildrenOfAlternatingParentsAreAllMoved) {
    Check({Item(100), Item(120), Item(101)});
    // From the end of the list come 101, 120 and 100. Order 12 is refreshed right after 120, its
    // only record, but order 10 has to wait for 100: a refresh rebuilds the children, and doing it
    // after 101 would destroy the node of 100 before its turn.
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Take(),
              "ask 11, +cut, node 101>11, node 120>11, refresh 12, node 100>11, refresh 10, refresh 11, -cut");
    EXPECT_EQ(Tree->MovedCount(), 3);
    EXPECT_EQ(ItemsOf(11), "100,101,120");
    EXPECT_EQ(Ids(Order(11)), "100,101,120");
}

TEST_P(CopyMoveTest, AQueryLevelIsWrittenFromTheBottomUpAndRefreshesTheTargetsSiblings) {
    struct Answers : TObject {
        AnsiString Path;
        // Supplies what the tree asks for about a query level: the database, the table to write to
        // and the link's master field.
        void Ask(TObject*, int, AnsiString& DatabaseName, TFileName& TableName, AnsiString& MasterFields) {
            DatabaseName = Path;
            TableName = "items";
            MasterFields = "id";
        }
    } A;
    A.Path = Db.Path();
    Tree->OnAskQuery = TAskQueryEvent(&A, &Answers::Ask);
    Log.Answer = daRetry;
    ItemsAsQuery();
    // The records will be taken by their place in the tree from the bottom, 120, 101, 100. Going
    // by the order of checking, as for a table, would give 101, 120, 100.
    Check({Item(100), Item(120), Item(101)});
    Tree->Move(Order(11));
    // No index is known for a query, so no link field is written; each record's pass fails
    // on the query, which cannot place the working table on its record.
    EXPECT_EQ(Log.Take(), "ask 11, +cut, error 100, node 120>11, error 120, node 101>11, error 101, node 100>11, "
                          "error 100, refresh 1, refresh 10, refresh 11, -cut");
    // The log shows four errors but only three count. The first one, on 100 before any record's
    // turn, is about the missing index and is reported without being counted.
    EXPECT_EQ(Tree->ErrorCount(), 3);
    EXPECT_EQ(Log.Offered.Node, "100");
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, WithoutQueryControlAndTableInformationEveryNodeIsAskedAndNothingWritten) {
    // With query control off there is no table to write to. The handler is still asked about each
    // node and the refreshes still run, but both counters stay at 0.
    Tree->QueryControl = false;
    ItemsAsQuery();
    Check({Item(100), Item(101)});
    Tree->Copy(Order(11));
    EXPECT_EQ(Log.Take(),
              "ask 11, +copy, node 101>11, node 100>11, refresh 10, refresh 11, -copy");
    EXPECT_EQ(Tree->CopiedCount(), 0);
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items"), "4");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, AMissingIndexAnsweredWithRetryPostsTheRecordsUnchanged) {
    Items->IndexFieldNames = "order_id";  // no index definition carries that name
    Log.Answer = daRetry;
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Offered.Message, "Need an index name.");
    EXPECT_EQ(Log.Offered.Node, "100");
    EXPECT_EQ(Log.Offered.Table, "Items");
    EXPECT_EQ(Log.Offered.Action, tvpNoAction);
    // The index error was offered to the handler but is not counted. After the retry the pass goes
    // on without a link field: both records are posted as they were and count as moved, although
    // order 10 keeps all three items.
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(Tree->MovedCount(), 2);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    EXPECT_EQ(Ids(Order(10)), "100,101,102");
    ExpectCleanEnd();
    // The finished operation cleared the marks, so each further try has to check its record again.
    Check({Item(100)});
    Log.Answer = daFail;
    EXPECT_THROW(Tree->Move(Order(11)), ERameloIndexNeededError);
    EXPECT_EQ(Tree->MovedCount(), 0);
    ExpectCleanEnd();
    Check({Item(100)});
    Log.Answer = daAbort;
    EXPECT_THROW(Tree->Move(Order(11)), EAbort);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, ATwoFieldIndexUnderAOneFieldLinkEndsAtTheFirstRecordWithNothingWritten) {
    Db.Exec("CREATE INDEX items_by_order_product ON items (order_id, product)");
    Items->IndexName = "items_by_order_product";
    // Builds the nodes again under the new index before any of them is checked.
    Tree->FullExpandv2(nullptr);
    Check({Item(100), Item(101)});
    // The link gives one value, the order's id, while the index has two fields. Filling the second
    // one fails on 101, the first record taken. This is no database error, so the handler is not
    // offered an answer and the exception goes straight through, yet the refreshes and the closing
    // notification still run.
    EXPECT_THROW(Tree->Move(Order(11)), EVariantBadIndexError);
    EXPECT_EQ(Log.Take(), "ask 11, +cut, node 101>11, refresh 10, refresh 11, -cut");
    EXPECT_EQ(Tree->ErrorCount(), 0) << "only database errors are counted";
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    ExpectCleanEnd();
}

TEST_P(CopyMoveTest, AHandlerThatDestroysTheTreeEndsTheOperation) {
    struct Destroyer : TObject {
        TRameloView* Tree;
        void Node(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool&) {
            delete std::exchange(Tree, nullptr);
        }
    } H;
    H.Tree = Tree;
    Check({Item(100), Item(101)});
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &Destroyer::Node);
    // The tree is destroyed inside its own Move, at the turn of 101 and before that record is
    // written. On the way back Move may not touch the tree again, neither to write nor to refresh
    // or notify.
    Tree->Move(Order(11));
    Tree = nullptr;
    EXPECT_EQ(ItemsOf(10), "100,101,102");
}

// A record's pass fails in the middle (a unique-key clash): what was written before stays,
// the rest is where it was, and the counters agree with the database whatever the answer.
struct PassCase {
    TDataAction Answer;
    const char* Raised;  // "db", "abort" or "" for none
    // The walk goes 102, 101, 100 and the clash is at 101, so 102 has already been moved whatever
    // the answer.
    int Moved;
    const char* Left;    // items left under order 10
};

class PassErrorTest : public CopyMoveFixture, public ::testing::WithParamInterface<PassCase> {
protected:
    // On this data order 11 already holds Cups, which makes item 101 the one that cannot go there.
    PassErrorTest() : CopyMoveFixture(Unique.c_str()) {}
};

TEST_P(PassErrorTest, TheFailingRecordStaysAndTheAnswerDecidesTheRest) {
    Log.Answer = GetParam().Answer;
    Check({Item(100), Item(101), Item(102)});
    std::string Raised;
    try {
        Tree->Move(Order(11));
    } catch (const EAbort&) {
        Raised = "abort";
    } catch (const EDatabaseError&) {
        Raised = "db";
    }
    EXPECT_EQ(Raised, GetParam().Raised);
    EXPECT_EQ(Log.Offered.Node, "101");
    EXPECT_EQ(Log.Offered.Table, "RameloViewCopyTable");
    EXPECT_EQ(Log.Offered.Action, tvpCutSelect);
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), GetParam().Moved);
    EXPECT_EQ(ItemsOf(10), GetParam().Left);
    EXPECT_EQ(Ids(Order(10)), GetParam().Left);
    // The four items of the sales data and the extra cup 110: a failed pass may neither lose nor
    // double a row.
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items"), "5");
    ExpectCleanEnd();
}

// Fail and abort both stop at 101, so one record is moved and 100 and 101 are left. Retry passes
// over 101 and goes on to 100: two moved, only 101 left. They differ in what reaches the caller:
// the database error, a silent abort or nothing.
INSTANTIATE_TEST_SUITE_P(Answers, PassErrorTest,
                         ::testing::Values(PassCase{daFail, "db", 1, "100,101"}, PassCase{daAbort, "abort", 1, "100,101"},
                                           PassCase{daRetry, "", 2, "101"}));

TEST_P(CopyMoveTest, UnderOneSelectTheSelectedNodeIsMoved) {
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Item(102);
    // Throws away what was logged so far, so that the entries read below come from the move alone.
    Log.Entries.clear();
    Tree->Move(Order(11));
    EXPECT_EQ(Log.Take(), "ask 11, +cut, node 102>11, refresh 10, refresh 11, -cut");
    EXPECT_EQ(ItemsOf(11), "102");
}

TEST_P(CopyMoveTest, AFailingExpansionWhileListingTheChildrenStillAnnouncesTheEnd) {
    struct Failing : TObject {
        TOpsLog* Log;
        void Fire(TObject* S, TRameloViewAction A, bool Begin) {
            // Fails only when an expansion begins; other notifications go on to the log, which is
            // how the closing one can be seen.
            if (A == tvpExpandNode && Begin) throw EDatabaseError("disk I/O error");
            Log->Fire(S, A, Begin);
        }
    } H;
    H.Log = &Log;
    // Collapsed, so that the move has to expand order 10 to learn its items, and that is where the
    // handler throws.
    Order(10)->Collapsev2();
    Check({Order(10)});
    Tree->OnFireAction = TFireActionEvent(&H, &Failing::Fire);
    EXPECT_THROW(Tree->Move(Order(12)), EDatabaseError);
    // No record was reached, so there is no node entry and no refresh of order 10. The target's
    // refresh and the closing notification come all the same, before the error reaches the caller.
    EXPECT_EQ(Log.Take(), "ask 12, +cut, refresh 12, -cut");
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    EXPECT_FALSE(Tree->IsUpdating());
}

TEST_P(CopyMoveTest, AnErrorHandlerThatFreesTheWorkingTableEndsTheWritesCleanly) {
    struct Freeing : TObject {
        void Error(TObject*, EDatabaseError*, TRameloNode*, TDataSet* Table, TRameloViewAction, TDataAction& A) {
            // The dataset handed to the handler is the one the pass is writing with. After the
            // retry the pass has to notice that it is gone instead of going on to the next record
            // with it.
            delete Table;
            A = daRetry;
        }
    } H;
    // PostgreSQL needs a function for the trigger to call, while SQLite takes the body in place.
    // Both refuse just the update of item 102, the first one in the walk, so the failure comes
    // before anything has been moved.
    Db.Exec(Db.Server() ? "CREATE FUNCTION no_trays() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "IF OLD.id = 102 THEN RAISE EXCEPTION 'no'; END IF; RETURN NEW; END $$;"
                          "CREATE TRIGGER no_trays BEFORE UPDATE ON items FOR EACH ROW EXECUTE FUNCTION no_trays()"
                        : "CREATE TRIGGER no_trays BEFORE UPDATE ON items WHEN OLD.id = 102 BEGIN SELECT RAISE(ABORT, 'no'); END");
    Tree->OnTreeDBError = TTreeDBErrorEvent(&H, &Freeing::Error);
    Check({Item(100), Item(101), Item(102)});
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    ExpectCleanEnd();
}

// The sales database behind a database component that waits only briefly for another
// connection's lock.
class LockedDatabaseTest : public CopyMoveFixture {
protected:
    void SetUp() override {
        // The component and its short wait are set up before the base SetUp, so that they are in
        // place when the datasets are made.
        Database = std::make_unique<TDatabase>(nullptr);
        Database->DatabaseName = Db.Path();
        Database->Params->Add("BUSY TIMEOUT=20");
        CopyMoveFixture::SetUp();
    }
    std::unique_ptr<TDatabase> Database;
};

TEST_F(LockedDatabaseTest, ADatabaseLockedByAnotherConnectionFailsEachRecordAndWritesNothing) {
    Log.Answer = daRetry;
    Check({Item(100), Item(101)});
    std::unique_ptr<TDriverConnection> Other = Db.Connect();
    // BEGIN IMMEDIATE takes SQLite's write lock at once without writing anything. Others can still
    // read, so the tree keeps working and only the writes fail.
    Other->ExecuteScript("BEGIN IMMEDIATE");
    Tree->Copy(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 2);
    EXPECT_EQ(Tree->CopiedCount(), 0);
    // The copy cleared the marks at its end, so the same records are checked again for the move.
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    Other->ExecuteScript("ROLLBACK");
    // Two and not four: the counters start again with each operation.
    EXPECT_EQ(Tree->ErrorCount(), 2);
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
}

TEST_F(LockedDatabaseTest, AnotherProgramWritingTheFileFailsTheMoveUntilItIsDoneThenATryAgainMoves) {
    // One pipe for each direction: the child reports that it holds the lock, then waits on the
    // other until it is told to finish.
    int ToOther[2], FromOther[2];
    ASSERT_EQ(::pipe(ToOther), 0);
    ASSERT_EQ(::pipe(FromOther), 0);
    const pid_t Other = ::fork();
    ASSERT_GE(Other, 0);
    if (Other == 0) {
        // The other program: writes an item of its own and holds the file until it is told.
        TConnectionOptions O;
        O.Path = Db.Path();
        std::unique_ptr<TDriverConnection> C = OpenConnection("SQLITE", O);
        C->ExecuteScript("BEGIN IMMEDIATE; INSERT INTO items VALUES (130, 12, 'Pot', 1);");
        char Signal = 'L';
        // A failed exchange of signals ends the child with status 2, which the parent sees from
        // waitpid. The child leaves through _exit, so that it does not run the test program's own
        // exit steps a second time.
        if (::write(FromOther[1], &Signal, 1) != 1 || ::read(ToOther[0], &Signal, 1) != 1) ::_exit(2);
        C->ExecuteScript("COMMIT");
        // _exit runs no destructors, so the connection is closed by hand first.
        C.reset();
        ::_exit(0);
    }
    char Signal = 0;
    // Blocks until the child holds the lock; without this wait the move could run first and
    // succeed.
    ASSERT_EQ(::read(FromOther[0], &Signal, 1), 1);

    Log.Answer = daAbort;
    Check({Item(100), Item(101)});
    EXPECT_THROW(Tree->Move(Order(11)), EAbort);
    EXPECT_NE(Log.Offered.Message.find("database is locked"), std::string::npos) << Log.Offered.Message;
    // The abort ends the pass at the first record, so there is one error here, where a retry would
    // have gone on to the second.
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102");

    ASSERT_EQ(::write(ToOther[1], &Signal, 1), 1);
    int Status = -1;
    // The child commits before it exits, so once it has been waited for the lock is gone and the
    // second try cannot meet it.
    ASSERT_EQ(::waitpid(Other, &Status, 0), Other);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    for (int* P : {ToOther, FromOther}) ::close(P[0]), ::close(P[1]);

    // Once the other program is done, the application tries again and the move goes through.
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(Tree->MovedCount(), 2);
    // Item 130 is the child's own row: its write and the move both arrived, and neither undid the
    // other.
    EXPECT_EQ(AllItems(), "100:11:Tea:2,101:11:Cups:4,102:10:Tray:1,120:12:Jam:3,130:12:Pot:1");
    EXPECT_EQ(Ids(Order(11)), "100,101");
}

TEST_P(CopyMoveTest, RegressionAHandlerThatDestroysTheSourceWhileTheChildrenAreListedWritesNothing) {
    TSourceDestroyer H;
    H.Victim = Items;
    // The order has to be collapsed, so that the move expands it; the end of that expansion is
    // when the handler frees the items, after they are listed and before the first is written.
    Order(10)->Collapsev2();
    Check({Order(10)});
    Tree->OnFireAction = TFireActionEvent(&H, &TSourceDestroyer::Fire);
    Tree->Move(Order(12));
    ExpectNothingMovedWithoutTheItems();
}

// The sales database in a file nobody may write.
class ReadOnlyFileTest : public CopyMoveFixture {
protected:
    void SetUp() override {
        // The file is already filled at this point. It loses its write permission before the base
        // SetUp, so the nodes can still be read from it while each write fails.
        std::filesystem::permissions(Db.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        CopyMoveFixture::SetUp();
    }
};

TEST_F(ReadOnlyFileTest, AFileThatCannotBeWrittenFailsEachRecordAndChangesNothing) {
    Log.Answer = daRetry;
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 2);
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_EQ(Ids(Order(10)), "100,101,102");
    // Deleting goes through the same check: the record fails, is counted once in a fresh count,
    // and stays in the table.
    Check({Item(100)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
}

TEST_P(CopyMoveTest, CheckMarksTheStrategyNoLongerTogglesAreClearedAtTheEnd) {
    Check({Item(100), Item(101)});
    // The marks were made under the old strategy. The copy still writes both records, but at the
    // end it cannot clear their boxes by toggling and has to do it another way, or the list would
    // keep two entries.
    Tree->SelectStrategy = tssMultiSelectOnTag;  // no dataset has a tag: no node may toggle now
    Tree->Copy(Order(11));
    EXPECT_EQ(Tree->CopiedCount(), 2);
    EXPECT_TRUE(Checked().empty());
}

TEST_P(CopyMoveTest, AHandlerThatDestroysTheSourceDatasetEndsTheWritesCleanly) {
    TSourceDestroyer H;
    H.Victim = Items;
    Check({Item(100), Item(101)});
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &TSourceDestroyer::Node);
    // The items dataset is freed at the turn of 101, the first record taken and not yet written.
    // The pass must see this and stop, but still run its closing steps.
    Tree->Move(Order(11));
    ExpectNothingMovedWithoutTheItems();
}

// The working table's own events run inside its Edit, InsertCopy and Post. A handler that
// moves it there, or closes and opens it, makes that record's write raise: no other record is
// written, and nothing is counted.
TEST_P(CopyMoveTest, RegressionAWorkingTableEventThatMovesItWritesNoOtherRecord) {
    struct TCase {
        const char* Name;
        TRameloViewAction Action;
        int Event;  // 0 BeforeEdit, 1 BeforePost, 2 BeforeInsert
        bool Reopen;  // close and open the table, else go to its first record
    };
    const TCase Cases[] = {
        {"a move, BeforeEdit going to the first record", tvpCutSelect, 0, false},
        {"a move, BeforePost closing and opening the table", tvpCutSelect, 1, true},
        {"a copy, BeforeInsert going to the first record", tvpCopySelect, 2, false},
        {"a copy, BeforePost closing and opening the table", tvpCopySelect, 1, true},
    };
    struct THandler : TObject {
        bool Reopen = false, Armed = false;
        void Event(TDataSet* D) {
            if (!std::exchange(Armed, false)) return;
            if (Reopen) {
                D->Close();
                D->Open();
            } else {
                D->First();
            }
        }
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        THandler H;
        H.Reopen = C.Reopen;
        Log.Answer = daRetry;
        // The working table is the application's to find by name once the records' turn comes.
        Log.BeforeNode = [&](const std::string&) {
            auto* W = static_cast<TTable*>(Tree->FindComponent("RameloViewCopyTable"));
            TDataSetNotifyEvent& E = C.Event == 0 ? W->BeforeEdit : C.Event == 1 ? W->BeforePost : W->BeforeInsert;
            E = TDataSetNotifyEvent(&H, &THandler::Event);
            H.Armed = true;
        };
        Check({Item(101), Item(102)});
        if (C.Action == tvpCutSelect)
            Tree->Move(Order(11));
        else
            Tree->Copy(Order(11));
        Log.BeforeNode = nullptr;
        EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
        EXPECT_EQ(Tree->MovedCount() + Tree->CopiedCount(), 0);
        EXPECT_EQ(Tree->ErrorCount(), 2);
        EXPECT_NE(Log.Offered.Message.find("by a handler"), std::string::npos) << Log.Offered.Message;
        ExpectCleanEnd();
    }
}

// Each record is read at the moment it is written: a stamp the application puts on a record
// just before its copy is written reaches the copy, the first one too.
TEST_P(CopyMoveTest, RegressionEveryCopyCarriesWhatAHandlerStampedOnItsSourceJustBefore) {
    auto* Stamper = MakeTable("items", nullptr, "", "");
    Log.BeforeNode = [&](const std::string& Id) {
        ASSERT_TRUE(Stamper->Locate("id", Variant(std::stoi(Id)), {}));
        Stamper->Edit();
        Stamper->FieldByName("qty")->SetAsInteger(7);
        Stamper->Post();
    };
    Check({Item(100), Item(101)});
    Tree->Copy(Order(11));
    EXPECT_EQ(Tree->CopiedCount(), 2);
    EXPECT_EQ(Column("SELECT product || ':' || qty AS c FROM items WHERE order_id = 11 ORDER BY product"), "Cups:7,Tea:7");
}

// A copy carries every value as it is stored, not as the fields read it: bytes stay bytes, a
// text in a number column stays that text, a fraction in an integer column stays a fraction.
TEST_P(CopyMoveTest, RegressionACopyCarriesEveryValueAsItIsStored) {
    const std::string Shown = Db.Server() ? "product || ':' || CAST(qty AS TEXT)"
                                          : "quote(product) || ':' || typeof(qty) || ':' || quote(qty)";
    if (!Db.Server()) Db.Exec("UPDATE items SET product = X'00FF10', qty = 'n/a' WHERE id = 100; UPDATE items SET qty = 2.5 WHERE id = 101");
    Tree->FullExpandv2(nullptr);
    Check({Item(100), Item(101)});
    Tree->Copy(Order(11));
    EXPECT_EQ(Tree->CopiedCount(), 2);
    EXPECT_EQ(Column("SELECT " + Shown + " AS c FROM items WHERE order_id = 11 ORDER BY id"),
              Column("SELECT " + Shown + " AS c FROM items WHERE id IN (101, 100) ORDER BY id DESC"));
}

// Positioning the target gives up when a handler takes the chain away first; the key is then
// not read from whatever record the target's dataset stands on.
TEST_P(CopyMoveTest, RegressionATargetThatCannotBePositionedTakesNoRecords) {
    struct THandler : TObject {
        TRameloView* Tree;
        void Fire(TObject*, TRameloViewAction A, bool Begin) {
            if (Begin && A == tvpCutSelect) Tree->LastDataSource = nullptr;
        }
    } H;
    H.Tree = Tree;
    Check({Item(100), Item(101)});
    Tree->OnFireAction = TFireActionEvent(&H, &THandler::Fire);
    Log.Answer = daRetry;
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_NE(Log.Offered.Message.find("'11"), std::string::npos) << Log.Offered.Message;
    EXPECT_EQ(Log.Offered.Action, tvpNoAction);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
}

// A move onto the records' own master changes nothing, and nothing is counted moved.
TEST_P(CopyMoveTest, RegressionARecordAlreadyUnderTheTargetIsNotCountedAsMoved) {
    Check({Item(100), Item(120)});
    Tree->Move(Order(10));
    EXPECT_EQ(Tree->MovedCount(), 1) << "only the jam moved";
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102,120");
}

// The application's transaction around a move, ended by the engine at the second record (a
// trigger's RAISE(ROLLBACK); on the server the backend ended): the first record's move is rolled
// back with it and not counted, nothing more is written, whatever the answer, and the
// application's Commit tells of the rollback.
TEST_P(CopyMoveTest, RegressionATransactionTheEngineEndsStopsTheOperationAndCountsNothingOfIt) {
    if (!Db.Server())
        Db.Exec("CREATE TRIGGER audit BEFORE UPDATE ON items WHEN OLD.id = 101 BEGIN SELECT RAISE(ROLLBACK, 'audit'); END");
    for (const TDataAction Answer : {daRetry, daFail}) {
        SCOPED_TRACE(Answer);
        Log.Answer = Answer;
        TDatabase* Sales = Items->Database();
        Sales->StartTransaction();
        if (Db.Server()) {
            // The second record's turn ends the tree's backend from another connection.
            TStatementHandle Pid = Sales->Connection().Prepare("SELECT pg_backend_pid()");
            ASSERT_TRUE(Pid->Step());
            const std::int64_t Backend = Pid->Int64(0);
            Log.BeforeNode = [this, Backend](const std::string& Id) {
                if (Id == "101") Db.Exec("SELECT pg_terminate_backend(" + std::to_string(Backend) + ")");
            };
        }
        Check({Item(100), Item(101), Item(102)});
        Log.Entries.clear();
        if (Answer == daFail)
            EXPECT_THROW(Tree->Move(Order(11)), ETransactionLost);
        else
            Tree->Move(Order(11));
        EXPECT_EQ(Log.Take().find("node 100"), std::string::npos) << "nothing after the error";
        EXPECT_NE(Log.Offered.Message.find("rolled back"), std::string::npos) << Log.Offered.Message;
        EXPECT_EQ(Tree->MovedCount(), 0);
        EXPECT_EQ(Tree->ErrorCount(), 1);
        EXPECT_THROW(Sales->Commit(), ETransactionLost);
        EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
        EXPECT_EQ(Ids(Order(10)), "100,101,102") << "the refresh shows the rolled-back records";
        EXPECT_EQ(Ids(Order(11)), "");
    }
}

// A checked node whose record went with its dataset (the application made its orders table
// anew on the same data source) has no records under it: a copy of its children lists none,
// not the children of whatever record the new table stands on.
TEST_P(CopyMoveTest, RegressionACheckedNodeThatLostItsRecordHasNoChildrenToWrite) {
    Order(11)->Collapsev2();
    Check({Order(11)});
    delete Orders;
    Orders = MakeTable("orders", CustomersSource, "id", "");
    Orders->IndexName = "orders_by_customer";
    Orders->Name = "Orders";
    OrdersSource->DataSet = Orders;
    ASSERT_EQ(Order(11)->Bookmark(), nullptr);
    Customer(3)->Expandv2();  // the target's branch is built again, from the new table
    Log.Answer = daRetry;
    Tree->Copy(Order(12));
    EXPECT_EQ(Tree->CopiedCount(), 0);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
    EXPECT_EQ(Ids(Order(11)), "");
}

// The engine ends the application's transaction at the second record's write (a trigger's
// RAISE(ROLLBACK); on the server the backend ended just before the write), and the working
// table's error handler answers by aborting or by raising something else: the first record's
// write went with the transaction, and nothing is counted.
TEST_P(CopyMoveTest, RegressionATransactionLostBehindTheWorkingTablesErrorHandlerCountsNothingOfIt) {
    if (!Db.Server())
        Db.Exec("CREATE TRIGGER ledger_up BEFORE UPDATE ON items WHEN OLD.id = 101 BEGIN SELECT RAISE(ROLLBACK, 'ledger'); END;"
                "CREATE TRIGGER ledger_in BEFORE INSERT ON items WHEN NEW.product = 'Cups' BEGIN SELECT RAISE(ROLLBACK, 'ledger'); END");
    struct THandler : TObject {
        bool Abort = true;
        int Posts = 0;
        std::function<void(const std::string&)> EndBackend;
        void BeforePost(TDataSet*) {
            if (++Posts == 2 && EndBackend) EndBackend("second");
        }
        void Error(TDataSet*, EDatabaseError&, TDataAction& A) {
            if (!Abort) throw std::runtime_error("the audit is away");
            A = daAbort;
        }
    } H;
    // The working table's handlers are hooked once the records' turn comes.
    Log.BeforeNode = [&](const std::string&) {
        auto* Working = static_cast<TTable*>(Tree->FindComponent("RameloViewCopyTable"));
        Working->OnPostError = TDataSetErrorEvent(&H, &THandler::Error);
        Working->BeforePost = TDataSetNotifyEvent(&H, &THandler::BeforePost);
    };
    for (const TRameloViewAction Action : {tvpCutSelect, tvpCopySelect})
        for (const bool Abort : {true, false}) {
            SCOPED_TRACE(std::string(Action == tvpCutSelect ? "move, " : "copy, ") + (Abort ? "daAbort" : "another exception"));
            H.Abort = Abort;
            H.Posts = 0;
            TDatabase* Sales = Items->Database();
            Sales->StartTransaction();
            if (Db.Server()) H.EndBackend = BackendEnder(*Sales, "second");
            Check({Item(101), Item(100)});
            auto Write = [&] { Action == tvpCutSelect ? Tree->Move(Order(11)) : Tree->Copy(Order(11)); };
            if (Abort)
                EXPECT_THROW(Write(), EAbort);
            else
                EXPECT_THROW(Write(), std::runtime_error);
            EXPECT_EQ(H.Posts, 2);
            EXPECT_THROW(Sales->Commit(), ETransactionLost);
            EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
            EXPECT_EQ(Tree->MovedCount() + Tree->CopiedCount(), 0) << "item 100's write was rolled back";
            EXPECT_EQ(Ids(Order(10)), "100,101,102");
            EXPECT_EQ(Ids(Order(11)), "");
            ExpectCleanEnd();
        }
}

// The children of a checked node are listed by expanding it; a handler of the detail's own
// BeforeScroll that closes and opens the table while the walk moves on would have the walk
// start again from the first record and list records twice, each then copied twice. The walk
// stops there instead, and nothing is written.
TEST_P(CopyMoveTest, RegressionADetailReopenedWhileTheChildrenAreListedIsCopiedOnceOrNotAtAll) {
    struct THandler : TObject {
        int Calls = 0;
        void Event(TDataSet* D) {
            if (++Calls != 3) return;  // on the walk's Next from its second record
            D->Close();
            D->Open();
        }
    } H;
    Order(10)->Collapsev2();
    Check({Order(10)});
    Items->BeforeScroll = TDataSetNotifyEvent(&H, &THandler::Event);
    EXPECT_THROW(Tree->Copy(Order(12)), EDatabaseError);
    Items->BeforeScroll = nullptr;
    EXPECT_GE(H.Calls, 3) << "the handler ran inside the walk";
    EXPECT_EQ(Tree->CopiedCount(), 0);
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,120:12:Jam:3");
    ExpectCleanEnd();
}

// Another program deleted the newest item (120, under order 12) and added one with the key below
// it: the next record the engine makes takes key 120 again. A copy onto order 12 of a checked
// item and of the node still shown for 120 makes the item's copy under that key first; the
// stale node's pass then finds that copy under its key, which is no record anyone chose, and
// copies nothing for it.
TEST_P(CopyMoveTest, RegressionACopyDoesNotCopyTheRecordItMadeUnderAStaleNodesKey) {
    if (Db.Server()) GTEST_SKIP() << "the key reused is SQLite's row id";
    Db.Exec("DELETE FROM items WHERE id = 120; INSERT INTO items VALUES (119, 11, 'Pot', 1)");
    Log.Answer = daRetry;
    Check({Item(120), Item(102)});
    Tree->Copy(Order(12));
    EXPECT_EQ(Tree->CopiedCount(), 1);
    EXPECT_EQ(Tree->ErrorCount(), 1) << "the stale node's record is gone";
    EXPECT_EQ(AllItems(), "100:10:Tea:2,101:10:Cups:4,102:10:Tray:1,119:11:Pot:1,120:12:Tray:1");
}

// Makes one instance of each CopyMoveTest case for each driver; the last argument turns the driver
// into part of the test's name.
INSTANTIATE_TEST_SUITE_P(, CopyMoveTest, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);
