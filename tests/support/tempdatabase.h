// A database file in a temporary folder, made from an SQL script, removed with its folder at
// the end. Tests of every layer above the database use it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "vcldb/dbtables.h"
#include "vcldb/driver.h"

namespace vcltest {

class TTempDatabase {
public:
    // Creates the folder and the file "test.db" in it, and runs Script on it.
    explicit TTempDatabase(const std::string& Script = {}) {
        std::string Pattern = (std::filesystem::temp_directory_path() / "vcldb-XXXXXX").string();
        if (!::mkdtemp(Pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        FDir = Pattern;
        FPath = (std::filesystem::path(FDir) / "test.db").string();
        vcl::TConnectionOptions O;
        O.Path = FPath;
        O.Create = true;
        FConnection = vcl::OpenConnection("SQLITE", O);
        if (!Script.empty()) FConnection->ExecuteScript(Script);
    }
    // Drops the session's idle connections to the file, then removes the folder.
    ~TTempDatabase() {
        FConnection.reset();
        if (vcl::Session) vcl::Session->DropConnections();
        std::error_code Ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, Ignored);
        std::filesystem::remove_all(FDir, Ignored);
    }
    TTempDatabase(const TTempDatabase&) = delete;
    TTempDatabase& operator=(const TTempDatabase&) = delete;

    const std::string& Path() const { return FPath; }
    const std::string& Dir() const { return FDir; }

    // The fixture's own connection, beside those of the datasets under test.
    vcl::TDriverConnection& Connection() { return *FConnection; }
    void Exec(const std::string& Script) { FConnection->ExecuteScript(Script); }
    // The first column of the first row of Sql, as text ("" when there is no row or it is null).
    std::string Scalar(const std::string& Sql) {
        vcl::TStatementHandle S = FConnection->Prepare(Sql);
        if (!S->Step()) return {};
        const vcl::Variant V = S->Value(0);
        return V.IsNull() ? std::string() : V.AsString();
    }
    // Another connection to the same file, e.g. to hold a lock.
    std::unique_ptr<vcl::TDriverConnection> Connect() const {
        vcl::TConnectionOptions O;
        O.Path = FPath;
        return vcl::OpenConnection("SQLITE", O);
    }

private:
    std::string FDir;
    std::string FPath;
    std::unique_ptr<vcl::TDriverConnection> FConnection;
};

}  // namespace vcltest
