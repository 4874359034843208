// The demo's command line: which database to browse, the chain of its datasets, and how.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

// One dataset of the chain, topmost master first. For a detail level, LinkFields are its
// fields that hold the master's key and MasterFields the master's fields they refer to (empty:
// the key declared on the master level, else the master's primary key). On the top level,
// LinkFields may name the key its detail refers to.
struct TChainLevel {
    std::string Table;
    std::string LinkFields;    // "a;b"
    std::string MasterFields;  // "a;b"
    std::string Columns;       // "a;b": the fields of a node's text; empty: a default choice
    std::string OrderFields;   // "a;b": the order of the level's records below their master
    bool operator==(const TChainLevel&) const = default;
};

enum class TStartStrategy { One, Multi, Tag, Last, OneLevel };

struct TDemoOptions {
    bool Help = false;
    std::string DatabasePath;  // --db: the sample database's file; empty for the per-user one
    std::string OpenPath;      // --open: an existing database
    std::string FormPath;      // --form: the datasets and the tree's properties from a form file
    std::string WriteFormPath;  // --write-form: write the chain and the tree's settings there, and end
    std::vector<TChainLevel> Chain;
    bool Query = false;  // the second level is a parameterised query on its master's data source
    bool ReadOnly = false;  // open the database read-only
    TStartStrategy Strategy = TStartStrategy::Multi;
};

// A command line that cannot be carried out; the message says why.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Raises EUsageError on an unknown option, a
// missing or malformed value, or options that do not go together.
TDemoOptions ParseOptions(const std::vector<std::string>& Args);

// Parses a chain: levels separated by '>', each "table", "table(fields)" or
// "table(fields=masterfields)", optionally followed by "{columns}" and "order fields"; names
// separated by ',' or ';'. Raises EUsageError.
std::vector<TChainLevel> ParseChain(const std::string& Text);

// The text of --help.
std::string UsageText(const std::string& Program);

}  // namespace demo
