// The driver registry, statement handles and what every connection shares.
#include "vcldb/driver.h"

#include <map>

#include "faultinjection_private.h"
#include "sqlite.h"

namespace vcl {

TDriverStatement::~TDriverStatement() = default;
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

int TDriverConnection::Execute(const AnsiString& SQL, const std::vector<Variant>& Values) {
    TStatementHandle S = Prepare(SQL);
    for (std::size_t I = 0; I < Values.size(); ++I) S->Bind(static_cast<int>(I) + 1, Values[I]);
    while (S->Step()) {
    }
    return Changes();
}

namespace {
std::map<AnsiString, TDriverFactory>& Drivers() {
    static std::map<AnsiString, TDriverFactory> D{{"SQLITE", &sqlite::Open}};
    return D;
}
}  // namespace

void RegisterDriver(const AnsiString& Name, TDriverFactory Factory) { Drivers()[UpperCase(Name)] = Factory; }

std::unique_ptr<TDriverConnection> OpenConnection(const AnsiString& DriverName, const TConnectionOptions& Options) {
    auto It = Drivers().find(UpperCase(DriverName.empty() ? AnsiString("SQLITE") : DriverName));
    if (It == Drivers().end()) DatabaseError("Driver '" + DriverName + "' not found");
    return detail::WatchForFaults(It->second(Options));
}

}  // namespace vcl
