// Making the sample database from the script built into the program.
#include "sampledb.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <vcldb/driver.h>

#include "sampledata_sql.h"

namespace demo {

std::string DefaultSampleDatabasePath() {
    namespace fs = std::filesystem;
    // A variable that is set but empty counts as unset; otherwise the path would become relative
    // to the current directory.
    if (const char* Xdg = std::getenv("XDG_DATA_HOME"); Xdg && *Xdg)
        return (fs::path(Xdg) / "ramelo-demo" / "sample.db").string();
    if (const char* Home = std::getenv("HOME"); Home && *Home)
        return (fs::path(Home) / ".local" / "share" / "ramelo-demo" / "sample.db").string();
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; give the sample database's file with --db");
}

bool EnsureSampleDatabase(const std::string& Path) {
    namespace fs = std::filesystem;
    // Whatever already exists at Path is left as it is, without a look at its contents.
    if (fs::exists(Path)) return false;
    // A bare name such as "sample.db" has an empty parent path, and there is no folder to create.
    if (const fs::path Folder = fs::path(Path).parent_path(); !Folder.empty()) fs::create_directories(Folder);
    try {
        vcl::TConnectionOptions Options;
        Options.Path = Path;
        Options.Create = true;
        Options.JournalMode = "WAL";
        const auto Connection = vcl::OpenConnection("SQLITE", Options);
        // One transaction: the file holds all of the sample or, after a failure, nothing.
        Connection->Execute("BEGIN");
        Connection->ExecuteScript(SampleSql);
        Connection->Execute("COMMIT");
    } catch (...) {
        // Connection has left its scope by now. The file must go, or the next run would find it
        // and skip loading the sample. The error code keeps a failed removal from replacing the
        // original exception.
        std::error_code Ignored;
        fs::remove(Path, Ignored);
        throw;
    }
    return true;
}

}  // namespace demo
