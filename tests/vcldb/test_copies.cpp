// Copies of records made by the engine (TDataSet::InsertCopy) on every driver: every value as
// stored, the source as it is when the copy is written, and the insert's states and events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// A column of a type and a value in it that reading into a field and writing it back would
// change, or could not write at all. Null stands for a case of the other engine.
struct TCopyCase {
    const char* What;
    const char* SQLiteType;
    const char* SQLiteValue;
    const char* ServerType;
    const char* ServerValue;
};

const TCopyCase CopyCases[] = {
    {"bytes with a NUL", "BLOB", "X'00FF10'", "BYTEA", "'\\x00ff10'"},
    {"a number in an untyped column", "", "42", nullptr, nullptr},
    {"a date and time as seconds since 1970", "DATETIME", "1700000000", nullptr, nullptr},
    {"a date and time as a julian day", "DATETIME", "2460000.25", nullptr, nullptr},
    {"ISO text with a T", "DATETIME", "'2026-01-05T10:20:30'", "TEXT", "'2026-01-05T10:20:30'"},
    {"a date without leading zeros", "DATE", "'2026-1-5'", nullptr, nullptr},
    {"fractional seconds", "DATETIME", "'2026-01-05 10:20:30.123'", "TIMESTAMP(3)", "'2026-01-05 10:20:30.123'"},
    {"a boolean of 2", "BOOLEAN", "2", nullptr, nullptr},
    {"true", nullptr, nullptr, "BOOLEAN", "true"},
    {"an integer beyond a double's", "NUMERIC", "9007199254740993", "NUMERIC(30, 0)", "123456789012345678901234567890"},
    {"a long fraction", "NUMERIC", "'0.1000000000000000055511151231257827'", "NUMERIC", "0.1000000000000000055511151231257827"},
    {"text in an INTEGER column", "INTEGER", "'n/a'", nullptr, nullptr},
    {"text with a NUL", "TEXT", "'a' || char(0) || 'b'", nullptr, nullptr},
    {"a real with an integral value", "REAL", "3.0", "DOUBLE PRECISION", "3"},
    {"an array", nullptr, nullptr, "INTEGER[]", "'{1,2,3}'"},
    {"an interval", nullptr, nullptr, "INTERVAL", "'1 day 02:03:04.5'"},
    {"a date and time with its zone", nullptr, nullptr, "TIMESTAMPTZ", "'2026-01-05 10:20:30.5+02'"},
    {"a date beyond any", nullptr, nullptr, "DATE", "'infinity'"},
    {"null", "INTEGER", "NULL", "INTEGER", "NULL"},
};

// Each case in a table of its own, its record's link 7, after a record that is not copied.
std::string CopyScript(bool Server) {
    std::string S;
    for (std::size_t I = 0; I < std::size(CopyCases); ++I) {
        const TCopyCase& C = CopyCases[I];
        const char* Type = Server ? C.ServerType : C.SQLiteType;
        if (!Type) continue;
        const std::string T = "copy_" + std::to_string(I);
        S += "CREATE TABLE " + T + " (id %KEY%, link INTEGER, c " + Type + ");";
        S += "INSERT INTO " + T + " (link) VALUES (6);";
        S += "INSERT INTO " + T + " (link, c) VALUES (7, " + (Server ? C.ServerValue : C.SQLiteValue) + ");";
    }
    return S;
}

const char* ItemScript =
    "CREATE TABLE item (id %KEY%, link INTEGER, g INTEGER GENERATED ALWAYS AS (link * 2) STORED, note TEXT, stamp TEXT);"
    "CREATE TABLE empty (id %KEY%, note TEXT);"
    "INSERT INTO item (link, note) VALUES (1, 'a'), (1, 'b'), (2, 'c');";

class Copies : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<vcltest::TTestDatabase> Db;
    TComponent Owner{nullptr};

    void Make(const std::string& Script) {
        SKIP_WITHOUT_DRIVER(GetParam());
        Db = std::make_unique<vcltest::TTestDatabase>(GetParam(), Script);
    }
    TTable* Table(const std::string& Name) {
        auto* T = new TTable(&Owner);
        T->DatabaseName = Db->Path();
        T->TableName = Name;
        T->Open();
        return T;
    }
    // A column's value in the record of Id as the engine holds it, through the test's own
    // connection: its storage class, literal and bytes on SQLite, its text on the server.
    std::string Stored(const std::string& Table, const std::string& Column, int Id) {
        const std::string C = Db->Connection().QuoteName(Column);
        const std::string Value = Db->Server() ? "coalesce(" + C + "::text, '<null>')" : "typeof(" + C + ") || ' ' || quote(" + C + ") || ' ' || hex(" + C + ")";
        return Db->Scalar("SELECT " + Value + " FROM " + Table + " WHERE id = " + std::to_string(Id));
    }
};

