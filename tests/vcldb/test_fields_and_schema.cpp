// Field kinds from declared column types, their values and display texts, and index
// definitions read from the schema.
#include <gtest/gtest.h>

#include <functional>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

const char* Script =
    "CREATE TABLE kinds (id INTEGER PRIMARY KEY, s VARCHAR(20) NOT NULL, i INT, f REAL, b BOOLEAN, "
    "d DATE, dt DATETIME, blob BLOB, amount NUMERIC);"
    "INSERT INTO kinds VALUES (1, 'text', 42, 2.5, 1, '2024-02-29', '2024-02-29 13:45:00', x'00ff', 10.25);"
    "INSERT INTO kinds (id, s) VALUES (2, '');"
    "CREATE TABLE pk2 (a INTEGER, b TEXT, c TEXT, PRIMARY KEY (a, b));"
    "CREATE UNIQUE INDEX pk2_c ON pk2 (c DESC);"
    "CREATE INDEX pk2_ba ON pk2 (b, a);";

struct FieldCase {
    const char* Field;
    TFieldType Type;
    const char* Text;  // display text of record 1; record 2 shows "" for every nullable field
};

class Fields : public ::testing::TestWithParam<FieldCase> {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TTable* T = nullptr;
    void SetUp() override {
        T = new TTable(&Owner);
        T->DatabaseName = Db.Path();
        T->TableName = "kinds";
        T->Open();
    }
};

TEST_P(Fields, KindAndDisplayTextFollowTheDeclaredType) {
    const FieldCase& C = GetParam();
    TField* F = T->FieldByName(C.Field);
    EXPECT_EQ(F->DataType(), C.Type);
    EXPECT_EQ(F->DisplayText(), C.Text);
    EXPECT_FALSE(F->IsNull());
    T->Next();
    if (std::string(C.Field) != "id" && std::string(C.Field) != "s") {
        EXPECT_TRUE(F->IsNull());
        EXPECT_EQ(F->DisplayText(), "");
        EXPECT_TRUE(F->Value().IsNull());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Fields,
                         ::testing::Values(FieldCase{"id", ftAutoInc, "1"}, FieldCase{"s", ftString, "text"},
                                           FieldCase{"i", ftInteger, "42"}, FieldCase{"f", ftFloat, "2.5"},
                                           FieldCase{"b", ftBoolean, "True"}, FieldCase{"d", ftDateTime, "2024-02-29"},
                                           FieldCase{"dt", ftDateTime, "2024-02-29 13:45:00"},
                                           FieldCase{"blob", ftBlob, "(BLOB)"}, FieldCase{"amount", ftFloat, "10.25"}),
                         [](const ::testing::TestParamInfo<FieldCase>& I) { return std::string(I.param.Field); });

TEST_F(Fields, TypedAccessorsConvertAndRefuseWhatDoesNotFit) {
    EXPECT_EQ(T->FieldByName("i")->AsFloat(), 42.0);
    EXPECT_EQ(T->FieldByName("b")->AsBoolean(), true);
    EXPECT_EQ(T->FieldByName("dt")->AsDateTime(), EncodeDateTime(2024, 2, 29, 13, 45, 0));
    EXPECT_EQ(T->FieldByName("blob")->AsString(), std::string("\0\xff", 2));
    EXPECT_EQ(T->FieldByName("s")->Size(), 20);
    EXPECT_TRUE(T->FieldByName("s")->Required());
    EXPECT_FALSE(T->FieldByName("i")->Required());
    T->Edit();
    EXPECT_THROW(T->FieldByName("i")->SetAsString("4.5x"), EConvertError);
    T->FieldByName("i")->SetAsString("");
    EXPECT_TRUE(T->FieldByName("i")->IsNull()) << "an empty text clears a number";
    T->FieldByName("b")->SetAsString("false");
    T->FieldByName("d")->SetAsDateTime(EncodeDate(2000, 1, 2));
    T->Post();
    EXPECT_EQ(Db.Scalar("SELECT b || '|' || d || '|' || ifnull(i, 'null') FROM kinds WHERE id = 1"), "0|2000-01-02|null");
    EXPECT_EQ(T->FieldByName("s")->Index(), 1);
    EXPECT_EQ(T->FieldByName("s")->DisplayLabel(), "s");
    T->FieldByName("s")->SetDisplayLabel("Name");
    EXPECT_EQ(T->FieldByName("s")->DisplayLabel(), "Name");
    try {
        T->FieldByName("nope");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("nope"), std::string::npos);
    }
    EXPECT_EQ(T->FindField("nope"), nullptr);
}

