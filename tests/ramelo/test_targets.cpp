// Targets a move or copy may not take, on chains other than the sales one: a master whose key
// is null, and in a table under itself a record's own record or one below it. What the tree
// offers there, and what a move or copy onto one writes, read back through a connection of
// the test's own.
#include <vcl/menus.h>

#include "chain_fixture.h"

using namespace rametest;

namespace {

// Teams are found by their code; one has none, so players put under it would belong to no team.
const char* const TeamsScript = R"(
CREATE TABLE teams (id %KEY%, code TEXT, name TEXT);
CREATE TABLE players (id %KEY%, team_code TEXT, name TEXT);
CREATE INDEX players_by_team ON players (team_code);
INSERT INTO teams VALUES (1, 'A', 'Alpha'), (2, NULL, 'Unnamed'), (3, 'C', 'Gamma');
INSERT INTO players VALUES (10, 'A', 'Ann'), (11, 'C', 'Cid');
)";

// Categories under categories: top (1) holds 2, which holds 3; 4 stands alone.
const char* const CategoriesScript = R"(
CREATE TABLE categories (id %KEY%, parent_id INTEGER, name TEXT);
CREATE INDEX categories_by_parent ON categories (parent_id);
INSERT INTO categories VALUES (1, NULL, 'top'), (2, 1, 'middle'), (3, 2, 'bottom'), (4, NULL, 'alone');
)";

// A two-level chain over one script: every record of the master table, and below each the
// detail records that link to it.
class TwoLevelTest : public ::testing::Test {
protected:
    TwoLevelTest(const char* Script, const char* Driver) : Db(Driver, Script) {}

    void Build(const char* Master, const char* Detail, const char* MasterFields, const char* Index) {
        if (!Db.Ready()) GTEST_SKIP() << "no PostgreSQL server for the tests";
        Form = std::make_unique<TComponent>(nullptr);
        Top = Table(Master);
        TopSource = new TDataSource(Form.get());
        TopSource->DataSet = Top;
        Below = Table(Detail);
        Below->IndexName = Index;
        Below->MasterSource = TopSource;
        Below->MasterFields = MasterFields;
        Below->Open();
        Top->Open();
        BelowSource = new TDataSource(Form.get());
        BelowSource->DataSet = Below;
        auto* Boxes = new TImageList(Form.get());
        for (const char* G : {"  ", "[]", "[x]"}) Boxes->AddGlyph(G);
        Tree = new TRameloView(Form.get());
        Tree->SetBounds(0, 0, 320, 480);
        Tree->StateImages = Boxes;
        Tree->SelectStrategy = tssMultiSelect;
        Tree->InsertStrategy = tisInsert;
        Tree->PopupMenu = new TPopupMenu(Form.get());
        Tree->LastDataSource = BelowSource;
        Tree->OnTreeDBError = TTreeDBErrorEvent(this, &TwoLevelTest::Error);
        Tree->HandleNeeded();
        Tree->FullExpandv2(nullptr);
    }
    TTable* Table(const char* Name) {
        auto* T = new TTable(Form.get());
        T->DatabaseName = Db.Path();
        T->TableName = Name;
        return T;
    }
    // The node of record Id on a level (1 the master table's, 2 the detail's).
    TRameloNode* Node(int Level, int Id) const {
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext())
            if (N->Level() == Level && static_cast<TRameloNode*>(N)->Bookmark()) {
                TDataSet* D = static_cast<TRameloNode*>(N)->DataSource()->DataSet;
                std::vector<Variant> V;
                if (D->ReadBookmarkValues(static_cast<TRameloNode*>(N)->Bookmark(), {D->FieldByName("id")}, V) &&
                    V[0].AsInteger() == Id)
                    return static_cast<TRameloNode*>(N);
            }
        ADD_FAILURE() << "no node of record " << Id << " on level " << Level;
        return nullptr;
    }
    void Check(TRameloNode* N) { N->Change_CheckStatus(); }
    bool PasteOffered(TRameloNode* At, TRameloViewAction Pending) {
        Tree->Execute_Action(At, Pending);
        const TRect R = At->DisplayRect(true);
        Tree->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2));
        return Tree->Get_TreeViewActions().Contains(tvpPasteSelect);
    }
    void Error(TObject*, EDatabaseError* E, TRameloNode*, TDataSet*, TRameloViewAction, TDataAction& Answer) {
        Offered = E->Message;
        Answer = daRetry;
    }
    std::string Rows(const std::string& Sql) {
        return Db.Scalar(std::string(Db.Server() ? "SELECT string_agg(c, ',' ORDER BY c)" : "SELECT group_concat(c, ',')") +
                         " FROM (" + Sql + " ORDER BY 1) AS q");
    }

    vcltest::TTestDatabase Db;
    std::unique_ptr<TComponent> Form;
    TTable* Top = nullptr;
    TTable* Below = nullptr;
    TDataSource* TopSource = nullptr;
    TDataSource* BelowSource = nullptr;
    TRameloView* Tree = nullptr;
    std::string Offered;
};

