// TDBText: a label that shows a field of its data source's current record and follows it.
#include <gtest/gtest.h>

#include <algorithm>

#include <vcldb/dbctrls.h>

#include "tempdatabase.h"

using namespace vcl;

namespace {

// Drives a label bound to a table through a data source. The constructor links all three while the
// table is closed; each test then opens, moves, edits or relinks and reads Caption, without ever
// setting the text itself. Owner is declared after Db, so it goes first and its components are
// gone before the database is.
class DBText : public testing::Test {
protected:
    DBText()
        : Db("CREATE TABLE cities (id INTEGER PRIMARY KEY, name TEXT, founded INTEGER);"
             "INSERT INTO cities VALUES (1, 'Lyon', -43), (2, 'Turku', 1229), (3, NULL, 1000);") {
        Table = new TTable(&Owner);
        Table->DatabaseName = Db.Path();
        Table->TableName = "cities";
        Source = new TDataSource(&Owner);
        Source->DataSet = Table;
        Text = new TDBText(&Owner);
        Text->DataSource = Source;
        Text->DataField = "name";
    }

    vcltest::TTempDatabase Db;
    TComponent Owner{nullptr};
    TTable* Table;
    TDataSource* Source;
    TDBText* Text;
};

TEST_F(DBText, IsEmptyWhileTheDatasetIsClosed) {
    EXPECT_EQ(Text->Caption(), "");
    EXPECT_EQ(Text->Field(), nullptr);
}

TEST_F(DBText, ShowsTheFieldOfTheCurrentRecordAndFollowsMoves) {
    Table->Open();
    EXPECT_EQ(Text->Caption(), "Lyon");
    Table->Next();
    EXPECT_EQ(Text->Caption(), "Turku");
    Table->Next();
    EXPECT_EQ(Text->Caption(), "") << "a null value shows as nothing";
    Table->First();
    EXPECT_EQ(Text->Caption(), "Lyon");
    Table->Close();
    EXPECT_EQ(Text->Caption(), "");
}

TEST_F(DBText, FollowsEditsOfItsField) {
    Table->Open();
    Table->Edit();
    Table->FieldByName("name")->SetAsString("Lugdunum");
    // The label changes before any Post: setting the field is enough to notify it. Cancel must
    // notify it too, or the discarded text would stay on screen.
    EXPECT_EQ(Text->Caption(), "Lugdunum");
    Table->Cancel();
    EXPECT_EQ(Text->Caption(), "Lyon");
}

TEST_F(DBText, ControlsDisabledHoldTheTextUntilEnabled) {
    Table->Open();
    Table->DisableControls();
    Table->Next();
    // The cursor is already on Turku; only the notice to the label is held back, and
    // EnableControls delivers it.
    EXPECT_EQ(Text->Caption(), "Lyon");
    Table->EnableControls();
    EXPECT_EQ(Text->Caption(), "Turku");
}

TEST_F(DBText, ChangingTheFieldOrTheSourceShowsTheNewOne) {
    Table->Open();
    Text->DataField = "founded";
    EXPECT_EQ(Text->Caption(), "-43");
    Text->DataField = "nonexistent";
    // A name that matches no field gives an empty label, not an exception.
    EXPECT_EQ(Text->Caption(), "");
    Text->DataField = "name";
    Text->DataSource = nullptr;
    EXPECT_EQ(Text->Caption(), "");
    Text->DataSource = Source;
    EXPECT_EQ(Text->Caption(), "Lyon");
}

TEST_F(DBText, ForgetsADataSourceThatIsDestroyed) {
    Table->Open();
    // Deleting an owned component also takes it off Owner's list, so it is not freed twice. The
    // label has to drop its pointer at this moment, since the checks below read through it.
    delete Source;
    EXPECT_EQ(Text->DataSource(), nullptr);
    EXPECT_EQ(Text->Caption(), "");
    Table->Next();  // nothing left to tell the label
}

TEST_F(DBText, PublishesItsDataSourceAndField) {
    const auto Props = TDBText::StaticClass()->Properties();
    auto Has = [&](const char* Name) {
        return std::any_of(Props.begin(), Props.end(), [&](const TPropInfo* P) { return P->Name == Name; });
    };
    EXPECT_TRUE(Has("DataField"));
    EXPECT_TRUE(Has("DataSource"));
    EXPECT_TRUE(Has("Caption"));
}

}  // namespace
