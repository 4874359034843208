// Datasets on a database: finding the database of a DatabaseName and staying registered with it
// while open.
#include "vcldb/dbtables.h"
#include "vcldb/driver.h"

namespace vcl {

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() { ShutDown(); }

void TDBDataSet::SetDatabaseName(AnsiString Value) {
    if (Value == FDatabaseName) return;
    if (GetActive()) DatabaseError("Cannot change the database of an open dataset");
    FDatabaseName = std::move(Value);
}

TDriverConnection& TDBDataSet::OpenConnection() {
    if (!FDatabase) {
        TDatabase* D = Session->OpenDatabase(FDatabaseName);
        FDatabase = D;
        D->AddDataSet(this);
        FreeNotification(D);
    }
    return FDatabase->Connection();
}

void TDBDataSet::CloseCursor() {
    TDatabase* D = FDatabase;
    if (!D) return;
    FDatabase = nullptr;
    D->RemoveDataSet(this);
    if (!D->ComponentState().Contains(csDestroying)) RemoveFreeNotification(D);
    const bool Keep = D->Temporary() ? Session->KeepConnections : D->KeepConnection;
    if (!Keep && D->DataSetCount() == 0 && !D->FDisconnecting && !D->ComponentState().Contains(csDestroying)) {
        if (D->Temporary())
            delete D;
        else
            D->Close();
    }
}

namespace {
bool ReadOnlyDatabase(const TDatabase* D) { return D && D->Connected && D->Connection().ReadOnly(); }
}  // namespace

bool TDBDataSet::CanModify() const { return !ReadOnlyDatabase(FDatabase) && TDataSet::CanModify(); }

std::uint64_t TDBDataSet::WriteTransaction() const {
    return FDatabase && FDatabase->Connected ? FDatabase->Connection().Transaction() : 0;
}

AnsiString TDBDataSet::ReadOnlyReason() const {
    if (ReadOnlyDatabase(FDatabase))
        return "Cannot modify " + (GetName().empty() ? AnsiString("the dataset") : GetName()) + ": the database " +
               PathWithoutPassword(FDatabase->Path()) + " is read-only";
    return TDataSet::ReadOnlyReason();
}

void TDBDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FDatabase) Close();
    TDataSet::Notification(AComponent, Operation);
}

VCL_CLASS_BEGIN(TDBDataSet, TDataSet)
    Published("DatabaseName", &TDBDataSet::DatabaseName);
VCL_CLASS_END_NO_FACTORY(TDBDataSet, TDataSet)

}  // namespace vcl