TEST_P(Copies, ACopyCarriesEveryColumnAsStored) {
    Make(CopyScript(GetParam() == std::string("POSTGRESQL")));
    if (!Db) return;
    for (std::size_t I = 0; I < std::size(CopyCases); ++I) {
        const TCopyCase& Case = CopyCases[I];
        if (!(Db->Server() ? Case.ServerType : Case.SQLiteType)) continue;
        SCOPED_TRACE(Case.What);
        const std::string Name = "copy_" + std::to_string(I);
        try {
            TTable* T = Table(Name);
            ASSERT_TRUE(T->Locate("link", Variant(7), {}));
            T->InsertCopy();
            EXPECT_EQ(T->State(), dsInsert);
            EXPECT_EQ(T->FieldByName("link")->AsInteger(), 7) << "the fields read the record copied";
            T->FieldByName("link")->SetAsInteger(8);
            T->Post();
            const int Copy = T->FieldByName("id")->AsInteger();
            EXPECT_EQ(Copy, 3) << "the copy has a key of its own and is current";
            EXPECT_EQ(Db->Scalar("SELECT link FROM " + Name + " WHERE id = 3"), "8") << "the assigned value";
            for (const TColumnInfo& C : Db->Connection().TableColumns(Name)) {
                if (C.Name == "id" || C.Name == "link") continue;
                EXPECT_EQ(Stored(Name, C.Name, Copy), Stored(Name, C.Name, 2)) << C.Name;
            }
        } catch (const EDatabaseError& E) {
            ADD_FAILURE() << E.Message;
        }
    }
}

TEST_P(Copies, TheEngineCopiesTheSourceAsItIsWhenTheCopyIsWritten) {
    Make(ItemScript);
    if (!Db) return;
    TTable* T = Table("item");
    ASSERT_TRUE(T->Locate("note", Variant("b"), {}));
    // Written elsewhere after the table read its records: the table still shows none.
    std::unique_ptr<TDriverConnection> Other = Db->Connect();
    Other->Execute("UPDATE item SET stamp = 'stamped' WHERE id = 2");
    ASSERT_TRUE(T->FieldByName("stamp")->IsNull());
    T->InsertCopy();
    T->FieldByName("link")->SetAsInteger(5);
    T->Post();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 4);
    EXPECT_EQ(Db->Scalar("SELECT link || ' ' || g || ' ' || note || ' ' || stamp FROM item WHERE id = 4"), "5 10 b stamped")
        << "the engine computed its generated column for the copy";
    EXPECT_EQ(T->FieldByName("stamp")->AsString(), "stamped") << "the copy is read back";

    // A source deleted before the copy is written leaves nothing written, and the copy open.
    ASSERT_TRUE(T->Locate("note", Variant("c"), {}));
    T->InsertCopy();
    Other->Execute("DELETE FROM item WHERE id = 3");
    EXPECT_THROW(T->Post(), EDatabaseError);
    EXPECT_EQ(T->State(), dsInsert);
    T->Cancel();
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM item"), "3");
}

// What the events told, in order.
struct TEventLog {
    static constexpr const char* Names[] = {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                            "AfterScroll",  "BeforeCancel", "AfterCancel"};
    std::vector<std::string> Told;
    template <int I>
    void Note(TDataSet*) {
        Told.push_back(Names[I]);
    }
    void Watch(TDataSet* D) {
        D->BeforeInsert = TDataSetNotifyEvent(this, &TEventLog::Note<0>);
        D->BeforeScroll = TDataSetNotifyEvent(this, &TEventLog::Note<1>);
        D->OnNewRecord = TDataSetNotifyEvent(this, &TEventLog::Note<2>);
        D->AfterInsert = TDataSetNotifyEvent(this, &TEventLog::Note<3>);
        D->AfterScroll = TDataSetNotifyEvent(this, &TEventLog::Note<4>);
        D->BeforeCancel = TDataSetNotifyEvent(this, &TEventLog::Note<5>);
        D->AfterCancel = TDataSetNotifyEvent(this, &TEventLog::Note<6>);
    }
};

TEST_P(Copies, ACopyIsInsertedWithTheEventsOfAnInsertAndOnlyWhereThereIsOneToCopy) {
    Make(ItemScript);
    if (!Db) return;
    TTable* T = Table("item");
    TEventLog Inserted, Copied;
    Inserted.Watch(T);
    T->Insert();
    T->Cancel();
    Copied.Watch(T);
    T->InsertCopy();
    EXPECT_EQ(T->FieldByName("note")->AsString(), "a");
    T->Cancel();
    EXPECT_EQ(Copied.Told, Inserted.Told);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 1) << "a copy cancelled leaves the source current";
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM item"), "3");

    // A handler that moves the table away from the record leaves nothing to copy.
    struct TMover {
        void Next(TDataSet* D) { D->Next(); }
    } Mover;
    T->BeforeInsert = TDataSetNotifyEvent(&Mover, &TMover::Next);
    EXPECT_THROW(T->InsertCopy(), EDatabaseError);
    EXPECT_EQ(T->State(), dsBrowse);
    T->BeforeInsert = nullptr;

    TTable* E = Table("empty");
    EXPECT_THROW(E->InsertCopy(), EDatabaseError);
    EXPECT_EQ(E->State(), dsBrowse);

    // A query writes through to its table but does not copy.
    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = Db->Path();
    Q->SQL->Add("SELECT id, link, note FROM item ORDER BY id");
    Q->RequestLive = true;
    Q->Open();
    Q->InsertCopy();
    try {
        Q->Post();
        ADD_FAILURE() << "a query copied a record";
    } catch (const EDatabaseError& Error) {
        EXPECT_NE(Error.Message.find("cannot copy"), std::string::npos) << Error.Message;
    }
    EXPECT_EQ(Q->State(), dsInsert);
    Q->Cancel();
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM item"), "3");
}

INSTANTIATE_TEST_SUITE_P(, Copies, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);

}  // namespace
