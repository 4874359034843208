// What the database layer's errors say: the table and the record they are about, and the
// place in a statement the engine failed at, with the engine's code kept.
#include <gtest/gtest.h>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Runs a table and some queries against a temporary SQLite file, makes them fail and compares the
// text and the code of what is raised. The fixture opens the table and leaves it on record 2. A
// test then changes the file through Db, behind the open table, or gives a statement the engine
// refuses, and MessageOf turns the exception into text to compare.
const char* Script =
    "CREATE TABLE part (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE);"
    "INSERT INTO part VALUES (1, 'a'), (2, 'b'), (3, 'c');";

class ErrorMessages : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TTable* T = nullptr;

    void SetUp() override {
        T = new TTable(&Owner);
        T->Name = "Parts";
        T->DatabaseName = Db.Path();
        T->TableName = "part";
        T->Open();
        ASSERT_TRUE(T->Locate("id", Variant(2), {}));
    }
    // The message of what Op raises, which must be of class E.
    template <class E, class F>
    std::string MessageOf(F Op) {
        try {
            Op();
        } catch (const E& Error) {
            return Error.Message;
        }
        // ADD_FAILURE and not FAIL, because FAIL returns without a value and does not compile in a
        // function that returns a string.
        ADD_FAILURE() << "nothing raised";
        return {};
    }
};

// "Record not found" named neither the table nor the record.
TEST_F(ErrorMessages, RegressionARecordNotFoundNamesTheDataSetTheTableAndTheRecord) {
    TBookmark B = T->GetBookmark();
    Db.Exec("DELETE FROM part WHERE id = 2");
    // The bookmark was taken on record 2, so going back to it looks for a row id that is gone by
    // now.
    T->First();
    const std::string Goto = MessageOf<EDatabaseError>([&] { T->GotoBookmark(B); });
    EXPECT_EQ(Goto, "Record not found in Parts (table \"part\", row id 2)");
    T->FreeBookmark(B);

    Db.Exec("INSERT INTO part VALUES (2, 'b')");
    ASSERT_TRUE(T->Locate("id", Variant(2), {}));
    // Deleted between Locate and Edit: the table still stands on the record, so Edit succeeds and
    // it is Post that finds no row to update.
    Db.Exec("DELETE FROM part WHERE id = 2");
    T->Edit();
    T->FieldByName("code")->SetAsString("x");
    const std::string Post = MessageOf<EDatabaseError>([&] { T->Post(); });
    EXPECT_EQ(Post, "Record not found: row id 2 was deleted or changed elsewhere (table \"part\")");
    T->Cancel();
}

TEST_F(ErrorMessages, RegressionAnEngineErrorNamesTheTableAndKeepsTheEnginesCode) {
    T->Edit();
    // 'a' is the code of record 1, so writing it to record 2 breaks the UNIQUE rule.
    T->FieldByName("code")->SetAsString("a");
    try {
        T->Post();
        FAIL() << "a duplicate code was written";
    } catch (const EDBEngineError& E) {
        EXPECT_EQ(E.Message, "UNIQUE constraint failed: part.code (table \"part\")");
        // The extended result code is kept: 19 for a constraint in the low byte plus 8 * 256 for
        // its unique kind gives 2067.
        EXPECT_EQ(E.ErrorCode, 2067) << "SQLITE_CONSTRAINT_UNIQUE";
    }
    T->Cancel();
    // The open table goes on asking for "code", which the file no longer has.
    Db.Exec("ALTER TABLE part RENAME COLUMN code TO label");
    const std::string Read = MessageOf<EDatabaseError>([&] { T->First(); });
    EXPECT_NE(Read.find("no such column"), std::string::npos) << Read;
    EXPECT_NE(Read.find("(table \"part\")"), std::string::npos) << Read;
}

TEST_F(ErrorMessages, RegressionAStatementThatDoesNotPrepareShowsWhereItFailed) {
    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = Db.Path();
    Q->SQL->Add("SELECT id, nmae FROM part");
    const std::string Open = MessageOf<EDBEngineError>([&] { Q->Open(); });
    // The quoted place starts at the name that failed and runs to the end of the statement.
    EXPECT_EQ(Open, "no such column: nmae (at \"nmae FROM part\")");
    Q->SQL->Clear();
    Q->SQL->Add("SELEC id FROM part");
    EXPECT_EQ(MessageOf<EDBEngineError>([&] { Q->Open(); }), "near \"SELEC\": syntax error")
        << "the engine's message quotes the place already";
}

}  // namespace
