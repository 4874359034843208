// Destroying data sources, datasets and databases: a detail that cannot follow its vanishing
// master, or a handler that raises on the way, never lets an error out of a destructor.
#include <gtest/gtest.h>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Deletes one end of a master-detail link, or a database with an open table, and checks that the
// other side is left closed, without an error escaping. The master's g selects details by mg, so
// each master record has exactly one detail. The fixture opens the master; OpenDetail adds a
// linked table or query; handlers that raise are attached only after opening, so they act on the
// teardown and not on the setup.
const char* Script =
    "CREATE TABLE m (id INTEGER PRIMARY KEY, g INTEGER);"
    "CREATE TABLE d (id INTEGER PRIMARY KEY, mg INTEGER, v INTEGER);"
    "CREATE INDEX d_mg ON d (mg);"
    "INSERT INTO m VALUES (1, 10), (2, 20);"
    "INSERT INTO d VALUES (1, 10, 0), (2, 20, 0);";

// Refuse leaves by the silent EAbort, Fail by an ordinary database error, so both kinds of
// exception are tried in a destructor's path.
struct TRaiser {
    void Refuse(TDataSet*) { Abort(); }
    void Fail(TObject*, TField*) { DatabaseError("handler failed"); }
};

class DestroyingMasters : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TRaiser Raiser;
    TTable* Master = nullptr;
    TDataSource* MasterSource = nullptr;

    void SetUp() override {
        Master = new TTable(&Owner);
        Master->DatabaseName = Db.Path();
        Master->TableName = "m";
        Master->Open();
        MasterSource = new TDataSource(&Owner);
        MasterSource->DataSet = Master;
    }
    // Both forms select the same rows. The query takes :g from the master field of that name; the
    // table matches g against mg, the column of index d_mg. The link is made before Open, so the
    // first read is already limited to the master's current record. Owner keeps the result.
    TDataSet* OpenDetail(bool AsQuery) {
        TDBDataSet* D = nullptr;
        if (AsQuery) {
            auto* Q = new TQuery(&Owner);
            Q->SQL->Add("SELECT id, v FROM d WHERE mg = :g");
            Q->DataSource = MasterSource;
            D = Q;
        } else {
            auto* T = new TTable(&Owner);
            T->TableName = "d";
            T->IndexName = "d_mg";
            T->MasterFields = "g";
            T->MasterSource = MasterSource;
            D = T;
        }
        D->DatabaseName = Db.Path();
        D->Open();
        return D;
    }
};

enum TVanishing : std::uint8_t { TheMasterSource, TheMasterDataSet };

struct VanishCase {
    const char* Name;
    bool Query;
    TVanishing What;
};

// The parameter is added here and not in the base, so that the plain TEST_F cases can use the base
// without one.
class DestroyingWithAFailingDetail : public DestroyingMasters, public ::testing::WithParamInterface<VanishCase> {};

