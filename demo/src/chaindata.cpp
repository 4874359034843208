// Building and opening the demo's chain of datasets.
#include "chaindata.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <vcldb/driver.h>

#include "sampledb.h"
#include "schema.h"

namespace demo {

using namespace vcl;

namespace {

// Each chain's database has a name of its own: the session hands a dataset the database of
// its name, and two chains open at once must not share one.
std::string NextDatabaseName() {
    // Lives as long as the process, so the first chain gets ramelo-demo-1 and the next
    // ramelo-demo-2, even after the first is gone.
    static int Count = 0;
    return "ramelo-demo-" + std::to_string(++Count);
}

// Field names compare as the database compares them: without regard to case.
std::set<std::string> NameSet(const std::string& List) {
    std::set<std::string> Names;
    // The position counts from 1, and ExtractFieldName moves it past the name it returns.
    // "Id;Name" gives id and name; an empty list skips the loop and gives an empty set.
    int Pos = 1;
    while (Pos <= static_cast<int>(List.size())) Names.insert(LowerCase(ExtractFieldName(List, Pos)));
    return Names;
}

// The sample's tables, each with the fields its nodes show.
struct TSampleLevel {
    TChainLevel Level;
    // Must be written in lower case: FieldsOpened lowers a field's name before it looks it up
    // here.
    std::set<std::string> Shown;
};
// Master first, as AddLevels links a level to the one added before it. Sample also relies on the
// positions: it copies Shown by index and tags index 1, the orders.
const TSampleLevel SampleLevels[] = {
    {{"customers", "id", "", "", ""}, {"name", "city"}},
    {{"orders", "customer_id", "id", "", ""}, {"order_no", "order_date", "status"}},
    {{"items", "order_id", "id", "", ""}, {"product", "quantity"}},
};

}  // namespace

std::string DatabaseFileProblem(const std::string& Path) {
    if (DriverOfPath(Path) != "SQLITE") return "";
    struct stat St {};
    // stat follows symbolic links, so a link is judged by its target, and a link whose target is
    // gone counts as a missing file.
    if (::stat(Path.c_str(), &St) != 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(St.st_mode)) return "is a folder, not a database file";
    if (S_ISFIFO(St.st_mode)) return "is a FIFO, not a database file";
    if (S_ISSOCK(St.st_mode)) return "is a socket, not a database file";
    if (!S_ISREG(St.st_mode)) return "is a device, not a database file";
    return "";
}

std::set<std::string> DefaultDisplayFields(const std::vector<std::string>& Fields, const std::set<std::string>& Hidden) {
    std::set<std::string> Shown, All;
    for (const std::string& F : Fields) {
        All.insert(LowerCase(F));
        // Only the field's name is lowered, so Hidden must already be in lower case. With fields
        // ID, Customer_Id and Status and id and customer_id hidden, status alone is left.
        if (!Hidden.count(LowerCase(F))) Shown.insert(LowerCase(F));
    }
    return Shown.empty() ? All : Shown;
}

TChainData::TChainData(const std::string& Path) : FOwner(std::make_unique<TComponent>(nullptr)), FPath(Path) {
    // Named, as the datasets and sources are, so that a form file can hold them.
    FOwner->Name = "DemoData";
}

// Only sets the component up; Connect opens it. It has to run before Connect, AddSource and
// ReadOnly, which use FDatabase without a check.
void TChainData::MakeDatabase(bool ReadOnly) {
    FDatabase = new TDatabase(FOwner.get());
    FDatabase->Name = "Database";
    FDatabase->DatabaseName = NextDatabaseName();
    FDatabase->Params->Add("PATH=" + FPath);
    if (ReadOnly) FDatabase->Params->Add("READ ONLY=TRUE");
}

TChainData::~TChainData() {
    // The destructor's body runs before the members go, so the datasets are closed while they,
    // their sources and the database still exist. FOwner frees the components afterwards; the
    // pointers in FLevels own nothing.
    for (const TDataLevel& L : FLevels) L.DataSet->Close();
}

// Asks the connection and not the flag given to MakeDatabase, since the two can differ.
bool TChainData::ReadOnly() const { return FDatabase->Connection().ReadOnly(); }

std::string TChainData::DisplayPath() const { return PathWithoutPassword(FPath); }

void TChainData::Connect() {
    try {
        FDatabase->Open();
    } catch (const EDatabaseError& E) {
        // Turns the database's error into a runtime_error that starts with the path, its password
        // left out because the message may be shown.
        throw std::runtime_error(DisplayPath() + ": " + E.Message);
    }
}

void TChainData::AddSource(TDBDataSet* DataSet, const TChainLevel& Level) {
    DataSet->DatabaseName = FDatabase->DatabaseName();
    // Hooked up before OpenAll, because the fields' visibility is set in this event as the dataset
    // opens.
    DataSet->AfterOpen = TDataSetNotifyEvent(this, &TChainData::FieldsOpened);
    auto* Source = new TDataSource(FOwner.get());
    Source->DataSet = DataSet;
    // Taken before the level is appended, so numbers start at 1. With a query as the second level
    // the datasets are Table1, Query2 and Table3, and their sources DataSource1 to DataSource3.
    const std::string Number = std::to_string(FLevels.size() + 1);
    DataSet->Name = (dynamic_cast<TQuery*>(DataSet) ? "Query" : "Table") + Number;
    Source->Name = "DataSource" + Number;
    // A table met again on the chain is told apart by its number.
    int Seen = 1;
    // SameText adds 1 for a level already on the chain with this table, whatever the case of its
    // name. A table employees linked to itself gets the titles "employees" and "employees (2)".
    for (const TDataLevel& L : FLevels) Seen += SameText(L.Table, Level.Table);
    // The display fields start empty, which FieldsOpened reads as show everything; the callers
    // fill them in before OpenAll.
    FLevels.push_back({Level.Table, Seen == 1 ? Level.Table : Level.Table + " (" + std::to_string(Seen) + ")",
                       Level.LinkFields, Level.MasterFields, DataSet, Source, {}});
}

void TChainData::AddTable(const TChainLevel& Level, const TSchema& Schema) {
    auto* Table = new TTable(FOwner.get());
    Table->TableName = Level.Table;
    const bool Detail = !FLevels.empty();
    // Must be read before AddSource, which appends this level: after that, back() would be the
    // table's own source and the table would be its own master.
    TDataSource* Master = Detail ? FLevels.back().Source : nullptr;
    AddSource(Table, Level);
    // The order below the master goes through the index: the link fields first, they make the
    // range, then the order fields. A named index of the table on just the link fields is
    // taken by its name: a move writes the fields of the detail's named index with the new
    // master's key, so it must hold the link fields and nothing else.
    std::string Index = Detail ? Level.LinkFields : "";
    // Link field customer_id with order field order_date gives "customer_id;order_date". On the
    // top level the order fields stand alone, and without them the index stays empty.
    if (!Level.OrderFields.empty()) Index += (Index.empty() ? "" : ";") + Level.OrderFields;
    if (const std::string Named = Detail && Level.OrderFields.empty() ? Schema.Table(Level.Table).IndexOn(Index) : "";
        !Named.empty())
        Table->IndexName = Named;
    else
        Table->IndexFieldNames = Index;
    // The top level has no master and stays unlinked, so it is not limited to a range.
    if (Detail) {
        Table->MasterFields = Level.MasterFields;
        Table->MasterSource = Master;
    }
}

void TChainData::AddQuery(const TChainLevel& Level, const TChainLevel& MasterLevel) {
    // Names come from the command line: the database quotes them. Each parameter is named
    // after the master field it takes its value from, so those names must be plain.
    TDriverConnection& C = FDatabase->Connection();
    std::string Where, Order;
    // Both lists are walked in step, but only the link fields end the loop, so MasterFields must
    // have a name for each of them.
    int LinkPos = 1, MasterPos = 1;
    while (LinkPos <= static_cast<int>(Level.LinkFields.size())) {
        const AnsiString Link = ExtractFieldName(Level.LinkFields, LinkPos);
        const AnsiString Master = ExtractFieldName(Level.MasterFields, MasterPos);
        // The name goes into the SQL unquoted after a colon, where a space or a punctuation mark
        // would end the parameter early.
        if (!IsValidIdent(Master))
            throw std::runtime_error("--query names its parameters after the master fields, and '" + Master +
                                     "' of '" + MasterLevel.Table + "' is not a plain name");
        // Link field customer_id with master field id gives WHERE customer_id = :id, with the
        // column quoted; further pairs are joined with AND.
        Where += (Where.empty() ? " WHERE " : " AND ") + C.QuoteName(Link) + " = :" + Master;
    }
    int OrderPos = 1;
    while (OrderPos <= static_cast<int>(Level.OrderFields.size()))
        Order += (Order.empty() ? " ORDER BY " : ", ") + C.QuoteName(ExtractFieldName(Level.OrderFields, OrderPos));
    auto* Query = new TQuery(FOwner.get());
    Query->SQL->Add("SELECT * FROM " + C.QuoteName(Level.Table) + Where + Order);
    // Read before AddSource for the same reason as in AddTable: back() must still be the master's
    // level.
    TDataSource* Master = FLevels.back().Source;
    AddSource(Query, Level);
    // The query takes its parameter values from the current record of this source, matching them
    // by name, which is why the parameters carry the master fields' names.
    Query->DataSource = Master;
}

void TChainData::AddLevels(const std::vector<TChainLevel>& Chain, bool Query, const TSchema& Schema) {
    for (std::size_t I = 0; I < Chain.size(); ++I) {
        // Only the second level becomes a query; the top level and those below the second stay
        // tables.
        if (Query && I == 1)
            AddQuery(Chain[I], Chain[I - 1]);
        else
            AddTable(Chain[I], Schema);
    }
}

void TChainData::OpenAll() {
    // Opens from the top down, so a master is open before its detail. The first failure stops the
    // loop, and its message uses the title, which tells repeated tables apart.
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
        // Matched by pointer and not by table name, as a table can be on the chain twice with
        // different display fields.
        if (L.DataSet != DataSet) continue;
        for (int I = 0; I < DataSet->FieldCount(); ++I) {
            TField* F = DataSet->Fields[I];
            F->SetVisible(L.DisplayFields.empty() || L.DisplayFields.count(LowerCase(F->FieldName())) > 0);
        }
    }
}

