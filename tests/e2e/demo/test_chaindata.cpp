// The demo's data: the sample database made on first run, and chains opened on existing files,
// on real SQLite files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <vcldb/driver.h>

#include "chaindata.h"
#include "sampledb.h"
#include "schema.h"
#include "testdatabase.h"

using namespace demo;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, made before the test and deleted after it, so that no
// database file is carried from one test to the next. The helpers build paths in that folder,
// count a data set's rows by walking it, and turn a thrown exception into its message.
class DemoData : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test's name does
        // the same for the tests within one program.
        Folder = fs::temp_directory_path() / ("ramelo-demo-test-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown can leave a folder behind, and process ids are reused.
        // A stale sample.db would make EnsureSampleDatabase return false where a test expects a
        // new file.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    std::string File(const std::string& Name) const { return (Folder / Name).string(); }

    // Walks the cursor from First to Eof, so the data set is left at its end and the levels linked
    // below it have moved along. A test that needs a certain master row afterwards has to go back
    // to it with First or Locate.
    static int Count(vcl::TDataSet* D) {
        int N = 0;
        for (D->First(); !D->Eof(); D->Next()) ++N;
        return N;
    }

    // Returns the text of the std::exception that F throws, or "(no error)" when F returns
    // normally. The callers search the result for a part of the message, so a call that fails to
    // throw makes the test fail as well.
    static std::string ErrorOf(const std::function<void()>& F) {
        try {
            F();
        } catch (const std::exception& E) {
            return E.what();
        }
        return "(no error)";
    }

    fs::path Folder;
};

TEST_F(DemoData, SampleDatabaseIsMadeOnceInAFolderOfItsOwn) {
    // Neither of the two folders exists yet, so success here also shows that missing parent
    // folders are made.
    const std::string Path = File("nested/deeper/sample.db");
    EXPECT_TRUE(EnsureSampleDatabase(Path));
    EXPECT_TRUE(fs::is_regular_file(Path));
    EXPECT_FALSE(EnsureSampleDatabase(Path)) << "an existing file is left as it is";
}

