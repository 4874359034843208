// Deleting the checked records on a real database: vetoes, order of processing, the refresh
// of parents, database errors and their answers, and nodes that are gone by their turn.
#include <stdexcept>

#include "ops_fixture.h"

using namespace rametest;

namespace {

// Two items cannot be deleted: the trigger raises for them.
const std::string Guarded = std::string(SalesScript) + R"(
CREATE TRIGGER keep_cups BEFORE DELETE ON items WHEN OLD.id IN (101, 120)
BEGIN SELECT RAISE(ABORT, 'cups stay'); END;
)";

}  // namespace

// Every delete test without a parameter of its own runs on each driver.
class DeleteTest : public OpsTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The data used below: customer 1 has orders 10 and 11, customer 3 has order 12, order 10
    // holds items 100, 101 and 102, and order 12 holds item 120. The parameter picks the driver
    // that the fixture opens the database with.
    DeleteTest() : OpsTest(SalesScript, GetParam()) {}
};

// The first delete brings the counter to 1, so that the second can show the reset to 0. The empty
// log shows that without a selection not even the operation's veto event is raised.
TEST_P(DeleteTest, AnEmptySelectionOnlyResetsTheCounters) {
    Check({Item(100)});
    Tree->DeleteSelectedNodes();
    ASSERT_EQ(Tree->DeletedCount(), 1);
    Log.Entries.clear();
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Tree->DeletedCount(), 0);
    EXPECT_EQ(Log.Take(), "");
}

TEST_P(DeleteTest, DeletesTheCheckedRecordsLastCheckedFirstAndRefreshesTheirParentOnce) {
    Check({Item(100), Item(102), Item(101)});
    Tree->DeleteSelectedNodes();
    // Checked as 100, 102, 101, the nodes come up as 101, 102, 100. All three share order 10, so
    // one refresh after the last of them is enough. In the log, "node 101>10" is the question
    // about a node and its parent, and +delete and -delete frame the operation.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 101>10, node 102>10, node 100>10, refresh 10, -delete");
    EXPECT_EQ(Tree->DeletedCount(), 3);
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(ItemsOf(10), "");
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items"), "1");
    EXPECT_EQ(Ids(Order(10)), "");
    EXPECT_TRUE(Checked().empty());
}

TEST_P(DeleteTest, ParentsAreRefreshedWhenProcessingPassesToAnotherAndTheLastAtTheEnd) {
    Check({Item(120), Item(101), Item(100)});
    Tree->DeleteSelectedNodes();
    // Order 10 is refreshed after node 120 has been handled, not before: the change of parent is
    // noticed with the first node under order 12. Order 12 has no successor and gets its refresh
    // at the end.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 100>10, node 101>10, node 120>12, refresh 10, refresh 12, -delete");
    // Each node is offered with its own dataset standing on its record, and no table to go to.
    EXPECT_EQ(Log.Tables, (std::vector<std::string>{"Items:100>-", "Items:101>-", "Items:120>-"}));
    EXPECT_EQ(Ids(Order(10)), "102");
    EXPECT_EQ(ItemsOf(10), "102");
    EXPECT_EQ(ItemsOf(12), "");
}

TEST_P(DeleteTest, RegressionARefreshWhoseHandlerRebuildsTheTreeDoesNotLeaveTheNextParentFreed) {
    struct TRebuilder : TObject {
        TRameloView* Tree = nullptr;
        bool Done = false;
        void Collapsing(TObject*, TTreeNode*, bool&) {
            // Done keeps later collapses from rebuilding the tree again, and afterwards proves
            // that the handler ran at all.
            if (!Done) Tree->Initialize_Tree();
            Done = true;
        }
    } Rebuilder;
    Rebuilder.Tree = Tree;
    Check({Item(120), Item(101), Item(100)});
    // Passing from order 10's items to order 12's refreshes order 10, whose handler rebuilds the tree.
    Tree->OnCollapsing = TTVCollapsingEvent(&Rebuilder, &TRebuilder::Collapsing);
    Tree->DeleteSelectedNodes();
    EXPECT_TRUE(Rebuilder.Done);
    // Item 120 is already deleted when the rebuild happens, but its parent, order 12, still waits
    // for its refresh. The rebuild replaces that node, so a pointer kept across the first refresh
    // would dangle.
    EXPECT_EQ(Tree->DeletedCount(), 3);
    EXPECT_EQ(ItemsOf(10), "102");
    EXPECT_EQ(ItemsOf(12), "");
    EXPECT_FALSE(Tree->IsUpdating());
}

