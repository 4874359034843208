// The component's side of a benchmark: tables chained master to detail on one database (an
// SQLite file or a server database's URI), and a tree over the chain.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vcldb/dbtables.h>

#include "ramelo.h"

namespace bench {

// The tree is expanded one level (the root's children, the first table's records).
class TChain {
public:
    TChain(const std::string& Path, const std::vector<std::pair<const char*, const char*>>& Levels) {
        Form = std::make_unique<vcl::TComponent>(nullptr);
        vcl::TDataSource* Master = nullptr;
        for (const auto& [Table, Link] : Levels) {
            auto* T = new vcl::TTable(Form.get());
            T->DatabaseName = Path;
            T->TableName = Table;
            if (Master) {
                T->IndexFieldNames = Link;
                T->MasterSource = Master;
                T->MasterFields = "id";
            }
            T->Open();
            Tables.push_back(T);
            Master = new vcl::TDataSource(Form.get());
            Master->DataSet = T;
            Sources.push_back(Master);
        }
        Tree = new ramelo::TRameloView(Form.get());
        Tree->SetBounds(0, 0, 320, 480);
        Tree->RootText = "All";
        Tree->LastDataSource = Master;
        Tree->HandleNeeded();
        Root()->Expand(false);
    }
    ~TChain() {
        Form.reset();
        vcl::Session->DropConnections();
    }
    vcl::TTreeNode* Root() const { return Tree->Items->GetFirstNode(); }

    std::unique_ptr<vcl::TComponent> Form;
    std::vector<vcl::TTable*> Tables;
    std::vector<vcl::TDataSource*> Sources;
    ramelo::TRameloView* Tree = nullptr;
};

}  // namespace bench