TEST_F(DemoData, SampleDatabasePathFollowsXdgDataHomeThenHome) {
    const char* OldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string SavedXdg = OldXdg ? OldXdg : "";
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(DefaultSampleDatabasePath(), "/data/x/ramelo-demo/sample.db");
    ::setenv("XDG_DATA_HOME", "", 1);
    const char* Home = std::getenv("HOME");
    // The expected path is built from HOME itself, so without that variable there is nothing to
    // compare with.
    if (Home) {
        EXPECT_EQ(DefaultSampleDatabasePath(), std::string(Home) + "/.local/share/ramelo-demo/sample.db");
    }
    // An unset variable is removed again rather than set to an empty string, so tests that run
    // later in this process find the environment as it was.
    if (OldXdg) ::setenv("XDG_DATA_HOME", SavedXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(DemoData, SampleChainFollowsItsMasters) {
    auto D = TChainData::Sample(File("sample.db"), false);
    ASSERT_EQ(D->Levels().size(), 3u);
    vcl::TDataSet* Customers = D->Levels()[0].DataSet;
    vcl::TDataSet* Orders = D->Levels()[1].DataSet;
    EXPECT_EQ(Count(Customers), 12);
    int Without = 0;
    // Moving Customers moves the linked Orders too, so the inner count covers the current
    // customer, and the comparison adds 1 for a customer without orders. If the link did not
    // filter, each count would be the size of the whole orders table and Without would stay 0.
    for (Customers->First(); !Customers->Eof(); Customers->Next()) Without += Count(Orders) == 0;
    EXPECT_GE(Without, 2) << "some customers have no orders";
    EXPECT_EQ(D->LastDataSource(), D->Levels()[2].Source);
}

TEST_F(DemoData, OnlyTheDisplayFieldsMakeUpANodesText) {
    auto D = TChainData::Sample(File("sample.db"), false);
    vcl::TDataSet* Customers = D->Levels()[0].DataSet;
    EXPECT_FALSE(Customers->FieldByName("id")->Visible());
    EXPECT_TRUE(Customers->FieldByName("name")->Visible());
    // Closing and opening again shows that hidden columns do not come back when the data set is
    // reopened.
    Customers->Close();
    Customers->Open();
    EXPECT_FALSE(Customers->FieldByName("email")->Visible()) << "also after reopening";
}

TEST_F(DemoData, QueryLevelHoldsTheSameOrdersAsTheTable) {
    const std::string Path = File("sample.db");
    auto Tables = TChainData::Sample(Path, false);
    auto Queries = TChainData::Sample(Path, true);
    // Without this cast the loop below could compare two table chains and still pass, so it first
    // proves that the flag made level 1 a query.
    ASSERT_NE(dynamic_cast<vcl::TQuery*>(Queries->Levels()[1].DataSet), nullptr);
    for (int Customer = 1; Customer <= 12; ++Customer) {
        // Both chains are put on the same customer by key, not by position, so the two counts
        // belong to the same master whatever order the rows come in.
        for (auto* D : {Tables.get(), Queries.get()})
            ASSERT_TRUE(D->Levels()[0].DataSet->Locate("id", vcl::Variant(Customer), {}));
        EXPECT_EQ(Count(Tables->Levels()[1].DataSet), Count(Queries->Levels()[1].DataSet)) << "customer " << Customer;
    }
}

TEST_F(DemoData, ChainOnAnExistingFileTakesThePrimaryKeyAsMasterFields) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    // orders(customer_id) names just the detail's side of the link. The master's side is not in
    // the text, so the count for customer 4 comes out right only if id was taken from the primary
    // key of customers.
    auto D = TChainData::Open(Path, ParseChain("customers(id) > orders(customer_id) > items(order_id)"), true);
    vcl::TDataSet* Customers = D->Levels()[0].DataSet;
    ASSERT_TRUE(Customers->Locate("id", vcl::Variant(4), {}));
    EXPECT_EQ(Count(D->Levels()[1].DataSet), 4);
    // The link field repeats the master's key in each row below it, so it is kept out of the
    // node's text, while an ordinary column such as status stays.
    EXPECT_FALSE(D->Levels()[1].DataSet->FieldByName("customer_id")->Visible());
    EXPECT_TRUE(D->Levels()[1].DataSet->FieldByName("status")->Visible());
}

TEST_F(DemoData, ChainOnAServerDatabaseOpensByItsUri) {
    SKIP_WITHOUT_DRIVER("POSTGRESQL");
    // The serial keys count from 1, so Ada is customer 1 and Bob customer 2. The orders carry
    // customer_id 1, 1 and 2, which gives Ada two orders and Bob one.
    vcltest::TTestDatabase Db("POSTGRESQL",
                              "CREATE TABLE customers (id SERIAL PRIMARY KEY, name TEXT);"
                              "CREATE TABLE orders (id SERIAL PRIMARY KEY, customer_id INTEGER, status TEXT);"
                              "CREATE INDEX orders_customer ON orders (customer_id);"
                              "INSERT INTO customers (name) VALUES ('Ada'), ('Bob');"
                              "INSERT INTO orders (customer_id, status) VALUES (1, 'open'), (1, 'paid'), (2, 'open');");
    for (bool Query : {false, true}) {
        auto D = TChainData::Open(Db.Path(), ParseChain("customers > orders(customer_id)"), Query);
        EXPECT_EQ(Count(D->Levels()[0].DataSet), 2);
        // Count left the customers at their end; going back to the first row makes the detail
        // count below Ada's.
        D->Levels()[0].DataSet->First();
        EXPECT_EQ(Count(D->Levels()[1].DataSet), 2) << "Ada's orders, query " << Query;
    }
}

TEST_F(DemoData, AChainOnAServerDatabaseIsCheckedAgainstItsTablesAndMustBeNamed) {
    SKIP_WITHOUT_DRIVER("POSTGRESQL");
    vcltest::TTestDatabase Db("POSTGRESQL",
                              "CREATE TABLE customers (id SERIAL PRIMARY KEY, name TEXT);"
                              "CREATE TABLE orders (id SERIAL PRIMARY KEY, customer_id INTEGER REFERENCES customers, status TEXT);"
                              "CREATE INDEX orders_customer ON orders (customer_id);");
    // The first chain has a wrong link field on a real table, the next a table that does not
    // exist. In both cases the message has to name the part that is wrong.
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Db.Path(), ParseChain("customers > orders(client_id)"), false); })
                  .find("table 'orders' has no field 'client_id'"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Db.Path(), ParseChain("customers > invoices(customer_id)"), false); })
                  .find("Table 'invoices' does not exist"),
              std::string::npos);
    // The picker passed here would accept the first offer, and the tables do have a foreign key to
    // follow. The empty chain is still refused, unlike on an SQLite file, where the picker is
    // asked.
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Db.Path(), {}, false, false, [](const auto& Offers) { return Offers.front(); }); })
                  .find("must be named with --chain"),
              std::string::npos);
    auto D = TChainData::Open(Db.Path(), ParseChain("customers > orders(customer_id)"), false);
    // The cast gives a TTable because the query flag is false; the index was found by its field,
    // as the chain text does not mention it.
    EXPECT_EQ(dynamic_cast<vcl::TTable*>(D->Levels()[1].DataSet)->IndexName(), "orders_customer");
}