class NullKeyTest : public TwoLevelTest, public ::testing::WithParamInterface<const char*> {
protected:
    NullKeyTest() : TwoLevelTest(TeamsScript, GetParam()) {}
    void SetUp() override { Build("teams", "players", "code", "players_by_team"); }
};

}  // namespace

// A master without a key takes no records: the records would belong to no master and vanish
// from the tree. It is not offered for a paste, and a move or copy onto it writes nothing and
// says why.
TEST_P(NullKeyTest, RegressionAMasterWhoseKeyIsNullTakesNoRecords) {
    Check(Node(2, 10));
    EXPECT_FALSE(PasteOffered(Node(1, 2), tvpCutSelect));
    EXPECT_TRUE(PasteOffered(Node(1, 3), tvpCutSelect)) << "a team with a code takes them";
    EXPECT_FALSE(Tree->Check_Action(Node(1, 2), tvpPasteSelect));
    Tree->Move(Node(1, 2));
    EXPECT_EQ(Tree->MovedCount(), 0);
    EXPECT_NE(Offered.find("has no key (code)"), std::string::npos) << Offered;
    Check(Node(2, 11));
    Tree->Copy(Node(1, 2));
    EXPECT_EQ(Tree->CopiedCount(), 0);
    EXPECT_EQ(Rows("SELECT name || ':' || coalesce(team_code, '-') AS c FROM players"), "Ann:A,Cid:C");
}

INSTANTIATE_TEST_SUITE_P(, NullKeyTest, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);

namespace {

// The players' key is theirs to give, not the database's (on SQLite a key declared DESC is no
// row id; on the server a key without a default).
class OwnKeyTest : public TwoLevelTest, public ::testing::WithParamInterface<const char*> {
protected:
    OwnKeyTest()
        : TwoLevelTest(std::string(GetParam()) == "SQLITE"
                           ? "CREATE TABLE teams (id %KEY%, code TEXT);"
                             "CREATE TABLE players (id INTEGER PRIMARY KEY DESC, team_id INTEGER, name TEXT);"
                             "CREATE INDEX players_by_team ON players (team_id);"
                             "INSERT INTO teams VALUES (1, 'A'), (2, 'B'); INSERT INTO players VALUES (10, 1, 'Ann');"
                           : "CREATE TABLE teams (id %KEY%, code TEXT);"
                             "CREATE TABLE players (id INTEGER PRIMARY KEY, team_id INTEGER, name TEXT);"
                             "CREATE INDEX players_by_team ON players (team_id);"
                             "INSERT INTO teams VALUES (1, 'A'), (2, 'B'); INSERT INTO players VALUES (10, 1, 'Ann');",
                       GetParam()) {}
    void SetUp() override { Build("teams", "players", "id", "players_by_team"); }
};

}  // namespace

