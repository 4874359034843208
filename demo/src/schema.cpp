// Reading a database's schema, proposing chains from its foreign keys, and checking a chain.
#include "schema.h"

#include <algorithm>
#include <functional>

#include <vcl/sysutils.h>
#include <vcldb/driver.h>

namespace demo {

using namespace vcl;

namespace {

// ExtractFieldName reads the name at the 1-based Pos and moves Pos past its semicolon, so "a;b"
// yields a and b. An empty list yields no names, which lets callers pass optional lists without
// testing them first.
std::vector<std::string> Split(const std::string& List) {
    std::vector<std::string> Names;
    int Pos = 1;
    while (Pos <= static_cast<int>(List.size())) Names.push_back(ExtractFieldName(List, Pos));
    return Names;
}

std::string Join(const std::vector<std::string>& Names, const char* Separator) {
    std::string S;
    for (const std::string& N : Names) S += (S.empty() ? "" : Separator) + N;
    return S;
}

// The four-iterator form of equal also compares lengths, so a shorter list never matches the start
// of a longer one. Order counts: a;b and b;a differ, while A;B and a;b are the same.
bool SameNames(const std::vector<std::string>& A, const std::vector<std::string>& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const auto& X, const auto& Y) { return SameText(X, Y); });
}

bool HasField(const TTableSchema& T, const std::string& Name) {
    return std::any_of(T.Fields.begin(), T.Fields.end(), [&](const std::string& F) { return SameText(F, Name); });
}

// Every field of List must be one of Table's; What says which list it is, for the message.
void CheckFields(const TTableSchema& Table, const std::string& List, const std::string& What) {
    for (const std::string& F : Split(List))
        if (!HasField(Table, F))
            throw EUsageError("table '" + Table.Name + "' has no field '" + F + "' (" + What + "); its fields are " +
                              Join(Table.Fields, ", "));
}

}  // namespace

// Works in two passes: first the table names are collected, then each table's columns, indexes and
// foreign keys are read. Tables is used only when the driver is not SQLite.
TSchema TSchema::Read(TDriverConnection& C, const std::vector<std::string>& Tables) {
    TSchema Schema;
    Schema.FComplete = DriverOfPath(C.Path()) == "SQLITE";
    if (Schema.FComplete) {
        // The underscore is a wildcard in LIKE, hence the escape: only names starting with a
        // literal sqlite_ are left out, and a table called sqlitedata stays.
        TStatementHandle S = C.Prepare(
            "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid");
        while (S->Step()) Schema.FTables.push_back({S->Value(0).AsString(), {}, {}, {}, {}});
    } else {
        for (const std::string& Name : Tables) Schema.FTables.push_back({Name, {}, {}, {}, {}});
    }
    // Tables that could be read are moved here, so one that is skipped drops out without erasing
    // from the list being looped over.
    std::vector<TTableSchema> Found;
    for (TTableSchema& T : Schema.FTables) {
        // Columns arrive in the table's order, which need not be the key's. Pairing each with its
        // key position and sorting restores it: a at position 2 and b at position 1 give the key
        // b, a.
        std::vector<std::pair<int, std::string>> Key;
        std::vector<TColumnInfo> Columns;
        try {
            Columns = C.TableColumns(T.Name);
        } catch (const EDatabaseError&) {
            // Here the names came from the database itself, so a failure is a real error and not a
            // mistyped name.
            if (Schema.FComplete) throw;
            continue;  // a server's table named on the command line that is not there
        }
        for (const TColumnInfo& Col : Columns) {
            T.Fields.push_back(Col.Name);
            if (Col.PrimaryKeyPosition > 0) Key.emplace_back(Col.PrimaryKeyPosition, Col.Name);
        }
        std::sort(Key.begin(), Key.end());
        for (const auto& K : Key) T.PrimaryKey.push_back(K.second);
        for (const TIndexInfo& I : C.TableIndexes(T.Name)) {
            TIndexSchema& Index = T.Indexes.emplace_back(TIndexSchema{I.Name, {}});
            for (const TIndexColumn& Col : I.Columns) Index.Fields.push_back(Col.Name);
        }
        if (Schema.FComplete) {
            // The query gives one row per column of a foreign key. Sorting by id and then seq
            // keeps the rows of one key together and its columns in order, which the grouping
            // below relies on.
            TStatementHandle S =
                C.Prepare("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq");
            S->Bind(1, Variant(T.Name));
            // SQLite numbers foreign keys from 0, so -1 makes the first row open a new key. Rows
            // (id 0, seq 0) and (id 0, seq 1) then become one key with two From fields.
            std::int64_t Id = -1;
            while (S->Step()) {
                if (S->Int64(0) != Id) {
                    Id = S->Int64(0);
                    T.ForeignKeys.push_back({S->Value(1).AsString(), {}, {}});
                }
                TForeignKey& K = T.ForeignKeys.back();
                K.From.push_back(S->Value(2).AsString());
                // A null means the key was declared without naming the master's columns. To then
                // stays empty, and ForeignKeyChains puts the master's primary key in its place.
                if (!S->Value(3).IsNull()) K.To.push_back(S->Value(3).AsString());
            }
        }
        Found.push_back(std::move(T));
    }
    Schema.FTables = std::move(Found);
    return Schema;
}