TEST_F(DemoData, TheSampleIsLoadedIntoAServerDatabaseOnlyWhenItHasNoTables) {
    SKIP_WITHOUT_DRIVER("POSTGRESQL");
    vcltest::TTestDatabase Empty("POSTGRESQL", "");
    EXPECT_TRUE(EnsureSampleDatabase(Empty.Path()));
    // The first call created the tables, so the second finds a database in use and leaves it
    // alone.
    EXPECT_FALSE(EnsureSampleDatabase(Empty.Path()));
    auto D = TChainData::Sample(Empty.Path(), false);
    EXPECT_EQ(Count(D->Levels()[0].DataSet), std::stoi(Empty.Scalar("SELECT count(*) FROM customers")));
    // The insert gives no id, so the server's sequence supplies it. If loading the sample with its
    // own ids had left the sequence at its start, this key would collide with an existing
    // customer.
    EXPECT_NO_THROW(Empty.Exec("INSERT INTO customers (name, city, country) VALUES ('New', 'Town', 'Land')"))
        << "a new key follows the sample's";

    // One unrelated table is enough for the database to count as in use.
    vcltest::TTestDatabase Used("POSTGRESQL", "CREATE TABLE notes (id SERIAL PRIMARY KEY)");
    EXPECT_FALSE(EnsureSampleDatabase(Used.Path()));
    // Asks the server's catalog directly, so a customers table created in spite of the false
    // result would be noticed.
    EXPECT_EQ(Used.Scalar("SELECT count(*) FROM pg_class WHERE relname = 'customers'"), "0") << "the user's database stays as it is";
}

TEST_F(DemoData, NamesFromTheCommandLineAreQuotedNotPasted) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    // The whole text, semicolon and second statement included, has to come back as one name in the
    // message. ParseChain runs inside ErrorOf too, so the refusal may come from the parser or from
    // Open. Reading items afterwards shows that the statement never ran.
    const std::string E = ErrorOf([&] { TChainData::Open(Path, ParseChain("customers; DROP TABLE items"), false); });
    EXPECT_NE(E.find("customers; DROP TABLE items"), std::string::npos) << E;
    auto D = TChainData::Sample(Path, false);
    EXPECT_GT(Count(D->Levels()[2].DataSet), 0) << "items still there";
}

TEST_F(DemoData, FilesThatCannotBeBrowsedSayWhy) {
    const std::string Text = File("notes.txt");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Open reads it.
    std::ofstream(Text) << "This is a text file, not a database, and it is long enough to have a header.\n";
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Text, ParseChain("a"), false); }).find("not a database"),
              std::string::npos);
    // SQLite can create a missing file when it opens one, which would turn a mistyped path into an
    // empty database. The last check of this test makes sure that no such file appears.
    EXPECT_NE(ErrorOf([&] { TChainData::Open(File("missing.db"), ParseChain("a"), false); }).find("no such file"),
              std::string::npos);
    const std::string Shop = File("shop.db");
    EnsureSampleDatabase(Shop);
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Shop, ParseChain("clients"), false); }).find("clients"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Shop, ParseChain("customers > orders(client_id)"), false); })
                  .find("client_id"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(File("missing.db"))) << "a missing file is not created";
}

TEST_F(DemoData, TwoChainsOpenAtOnceEachReadTheirOwnFileNotTheFirstOnesDatabase) {
    const std::string Shop = File("shop.db"), Notes = File("notes.db");
    EnsureSampleDatabase(Shop);
    {
        vcl::TConnectionOptions O;
        O.Path = Notes;
        // The file does not exist yet, so the connection must be allowed to make it.
        O.Create = true;
        vcl::OpenConnection("SQLITE", O)->ExecuteScript("CREATE TABLE notes(id INTEGER PRIMARY KEY, t TEXT); INSERT INTO notes(t) VALUES ('x');");
    }
    auto First = TChainData::Sample(Shop, false);
    auto Second = TChainData::Open(Notes, ParseChain("notes"), false);
    // The second chain is read first and the first one after it. A connection shared between them
    // would show up either as a missing notes table or as a wrong count of customers.
    EXPECT_EQ(Count(Second->Levels()[0].DataSet), 1);
    EXPECT_EQ(Count(First->Levels()[0].DataSet), 12);
}