TEST_P(DeleteTest, TheOperationVetoLeavesEverythingAsItWas) {
    Log.RefuseOperation = true;
    Check({Item(100), Item(101)});
    Tree->DeleteSelectedNodes();
    // A refused operation is not announced: neither +delete nor -delete follows the question, and
    // the check marks survive so that the user can try again.
    EXPECT_EQ(Log.Take(), "ask -");
    EXPECT_EQ(Tree->DeletedCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100,101,102");
    EXPECT_EQ(Checked(), (std::vector<std::string>{"100 10 Tea 2", "101 10 Cups 4"}));
}

TEST_P(DeleteTest, ARefusedNodeLosesItsCheckMarkAndKeepsItsRecord) {
    Log.Refuse = {"101"};
    // The order of processing is 102, 101, 100, 120. The refusal falls in the middle, so the test
    // also shows that the nodes after it are still handled.
    Check({Item(120), Item(100), Item(101), Item(102)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Tree->DeletedCount(), 3);
    EXPECT_EQ(ItemsOf(10), "101");
    EXPECT_EQ(ItemsOf(12), "");
    EXPECT_EQ(Ids(Order(10)), "101");
    EXPECT_TRUE(Checked().empty());
}

TEST_P(DeleteTest, UnderOneSelectTheSelectedNodeIsDeleted) {
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Item(102);
    // Selecting a node may log events of its own, which must not mix with those of the delete.
    Log.Entries.clear();
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 102>10, refresh 10, -delete");
    EXPECT_EQ(ItemsOf(10), "100,101");
    Log.Refuse = {"101"};
    Tree->Selected = Item(101);
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(ItemsOf(10), "100,101");
    // The count is 0 and not 1 because each call starts it afresh, and a refused node adds
    // nothing.
    EXPECT_EQ(Tree->DeletedCount(), 0);
}

TEST_P(DeleteTest, AQueryLevelIsProcessedFromTheBottomOfTheTreeUp) {
    ItemsAsQuery();
    Check({Item(102), Item(100), Item(101)});
    Tree->DeleteSelectedNodes();
    // By order of checking, the sequence would be 101, 100, 102. On a query level the position in
    // the tree decides instead, lowest node first, which gives 102, 101, 100.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 102>10, node 101>10, node 100>10, refresh 10, -delete");
    EXPECT_EQ(ItemsOf(10), "");
    EXPECT_EQ(Tree->DeletedCount(), 3);
}

// A database error in the middle: what was deleted before stays deleted, the rest stays, and
// the tree and the counters agree with the database whatever the answer.
struct ErrorCase {
    TDataAction Answer;
    const char* Raised;  // "db", "abort" or "" for none
};

class DeleteErrorTest : public OpsTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // The script with the trigger replaces the plain one, and the parameter is the answer to the
    // error, so this suite does not vary the driver.
    DeleteErrorTest() : OpsTest(Guarded.c_str()) {}
};

TEST_P(DeleteErrorTest, StopsAtTheFailingRecordAndAnswersAsTold) {
    Log.Answer = GetParam().Answer;
    // Processing starts with 102, which is deleted, and stops at 101, where the trigger raises.
    // Items 100 and 120 are not reached, although no trigger protects 100.
    Check({Item(120), Item(100), Item(101), Item(102)});
    std::string Raised;
    try {
        Tree->DeleteSelectedNodes();
    } catch (const EAbort&) {
        Raised = "abort";
    } catch (const EDatabaseError& E) {
        Raised = "db";
        EXPECT_NE(std::string(E.Message).find("cups stay"), std::string::npos);
    }
    // daRetry ends the call without an exception but does not repeat the record: the log below is
    // the same for all three answers and holds node 101 once.
    EXPECT_EQ(Raised, GetParam().Raised);
    // The refresh of order 10 and the closing -delete come after the error as well, so the tree
    // shows that 102 is gone even when an exception leaves the call.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 102>10, node 101>10, error 101, refresh 10, -delete");
    EXPECT_EQ(Log.Offered.Table, "Items");
    EXPECT_EQ(Log.Offered.Action, tvpDeleteSelect);
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->DeletedCount(), 1);
    EXPECT_EQ(ItemsOf(10), "100,101");
    EXPECT_EQ(ItemsOf(12), "120");
    EXPECT_EQ(Ids(Order(10)), "100,101");
    // Nodes not reached keep their check marks unless their parent was rebuilt.
    EXPECT_EQ(Checked(), (std::vector<std::string>{"120 12 Jam 3"}));
    EXPECT_FALSE(Tree->IsUpdating());
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteErrorTest,
                         ::testing::Values(ErrorCase{daFail, "db"}, ErrorCase{daAbort, "abort"},
                                           ErrorCase{daRetry, ""}));

