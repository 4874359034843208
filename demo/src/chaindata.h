// The datasets the demo browses: one per level of the chain, each linked to its master, on
// one database, all open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vcl/formfiles.h>
#include <vcldb/dbtables.h>

#include <ramelo.h>

#include "options.h"

namespace demo {

class TSchema;

struct TDataLevel {
    std::string Table;
    std::string Title;         // the table's name, numbered when the table is on the chain again
    std::string LinkFields;    // "a;b": a detail level's fields that hold its master's key
    std::string MasterFields;  // "a;b": the master's fields they refer to
    vcl::TDBDataSet* DataSet;  // a TTable, or the TQuery of --query
    vcl::TDataSource* Source;
    // The fields that make up a node's text.
    std::set<std::string> DisplayFields;
};

// Chooses one of the chains offered (those the database's foreign keys form) when the command
// line names none; returns an empty chain to give up.
using TChainPicker = std::function<std::vector<TChainLevel>(const std::vector<std::vector<TChainLevel>>& Offers)>;

class TChainData {
public:
    // The sample database (created first when missing) with its customers, orders and items.
    static std::unique_ptr<TChainData> Sample(const std::string& Path, bool Query, bool ReadOnly = false);
    // An existing database with a chain of its tables: the one given, else the one Pick chooses.
    static std::unique_ptr<TChainData> Open(const std::string& Path, std::vector<TChainLevel> Chain, bool Query,
                                            bool ReadOnly = false, const TChainPicker& Pick = {});

    // The datasets, their sources and the tree's properties of a form file: its database
    // component is pointed at DatabasePath (the sample database, made when missing), its
    // datasets open as they are read, and the chain runs up from the tree's LastDataSource.
    // Raises std::runtime_error naming the form file and, where the reader knows it, the line.
    static std::unique_ptr<TChainData> FromForm(const std::string& FormPath, const std::string& DatabasePath,
                                                bool ReadOnly = false);

    ~TChainData();

    // The form file of these datasets with a tree set up as the demo sets it up by default.
    vcl::AnsiString FormText(ramelo::TTreeSelectStrategy Strategy);
    // Sets up the demo's tree on the chain: the form file's tree properties when the chain was
    // read from one, else the demo's own choice.
    void SetUpTree(ramelo::TRameloView& Tree, ramelo::TTreeSelectStrategy Strategy) const;

    const std::vector<TDataLevel>& Levels() const { return FLevels; }
    // The most detailed level's data source: what the tree is pointed at.
    vcl::TDataSource* LastDataSource() const { return FLevels.back().Source; }
    const std::string& Path() const { return FPath; }
    // The path as it may be shown: a server's URI without its password.
    std::string DisplayPath() const;
    // The name the datasets know the database by.
    std::string DatabaseName() const { return FDatabase->DatabaseName(); }
    // Whether the database was opened read-only: asked for, or a file that cannot be written.
    bool ReadOnly() const;

private:
    // Makes the owner alone; the database comes from MakeDatabase or a form file.
    explicit TChainData(const std::string& Path);
    void MakeDatabase(bool ReadOnly);
    // Makes the sample database at Path when it is missing (and may be made), else checks that
    // Path can be opened.
    static void PrepareSample(const std::string& Path, bool ReadOnly);
    void Connect();
    void AddLevels(const std::vector<TChainLevel>& Chain, bool Query, const TSchema& Schema);
    void AddTable(const TChainLevel& Level, const TSchema& Schema);
    void AddQuery(const TChainLevel& Level, const TChainLevel& Master);
    void AddSource(vcl::TDBDataSet* DataSet, const TChainLevel& Level);
    void OpenAll();
    void SetDefaultDisplayFields(const std::vector<TChainLevel>& Chain, const TSchema& Schema);
    void ReadForm(vcl::TFormObject Form, bool ReadOnly);
    // Shows only the display fields in a node's text; runs each time a dataset opens.
    void FieldsOpened(vcl::TDataSet* DataSet);

    std::unique_ptr<vcl::TComponent> FOwner;  // owns the database, the datasets and the sources
    vcl::TDatabase* FDatabase = nullptr;
    std::vector<TDataLevel> FLevels;
    std::string FPath;
    // The tree's object of the form file the chain was read from; its references name
    // components of FOwner.
    std::optional<vcl::TFormObject> FTreeForm;
};

// Why Path cannot be opened as a database file, or empty when it can be tried: it is missing,
// a folder, a device, a FIFO or a socket. Empty for a server database's URI.
std::string DatabaseFileProblem(const std::string& Path);

// The fields a level's node text shows when the chain does not name them: every field but its
// link fields, the fields its detail refers to, and its primary key; all of them when that
// leaves none.
std::set<std::string> DefaultDisplayFields(const std::vector<std::string>& Fields, const std::set<std::string>& Hidden);

}  // namespace demo
