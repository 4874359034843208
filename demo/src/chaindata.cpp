// Building and opening the demo's chain of datasets.
#include "chaindata.h"

#include <filesystem>
#include <stdexcept>

#include <vcldb/driver.h>

#include "sampledb.h"

namespace demo {

using namespace vcl;

namespace {

constexpr const char* DatabaseAlias = "ramelo-demo";

std::set<std::string> FieldSet(const std::string& List) {
    std::set<std::string> Names;
    int Pos = 1;
    while (Pos <= static_cast<int>(List.size())) Names.insert(ExtractFieldName(List, Pos));
    return Names;
}

}  // namespace

TChainData::TChainData(const std::string& Path) : FOwner(std::make_unique<TComponent>(nullptr)), FPath(Path) {
    FDatabase = new TDatabase(FOwner.get());
    FDatabase->DatabaseName = DatabaseAlias;
    FDatabase->Params->Add("PATH=" + Path);
}

TChainData::~TChainData() {
    for (const TDataLevel& L : FLevels) L.DataSet->Close();
}

TDataSource* TChainData::AddSource(TDBDataSet* DataSet, const TChainLevel& Level) {
    DataSet->DatabaseName = DatabaseAlias;
    DataSet->AfterOpen = TDataSetNotifyEvent(this, &TChainData::FieldsOpened);
    auto* Source = new TDataSource(FOwner.get());
    Source->DataSet = DataSet;
    TDataLevel L{Level.Table, DataSet, Source, {}, FieldSet(Level.LinkFields)};
    FLevels.push_back(L);
    return Source;
}

void TChainData::AddTable(const TChainLevel& Level, const std::string& MasterFields) {
    auto* Table = new TTable(FOwner.get());
    Table->TableName = Level.Table;
    const bool Detail = !FLevels.empty();
    TDataSource* Master = Detail ? FLevels.back().Source : nullptr;
    AddSource(Table, Level);
    if (Detail) {
        Table->IndexFieldNames = Level.LinkFields;
        Table->MasterFields = MasterFields;
        Table->MasterSource = Master;
    }
}

void TChainData::AddQuery(const TChainLevel& Level, const std::string& MasterFields) {
    // Names come from the command line: the database quotes them. Each parameter is named
    // after the master field it takes its value from, so those names must be plain.
    TDriverConnection& C = FDatabase->Connection();
    std::string Where;
    int LinkPos = 1, MasterPos = 1;
    while (LinkPos <= static_cast<int>(Level.LinkFields.size())) {
        const AnsiString Link = ExtractFieldName(Level.LinkFields, LinkPos);
        const AnsiString Master = ExtractFieldName(MasterFields, MasterPos);
        if (!IsValidIdent(Master))
            throw std::runtime_error("--query names its parameters after the master fields, and '" + Master +
                                     "' is not a plain name");
        Where += (Where.empty() ? " WHERE " : " AND ") + C.QuoteName(Link) + " = :" + Master;
    }
    auto* Query = new TQuery(FOwner.get());
    Query->SQL->Add("SELECT * FROM " + C.QuoteName(Level.Table) + Where);
    TDataSource* Master = FLevels.back().Source;
    AddSource(Query, Level);
    Query->DataSource = Master;
}

std::string TChainData::DefaultMasterFields(std::size_t MasterIndex, const std::vector<TChainLevel>& Chain) {
    if (MasterIndex == 0 && !Chain[0].LinkFields.empty()) return Chain[0].LinkFields;
    TTable Probe(nullptr);
    Probe.DatabaseName = DatabaseAlias;
    Probe.TableName = Chain[MasterIndex].Table;
    Probe.IndexDefs->Update();
    for (int I = 0; I < Probe.IndexDefs->Count(); ++I)
        if (Probe.IndexDefs->Items(I)->Options().Contains(ixPrimary)) return Probe.IndexDefs->Items(I)->Fields();
    throw std::runtime_error("table '" + Chain[MasterIndex].Table + "' has no primary key; name the fields that '" +
                             Chain[MasterIndex + 1].Table + "' refers to: " + Chain[MasterIndex + 1].Table + "(" +
                             Chain[MasterIndex + 1].LinkFields + "=masterfields)");
}

void TChainData::OpenAll() {
    for (const TDataLevel& L : FLevels) {
        try {
            L.DataSet->Open();
        } catch (const EDatabaseError& E) {
            throw std::runtime_error("cannot open '" + L.Title + "': " + E.Message);
        }
    }
}

void TChainData::FieldsOpened(TDataSet* DataSet) {
    for (const TDataLevel& L : FLevels) {
        if (L.DataSet != DataSet) continue;
        for (int I = 0; I < DataSet->FieldCount(); ++I) {
            TField* F = DataSet->Fields[I];
            const bool Shown = L.DisplayFields.empty() ? !L.KeyFields.count(F->FieldName())
                                                       : L.DisplayFields.count(F->FieldName()) > 0;
            F->SetVisible(Shown);
        }
    }
}

std::unique_ptr<TChainData> TChainData::Sample(const std::string& Path, bool Query) {
    EnsureSampleDatabase(Path);
    std::unique_ptr<TChainData> D(new TChainData(Path));
    try {
        D->FDatabase->Open();
    } catch (const EDatabaseError& E) {
        throw std::runtime_error(Path + ": " + E.Message);
    }
    const TChainLevel Customers{"customers", "id", ""}, Orders{"orders", "customer_id", "id"},
        Items{"items", "order_id", "id"};
    D->AddTable(Customers, "");
    if (Query)
        D->AddQuery(Orders, "id");
    else
        D->AddTable(Orders, "id");
    D->AddTable(Items, "id");
    D->FLevels[0].DisplayFields = {"name", "city"};
    D->FLevels[1].DisplayFields = {"order_no", "order_date", "status"};
    D->FLevels[1].KeyFields.insert("id");
    D->FLevels[2].DisplayFields = {"product", "quantity"};
    // Orders carry a tag, so that the tag strategy has a level to check.
    D->FLevels[1].DataSet->Tag = 1;
    D->OpenAll();
    return D;
}

std::unique_ptr<TChainData> TChainData::Open(const std::string& Path, const std::vector<TChainLevel>& Chain,
                                             bool Query) {
    std::error_code Error;
    if (DriverOfPath(Path) == "SQLITE" && !std::filesystem::is_regular_file(Path, Error))
        throw std::runtime_error(Path + ": no such file");
    std::unique_ptr<TChainData> D(new TChainData(Path));
    try {
        D->FDatabase->Open();
        for (std::size_t I = 0; I < Chain.size(); ++I) {
            const std::string MasterFields =
                I == 0 ? "" : !Chain[I].MasterFields.empty() ? Chain[I].MasterFields : D->DefaultMasterFields(I - 1, Chain);
            if (I > 0) {
                for (const std::string& F : FieldSet(MasterFields)) D->FLevels[I - 1].KeyFields.insert(F);
            }
            if (Query && I == 1)
                D->AddQuery(Chain[I], MasterFields);
            else
                D->AddTable(Chain[I], MasterFields);
        }
    } catch (const EDatabaseError& E) {
        throw std::runtime_error(Path + ": " + E.Message);
    }
    D->OpenAll();
    return D;
}

}  // namespace demo