TEST_P(DeleteTest, AnErrorOfAnotherKindIsNeitherCountedNorOfferedAndTheEndIsStillAnnounced) {
    struct Raising : TObject {
        TOpsLog* Log;
        void Node(TObject* S, TRameloNode* From, TRameloNode* At, TDataSet* F, TDataSet* T, TRameloViewAction A,
                  bool& Continue) {
            Log->NodeAction(S, From, At, F, T, A, Continue);
            // The node is logged before the throw, so it appears in the expected log although its
            // record stays.
            if (Label(From) == "101") throw EConvertError("not a date");
        }
    } H;
    H.Log = &Log;
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &Raising::Node);
    Check({Item(100), Item(101), Item(102)});
    EXPECT_THROW(Tree->DeleteSelectedNodes(), EConvertError);
    // There is no "error 101" entry here, because EConvertError is not a database error. The
    // clean-up is the same as for one: order 10 is refreshed and the end is announced.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 102>10, node 101>10, refresh 10, -delete");
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(Tree->DeletedCount(), 1);
    EXPECT_EQ(ItemsOf(10), "100,101");
    EXPECT_FALSE(Tree->IsUpdating());
}

TEST_P(DeleteTest, AnEntryWhoseNodeWentWithACheckedAncestorIsSkipped) {
    // Last checked goes first, so order 10 is deleted before item 101 comes up. The item's node
    // went with its parent and its entry must be passed over, not followed to a freed node.
    Check({Item(101), Order(10)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 10>1, refresh 1, -delete");
    EXPECT_EQ(Tree->DeletedCount(), 1);
    EXPECT_EQ(Column("SELECT id AS c FROM orders WHERE customer_id = 1"), "11");
    EXPECT_EQ(ItemsOf(10), "100,101,102");  // the detail records are the database's business
}

TEST_P(DeleteTest, CheckedChildrenOfAlternatingParentsAreAllDeleted) {
    Check({Item(100), Item(120), Item(102)});
    Tree->DeleteSelectedNodes();
    // Processing runs 102, 120, 100. Order 10 is not refreshed on passing to 120, because item 100
    // is still to come under it and a refresh would rebuild that node. Order 12 has no more
    // entries and is refreshed first.
    EXPECT_EQ(Log.Take(), "ask -, +delete, node 102>10, node 120>12, node 100>10, refresh 12, refresh 10, -delete");
    EXPECT_EQ(Tree->DeletedCount(), 3);
    EXPECT_EQ(ItemsOf(10), "101");
    EXPECT_EQ(ItemsOf(12), "");
    EXPECT_EQ(Ids(Order(10)), "101");
}

TEST_P(DeleteTest, AnErrorAfterTheNodeWasDeletedIsOfferedWithItsParent) {
    // The refresh of the first parent fails once the node under the second one is deleted.
    struct Failing : TObject {
        TOpsLog* Log;
        bool Failed = false;
        void Fire(TObject* S, TRameloViewAction A, bool Begin) {
            // A refresh begins by collapsing the parent, which is where this throws. The exchange
            // returns the old flag, so only the first collapse fails and the later refreshes go
            // through.
            if (A == tvpCollapseNode && Begin && !std::exchange(Failed, true)) throw EDatabaseError("database is locked");
            Log->Fire(S, A, Begin);
        }
    } H;
    H.Log = &Log;
    Tree->OnFireAction = TFireActionEvent(&H, &Failing::Fire);
    Log.Answer = daRetry;
    Check({Item(120), Item(100)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Log.Offered.Message, "database is locked");
    // Item 100 goes first, then 120, and then the refresh of order 10 fails. Node 120 no longer
    // exists at that point, so the error is offered with its parent, order 12. Both deletions
    // count, as their records are gone.
    EXPECT_EQ(Log.Offered.Node, "12");
    EXPECT_EQ(Log.Offered.Table, "Items");
    EXPECT_EQ(Tree->DeletedCount(), 2);
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(ItemsOf(10), "101,102");
    EXPECT_EQ(ItemsOf(12), "");
}

TEST_P(DeleteTest, AHandlerThatMovesTheDatasetCannotMakeAnotherRecordGo) {
    struct Mover : TObject {
        TDataSet* D;
        // The handler leaves the dataset on its first record, so the delete has to return to the
        // node's own record after the event. Otherwise item 102 would stay and another would go.
        void Node(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool&) { D->First(); }
    } H;
    H.D = Items;
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &Mover::Node);
    Check({Item(102)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(ItemsOf(10), "100,101");
    EXPECT_EQ(Tree->DeletedCount(), 1);
}

TEST_P(DeleteTest, FillingWithChildrenExpandsACollapsedNodeAndListsItsChildren) {
    Order(10)->Collapsev2();
    Check({Order(12), Order(10)});
    TStringList List;
    Tree->Fill_ProcessList(&List, true);
    EXPECT_TRUE(Order(10)->Expanded());
    std::vector<std::string> Listed;
    for (int I = 0; I < List.Count(); ++I) Listed.push_back(Label(static_cast<TRameloNode*>(List.Objects(I))));
    // The children follow the order in which their parents were checked, 12 before 10, and within
    // a parent their order in the tree.
    EXPECT_EQ(Listed, (std::vector<std::string>{"120", "100", "101", "102"}));
    // A null list must be tolerated, even when children are asked for.
    Tree->Fill_ProcessList(nullptr, true);
}

TEST_P(DeleteTest, ListedChildrenAreKeyedByTheirPositionsOnceEveryNodeIsExpanded) {
    // Expanding order 10 moves order 12's child down the tree: a key taken before would be stale.
    Order(12)->Collapsev2();
    Order(10)->Collapsev2();
    Check({Order(12), Order(10)});
    Tree->Selected = Root();
    TStringList List;
    // Sorting works on strings. The eight-digit zero padding makes it agree with the order of
    // positions, where unpadded "10" would sort before "9".
    List.SetSorted(true);
    Tree->Fill_ProcessList(&List, true);
    ASSERT_EQ(List.Count(), 4);
    for (int I = 0; I < List.Count(); ++I) {
        auto* N = static_cast<TRameloNode*>(List.Objects(I));
        EXPECT_EQ(List[I], Format("%.8d", N->AbsoluteIndex())) << Label(N);
    }
    // Order 12 lies below order 10, so its child comes last although order 12 was checked first.
    EXPECT_EQ(Label(static_cast<TRameloNode*>(List.Objects(3))), "120");
}

// Destroys what it is told to when asked about a node.
struct TDestroyer : TObject {
    TComponent* Victim = nullptr;
    void Node(TObject*, TRameloNode*, TRameloNode*, TDataSet*, TDataSet*, TRameloViewAction, bool&) {
        // The pointer is cleared before the object is destroyed, so a second event deletes null,
        // which does nothing.
        delete std::exchange(Victim, nullptr);
    }
};

TEST_P(DeleteTest, AHandlerThatDestroysTheDatasetEndsTheDeleteCleanly) {
    TDestroyer H;
    H.Victim = Items;
    Check({Item(100)});
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &TDestroyer::Node);
    Tree->DeleteSelectedNodes();
    // The fixture's pointer would dangle after the handler destroyed the dataset, so it is cleared
    // before anything can use it.
    Items = nullptr;
    EXPECT_EQ(Tree->DeletedCount(), 0);
    EXPECT_FALSE(Tree->IsUpdating());
    EXPECT_EQ(ItemsOf(10), "100,101,102");
}

TEST_P(DeleteTest, AHandlerThatDestroysTheTreeEndsTheDeleteCleanly) {
    TDestroyer H;
    H.Victim = Tree;
    // Two orders are checked so that an entry is still waiting when the tree dies on the first
    // one. The loop must stop without touching the tree, its list or its counters.
    Check({Order(11), Order(10)});
    Tree->OnTreeNodeAction = TTreeNodeActionEvent(&H, &TDestroyer::Node);
    Tree->DeleteSelectedNodes();
    // The tree is gone, so what follows asks only the database. All three orders are still there,
    // since the handler runs before the record is deleted.
    Tree = nullptr;
    EXPECT_EQ(Column("SELECT id AS c FROM orders ORDER BY id"), "10,11,12");
}

// The node's own dataset events run inside its delete; a handler that moves the dataset there
// (onto another record, onto an empty range, closing and opening it) makes the delete write
// nothing and say so, and nothing is counted deleted.
TEST_P(DeleteTest, RegressionADatasetEventThatMovesTheDatasetInsideTheDeleteDeletesNoOtherRecord) {
    struct TCase {
        const char* Name;
        bool BeforeScroll;  // the handler is BeforeScroll, else BeforeDelete
        std::function<void()> Move;
    };
    const TCase Cases[] = {
        {"Next", false, [this] { Items->Next(); }},
        {"selecting another node", false, [this] { Tree->Selected = Item(120); }},
        {"FullExpandv2", true, [this] { Tree->FullExpandv2(nullptr); }},
        {"closing and opening the table", true,
         [this] {
             Items->Close();
             Items->Open();
         }},
        {"the master onto an order without items", true, [this] { Orders->Locate("id", Variant(11), {}); }},
    };
    struct THandler : TObject {
        std::function<void()> Move;
        void Event(TDataSet*) {
            if (auto M = std::exchange(Move, nullptr)) M();
        }
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        THandler H;
        H.Move = C.Move;
        Log.Answer = daRetry;
        Check({Item(101)});
        // Armed once the record is current, so that it runs inside the delete itself.
        Log.BeforeNode = [&](const std::string&) {
            (C.BeforeScroll ? Items->BeforeScroll : Items->BeforeDelete) = TDataSetNotifyEvent(&H, &THandler::Event);
        };
        Tree->DeleteSelectedNodes();
        Log.BeforeNode = nullptr;
        Items->BeforeScroll = nullptr;
        Items->BeforeDelete = nullptr;
        EXPECT_EQ(H.Move, nullptr) << "the handler ran";
        EXPECT_EQ(Column("SELECT id AS c FROM items ORDER BY id"), "100,101,102,120");
        EXPECT_EQ(Tree->DeletedCount(), 0);
        EXPECT_EQ(Tree->ErrorCount(), 1);
        EXPECT_NE(Log.Offered.Message.find("by a handler"), std::string::npos) << Log.Offered.Message;
        Tree->FullExpandv2(nullptr);
        EXPECT_EQ(Ids(Order(10)), "100,101,102");
        Tree->Execute_Action(Root(), tvpClearSelect);
    }
}

// A handler after the delete that raises, or that frees the dataset, does not undo the delete:
// the record is counted and its node goes; a database error is offered as what it is, and
// another exception goes on to the caller.
TEST_P(DeleteTest, RegressionAnAfterDeleteThatRaisesStillCountsTheRecordItDeleted) {
    struct THandler : TObject {
        int Kind = 0;
        void Event(TDataSet*) {
            if (Kind == 0) throw EDatabaseError("audit trail is full");
            throw std::runtime_error("audit trail is away");
        }
    } H;
    Items->AfterDelete = TDataSetNotifyEvent(&H, &THandler::Event);
    Log.Answer = daRetry;
    Check({Item(101)});
    Tree->DeleteSelectedNodes();
    EXPECT_EQ(Tree->DeletedCount(), 1);
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Log.Offered.Message, "audit trail is full");
    EXPECT_EQ(ItemsOf(10), "100,102");
    EXPECT_EQ(Ids(Order(10)), "100,102");
    H.Kind = 1;
    Check({Item(102)});
    EXPECT_THROW(Tree->DeleteSelectedNodes(), std::runtime_error);
    EXPECT_EQ(Tree->DeletedCount(), 1);
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(ItemsOf(10), "100");
    EXPECT_EQ(Ids(Order(10)), "100");
}

// The engine ends the application's transaction at the second record (a trigger's
// RAISE(ROLLBACK); on the server the backend ended), and the dataset's own error handler answers
// the error by aborting or by raising something else: the record deleted before it in the
// transaction was rolled back with it, and is not counted.
TEST_P(DeleteTest, RegressionATransactionLostBehindAnErrorHandlersAnswerCountsNothingOfIt) {
    if (!Db.Server())
        Db.Exec("CREATE TRIGGER ledger BEFORE DELETE ON items WHEN OLD.id = 101 BEGIN SELECT RAISE(ROLLBACK, 'ledger'); END");
    struct THandler : TObject {
        bool Abort = true;
        void Error(TDataSet*, EDatabaseError&, TDataAction& A) {
            if (!Abort) throw std::runtime_error("the audit is away");
            A = daAbort;
        }
    } H;
    Items->OnDeleteError = TDataSetErrorEvent(&H, &THandler::Error);
    for (const bool Abort : {true, false}) {
        SCOPED_TRACE(Abort ? "daAbort" : "another exception");
        H.Abort = Abort;
        TDatabase* Sales = Items->Database();
        Sales->StartTransaction();
        if (Db.Server()) Log.BeforeNode = BackendEnder(*Sales, "101");
        Check({Item(101), Item(100)});
        if (Abort)
            EXPECT_THROW(Tree->DeleteSelectedNodes(), EAbort);
        else
            EXPECT_THROW(Tree->DeleteSelectedNodes(), std::runtime_error);
        EXPECT_THROW(Sales->Commit(), ETransactionLost);
        EXPECT_EQ(ItemsOf(10), "100,101,102");
        EXPECT_EQ(Tree->DeletedCount(), 0) << "item 100's delete was rolled back";
        EXPECT_EQ(Ids(Order(10)), "100,101,102") << "the refresh shows the rolled-back record";
        Tree->FullExpandv2(nullptr);
        Tree->Execute_Action(Root(), tvpClearSelect);
    }
}

INSTANTIATE_TEST_SUITE_P(, DeleteTest, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);