TEST_F(Fields, FieldSettingsSurviveCloseAndOpen) {
    TField* F = T->FieldByName("f");
    F->SetVisible(false);
    F->Tag = 7;
    T->Close();
    T->Open();
    EXPECT_EQ(T->FieldByName("f"), F);
    EXPECT_FALSE(F->Visible());
    EXPECT_EQ(F->Tag, 7);
    EXPECT_EQ(T->Fields[3], F);
    EXPECT_EQ(T->FieldCount(), 9);
}

TEST(IndexDefs, ReadFromTheSchemaWithTheUnnamedPrimaryKeyFirst) {
    vcltest::TTempDatabase Db(Script);
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "pk2";
    T->IndexDefs->Update();  // also on a closed table
    ASSERT_EQ(T->IndexDefs->Count(), 3);
    TIndexDef* P = (*T->IndexDefs)[0];
    EXPECT_EQ(P->Name(), "");
    EXPECT_EQ(P->Fields(), "a;b");
    EXPECT_TRUE(P->Options().Contains(ixPrimary));
    TIndexDef* C = T->IndexDefs->Items(1);
    EXPECT_EQ(C->Name(), "pk2_c");
    EXPECT_EQ(C->Fields(), "c");
    EXPECT_EQ(C->Options(), (TIndexOptions{ixUnique, ixDescending}));
    TIndexDef* BA = T->IndexDefs->Items(2);
    EXPECT_EQ(BA->Name(), "pk2_ba");
    EXPECT_EQ(BA->Fields(), "b;a");
    EXPECT_TRUE(BA->Options().Empty());

    auto* K = new TTable(&Owner);
    K->DatabaseName = Db.Path();
    K->TableName = "kinds";
    K->IndexDefs->Update();
    ASSERT_EQ(K->IndexDefs->Count(), 1);
    EXPECT_EQ(K->IndexDefs->Items(0)->Name(), "") << "a row id key is the primary key too";
    EXPECT_EQ(K->IndexDefs->Items(0)->Fields(), "id");
}

TEST(IndexDefs, MissingTableAndIndexAreDatabaseErrors) {
    vcltest::TTempDatabase Db(Script);
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "missing";
    EXPECT_THROW(T->Open(), EDatabaseError);
    EXPECT_FALSE(T->Active);
    T->TableName = "pk2";
    T->IndexName = "nope";
    EXPECT_THROW(T->Open(), EDatabaseError);
    T->IndexName = "pk2_ba";
    T->Open();
    EXPECT_TRUE(T->Active);
}

// A view has no row id (SQLite answers null for each row), so a table cursor on one kept a
// single record; it is refused with a message that says what to use instead.
TEST(Schema, RegressionATableOnAViewIsRefusedInsteadOfShowingOneRecord) {
    vcltest::TTempDatabase Db(std::string(Script) + "CREATE VIEW named AS SELECT id, s FROM kinds;");
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "named";
    try {
        T->Open();
        FAIL() << "opened a view as a table";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("'named'"), std::string::npos) << E.Message;
        EXPECT_NE(E.Message.find("TQuery"), std::string::npos) << E.Message;
    }
    EXPECT_FALSE(T->Active);
    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = Db.Path();
    Q->SQL->Add("SELECT id, s FROM named ORDER BY id");
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 2);
}

