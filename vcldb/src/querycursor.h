// The cursor of a query: the whole result read at once and kept in memory (a statement left
// half-read would hold its connection's read snapshot, hiding later writes from every other
// dataset on it); a live query writes through to its one table by the key columns it selects.
#pragma once

#include <unordered_map>

#include "sqlbuilder.h"
#include "vcldb/cursor.h"

namespace vcl::detail {

struct TQueryLayout {
    TDriverConnection* Connection = nullptr;
    AnsiString SQL;
    std::vector<std::pair<AnsiString, Variant>> Params;  // by name
    // Live queries only: the table, each field's column, and the fields that make the key.
    bool Live = false;
    AnsiString Table;                 // quoted
    std::vector<AnsiString> Columns;  // quoted, by field number
    std::vector<int> KeyFields;
    int RowIdField = -1;              // the key field that is the table's row id, if any
    AnsiString RowId;                 // the table's row id expression
};

class TQueryCursor final : public TBufferCursor {
public:
    explicit TQueryCursor(TQueryLayout Layout);

    // Runs the statement again (with Params) and stands on its first row.
    void Execute() {
        Prepare();
        FetchAll();
    }
    // Prepares and binds the statement; the result's columns are then known.
    void Prepare();
    const std::vector<TResultColumn>& Columns() const { return FColumns; }
    TDriverStatement& Statement() { return *FStmt; }
    TQueryLayout& Layout() { return FLayout; }
    void SetParams(std::vector<std::pair<AnsiString, Variant>> Params) { FLayout.Params = std::move(Params); }
    // Keys from the key fields once the fields are known.
    void SetKeyed(bool Value) { FKeyed = Value; }

    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prior() override;
    const TRecordBuffer* Current() const override { return FRows.empty() ? nullptr : &FRows[FPos]; }
    bool Seek(const TRecordKey& Key) override;
    bool Contains(const TRecordKey& Key) override;
    int RecordCount() override;
    bool Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) override;
    bool CanModify() const override { return FLayout.Live; }
    void Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) override;
    void Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool AtEnd) override;
    void Delete() override;

private:
    void FetchAll();
    TRecordKey KeyOf(const TRecordBuffer& R) const;
    bool ReadBack(TSQL Where, TRecordBuffer& Row);
    void Reindex();
    void AddKeyWhere(TSQL& Q, const TRecordBuffer& R) const;

    TQueryLayout FLayout;
    TStatementHandle FStmt;
    bool FKeyed = false;
    std::vector<TResultColumn> FColumns;
    std::vector<TRecordBuffer> FRows;
    std::unordered_map<TRecordKey, std::size_t> FIndex;
    std::size_t FPos = 0;
};

}  // namespace vcl::detail
