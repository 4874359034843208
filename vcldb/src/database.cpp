// Databases and the session: how a DatabaseName becomes one connection, and transactions on it.
#include <algorithm>

#include "vcldb/dbtables.h"
#include "vcldb/driver.h"

namespace vcl {

TSession* Session = nullptr;

namespace {
// The session lives as long as the library; databases still connected at exit are closed.
struct TSessionHolder {
    TSessionHolder() { Session = new TSession(nullptr); }
    ~TSessionHolder() {
        delete Session;
        Session = nullptr;
    }
} SessionHolder;

AnsiString ParamValue(const TStrings& Params, const AnsiString& Name) {
    for (int I = 0; I < Params.Count(); ++I) {
        const AnsiString Line = Params.Get(I);
        const auto Eq = Line.find('=');
        if (Eq != AnsiString::npos && SameText(Trim(Line.substr(0, Eq)), Name)) return Trim(Line.substr(Eq + 1));
    }
    return {};
}
}  // namespace

// TDatabase

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner), Params(new TStringList) {
    if (Session) Session->FDatabases.push_back(this);
}

TDatabase::~TDatabase() {
    Destroying();
    Disconnect(true);
    if (Session) {
        auto& L = Session->FDatabases;
        L.erase(std::remove(L.begin(), L.end(), this), L.end());
    }
    delete Params;
}

void TDatabase::SetDatabaseName(AnsiString Value) {
    if (Value == FDatabaseName) return;
    if (GetConnected()) DatabaseError("Cannot change the name of a connected database");
    FDatabaseName = std::move(Value);
}

void TDatabase::Loaded() {
    TComponent::Loaded();
    if (FStreamedConnected) {
        FStreamedConnected = false;
        Open();
    }
}

AnsiString TDatabase::Path() const {
    const AnsiString P = ParamValue(*Params, "PATH");
    return P.empty() ? FDatabaseName : P;
}

void TDatabase::SetConnected(bool Value) {
    if (ComponentState().Contains(csLoading)) {
        FStreamedConnected = Value;
        return;
    }
    if (Value == GetConnected()) return;
    if (Value) {
        TConnectionOptions O;
        O.Path = Path();
        if (O.Path.empty()) DatabaseError("Database " + GetName() + " has no file to open");
        O.ReadOnly = SameText(ParamValue(*Params, "READ ONLY"), "TRUE");
        const AnsiString Timeout = ParamValue(*Params, "BUSY TIMEOUT");
        if (!Timeout.empty()) O.BusyTimeoutMs = StrToInt(Timeout);
        O.JournalMode = ParamValue(*Params, "JOURNAL MODE");
        for (int I = 0; I < Params->Count(); ++I) {
            const AnsiString Line = Params->Get(I);
            const auto Eq = Line.find('=');
            if (Eq != AnsiString::npos) O.Params.emplace_back(Trim(Line.substr(0, Eq)), Trim(Line.substr(Eq + 1)));
        }
        // A server's URI as the path talks to that server unless another driver is named.
        FConnection = OpenConnection(SameText(DriverName, "SQLITE") ? DriverOfPath(O.Path) : DriverName, O);
        return;
    }
    Disconnect(false);
}

void TDatabase::Disconnect(bool Force) {
    if (!FConnection) return;
    // Datasets first: their statements belong to the connection.
    FDisconnecting = true;
    try {
        while (!FDataSets.empty()) {
            TDBDataSet* D = FDataSets.back();
            TComponentGuard Alive(D);
            try {
                D->Close();
            } catch (...) {
                // A handler refused or failed; a database being destroyed closes it all the same.
                if (!Force) throw;
                if (Alive) D->CloseQuietly();
            }
            RemoveDataSet(D);  // in case its close did not reach us
        }
    } catch (...) {
        FDisconnecting = false;
        throw;
    }
    FDisconnecting = false;
    FConnection.reset();
}

TDriverConnection& TDatabase::Connection() const {
    if (!FConnection) DatabaseError("Database " + FDatabaseName + " is not connected");
    return *FConnection;
}

