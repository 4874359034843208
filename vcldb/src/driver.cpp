// The driver registry, statement handles and what every connection shares.
#include "vcldb/driver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

#include "faultinjection_private.h"
#include "sqlite.h"
#ifdef VCLDB_HAVE_POSTGRESQL
#include "postgresql.h"
#endif

namespace vcl {

TDriverStatement::~TDriverStatement() = default;

TCell TDriverStatement::Cell(int Index, AnsiString& Texts) const {
    const Variant V = Value(Index);
    TCell C;
    switch (V.VarType()) {
        case varBoolean: C.Int = V.AsBoolean() ? 1 : 0; break;
        case varInteger:
        case varInt64: C.Int = V.AsInt64(); break;
        case varDouble: C.Float = V.AsDouble(); break;
        case varDate: C.Float = V.AsDateTime().Value; break;
        case varString: {
            const AnsiString S = V.AsString();
            return TextCell(Texts, S.data(), S.size());
        }
        default: return C;
    }
    C.Type = V.VarType() == varInteger ? varInt64 : V.VarType();
    return C;
}
TDriverConnection::~TDriverConnection() = default;

TStatementHandle& TStatementHandle::operator=(TStatementHandle&& O) noexcept {
    if (this != &O) {
        Release();
        FOwner = O.FOwner;
        FStmt = O.FStmt;
        O.FStmt = nullptr;
    }
    return *this;
}

void TStatementHandle::Release() {
    if (FStmt && FOwner) FOwner->Release(FStmt);
    FStmt = nullptr;
}

AnsiString TDriverConnection::QuoteName(const AnsiString& Name) const {
    AnsiString R = "\"";
    for (char C : Name) {
        if (C == '"') R += '"';
        R += C;
    }
    return R + "\"";
}

namespace {
// Transaction ids of every connection of the process.
std::atomic<std::uint64_t> LastTransaction{0};
}  // namespace

std::uint64_t TDriverConnection::Transaction() {
    if (!InTransaction())
        FTransaction = 0;
    else if (FTransaction == 0)
        FTransaction = ++LastTransaction;
    return FTransaction;
}

void TDriverConnection::TransactionEnded() { FTransaction = 0; }

bool TDriverConnection::TransactionLost() const { return FLost.has_value(); }

void TDriverConnection::NoteTransactionLost(std::uint64_t Transaction, const AnsiString& Cause, int Code,
                                            const AnsiString& State) {
    if (!FLost) FLost.emplace(Cause, Code, State, Transaction);
}

void TDriverConnection::ForgetLostTransaction() { FLost.reset(); }

ETransactionLost TDriverConnection::LostTransactionError() const {
    return FLost ? *FLost : ETransactionLost("no transaction was lost", 0, {}, 0);
}

int TDriverConnection::Execute(const AnsiString& SQL, const std::vector<Variant>& Values) {
    TStatementHandle S = Prepare(SQL);
    for (std::size_t I = 0; I < Values.size(); ++I) S->Bind(static_cast<int>(I) + 1, Values[I]);
    while (S->Step()) {
    }
    return Changes();
}

namespace {
std::map<AnsiString, TDriverFactory>& Drivers() {
    static std::map<AnsiString, TDriverFactory> D{
        {"SQLITE", &sqlite::Open},
#ifdef VCLDB_HAVE_POSTGRESQL
        {"POSTGRESQL", &postgresql::Open},
#endif
    };
    return D;
}
}  // namespace

void RegisterDriver(const AnsiString& Name, TDriverFactory Factory) { Drivers()[UpperCase(Name)] = Factory; }

std::unique_ptr<TDriverConnection> OpenConnection(const AnsiString& DriverName, const TConnectionOptions& Options) {
    auto It = Drivers().find(UpperCase(DriverName.empty() ? AnsiString("SQLITE") : DriverName));
    if (It == Drivers().end()) DatabaseError("Driver '" + DriverName + "' not found");
    return detail::WatchForFaults(It->second(Options));
}

AnsiString PathWithoutPassword(const AnsiString& Path) {
    AnsiString R = Path;
    // scheme://user:password@host/...: the password between the user's colon and the '@'.
    if (const auto Scheme = R.find("://"); Scheme != AnsiString::npos) {
        const auto Start = Scheme + 3;
        const auto End = std::min(R.find_first_of("/?", Start), R.size());
        const auto At = R.rfind('@', End - 1);
        if (At != AnsiString::npos && At >= Start) {
            const auto Colon = R.find(':', Start);
            if (Colon < At) R.erase(Colon, At - Colon);
        }
    }
    // password=... as a URI's query parameter or a connection string's keyword.
    for (auto P = R.find("password"); P != AnsiString::npos; P = R.find("password", P + 1)) {
        if (P > 0 && (std::isalnum(static_cast<unsigned char>(R[P - 1])) || R[P - 1] == '_')) continue;
        auto Eq = P + 8;
        while (Eq < R.size() && R[Eq] == ' ') ++Eq;
        if (Eq >= R.size() || R[Eq] != '=') continue;
        auto V = Eq + 1;
        while (V < R.size() && R[V] == ' ') ++V;
        auto End = V;
        if (End < R.size() && R[End] == '\'') {
            for (++End; End < R.size() && R[End] != '\''; ++End)
                if (R[End] == '\\') ++End;
            End = std::min(End + 1, R.size());
        } else {
            while (End < R.size() && R[End] != ' ' && R[End] != '&') ++End;
        }
        R.replace(Eq + 1, End - Eq - 1, "***");
    }
    return R;
}

AnsiString DriverOfPath(const AnsiString& Path) {
    return Path.starts_with("postgresql://") || Path.starts_with("postgres://") ? "POSTGRESQL" : "SQLITE";
}

}  // namespace vcl
