// What the demo reads of a database's schema (its tables, their fields, primary keys and
// declared foreign keys), the chains of master-detail levels those keys form, and the check of
// a chain from the command line against them.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace vcl {
class TDriverConnection;
}

namespace demo {

struct TForeignKey {
    std::string Table;              // the referenced (master) table
    std::vector<std::string> From;  // this table's fields
    std::vector<std::string> To;    // the master's fields; empty: its primary key
};

struct TIndexSchema {
    std::string Name;  // empty for the primary key
    std::vector<std::string> Fields;  // empty names for expressions
};

struct TTableSchema {
    std::string Name;
    std::vector<std::string> Fields;
    std::vector<std::string> PrimaryKey;  // in key order
    std::vector<TForeignKey> ForeignKeys;
    std::vector<TIndexSchema> Indexes;

    // The first named index on exactly Fields ("a;b"), in that order; empty when there is none.
    std::string IndexOn(const std::string& Fields) const;
};

class TSchema {
public:
    // The tables and views of an SQLite database, in the order they were created, with their
    // foreign keys. Of a server's database only the tables named in Tables (those there are),
    // and no foreign keys: the schema is then not Complete.
    static TSchema Read(vcl::TDriverConnection& Connection, const std::vector<std::string>& Tables = {});
    bool Complete() const { return FComplete; }

    const std::vector<TTableSchema>& Tables() const { return FTables; }
    // The table of that name, matched as the database does (without regard to case); null
    // when there is none.
    const TTableSchema* Find(const std::string& Table) const;
    // The table or raises EUsageError naming the tables there are.
    const TTableSchema& Table(const std::string& Name) const;

private:
    std::vector<TTableSchema> FTables;
    bool FComplete = true;
};

// The chains the foreign keys form: from each table that is no other table's detail, every
// longest path of master-detail links, each table at most once (a table referring to itself
// adds one level of itself). Only chains of two levels or more; at most Limit of them.
std::vector<std::vector<TChainLevel>> ForeignKeyChains(const TSchema& Schema, std::size_t Limit = 20);

// A chain as it is written on the command line.
std::string ChainText(const std::vector<TChainLevel>& Chain);

// Checks Chain against Schema and fills in the master fields each detail level refers to.
// Raises EUsageError when a table or a field is not there, when the master has no key to refer
// to, or when a level links a different number of fields than the master fields it refers to.
void ResolveChain(const TSchema& Schema, std::vector<TChainLevel>& Chain);

}  // namespace demo