// "id INTEGER PRIMARY KEY DESC" as a column's constraint makes id a column of its own with a
// unique index, not the row id. Taken for the row id, its field read row ids: the records
// of a detail were those whose link held a master's row id, and a new detail record took one.
TEST(Schema, RegressionAnIntegerKeyWithAnIndexOfItsOwnIsNotTheRowId) {
    const struct {
        const char* Definition;
        bool RowId;  // whether id is the row id
    } Keys[] = {
        {"(id INTEGER PRIMARY KEY, x)", true},
        {"(id integer primary key asc, x)", true},
        {"(id INTEGER PRIMARY KEY DESC, x)", false},
        {"(id INTEGER, x, PRIMARY KEY (id DESC))", true},
        {"(id INTEGER PRIMARY KEY, x) WITHOUT ROWID", false},
        {"(id INT PRIMARY KEY, x)", false},
        {"(id INTEGER, x INTEGER, PRIMARY KEY (id, x))", false},
    };
    vcltest::TTempDatabase Db;
    for (std::size_t I = 0; I < std::size(Keys); ++I) {
        const std::string Name = "k" + std::to_string(I);
        Db.Exec("CREATE TABLE " + Name + " " + Keys[I].Definition);
        const std::vector<TColumnInfo> Columns = Db.Connection().TableColumns(Name);
        EXPECT_EQ(Columns[0].RowIdAlias, Keys[I].RowId) << Keys[I].Definition;
        EXPECT_FALSE(Columns[1].RowIdAlias) << Keys[I].Definition;
        const std::vector<TIndexInfo> Indexes = Db.Connection().TableIndexes(Name);
        ASSERT_EQ(Indexes.size(), 1u) << Keys[I].Definition;
        EXPECT_TRUE(Indexes[0].Primary) << Keys[I].Definition;
        EXPECT_EQ(Indexes[0].Columns[0].Name, "id") << Keys[I].Definition;
    }

    // Row ids 1, 2, 3 beside keys 10, 20, 30; details linked to either.
    Db.Exec("CREATE TABLE master (id INTEGER PRIMARY KEY DESC, name TEXT);"
            "INSERT INTO master VALUES (10, 'ten'), (20, 'twenty'), (30, 'thirty');"
            "CREATE TABLE detail (id INTEGER PRIMARY KEY, master_id INTEGER, what TEXT);"
            "CREATE INDEX detail_master ON detail (master_id);"
            "INSERT INTO detail (master_id, what) VALUES (10, 'a'), (20, 'b'), (20, 'c'), (1, 'row id 1'), (2, 'row id 2');");
    TComponent Owner(nullptr);
    auto* M = new TTable(&Owner);
    M->DatabaseName = Db.Path();
    M->TableName = "master";
    auto* MS = new TDataSource(&Owner);
    MS->DataSet = M;
    auto* D = new TTable(&Owner);
    D->DatabaseName = Db.Path();
    D->TableName = "detail";
    D->IndexName = "detail_master";
    D->MasterSource = MS;
    D->MasterFields = "id";
    M->Open();
    D->Open();
    EXPECT_EQ(M->FieldByName("id")->DataType(), ftInteger);
    std::vector<std::string> Seen;
    for (M->First(); !M->Eof(); M->Next()) {
        std::string Row = M->FieldByName("id")->AsString() + ":";
        for (D->First(); !D->Eof(); D->Next()) Row += " " + D->FieldByName("what")->AsString();
        Seen.push_back(Row);
    }
    EXPECT_EQ(Seen, (std::vector<std::string>{"30:", "20: b c", "10: a"})) << "in the key's descending order";
    ASSERT_TRUE(M->Locate("name", Variant("thirty"), {}));
    D->Insert();
    D->FieldByName("what")->SetAsString("new");
    D->Post();
    EXPECT_EQ(Db.Scalar("SELECT master_id FROM detail WHERE what = 'new'"), "30");
}

// SQLite reads an unknown double-quoted name as a text literal; a column renamed by another
// program while the table was open then showed its old name as every record's value.
TEST(Schema, RegressionAColumnRenamedElsewhereIsAnErrorNotItsNameAsEveryValue) {
    vcltest::TTempDatabase Db(Script);
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "kinds";
    T->Open();
    Db.Exec("ALTER TABLE kinds RENAME COLUMN i TO count");
    try {
        T->First();
        ADD_FAILURE() << "read the missing column as " << T->FieldByName("i")->AsString();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("no such column"), std::string::npos) << E.Message;
    }
    T->Close();
    T->Open();
    EXPECT_EQ(T->FieldByName("count")->AsInteger(), 42) << "opened again, it has the new schema";
}