void TChainData::PrepareSample(const std::string& Path, bool ReadOnly) {
    const std::string Shown = PathWithoutPassword(Path);
    if (DriverOfPath(Path) != "SQLITE") {
        // A server database has no file to look for, so the sample is ensured on each writable
        // run. When read-only, nothing is made, and Sample's table check reports what is absent.
        if (!ReadOnly) EnsureSampleDatabase(Path);
    } else if (std::error_code Error; !std::filesystem::exists(Path, Error)) {
        if (ReadOnly) throw std::runtime_error(Shown + ": no such file, and a read-only sample database cannot be made");
        EnsureSampleDatabase(Path);
    } else if (const std::string Problem = DatabaseFileProblem(Path); !Problem.empty()) {
        throw std::runtime_error(Shown + ": " + Problem);
    }
}

std::unique_ptr<TChainData> TChainData::Sample(const std::string& Path, bool Query, bool ReadOnly) {
    const std::string Shown = PathWithoutPassword(Path);
    PrepareSample(Path, ReadOnly);
    std::unique_ptr<TChainData> D(new TChainData(Path));
    D->MakeDatabase(ReadOnly);
    D->Connect();
    TSchema Schema;
    try {
        Schema = TSchema::Read(D->FDatabase->Connection(), {"customers", "orders", "items"});
        // Checked before a dataset is made, so that a database of another kind is answered with a
        // hint at --open and not with a failure to open a table.
        for (const TSampleLevel& S : SampleLevels)
            if (!Schema.Find(S.Level.Table))
                throw std::runtime_error(Shown + " is not the demo's sample database (it has no table '" + S.Level.Table +
                                         "'); to browse a database of your own, use --open " + Shown);
    } catch (const EDatabaseError& E) {
        throw std::runtime_error(Shown + ": " + E.Message);
    }
    std::vector<TChainLevel> Chain;
    for (const TSampleLevel& S : SampleLevels) Chain.push_back(S.Level);
    D->AddLevels(Chain, Query, Schema);
    // Has to stand between AddLevels, which makes the entries of FLevels, and OpenAll, whose
    // AfterOpen events read these sets.
    for (std::size_t I = 0; I < std::size(SampleLevels); ++I) D->FLevels[I].DisplayFields = SampleLevels[I].Shown;
    // Orders carry a tag, so that the tag strategy has a level to check.
    D->FLevels[1].DataSet->Tag = 1;
    D->OpenAll();
    return D;
}

