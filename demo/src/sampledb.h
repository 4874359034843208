// The demo's sample database: where it lives and how it is made on first run.
#pragma once

#include <string>

namespace demo {

// $XDG_DATA_HOME/ramelo-demo/sample.db, else ~/.local/share/ramelo-demo/sample.db. Raises
// std::runtime_error when neither variable is set.
std::string DefaultSampleDatabasePath();

// Creates the sample database at Path, with its folder, unless a file is already there.
// Returns whether it was created. A failed creation leaves no file behind. Path may be a
// server database's URI: the sample's tables are made there when it has no tables at all.
bool EnsureSampleDatabase(const std::string& Path);

}  // namespace demo
