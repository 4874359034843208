// The working table a move or copy writes through, the link fields found from a table's
// index, and the values of a record read into variant arrays.
#include "ops_fixture.h"

using namespace rametest;

namespace {

// Adds an index that bears the same name as its field, and a table whose name holds a quote and a
// semicolon: the doubled quote in the script is SQL for a single one, so the name is we"ird; name.
const std::string Extra = std::string(SalesScript) + R"(
CREATE INDEX order_id ON items (order_id);
CREATE TABLE "we""ird; name" (id INTEGER PRIMARY KEY, order_id INTEGER);
)";

// Answers OnAskQuery with fixed table information and records the level it was asked for.
struct TAnswers : TObject {
    AnsiString DatabaseName, TableName, MasterFields;
    // Stays -1 until Ask has run, so a test can tell that the handler was called and for which
    // level.
    int Level = -1;
    void Ask(TObject*, int L, AnsiString& D, TFileName& T, AnsiString& M) {
        Level = L;
        D = DatabaseName;
        T = TableName;
        M = MasterFields;
    }
};

}  // namespace

class WorkingTableTest : public OpsTest {
protected:
    WorkingTableTest() : OpsTest(Extra.c_str()) {}

    // Builds the working table for Source under the target order 11; the table, or none.
    std::unique_ptr<TTable> Build(TDataSet* Source, AnsiString& MasterFields) {
        // Starts as null so that a build which returns without making a table gives an empty
        // pointer, which the tests check as false.
        TTable* Table = nullptr;
        Tree->Build_WorkingTable(Order(11), Source, Table, MasterFields);
        // The caller's pointer frees the table although Tree is its Owner; as a local of the test
        // it goes before the fixture's tree does.
        return std::unique_ptr<TTable>(Table);
    }
    // A query on the items of the current order: a source that is not a table.
    TQuery* ItemsQuery() {
        // Form owns the query, so tests pass the result straight on and never delete it.
        auto* Q = new TQuery(Form.get());
        Q->DatabaseName = Db.Path();
        Q->SQL->Add("SELECT * FROM items WHERE order_id = :id");
        // Fills :id from the field of that name in the current order, so it has to be set before
        // Open.
        Q->DataSource = OrdersSource;
        Q->Open();
        return Q;
    }
    void Answer(const char* DatabaseName, const char* TableName, const char* MasterFields) {
        Asked.DatabaseName = DatabaseName;
        Asked.TableName = TableName;
        Asked.MasterFields = MasterFields;
        Tree->OnAskQuery = TAskQueryEvent(&Asked, &TAnswers::Ask);
    }
    // Finds a working table still owned by the tree under its fixed name; null after a failed
    // build shows that the half-made table was freed.
    TComponent* Leftover() const { return Tree->FindComponent("RameloViewCopyTable"); }

    TAnswers Asked;
};

TEST_F(WorkingTableTest, ATableSourceGivesASecondWritableTableOnTheSamePhysicalTable) {
    AnsiString MasterFields;
    std::unique_ptr<TTable> Table = Build(Items, MasterFields);
    ASSERT_TRUE(Table);
    EXPECT_EQ(MasterFields, "id");
    EXPECT_EQ(Table->GetName(), "RameloViewCopyTable");
    EXPECT_EQ(Table->Owner(), Tree);
    EXPECT_EQ(static_cast<AnsiString>(Table->TableName), "items");
    EXPECT_EQ(static_cast<AnsiString>(Table->DatabaseName), Db.Path());
    EXPECT_FALSE(Table->GetReadOnly());
    EXPECT_TRUE(Table->ControlsDisabled());
    EXPECT_TRUE(Table->GetActive());
    EXPECT_EQ(Table->GetMasterSource(), nullptr);
    // Order 10 alone holds items 100, 101 and 102, so a count of four shows that rows of other
    // orders are reached too.
    EXPECT_EQ(Table->RecordCount(), 4) << "not limited to one master's records";
}

// No OnAskQuery handler is set here, so nothing supplies the query's table name. The answer in Log
// then decides the outcome: the error itself, no table and no exception for daRetry, or EAbort for
// daAbort.
TEST_F(WorkingTableTest, MissingTableInformationIsOfferedAsTheComponentsOwnError) {
    TQuery* Q = ItemsQuery();
    AnsiString MasterFields;
    EXPECT_THROW(Build(Q, MasterFields), ERameloWorkingTableError);
    EXPECT_EQ(Log.Offered.Message, "Need table name information");
    EXPECT_EQ(Log.Offered.Node, "11");
    EXPECT_EQ(Log.Offered.Table, "Orders");
    EXPECT_EQ(Log.Offered.Action, tvpNoAction);
    Log.Answer = daRetry;
    EXPECT_FALSE(Build(Q, MasterFields));
    Log.Answer = daAbort;
    EXPECT_THROW(Build(Q, MasterFields), EAbort);
    // A table source without a master link has its table name but no master fields.
    Log.Answer = daFail;
    // The answer is back at daFail first, since daAbort would turn this error into EAbort and hide
    // its class.
    EXPECT_THROW(Build(Customers, MasterFields), ERameloMasterFieldsError);
    EXPECT_EQ(Log.Offered.Message, "Need Masterfields information");
}

TEST_F(WorkingTableTest, WithoutQueryControlMissingInformationIsNoError) {
    Tree->QueryControl = false;
    // Drops what was logged earlier, so that the empty Take below speaks for this build alone.
    Log.Entries.clear();
    AnsiString MasterFields;
    EXPECT_FALSE(Build(ItemsQuery(), MasterFields));
    EXPECT_EQ(Log.Take(), "");
}

