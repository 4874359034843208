// The datasets the demo browses: one per level of the chain, each linked to its master, on
// one database, all open.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vcldb/dbtables.h>

#include "options.h"

namespace demo {

struct TDataLevel {
    std::string Title;         // the table's name
    vcl::TDBDataSet* DataSet;  // a TTable, or the TQuery of --query
    vcl::TDataSource* Source;
    // The fields that make up a node's text; empty: every field but the link and key fields.
    std::set<std::string> DisplayFields;
    std::set<std::string> KeyFields;  // link and key fields of the chain on this level
};

class TChainData {
public:
    // The sample database (created first when missing) with its customers, orders and items.
    static std::unique_ptr<TChainData> Sample(const std::string& Path, bool Query);
    // An existing database with the chain of the command line.
    static std::unique_ptr<TChainData> Open(const std::string& Path, const std::vector<TChainLevel>& Chain, bool Query);

    ~TChainData();

    const std::vector<TDataLevel>& Levels() const { return FLevels; }
    // The most detailed level's data source: what the tree is pointed at.
    vcl::TDataSource* LastDataSource() const { return FLevels.back().Source; }
    const std::string& Path() const { return FPath; }

private:
    explicit TChainData(const std::string& Path);
    void AddTable(const TChainLevel& Level, const std::string& MasterFields);
    void AddQuery(const TChainLevel& Level, const std::string& MasterFields);
    vcl::TDataSource* AddSource(vcl::TDBDataSet* DataSet, const TChainLevel& Level);
    void OpenAll();
    // Shows only the display fields in a node's text; runs each time a dataset opens.
    void FieldsOpened(vcl::TDataSet* DataSet);
    // The master fields a detail level refers to when the chain does not name them.
    std::string DefaultMasterFields(std::size_t MasterIndex, const std::vector<TChainLevel>& Chain);

    std::unique_ptr<vcl::TComponent> FOwner;  // owns the database, the datasets and the sources
    vcl::TDatabase* FDatabase;
    std::vector<TDataLevel> FLevels;
    std::string FPath;
};

}  // namespace demo