// A field reads a value of its own type where the cursor keeps it, and one of the edit buffer
// from its Variant: both give what converting the value gives.
TEST(FieldValues, TypedReadersGiveTheSameFromTheCursorAndFromTheEditBuffer) {
    vcltest::TTempDatabase Db(
        "CREATE TABLE n (id INTEGER PRIMARY KEY, big INTEGER, r REAL, s TEXT, b BOOLEAN, d DATE);"
        "INSERT INTO n VALUES (1, 5000000000, 2.5, '42', 1, '2024-01-31');");
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "n";
    T->Open();
    auto Read = [&] {
        auto F = [&](const char* Name) { return T->FieldByName(Name); };
        EXPECT_THROW(F("big")->AsInteger(), EVariantTypeCastError) << "beyond 32 bits";
        return std::vector<std::string>{
            std::to_string(F("id")->AsInteger()),  std::to_string(F("big")->AsLargeInt()),
            std::to_string(F("big")->AsFloat()),   F("big")->AsString(),
            std::to_string(F("r")->AsFloat()),     std::to_string(F("r")->AsLargeInt()),
            F("r")->DisplayText(),                 std::to_string(F("s")->AsInteger()),
            std::to_string(F("b")->AsBoolean()),   F("b")->DisplayText(),
            DateTimeToStr(F("d")->AsDateTime()),   F("d")->Value().AsString(),
        };
    };
    const std::vector<std::string> Browsed = Read();
    EXPECT_EQ(Browsed, (std::vector<std::string>{"1", "5000000000", "5000000000.000000", "5000000000", "2.500000",
                                                 "2", "2.5", "42", "1", "True", "2024-01-31", "2024-01-31"}));
    T->Edit();
    EXPECT_EQ(Read(), Browsed);
}

// SQLite keeps a value of any type in any column. Showing one that does not convert raised,
// so whatever listed the records stopped at its record.
TEST(FieldValues, RegressionAValueOfAnotherTypeIsShownAsStoredAndReadingItNamesTheField) {
    vcltest::TTempDatabase Db(
        "CREATE TABLE odd (id INTEGER PRIMARY KEY, d DATE, i INTEGER, b BOOLEAN, f REAL);"
        "INSERT INTO odd VALUES (1, '', 'abc', 'maybe', 'x'), (2, 'n/a', 2.5, 'yes', '1,5'),"
        "(3, '2024-01-31', 3, 1, 1.5);");
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "odd";
    T->Open();
    std::vector<std::string> Shown;
    for (; !T->Eof(); T->Next()) {
        std::string Row;
        for (TField* F : T->Fields) Row += (Row.empty() ? "" : "|") + F->DisplayText();
        Shown.push_back(Row);
    }
    EXPECT_EQ(Shown, (std::vector<std::string>{"1||abc|maybe|x", "2|n/a|2.5|yes|1,5", "3|2024-01-31|3|True|1.5"}));

    T->First();
    EXPECT_EQ(T->FieldByName("i")->AsString(), "abc");
    const struct {
        const char* Field;
        std::function<void(TField*)> Read;
    } Reads[] = {{"i", [](TField* F) { F->AsInteger(); }},
                 {"b", [](TField* F) { F->AsBoolean(); }},
                 {"f", [](TField* F) { F->AsFloat(); }},
                 {"i", [](TField* F) { F->Value(); }}};
    for (const auto& R : Reads) {
        try {
            R.Read(T->FieldByName(R.Field));
            ADD_FAILURE() << R.Field << " read a value of another type";
        } catch (const EDatabaseError& E) {
            EXPECT_NE(E.Message.find(std::string("'") + R.Field + "'"), std::string::npos) << E.Message;
        }
    }
    T->Next();
    EXPECT_THROW(T->FieldByName("d")->AsDateTime(), EDatabaseError);
    try {
        T->FieldByName("d")->AsDateTime();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("n/a"), std::string::npos) << E.Message;
    }
}

}  // namespace