TEST_F(WorkingTableTest, TheApplicationAnswersForASourceThatIsNotATable) {
    Answer("", "items", "id");
    // The handler answers with an empty database name, so the table can only open through the
    // session's default.
    Session->DefaultDatabaseName = Db.Path();
    AnsiString MasterFields;
    std::unique_ptr<TTable> Table = Build(ItemsQuery(), MasterFields);
    // Put back before the first ASSERT, which leaves the test on failure and would let the default
    // reach later tests.
    Session->DefaultDatabaseName = "";
    ASSERT_TRUE(Table);
    EXPECT_EQ(Asked.Level, 2);
    EXPECT_EQ(MasterFields, "id");
    EXPECT_EQ(static_cast<AnsiString>(Table->DatabaseName), "");
    // Both tables carry the same component name under the same owner, and an assignment alone
    // would build the second before freeing the first.
    Table.reset();
    Answer(Db.Path().c_str(), "items", "id");
    Table = Build(ItemsQuery(), MasterFields);
    ASSERT_TRUE(Table);
    EXPECT_EQ(Table->RecordCount(), 4);
}

TEST_F(WorkingTableTest, ATableNameOpensExactlyThatTableAndRunsNoSQL) {
    // Pasted unescaped into a quoted identifier, the quote would end the name and the rest would
    // run as a statement; the count of 3 customers shows it did not.
    Answer(Db.Path().c_str(), "items\"; DROP TABLE customers; --", "id");
    AnsiString MasterFields;
    EXPECT_THROW(Build(ItemsQuery(), MasterFields), EDatabaseError);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM customers"), "3");
    EXPECT_EQ(Leftover(), nullptr);
    // A database name is a database, never a statement, and no file is made for it.
    const std::string Odd = Db.Dir() + "/x'; DROP TABLE customers; --";
    Answer(Odd.c_str(), "items", "id");
    EXPECT_THROW(Build(ItemsQuery(), MasterFields), EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(Odd));
    EXPECT_EQ(Leftover(), nullptr);
    // The name is given as it is, with one quote; any doubling for SQL is left to the code that
    // opens the table.
    Answer(Db.Path().c_str(), "we\"ird; name", "id");
    std::unique_ptr<TTable> Table = Build(ItemsQuery(), MasterFields);
    ASSERT_TRUE(Table);
    EXPECT_EQ(Table->FieldCount(), 2);
}

// An empty IndexName or IndexFieldNames means the property is not set for that case; Expected is
// empty where no definition matches by name.
struct IndexCase {
    const char* IndexName;
    const char* IndexFieldNames;
    const char* Expected;
};

class IndexFieldNamesTest : public WorkingTableTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexFieldNamesTest, ANamedDefinitionMatchingTheCurrentIndexGivesItsFields) {
    if (*GetParam().IndexName) Items->IndexName = GetParam().IndexName;
    if (*GetParam().IndexFieldNames) Items->IndexFieldNames = GetParam().IndexFieldNames;
    // With both empty, the table would keep the index it came with; clearing the name puts it in
    // primary key order.
    if (!*GetParam().IndexName && !*GetParam().IndexFieldNames) Items->IndexName = "";
    EXPECT_EQ(Tree->Get_IndexFieldNames(Items), GetParam().Expected);
}

// The order_id case finds its fields only because Extra creates an index of that name;
// "order_id;product" matches no index name and gives an empty result.
INSTANTIATE_TEST_SUITE_P(Indexes, IndexFieldNamesTest,
                         ::testing::Values(IndexCase{"items_by_order", "", "order_id"},
                                           IndexCase{"ITEMS_BY_ORDER", "", ""},        // case counts
                                           IndexCase{"", "order_id", "order_id"},      // an index named after its field
                                           IndexCase{"", "order_id;product", ""},      // fields are not a name
                                           IndexCase{"", "", ""}));                    // the unnamed primary key

TEST_F(WorkingTableTest, ADatasetThatIsNotATableKeepsTheNames) {
    // Starts non-empty so that names left alone can be told from names cleared.
    AnsiString Names = "kept";
    Tree->Build_Names(ItemsQuery(), Names);
    EXPECT_EQ(Names, "kept");
    EXPECT_EQ(Tree->Get_IndexFieldNames(ItemsQuery()), "");
}

TEST_F(WorkingTableTest, ValueListsHoldTheNamedFieldsTheDatasetHasInListOrder) {
    Customers->First();
    // The unknown name takes no slot and the blanks around it do no harm: city lands at 0 and id
    // at 1, so the high bound is 1.
    Variant V = Tree->Build_KeyValuesList(Customers, "city; missing ;id");
    ASSERT_EQ(VarArrayHighBound(V), 1);
    EXPECT_EQ(V[0].AsString(), "Leeds");
    EXPECT_EQ(V[1].AsInteger(), 1);
    for (const char* None : {"", "nothing;at;all"}) {
        V = Tree->Build_KeyValuesList(Customers, None);
        EXPECT_EQ(VarArrayLowBound(V), 0);
        // Bounds of 0 and -1 make an array of no elements, so a loop from low to high does not
        // run.
        EXPECT_EQ(VarArrayHighBound(V), -1);
    }
    V = Tree->Build_AllValuesList(Customers);
    // Three fields give bounds 0 to 2, with no list of names to choose or order them.
    ASSERT_EQ(VarArrayHighBound(V), 2);
    EXPECT_EQ(V[1].AsString(), "Ada");
}
