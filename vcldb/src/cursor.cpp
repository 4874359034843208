// What every cursor shares: the matching rule of Locate and its walk for cursors without a
// search of their own, and the generation of data that read scopes go by.
#include "vcldb/cursor.h"

#include "vcldb/dberrors.h"

namespace vcl {

namespace {
// Datasets live on the user-interface thread, and so do these.
int ReadScopeDepth = 0;
std::uint64_t DataGeneration = 1;
const TDataSet* WalkedDataSet = nullptr;
}  // namespace

TReadScope::TReadScope(const TDataSet* Walked) : FOuterWalked(WalkedDataSet) {
    if (ReadScopeDepth++ == 0) ++DataGeneration;
    if (Walked) WalkedDataSet = Walked;
}

TReadScope::~TReadScope() {
    --ReadScopeDepth;
    WalkedDataSet = FOuterWalked;
}

bool TReadScope::Walks(const TDataSet* DataSet) { return DataSet && DataSet == WalkedDataSet; }

std::uint64_t TReadScope::Generation() { return ReadScopeDepth ? DataGeneration : 0; }

void NoteWrite() { ++DataGeneration; }

TCursor::~TCursor() = default;

AnsiString TCursor::Describe(const TRecordKey&) const { return {}; }

bool TCursor::Peek(const TRecordKey& Key, TRecordBuffer& Record) {
    if (!HasRecord()) return false;
    const TRecordKey Back = this->Key();
    if (!Seek(Key)) return false;
    Record = this->Record();
    Seek(Back);
    return true;
}

void TCursor::InsertCopy(const TRecordKey&, const TRecordBuffer&, const std::vector<bool>&) {
    DatabaseError("This dataset cannot copy records: only a table copies them in the database");
}

bool TCursor::SeekFresh(const TRecordKey& Key) {
    First();
    return Seek(Key);
}

bool LocateMatches(const Variant& A, const Variant& B, TLocateOptions Options) {
    const bool NullA = A.IsNull() || A.IsEmpty(), NullB = B.IsNull() || B.IsEmpty();
    if (NullA || NullB) return NullA && NullB;
    if (!Options.Contains(loCaseInsensitive) && !Options.Contains(loPartialKey)) return A == B;
    AnsiString X = A.AsString(), Y = B.AsString();
    if (Options.Contains(loCaseInsensitive)) {
        X = LowerCase(X);
        Y = LowerCase(Y);
    }
    if (Options.Contains(loPartialKey)) return X.compare(0, Y.size(), Y) == 0;
    return X == Y;
}

bool TCursor::Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) {
    if (!HasRecord()) return false;
    const TRecordKey Back = Key();
    auto Matches = [&] {
        for (std::size_t I = 0; I < Fields.size(); ++I)
            if (!LocateMatches(Value(Fields[I]).ToVariant(), Values[I], Options)) return false;
        return true;
    };
    for (bool More = First(); More; More = Next())
        if (Matches()) return true;
    Seek(Back);
    return false;
}

TValueRef TBufferCursor::Value(int FieldNo) const {
    const TRecordBuffer* R = Current();
    if (!R || FieldNo < 0 || FieldNo >= static_cast<int>(R->Values.size())) return {};
    return R->Values[static_cast<std::size_t>(FieldNo)];
}

}  // namespace vcl