std::string TTableSchema::IndexOn(const std::string& List) const {
    const std::vector<std::string> Wanted = Split(List);
    for (const TIndexSchema& I : Indexes)
        if (!I.Name.empty() && SameNames(Wanted, I.Fields)) return I.Name;
    return "";
}

// The pointer leads into this schema's own list, so it is valid only while the schema lives.
const TTableSchema* TSchema::Find(const std::string& Table) const {
    for (const TTableSchema& T : FTables)
        if (SameText(T.Name, Table)) return &T;
    return nullptr;
}

const TTableSchema& TSchema::Table(const std::string& Name) const {
    if (const TTableSchema* T = Find(Name)) return *T;
    // Only a complete schema knows which tables there are.
    if (!FComplete) throw EUsageError("Table '" + Name + "' does not exist");
    std::vector<std::string> Names;
    for (const TTableSchema& T : FTables) Names.push_back(T.Name);
    throw EUsageError("Table '" + Name + "' does not exist" +
                      (Names.empty() ? std::string("; the database has no tables") : "; its tables are " + Join(Names, ", ")));
}

// Walks depth first from each root, keeping the current path on a stack and recording it where it
// cannot grow further. Chains come out in the order of the schema's tables.
std::vector<std::vector<TChainLevel>> ForeignKeyChains(const TSchema& Schema, std::size_t Limit) {
    // The links from a master to its details: the detail's level as a chain names it.
    struct TLink {
        const TTableSchema* Detail;
        TChainLevel Level;
    };
    // Gives one link per foreign key, not per table: a detail with two keys to the same master
    // yields two links, and so separate chains.
    auto DetailsOf = [&](const TTableSchema& Master) {
        std::vector<TLink> Links;
        for (const TTableSchema& D : Schema.Tables())
            for (const TForeignKey& K : D.ForeignKeys) {
                if (!SameText(K.Table, Master.Name)) continue;
                const std::vector<std::string>& To = K.To.empty() ? Master.PrimaryKey : K.To;
                // Fields are paired by position, so unequal counts cannot form a link. This also
                // drops a key that relies on the primary key of a master that has none.
                if (To.size() != K.From.size()) continue;
                // Master fields equal to the primary key are left blank, because ResolveChain
                // fills in that default; the chain's text stays short this way.
                Links.push_back({&D, {D.Name, Join(K.From, ";"), SameNames(To, Master.PrimaryKey) ? "" : Join(To, ";"), "", ""}});
            }
        return Links;
    };
    std::vector<const TTableSchema*> Roots;
    for (const TTableSchema& T : Schema.Tables())
        if (std::none_of(T.ForeignKeys.begin(), T.ForeignKeys.end(), [&](const TForeignKey& K) {
                // A reference to itself, or to a table the schema does not hold, does not stop a
                // table from being a root.
                return !SameText(K.Table, T.Name) && Schema.Find(K.Table);
            }))
            Roots.push_back(&T);
    // With no root at all, as when a and b refer to each other, each table serves as a starting
    // point.
    if (Roots.empty())
        for (const TTableSchema& T : Schema.Tables()) Roots.push_back(&T);

    std::vector<std::vector<TChainLevel>> Chains;
    std::vector<TChainLevel> Path;
    // Runs parallel to Path, one table per level, and must be pushed and popped with it; it is
    // what stops cycles.
    std::vector<const TTableSchema*> Tables;
    std::function<void(const TTableSchema&)> Walk = [&](const TTableSchema& T) {
        bool Longer = false;
        for (TLink& L : DetailsOf(T)) {
            const auto Seen = std::count(Tables.begin(), Tables.end(), L.Detail);
            // A table comes back only as the detail of itself, and only once.
            if (Seen > 1 || (Seen == 1 && L.Detail != &T)) continue;
            // Returning before the push leaves both stacks balanced, and the unfinished path is
            // not recorded as if it were a longest one.
            if (Chains.size() >= Limit) return;
            Longer = true;
            Path.push_back(std::move(L.Level));
            Tables.push_back(L.Detail);
            Walk(*L.Detail);
            Path.pop_back();
            Tables.pop_back();
        }
        // Only the end of a path is kept: customers > orders > items gives that one chain, not
        // customers > orders as well. A root without details has a path of one level and gives
        // nothing.
        if (!Longer && Path.size() >= 2 && Chains.size() < Limit) Chains.push_back(Path);
    };
    for (const TTableSchema* R : Roots) {
        Path = {{R->Name, "", "", "", ""}};
        Tables = {R};
        Walk(*R);
    }
    return Chains;
}