TEST_F(DemoData, EachLevelIsOrderedThroughItsIndexBelowItsMaster) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    auto D = TChainData::Open(Path, ParseChain("customers order city > orders(customer_id) order status, order_no"), false);
    auto* Orders = dynamic_cast<vcl::TTable*>(D->Levels()[1].DataSet);
    ASSERT_NE(Orders, nullptr);
    // The link field is put in front of the fields of the order clause. Rows of one customer then
    // lie together, sorted by status and, within a status, by order_no.
    EXPECT_EQ(Orders->IndexFieldNames(), "customer_id;status;order_no");
    auto Plain = TChainData::Open(Path, ParseChain("customers > orders(customer_id) > items(order_id)"), false);
    EXPECT_EQ(dynamic_cast<vcl::TTable*>(Plain->Levels()[1].DataSet)->IndexName(), "orders_by_customer")
        << "the named index on the link field, where a move finds it";
    vcl::TConnectionOptions O;
    O.Path = Path;
    // The index on order_id alone is replaced by one that also holds product. Wider is opened only
    // after this, so its index is chosen on the changed schema.
    vcl::OpenConnection("SQLITE", O)->ExecuteScript(
        "DROP INDEX items_by_order; CREATE INDEX items_by_order_product ON items(order_id, product)");
    auto Wider = TChainData::Open(Path, ParseChain("customers > orders(customer_id) > items(order_id)"), false);
    auto* Items = dynamic_cast<vcl::TTable*>(Wider->Levels()[2].DataSet);
    EXPECT_EQ(Items->IndexName(), "") << "an index with more than the link fields is not one a move can write";
    // With no index name to use, the level falls back to naming the link field itself.
    EXPECT_EQ(Items->IndexFieldNames(), "order_id");
    vcl::TDataSet* Customers = D->Levels()[0].DataSet;
    std::vector<std::string> Cities;
    for (Customers->First(); !Customers->Eof(); Customers->Next()) {
        Cities.push_back(Customers->FieldByName("city")->AsString());
        // The list starts anew for each customer, as the order holds only among the rows below one
        // master. Status and order_no are joined into one string, so a single comparison checks
        // both.
        std::vector<std::string> Keys;
        for (Orders->First(); !Orders->Eof(); Orders->Next())
            Keys.push_back(Orders->FieldByName("status")->AsString() + "|" + Orders->FieldByName("order_no")->AsString());
        EXPECT_TRUE(std::is_sorted(Keys.begin(), Keys.end()));
    }
    EXPECT_TRUE(std::is_sorted(Cities.begin(), Cities.end()));
    // An empty list counts as sorted, so the size shows that the loop really read the twelve
    // customers.
    EXPECT_EQ(Cities.size(), 12u);
}

TEST_F(DemoData, RowTextShowsTheChosenColumnsElseAllButLinksAndKeys) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    // Braces choose the columns of one level, here of the orders, and Order_No matches the column
    // order_no in spite of its capitals. The other two levels get the default choice.
    auto D = TChainData::Open(Path, ParseChain("customers > orders(customer_id){Order_No, status} > items(order_id)"), false);
    // Collects the names in field order, so the comparisons below check the order of the columns
    // as well as the choice.
    auto Visible = [](vcl::TDataSet* DataSet) {
        std::vector<std::string> Names;
        for (int I = 0; I < DataSet->FieldCount(); ++I)
            if (DataSet->Fields[I]->Visible()) Names.push_back(DataSet->Fields[I]->FieldName());
        return Names;
    };
    // The key id is left out. The email is shown here, although the chain made by Sample hides it.
    EXPECT_EQ(Visible(D->Levels()[0].DataSet), (std::vector<std::string>{"name", "city", "country", "email"}));
    EXPECT_EQ(Visible(D->Levels()[1].DataSet), (std::vector<std::string>{"order_no", "status"}));
    EXPECT_EQ(Visible(D->Levels()[2].DataSet), (std::vector<std::string>{"product", "quantity", "unit_price"}));
    // Both columns are also in the second set, so leaving those out would leave nothing to
    // display. The names then come back in lower case.
    EXPECT_EQ(DefaultDisplayFields({"PlaylistId", "TrackId"}, {"playlistid", "trackid"}),
              (std::set<std::string>{"playlistid", "trackid"}))
        << "a level of nothing but keys shows them";
}