TDBDataSet* TDatabase::DataSets(int Index) const {
    if (Index < 0 || Index >= DataSetCount()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FDataSets[static_cast<std::size_t>(Index)];
}

void TDatabase::AddDataSet(TDBDataSet* DataSet) { FDataSets.push_back(DataSet); }

void TDatabase::RemoveDataSet(TDBDataSet* DataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

bool TDatabase::InTransaction() const { return FConnection && FConnection->InTransaction(); }

std::uint64_t TDatabase::LostTransaction() const {
    return FConnection && FConnection->TransactionLost() ? FConnection->LostTransactionError().Transaction : 0;
}

namespace {
// The application has been told of the lost transaction: the connection forgets it.
[[noreturn]] void RaiseLost(TDriverConnection& C) {
    const ETransactionLost E = C.LostTransactionError();
    C.ForgetLostTransaction();
    C.TransactionEnded();
    throw E;
}

// Runs COMMIT or ROLLBACK. Once the engine is out of the transaction, however the statement
// ended, the next transaction takes a new id.
void EndTransaction(TDriverConnection& C, const char* SQL) {
    try {
        C.Execute(SQL);
    } catch (...) {
        if (!C.InTransaction()) C.TransactionEnded();
        throw;
    }
    C.TransactionEnded();
}
}  // namespace

void TDatabase::StartTransaction() {
    if (InTransaction()) DatabaseError("A transaction is already active");
    TDriverConnection& C = Connection();
    C.ForgetLostTransaction();
    C.TransactionEnded();
    C.Execute("BEGIN");
}

void TDatabase::Commit() {
    if (FConnection && FConnection->TransactionLost()) RaiseLost(*FConnection);
    if (!InTransaction()) DatabaseError("No transaction is active");
    TDriverConnection& C = Connection();
    try {
        EndTransaction(C, "COMMIT");
    } catch (const EDatabaseError&) {
        // The server went away with the transaction, which the driver noted.
        if (C.TransactionLost()) RaiseLost(C);
        throw;
    }
}

void TDatabase::Rollback() {
    const bool Lost = FConnection && FConnection->TransactionLost();
    if (!Lost && !InTransaction()) DatabaseError("No transaction is active");
    TDriverConnection& C = Connection();
    C.ForgetLostTransaction();
    if (!C.InTransaction()) {
        C.TransactionEnded();
        return;
    }
    try {
        EndTransaction(C, "ROLLBACK");
    } catch (const EDatabaseError&) {
        // A connection lost on the way took the transaction with it, as asked.
        C.ForgetLostTransaction();
        throw;
    }
}

int TDatabase::Execute(const AnsiString& SQL, const std::vector<Variant>& Values) {
    Open();
    return Connection().Execute(SQL, Values);
}

// TSession

TSession::TSession(TComponent* AOwner) : TComponent(AOwner) {}

TSession::~TSession() {
    Destroying();
    // Temporary databases are the session's; the others belong to their owners.
    std::vector<TDatabase*> Temp;
    for (TDatabase* D : FDatabases)
        if (D->Temporary()) Temp.push_back(D);
    for (TDatabase* D : Temp) delete D;
    FDatabases.clear();
}

TDatabase* TSession::Databases(int Index) const {
    if (Index < 0 || Index >= DatabaseCount()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FDatabases[static_cast<std::size_t>(Index)];
}

TDatabase* TSession::FindDatabase(const AnsiString& DatabaseName) const {
    // Components the application made win over temporary ones of the same name.
    TDatabase* Temp = nullptr;
    for (TDatabase* D : FDatabases)
        if (SameText(D->GetDatabaseName(), DatabaseName)) {
            if (!D->Temporary()) return D;
            Temp = D;
        }
    return Temp;
}

TDatabase* TSession::OpenDatabase(const AnsiString& DatabaseName) {
    const AnsiString Name = DatabaseName.empty() ? DefaultDatabaseName : DatabaseName;
    if (Name.empty()) DatabaseError("No database name and no default database");
    TDatabase* D = FindDatabase(Name);
    if (!D) {
        D = new TDatabase(nullptr);
        D->FTemporary = true;
        D->FDatabaseName = Name;
        for (const auto& [Alias, Path] : FAliases)
            if (SameText(Alias, Name)) D->Params->Add("PATH=" + Path);
    }
    try {
        D->Open();
    } catch (...) {
        if (D->Temporary()) delete D;
        throw;
    }
    return D;
}

void TSession::DropConnections() {
    std::vector<TDatabase*> Idle;
    for (TDatabase* D : FDatabases)
        if (D->Temporary() && D->DataSetCount() == 0) Idle.push_back(D);
    for (TDatabase* D : Idle) delete D;
}

void TSession::AddAlias(const AnsiString& Name, const AnsiString& Path) {
    DeleteAlias(Name);
    FAliases.emplace_back(Name, Path);
}

void TSession::DeleteAlias(const AnsiString& Name) {
    FAliases.erase(std::remove_if(FAliases.begin(), FAliases.end(), [&](const auto& A) { return SameText(A.first, Name); }),
                   FAliases.end());
}

bool TSession::IsAlias(const AnsiString& Name) const {
    return std::any_of(FAliases.begin(), FAliases.end(), [&](const auto& A) { return SameText(A.first, Name); });
}

VCL_CLASS_BEGIN(TDatabase, TComponent)
    Published("DatabaseName", &TDatabase::DatabaseName);
    Published("DriverName", &TDatabase::DriverName);
    Published("Params", &TDatabase::Params);
    Published("KeepConnection", &TDatabase::KeepConnection);
    Published("Connected", &TDatabase::Connected);
VCL_CLASS_END(TDatabase, TComponent)

VCL_CLASS_BEGIN(TSession, TComponent)
    Published("DefaultDatabaseName", &TSession::DefaultDatabaseName);
    Published("KeepConnections", &TSession::KeepConnections);
VCL_CLASS_END(TSession, TComponent)

}  // namespace vcl
