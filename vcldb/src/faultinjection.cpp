// The fault-injecting connection: wraps a driver's connection and its statements, counts their
// operations and fails the armed one before it reaches the engine.
#include "vcldb/faultinjection.h"

#include <cctype>
#include <memory>

#include "faultinjection_private.h"
#include "vcldb/driver.h"

namespace vcl {

namespace {

TFaultInjector* Installed = nullptr;

bool StartsWith(const AnsiString& SQL, const char* Word) {
    std::size_t I = 0;
    auto Char = [&](std::size_t K) { return static_cast<unsigned char>(SQL[K]); };
    while (I < SQL.size() && std::isspace(Char(I))) ++I;
    for (const char* P = Word; *P; ++P, ++I)
        if (I >= SQL.size() || std::toupper(Char(I)) != *P) return false;
    return I >= SQL.size() || !(std::isalnum(Char(I)) || SQL[I] == '_');
}

// What running a statement is, by its first words; recovery statements are not failed.
enum class TStepKind { Plain, Commit, Savepoint, Recovery };

TStepKind KindOf(const AnsiString& SQL) {
    if (StartsWith(SQL, "COMMIT") || StartsWith(SQL, "END") || StartsWith(SQL, "RELEASE")) return TStepKind::Commit;
    if (StartsWith(SQL, "SAVEPOINT") || StartsWith(SQL, "BEGIN")) return TStepKind::Savepoint;
    if (StartsWith(SQL, "ROLLBACK")) return TStepKind::Recovery;
    return TStepKind::Plain;
}

void Hit(TFaultSite Site) {
    if (TFaultInjector* F = TFaultInjector::Current()) F->Hit(Site);
}

class TWatchedStatement final : public TDriverStatement {
public:
    explicit TWatchedStatement(TStatementHandle Inner) : FInner(std::move(Inner)), FKind(KindOf(FInner->SQL())) {}

    const AnsiString& SQL() const override { return FInner->SQL(); }
    void Reset() override { FInner->Reset(); }
    int ParamCount() const override { return FInner->ParamCount(); }
    int ParamIndex(const AnsiString& Name) const override { return FInner->ParamIndex(Name); }
    void Bind(int Index, const Variant& Value) override {
        Hit(fsBind);
        FInner->Bind(Index, Value);
    }
    bool Step() override {
        switch (FKind) {
            case TStepKind::Plain: Hit(fsStep); break;
            case TStepKind::Commit: Hit(fsCommit); break;
            case TStepKind::Savepoint: Hit(fsSavepoint); break;
            case TStepKind::Recovery: break;
        }
        return FInner->Step();
    }
    int ColumnCount() const override { return FInner->ColumnCount(); }
    TResultColumn Column(int Index) const override { return FInner->Column(Index); }
    TStorageClass Storage(int Index) const override { return FInner->Storage(Index); }
    Variant Value(int Index) const override { return FInner->Value(Index); }
    std::int64_t Int64(int Index) const override { return FInner->Int64(Index); }

private:
    TStatementHandle FInner;
    TStepKind FKind;
};

class TWatchedConnection final : public TDriverConnection {
public:
    explicit TWatchedConnection(std::unique_ptr<TDriverConnection> Inner) : FInner(std::move(Inner)) {}

    TStatementHandle Prepare(const AnsiString& SQL) override {
        if (KindOf(SQL) != TStepKind::Recovery) Hit(fsPrepare);
        return TStatementHandle(this, new TWatchedStatement(FInner->Prepare(SQL)));
    }
    void ExecuteScript(const AnsiString& SQL) override {
        Hit(fsStep);
        FInner->ExecuteScript(SQL);
    }
    std::int64_t LastInsertId() const override { return FInner->LastInsertId(); }
    int Changes() const override { return FInner->Changes(); }
    bool InTransaction() const override { return FInner->InTransaction(); }
    bool ReadOnly() const override { return FInner->ReadOnly(); }
    const AnsiString& Path() const override { return FInner->Path(); }
    std::vector<TColumnInfo> TableColumns(const AnsiString& Table) override { return FInner->TableColumns(Table); }
    std::vector<TIndexInfo> TableIndexes(const AnsiString& Table) override { return FInner->TableIndexes(Table); }
    AnsiString RowIdName(const AnsiString& Table) override { return FInner->RowIdName(Table); }
    AnsiString QuoteName(const AnsiString& Name) const override { return FInner->QuoteName(Name); }
    bool NullsSortLarge() const override { return FInner->NullsSortLarge(); }
    // The transaction's id and a lost one are the inner connection's: its driver notes them.
    std::uint64_t Transaction() override { return FInner->Transaction(); }
    void TransactionEnded() override { FInner->TransactionEnded(); }
    bool TransactionLost() const override { return FInner->TransactionLost(); }
    void NoteTransactionLost(std::uint64_t Transaction, const AnsiString& Cause, int Code,
                             const AnsiString& State) override {
        FInner->NoteTransactionLost(Transaction, Cause, Code, State);
    }
    void ForgetLostTransaction() override { FInner->ForgetLostTransaction(); }
    ETransactionLost LostTransactionError() const override { return FInner->LostTransactionError(); }

protected:
    void Release(TDriverStatement* Stmt) override { delete static_cast<TWatchedStatement*>(Stmt); }

private:
    std::unique_ptr<TDriverConnection> FInner;
};

struct TEngineFault {
    int Code;
    const char* Message;
};

// SQLite's primary result codes and messages for each kind.
TEngineFault FaultOf(TFaultKind Kind) {
    switch (Kind) {
        case fkIOError: return {10, "disk I/O error"};
        case fkDiskFull: return {13, "database or disk is full"};
        case fkBusy: return {5, "database is locked"};
        case fkLocked: return {6, "database table is locked"};
        case fkConstraint: return {19, "constraint failed"};
    }
    return {1, "SQL logic error"};
}

}  // namespace

TFaultInjector::TFaultInjector() {
    if (Installed) throw EInvalidOperation("A fault injector is already installed");
    Installed = this;
}

TFaultInjector::~TFaultInjector() { Installed = nullptr; }

TFaultInjector* TFaultInjector::Current() { return Installed; }

void TFaultInjector::Arm(long FailAt, TFaultKind Kind, TFaultSites Sites) {
    FFailAt = FailAt;
    FKind = Kind;
    FSites = Sites;
    FCount = 0;
    FFired = false;
}

void TFaultInjector::Hit(TFaultSite Site) {
    if (!FSites.Contains(Site)) return;
    ++FCount;
    if (FFired || FCount != FFailAt) return;
    FFired = true;
    FFiredAt = Site;
    const TEngineFault E = FaultOf(FKind);
    throw EDBEngineError(E.Message, E.Code);
}

namespace detail {

std::unique_ptr<TDriverConnection> WatchForFaults(std::unique_ptr<TDriverConnection> Connection) {
    if (!Installed) return Connection;
    return std::make_unique<TWatchedConnection>(std::move(Connection));
}

}  // namespace detail

}  // namespace vcl
