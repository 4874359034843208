// Index definitions and their list.
#include "vcldb/indexdefs.h"

#include "vcldb/db.h"

namespace vcl {

void TIndexDefs::Update() {
    FItems.clear();
    if (FDataSet) FDataSet->UpdateIndexDefs(*this);
    FUpdated = true;
}

TIndexDef* TIndexDefs::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FItems[static_cast<std::size_t>(Index)].get();
}

TIndexDef* TIndexDefs::Find(const AnsiString& Name) const {
    for (const auto& D : FItems)
        if (SameText(D->Name(), Name)) return D.get();
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& Fields) const {
    for (const auto& D : FItems)
        if (SameText(D->Fields(), Fields)) return D.get();
    return nullptr;
}

TIndexDef* TIndexDefs::Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options,
                           const AnsiString& DescFields) {
    FItems.push_back(std::make_unique<TIndexDef>(Name, Fields, Options, DescFields));
    return FItems.back().get();
}

}  // namespace vcl