TEST_F(DemoData, ATableMetAgainOnTheChainHasANumberedTitle) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    auto D = TChainData::Open(Path, ParseChain("customers > customers(id) > orders(customer_id)"), false);
    EXPECT_EQ(D->Levels()[0].Title, "customers");
    // Numbering starts with the second use of a table: the first keeps its plain name, and orders,
    // used once, gets no number.
    EXPECT_EQ(D->Levels()[1].Title, "customers (2)");
    EXPECT_EQ(D->Levels()[2].Title, "orders");
}

TEST_F(DemoData, WithoutAChainThePickerChoosesAmongTheForeignKeyChains) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    std::vector<std::string> Offered;
    // An empty chain makes Open call the picker. This one notes each offer as text and then takes
    // the first.
    auto D = TChainData::Open(Path, {}, false, false, [&](const auto& Offers) {
        for (const auto& C : Offers) Offered.push_back(ChainText(C));
        return Offers.front();
    });
    // Comparing the whole list shows that the full chain is offered once and its shorter parts,
    // such as customers > orders, are not.
    EXPECT_EQ(Offered, (std::vector<std::string>{"customers > orders(customer_id) > items(order_id)"}));
    EXPECT_EQ(D->Levels().size(), 3u);
    // A picker that returns no levels has chosen nothing, and Open reports that instead of opening
    // an empty chain.
    EXPECT_NE(ErrorOf([&] { TChainData::Open(Path, {}, false, false, [](const auto&) { return std::vector<TChainLevel>{}; }); })
                  .find("no chain chosen"),
              std::string::npos);
}

TEST_F(DemoData, AReadOnlyDatabaseBrowsesAndRefusesToWrite) {
    const std::string Path = File("shop.db");
    EnsureSampleDatabase(Path);
    auto D = TChainData::Sample(Path, false, true);
    EXPECT_TRUE(D->ReadOnly());
    vcl::TDataSet* Customers = D->Levels()[0].DataSet;
    EXPECT_EQ(Count(Customers), 12);
    // The test does not fix which of the three calls refuses; it is enough that one of them throws
    // before the change is stored.
    EXPECT_NE(ErrorOf([&] {
                  Customers->Edit();
                  Customers->FieldByName("name")->SetAsString("changed");
                  Customers->Post();
              }),
              "(no error)");
    // The refused change may have left the data set in edit state, so it is dropped before the
    // chain is closed.
    Customers->Cancel();
    // Making the sample means writing, so a read-only start on a file that does not exist has to
    // fail and must not leave a file behind.
    EXPECT_NE(ErrorOf([&] { TChainData::Sample(File("none.db"), false, true); }).find("cannot be made"), std::string::npos);
    EXPECT_FALSE(fs::exists(File("none.db")));
}

TEST_F(DemoData, PathsThatAreNoDatabaseFileSayWhatTheyAre) {
    fs::create_directory(File("folder"));
    ::mkfifo(File("fifo").c_str(), 0600);
    EXPECT_EQ(DatabaseFileProblem(File("folder")), "is a folder, not a database file");
    EXPECT_EQ(DatabaseFileProblem(File("fifo")), "is a FIFO, not a database file");
    EXPECT_EQ(DatabaseFileProblem("/dev/null"), "is a device, not a database file");
    EXPECT_EQ(DatabaseFileProblem(File("missing.db")), "no such file");
    // An open for reading would wait until something writes to the FIFO, so the kind of path has
    // to be found out beforehand.
    EXPECT_NE(ErrorOf([&] { TChainData::Sample(File("fifo"), false); }).find("FIFO"), std::string::npos)
        << "the sample's file too";
}

TEST_F(DemoData, ASampleFileThatIsNotTheSamplePointsToOpen) {
    const std::string Other = File("music.db");
    {
        vcl::TConnectionOptions O;
        O.Path = Other;
        O.Create = true;
        vcl::OpenConnection("SQLITE", O)->ExecuteScript("CREATE TABLE artists(id INTEGER PRIMARY KEY, name TEXT)");
    }
    // This is a sound SQLite file, so the refusal has to come from looking at its tables rather
    // than from a failed open. The message also repeats the path behind --open, so that it can be
    // used as it stands.
    EXPECT_NE(ErrorOf([&] { TChainData::Sample(Other, false); }).find("not the demo's sample database"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { TChainData::Sample(Other, false); }).find("use --open " + Other), std::string::npos);
}

}  // namespace
