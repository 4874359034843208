// Databases and the session: how closing a database reaches the datasets open on it, and
// what opening one does to its file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Without KeepConnections a temporary database is freed when its last dataset closes; when the
// database itself closes that dataset, it must not be freed under its own Close.
TEST(Databases, RegressionClosingATemporaryDatabaseThatKeepsNoConnectionDoesNotFreeItWhileClosing) {
    vcltest::TTempDatabase Db("CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1);");
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "t";
    struct TRestore {
        ~TRestore() { Session->KeepConnections = true; }
    } Restore;
    Session->KeepConnections = false;
    T->Open();
    TDatabase* D = T->Database();
    ASSERT_TRUE(D->Temporary());
    D->Close();
    EXPECT_FALSE(T->Active);
    EXPECT_FALSE(D->Connected);
    EXPECT_EQ(Session->FindDatabase(Db.Path()), D) << "closed, not freed: the session drops it later";
    T->Open();
    EXPECT_EQ(T->RecordCount(), 1);
    T->Close();
    EXPECT_EQ(Session->FindDatabase(Db.Path()), nullptr) << "an ordinary last close still frees it";
}

std::string FileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

bool HasSideFiles(const std::string& Path) {
    for (const char* Suffix : {"-wal", "-shm", "-journal"})
        if (std::filesystem::exists(Path + Suffix)) return true;
    return false;
}

// The journal mode the file has, as a connection opened afresh reads it.
std::string JournalMode(const vcltest::TTempDatabase& Db) {
    const auto C = Db.Connect();
    TStatementHandle S = C->Prepare("PRAGMA journal_mode");
    return S->Step() ? S->Value(0).AsString() : std::string();
}

const char* BrowseScript = "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b');";

// Every open switched the file to WAL, which rewrites its header for good and cannot be done
// on a file that may only be read.
TEST(Databases, RegressionBrowsingLeavesTheFileAsItWasJournalModeIncluded) {
    vcltest::TTempDatabase Db(BrowseScript);
    const std::string Before = FileBytes(Db.Path());
    {
        TComponent Owner(nullptr);
        auto* T = new TTable(&Owner);
        T->DatabaseName = Db.Path();
        T->TableName = "t";
        T->Open();
        for (; !T->Eof(); T->Next()) {
        }
        EXPECT_TRUE(T->Locate("v", Variant("a"), {}));
        T->Refresh();
        EXPECT_EQ(T->RecordCount(), 2);
        EXPECT_TRUE(T->CanModify());
        EXPECT_FALSE(HasSideFiles(Db.Path()));
    }
    Session->DropConnections();
    EXPECT_EQ(JournalMode(Db), "delete");
    EXPECT_TRUE(FileBytes(Db.Path()) == Before) << "the file changed";
    EXPECT_FALSE(HasSideFiles(Db.Path()));
}

TEST(Databases, TheJournalModeParameterSetsItAndTakesOnlyAModeName) {
    vcltest::TTempDatabase Db(BrowseScript);
    TComponent Owner(nullptr);
    auto* D = new TDatabase(&Owner);
    D->DatabaseName = "journal";
    D->Params->Add("PATH=" + Db.Path());
    D->Params->Add("JOURNAL MODE=wal");
    D->Open();
    EXPECT_EQ(JournalMode(Db), "wal");
    D->Close();
    D->Params->Clear();
    D->Params->Add("PATH=" + Db.Path());
    D->Params->Add("JOURNAL MODE=DELETE; DROP TABLE t");
    EXPECT_THROW(D->Open(), EDatabaseError);
    EXPECT_FALSE(D->Connected);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM t"), "2");
}

// A connection opened read-only on a WAL file cannot remove the -wal and -shm it makes when
// it closes, so asking to only read such a file left them beside it for good.
TEST(Databases, RegressionAWalFileAskedToBeReadOnlyKeepsNoSideFilesAndTakesNoWrite) {
    vcltest::TTempDatabase Folder;
    const std::string Path = Folder.Dir() + "/wal.db";
    {
        TConnectionOptions O;
        O.Path = Path;
        O.Create = true;
        O.JournalMode = "WAL";
        OpenConnection("SQLITE", O)->ExecuteScript(BrowseScript);
    }
    ASSERT_FALSE(HasSideFiles(Path));
    const std::string Before = FileBytes(Path);
    {
        TComponent Owner(nullptr);
        auto* D = new TDatabase(&Owner);
        D->DatabaseName = "asked-read-only";
        D->Params->Add("PATH=" + Path);
        D->Params->Add("READ ONLY=TRUE");
        auto* T = new TTable(&Owner);
        T->DatabaseName = "asked-read-only";
        T->TableName = "t";
        T->Open();
        EXPECT_TRUE(D->Connection().ReadOnly());
        EXPECT_EQ(T->RecordCount(), 2);
        EXPECT_THROW(D->Connection().Execute("DELETE FROM t"), EDatabaseError);
    }
    EXPECT_FALSE(HasSideFiles(Path));
    EXPECT_TRUE(FileBytes(Path) == Before) << "the file changed";
}

// A folder the program may not write holds no journal: the database in it opens read-only
// instead of failing at the first write.
TEST(Databases, RegressionAFileInAFolderThatCannotBeWrittenOpensReadOnly) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder: permission bits cannot make one read-only";
    vcltest::TTempDatabase Db(BrowseScript);
    ASSERT_EQ(::chmod(Db.Dir().c_str(), 0555), 0);
    struct TRestore {
        const std::string& Dir;
        ~TRestore() { ::chmod(Dir.c_str(), 0755); }
    } Restore{Db.Dir()};
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "t";
    T->Open();
    EXPECT_EQ(T->RecordCount(), 2);
    EXPECT_FALSE(T->CanModify());
    try {
        T->Edit();
        ADD_FAILURE() << "a read-only database took a write";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("read-only"), std::string::npos) << E.Message;
    }
}

}  // namespace
