// Databases and the session: how closing a database reaches the datasets open on it.
#include <gtest/gtest.h>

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

}  // namespace