// A copy would repeat a key that the database does not assign: the check refuses it, and a
// move, which keeps the key, goes through.
TEST_P(OwnKeyTest, ACopyThatWouldRepeatAKeyTheDatabaseDoesNotAssignIsRefusedByTheCheck) {
    Check(Node(2, 10));
    Tree->Execute_Action(Node(1, 2), tvpCopySelect);
    EXPECT_EQ(Tree->Check_Action(Node(1, 2), tvpPasteSelect).Reason,
              "A copy of a record of table 'players' would repeat its key (id), which the database does not assign");
    EXPECT_FALSE(Tree->Check_Action(Node(2, 10), tvpCopySelect));
    Tree->Execute_Action(Node(1, 2), tvpCutSelect);
    EXPECT_TRUE(Tree->Check_Action(Node(1, 2), tvpPasteSelect));
    Tree->Move(Node(1, 2));
    EXPECT_EQ(Rows("SELECT id || ':' || team_id AS c FROM players"), "10:2");
}

INSTANTIATE_TEST_SUITE_P(, OwnKeyTest, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);

namespace {

// The categories shown twice: every category on level 1, its subcategories below it.
struct SelfCase {
    const char* Name;
    int CheckedLevel, Checked;  // the checked node
    int Target;                 // a level-1 node
    const char* Parents;        // id:parent of every category afterwards
};

class SelfReferenceTest : public TwoLevelTest, public ::testing::WithParamInterface<std::tuple<const char*, SelfCase>> {
protected:
    SelfReferenceTest() : TwoLevelTest(CategoriesScript, std::get<0>(GetParam())) {}
    void SetUp() override { Build("categories", "categories", "id", "categories_by_parent"); }
};

}  // namespace

// The tree's checks compare records, not nodes: a record is never moved under its own record
// or under a record below it, which would cut its branch off the tree.
TEST_P(SelfReferenceTest, RegressionARecordIsNeverMovedUnderItselfOrBelowIt) {
    const SelfCase& C = std::get<1>(GetParam());
    const bool Allowed = std::string(C.Parents) != "1:-,2:1,3:2,4:-";
    Check(Node(C.CheckedLevel, C.Checked));
    EXPECT_EQ(Tree->Check_Action(Node(1, C.Target), tvpPasteSelect).Allowed, false) << "nothing pending yet";
    EXPECT_EQ(PasteOffered(Node(1, C.Target), tvpCutSelect), Allowed);
    Tree->Move(Node(1, C.Target));
    EXPECT_EQ(Rows("SELECT id || ':' || coalesce(CAST(parent_id AS TEXT), '-') AS c FROM categories"), C.Parents);
    EXPECT_EQ(Tree->MovedCount(), Allowed ? 1 : 0);
    if (!Allowed) {
        EXPECT_NE(Offered.find("cannot be moved under"), std::string::npos) << Offered;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , SelfReferenceTest,
    ::testing::Combine(
        ::testing::ValuesIn(vcltest::Drivers),
        ::testing::Values(SelfCase{"TopsChildrenOntoTheChild", 1, 1, 2, "1:-,2:1,3:2,4:-"},
                          SelfCase{"TopsChildrenOntoAGrandchild", 1, 1, 3, "1:-,2:1,3:2,4:-"},
                          SelfCase{"TopsChildrenOntoAnother", 1, 1, 4, "1:-,2:4,3:2,4:-"},
                          SelfCase{"TheMiddleOntoItsOwnChild", 2, 2, 3, "1:-,2:1,3:2,4:-"},
                          SelfCase{"TheMiddleOntoItself", 2, 2, 2, "1:-,2:1,3:2,4:-"},
                          SelfCase{"TheMiddleOntoAnother", 2, 2, 4, "1:-,2:4,3:2,4:-"})),
    [](const auto& Info) {
        return vcltest::DriverTestName({std::get<0>(Info.param), Info.index}) + std::get<1>(Info.param).Name;
    });