std::unique_ptr<TChainData> TChainData::Open(const std::string& Path, std::vector<TChainLevel> Chain, bool Query,
                                             bool ReadOnly, const TChainPicker& Pick) {
    const std::string Shown = PathWithoutPassword(Path);
    // Comes before the connection, so a wrong path is reported for what it is and not as a driver
    // error.
    if (const std::string Problem = DatabaseFileProblem(Path); !Problem.empty())
        throw std::runtime_error(Shown + ": " + Problem);
    std::unique_ptr<TChainData> D(new TChainData(Path));
    D->MakeDatabase(ReadOnly);
    D->Connect();
    TSchema Schema;
    try {
        std::vector<std::string> Tables;
        for (const TChainLevel& L : Chain) Tables.push_back(L.Table);
        Schema = TSchema::Read(D->FDatabase->Connection(), Tables);
    } catch (const EDatabaseError& E) {
        throw std::runtime_error(Shown + ": " + E.Message);
    }
    if (Chain.empty()) {
        if (!Schema.Complete()) throw std::runtime_error(Shown + ": a server database's chain must be named with --chain");
        const auto Offers = ForeignKeyChains(Schema);
        if (Offers.empty())
            throw std::runtime_error(Shown + ": its tables declare no foreign keys that make a chain; name one with --chain");
        // Without a picker the chain stays empty and ends in the error below, just as when the
        // picker gives up.
        if (Pick) Chain = Pick(Offers);
        if (Chain.empty()) throw std::runtime_error("no chain chosen; name one with --chain");
    }
    // AddLevels puts the query at index 1, so a single level would leave --query without effect.
    // Tested here, after the choice, it covers a picked chain as well as a named one.
    if (Query && Chain.size() < 2) throw EUsageError("--query needs a chain of at least two levels");
    ResolveChain(Schema, Chain);
    try {
        D->AddLevels(Chain, Query, Schema);
    } catch (const EDatabaseError& E) {
        throw std::runtime_error(Shown + ": " + E.Message);
    }
    // Needs the levels AddLevels made, and must be done before OpenAll, as the fields are shown or
    // hidden while the datasets open.
    D->SetDefaultDisplayFields(Chain, Schema);
    D->OpenAll();
    return D;
}

void TChainData::SetDefaultDisplayFields(const std::vector<TChainLevel>& Chain, const TSchema& Schema) {
    for (std::size_t I = 0; I < Chain.size(); ++I) {
        const TTableSchema* T = Schema.Find(Chain[I].Table);
        if (!T) continue;  // a query of a form file: its nodes show every field
        if (!Chain[I].Columns.empty()) {
            // Named columns replace the default choice altogether, so a key or link field named
            // here is shown.
            FLevels[I].DisplayFields = NameSet(Chain[I].Columns);
            continue;
        }
        std::set<std::string> Hidden = NameSet(Chain[I].LinkFields);
        // The last level has no detail whose master fields could be hidden. For orders linked by
        // customer_id, with items referring to id, the hidden fields are customer_id and id, plus
        // the primary key added next.
        if (I + 1 < Chain.size()) Hidden.merge(NameSet(Chain[I + 1].MasterFields));
        for (const std::string& K : T->PrimaryKey) Hidden.insert(LowerCase(K));
        FLevels[I].DisplayFields = DefaultDisplayFields(T->Fields, Hidden);
    }
}

}  // namespace demo