// The detail re-reads for a master that goes away, inside the master's destructor; its table
// was dropped by another program, so the re-read fails. The destructor must not let that out.
TEST_P(DestroyingWithAFailingDetail, RegressionTheDetailEndsClosedAndTheDestructorRaisesNothing) {
    const VanishCase& C = GetParam();
    TDataSet* Detail = OpenDetail(C.Query);
    // The master stands on its first record, g = 10, which only detail 1 matches.
    ASSERT_EQ(Detail->RecordCount(), 1);
    // The detail is open and does not notice yet; its next read of the table is what fails.
    Db.Exec("DROP TABLE d");
    EXPECT_NO_THROW({
        if (C.What == TheMasterSource)
            delete MasterSource;
        else
            delete Master;
    });
    EXPECT_FALSE(Detail->Active);
    // A deleted source must be forgotten, or the detail would hold a dangling pointer. When only
    // the master table goes, the source still exists and the detail stays linked to it.
    EXPECT_EQ(Detail->GetDataSource(), C.What == TheMasterSource ? nullptr : MasterSource);
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyingWithAFailingDetail,
                         ::testing::Values(VanishCase{"TableMasterSource", false, TheMasterSource},
                                           VanishCase{"TableMasterDataSet", false, TheMasterDataSet},
                                           VanishCase{"QueryMasterSource", true, TheMasterSource},
                                           VanishCase{"QueryMasterDataSet", true, TheMasterDataSet}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DestroyingMasters, RegressionADetailWhoseHandlerRefusesToReopenEndsClosedWhenItsMasterSourceGoes) {
    TDataSet* Detail = OpenDetail(false);
    // Set while the detail is open, so the first open it can refuse is the one caused by losing
    // the master source.
    Detail->BeforeOpen = TDataSetNotifyEvent(&Raiser, &TRaiser::Refuse);
    EXPECT_NO_THROW(delete MasterSource);
    EXPECT_FALSE(Detail->Active);
    // With the handler still in place, the Open below would be refused as well.
    Detail->BeforeOpen = {};
    Detail->Open();
    EXPECT_EQ(Detail->RecordCount(), 2) << "unlinked, it holds every record";
}

TEST_F(DestroyingMasters, RegressionADetailWhoseDataChangeHandlerRaisesEndsClosedWhenItsMasterGoes) {
    TDataSet* Detail = OpenDetail(false);
    auto* DetailSource = new TDataSource(&Owner);
    DetailSource->DataSet = Detail;
    // Assigned after DataSet, so that attaching the source cannot set off the handler.
    DetailSource->OnDataChange = TDataChangeEvent(&Raiser, &TRaiser::Fail);
    EXPECT_NO_THROW(delete Master);
    EXPECT_FALSE(Detail->Active);
    EXPECT_EQ(DetailSource->State(), dsInactive) << "its data source was told";
}

// A form frees its components last made first: here the data sources before their tables.
// The details then are being destroyed themselves and do not re-read at all.
TEST_F(DestroyingMasters, RegressionAnOwnerFreeingDataSourcesBeforeTheirTablesRunsNoDetailHandler) {
    auto* Form = new TComponent(nullptr);
    auto* M = new TTable(Form);
    M->DatabaseName = Db.Path();
    M->TableName = "m";
    auto* D = new TTable(Form);
    D->DatabaseName = Db.Path();
    D->TableName = "d";
    D->IndexName = "d_mg";
    D->MasterFields = "g";
    auto* Source = new TDataSource(Form);
    Source->DataSet = M;
    D->MasterSource = Source;
    M->Open();
    D->Open();
    // Set only now, because Refuse in BeforeOpen would have stopped D->Open above.
    D->BeforeOpen = TDataSetNotifyEvent(&Raiser, &TRaiser::Refuse);
    D->AfterScroll = TDataSetNotifyEvent(&Raiser, &TRaiser::Refuse);
    EXPECT_NO_THROW(delete Form);
}

TEST_F(DestroyingMasters, RegressionADatabaseWhoseDataSetRefusesToCloseClosesItAllTheSame) {
    // Has no owner because the test deletes it itself. The table finds it by the name "sales", not
    // by a path.
    auto* Database = new TDatabase(nullptr);
    Database->DatabaseName = "sales";
    Database->Params->Add("PATH=" + Db.Path());
    auto* T = new TTable(&Owner);
    T->DatabaseName = "sales";
    T->TableName = "m";
    T->Open();
    T->BeforeClose = TDataSetNotifyEvent(&Raiser, &TRaiser::Refuse);
    // Close passes the refusal on and leaves the table open. The destructor cannot stop halfway:
    // it closes the table regardless and clears its Database pointer, which would otherwise
    // dangle.
    EXPECT_THROW(Database->Close(), EAbort) << "closing on its own may be refused";
    EXPECT_TRUE(T->Active);
    EXPECT_NO_THROW(delete Database);
    EXPECT_FALSE(T->Active);
    EXPECT_EQ(T->Database(), nullptr);
}

}  // namespace