// Turns the semicolon lists into comma lists, for example customers > orders(cust=id){number}
// order date. Parts that are empty are left out together with their punctuation.
std::string ChainText(const std::vector<TChainLevel>& Chain) {
    std::string Text;
    for (const TChainLevel& L : Chain) {
        if (!Text.empty()) Text += " > ";
        Text += L.Table;
        if (!L.LinkFields.empty())
            Text += "(" + Join(Split(L.LinkFields), ",") + (L.MasterFields.empty() ? "" : "=" + Join(Split(L.MasterFields), ",")) + ")";
        if (!L.Columns.empty()) Text += "{" + Join(Split(L.Columns), ",") + "}";
        if (!L.OrderFields.empty()) Text += " order " + Join(Split(L.OrderFields), ",");
    }
    return Text;
}

// Works from the master end down and changes Chain in place, so levels before a failing one may
// already be filled in. Master fields that are already set are checked and kept, which makes a
// second call harmless.
void ResolveChain(const TSchema& Schema, std::vector<TChainLevel>& Chain) {
    for (std::size_t I = 0; I < Chain.size(); ++I) {
        TChainLevel& L = Chain[I];
        const TTableSchema& T = Schema.Table(L.Table);
        CheckFields(T, L.LinkFields, I == 0 ? "the key its detail refers to" : "a link field");
        CheckFields(T, L.Columns, "a column of the rows' text");
        CheckFields(T, L.OrderFields, "an order field");
        // The first level has no master; its link fields name its own key instead, used at the
        // next level.
        if (I == 0) continue;
        const TTableSchema& M = Schema.Table(Chain[I - 1].Table);
        const std::vector<std::string> Links = Split(L.LinkFields);
        std::vector<std::string> Key;
        std::string KeyName;
        if (!L.MasterFields.empty()) {
            CheckFields(M, L.MasterFields, "a master field of '" + L.Table + "'");
            continue;
        }
        // A key declared on the first level replaces its primary key, and only for the level
        // directly below it.
        if (I == 1 && !Chain[0].LinkFields.empty()) {
            Key = Split(Chain[0].LinkFields);
            KeyName = "the key declared on '" + M.Name + "'";
        } else {
            Key = M.PrimaryKey;
            KeyName = "the primary key of '" + M.Name + "'";
            if (Key.empty())
                throw EUsageError("table '" + M.Name + "' has no primary key; name the fields that '" + L.Table +
                                  "' refers to: " + L.Table + "(" + Join(Links, ",") + "=masterfields)");
        }
        // Equal counts are required because link and key fields pair by position: links a;b with
        // key x;y make a refer to x and b to y.
        if (Links.size() != Key.size()) {
            // The master fields named explicitly have their count checked by the parser; here the
            // default key differs. The (x=y) form shows the way out, pairing each link field with
            // the key field of its name if there is one, else with the next unpaired one.
            std::vector<std::string> From, To, Free = Key;
            for (const std::string& Link : Links) {
                // With more links than key fields the surplus is left out, so From and To keep
                // equal lengths in the suggested text.
                if (Free.empty()) break;
                auto Same = std::find_if(Free.begin(), Free.end(), [&](const std::string& K) { return SameText(K, Link); });
                // For links region, cust and key id, region, branch, region takes its namesake and
                // cust takes id, the first one still free. The message then suggests
                // (region,cust=region,id).
                if (Same == Free.end()) Same = Free.begin();
                From.push_back(Link);
                To.push_back(*Same);
                Free.erase(Same);
            }
            throw EUsageError("'" + L.Table + "' links " + std::to_string(Links.size()) + " field(s) (" +
                              Join(Links, ", ") + ") to " + KeyName + ", which has " + std::to_string(Key.size()) +
                              " (" + Join(Key, ", ") + "); name the master fields each link field refers to, as in " +
                              L.Table + "(" + Join(From, ",") + "=" + Join(To, ",") + ")");
        }
        L.MasterFields = Join(Key, ";");
    }
}

}  // namespace demo
