// The working table a move or copy writes through, the link fields of a table's current index,
// and the values of a record read into variant arrays.
#include <memory>
#include <vector>

#include "recordops.h"

namespace ramelo {

using detail::DataSetOf;
using detail::FieldsNamed;

namespace {

Variant ValuesOf(const std::vector<TField*>& Fields) {
    Variant Values = VarArrayCreate(0, static_cast<int>(Fields.size()) - 1);
    for (std::size_t I = 0; I < Fields.size(); ++I) Values.PutElement(static_cast<int>(I), Fields[I]->Value());
    return Values;
}

}  // namespace

// WorkingTable is written only once a table has been opened, so the caller passes it in as null
// and tests it afterwards. The caller then closes and deletes the table. A source that is not a
// table gets its names from the OnAskQuery handler.
void TDBCommonTreeView::Build_WorkingTable(TRameloNode* Target, TDataSet* Source, TTable*& WorkingTable,
                                           AnsiString& MasterFields) {
    AnsiString DatabaseName, TableName;
    if (auto* T = dynamic_cast<TTable*>(Source)) {
        TableName = T->TableName;
        DatabaseName = T->DatabaseName;
        MasterFields = T->MasterFields;
    } else {
        Do_AskQuery(Target ? Target->Level() : 0, DatabaseName, TableName, MasterFields);
    }
    if (!TableName.empty() && !MasterFields.empty()) {
        // The names go to the database layer as they are: it opens exactly the table named, by
        // quoted identifier, or fails.
        auto Table = std::make_unique<TTable>(this);
        Table->Name = "RameloViewCopyTable";
        Table->DatabaseName = DatabaseName;
        Table->TableName = TableName;
        Table->ReadOnly = false;
        Table->DisableControls();
        Table->Open();
        // Ownership is given up only after Open succeeds; if it raises, the unique_ptr frees the
        // half-prepared table.
        WorkingTable = Table.release();
        return;
    }
    // With QueryControl off the move or copy goes on without a table: each pass raises its node
    // event and writes nothing.
    if (!QueryControl) return;
    // Thrown and caught on the spot because Offer_DBError rethrows with a bare throw, which needs
    // an exception being handled.
    try {
        if (TableName.empty()) throw ERameloWorkingTableError(SNeedTableName);
        throw ERameloMasterFieldsError(SNeedMasterFields);
    } catch (EDatabaseError& E) {
        Offer_DBError(E, Target, DataSetOf(Target), tvpNoAction);
    }
}

AnsiString TDBCommonTreeView::Get_IndexFieldNames(TDataSet* DataSet) {
    AnsiString Names;
    Build_Names(DataSet, Names);
    return Names;
}

void TDBCommonTreeView::Build_Names(TDataSet* DataSet, AnsiString& Names) {
    auto* Table = dynamic_cast<TTable*>(DataSet);
    if (!Table) return;
    Table->IndexDefs->Update();
    const AnsiString IndexName = Table->IndexName;
    const AnsiString IndexFieldNames = Table->IndexFieldNames;
    for (int I = 0; I < Table->IndexDefs->Count(); ++I) {
        const TIndexDef* Def = Table->IndexDefs->Items(I);
        // Unnamed indexes are skipped, since an unset IndexName would otherwise match them. With
        // no match Names stays empty, which the move reports as a missing index.
        if (!Def->Name().empty() && (Def->Name() == IndexName || Def->Name() == IndexFieldNames)) Names = Def->Fields();
    }
}

// Values are paired with the index fields by position: for master fields "A;B", A's value goes
// into the first index field.
Variant TDBCommonTreeView::Build_KeyValuesList(TDataSet* DataSet, const AnsiString& FieldNames) {
    return ValuesOf(FieldsNamed(DataSet, FieldNames));
}

Variant TDBCommonTreeView::Build_AllValuesList(TDataSet* DataSet) {
    return ValuesOf(std::vector<TField*>(DataSet->Fields.begin(), DataSet->Fields.end()));
}

}  // namespace ramelo
