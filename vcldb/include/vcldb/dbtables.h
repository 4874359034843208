// Tables, queries and the databases they live in: the session maps database names to
// databases, a database holds one connection, and tables and queries read and write through it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "vcl/lists.h"
#include "vcldb/db.h"

namespace vcl {

class TDBDataSet;
class TDriverConnection;
struct TResultColumn;
namespace detail {
struct TQueryLayout;
}

// A database: an alias (DatabaseName) for a database file, with its one connection.
// Params: "PATH=<file>" (else the DatabaseName itself is the path), "READ ONLY=TRUE",
// "BUSY TIMEOUT=<ms>", "JOURNAL MODE=WAL" (or DELETE, TRUNCATE, PERSIST, MEMORY, OFF: sets
// the file's journal mode, for good; without it the file keeps its own). A file that cannot
// be written opens read-only, and its datasets cannot be modified. Closing it closes its
// datasets first.
class TDatabase : public TComponent {
    VCL_DECLARE_CLASS(TDatabase)
public:
    explicit TDatabase(TComponent* AOwner);
    ~TDatabase() override;

    AnsiString GetDatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(AnsiString Value);  // EDatabaseError while connected
    TProperty<AnsiString, TDatabase, &TDatabase::GetDatabaseName, &TDatabase::SetDatabaseName> DatabaseName{this};
    AnsiString DriverName = "SQLITE";
    TStrings* const Params;
    bool GetConnected() const { return FConnection != nullptr; }
    void SetConnected(bool Value);
    TProperty<bool, TDatabase, &TDatabase::GetConnected, &TDatabase::SetConnected> Connected{this};
    // Whether the connection stays open when the last dataset closes.
    bool KeepConnection = true;

    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // The database file: the PATH parameter, or the DatabaseName.
    AnsiString Path() const;
    // Made by the session for a name that no database component carries.
    bool Temporary() const { return FTemporary; }
    // A form file's Connected takes effect here, once the params are read too.
    void Loaded() override;

    // The application's transaction. The engine may end it on its own, rolling back every
    // write made in it (a trigger's RAISE(ROLLBACK), a server connection that was lost): the
    // write that meets this raises ETransactionLost, and so does every dataset write after it,
    // writing nothing, until the application ends the transaction. Commit then raises
    // ETransactionLost; Rollback ends it without an error; StartTransaction begins a new one.
    // A server connection lost is opened again by a later statement, never inside the
    // transaction. InTransaction is the engine's word: false once the engine ended it.
    void StartTransaction();  // EDatabaseError when one is already running
    void Commit();            // EDatabaseError when none is running
    void Rollback();          // EDatabaseError when none is running (a lost one counts)
    bool InTransaction() const;
    // The transaction the engine ended under the application (ETransactionLost::Transaction)
    // while the application has not ended it yet; 0 when there is none.
    std::uint64_t LostTransaction() const;
    // Runs one statement with Values bound to its parameters 1..n; the rows changed.
    int Execute(const AnsiString& SQL, const std::vector<Variant>& Values = {});

    int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
    TDBDataSet* DataSets(int Index) const;
    // The open connection; EDatabaseError when not connected.
    TDriverConnection& Connection() const;

private:
    friend class TSession;
    friend class TDBDataSet;
    void AddDataSet(TDBDataSet* DataSet);
    void RemoveDataSet(TDBDataSet* DataSet);
    // Closes the datasets, then the connection. Force (the destructor): a dataset whose close
    // raises is closed without its events, and nothing leaves.
    void Disconnect(bool Force);

    AnsiString FDatabaseName;
    std::unique_ptr<TDriverConnection> FConnection;
    std::vector<TDBDataSet*> FDataSets;
    bool FTemporary = false;
    bool FStreamedConnected = false;
    // Set while Close closes the datasets: the last one to close must not free or close the
    // database that is closing them.
    bool FDisconnecting = false;
};

// The databases of the application. A dataset's DatabaseName names, in this order: a
// TDatabase of that DatabaseName, an alias of the session, or a database file path. An empty
// name stands for DefaultDatabaseName.
class TSession : public TComponent {
    VCL_DECLARE_CLASS(TSession)
public:
    explicit TSession(TComponent* AOwner);
    ~TSession() override;

    AnsiString DefaultDatabaseName;
    // Whether temporary databases stay connected when their last dataset closes.
    bool KeepConnections = true;

    // The database component of that name (case-insensitive), temporary ones included; null when none.
    TDatabase* FindDatabase(const AnsiString& DatabaseName) const;
    // The database for a dataset's DatabaseName, connected; a temporary one is made when no
    // component carries the name.
    TDatabase* OpenDatabase(const AnsiString& DatabaseName);
    // Frees the temporary databases that have no open dataset.
    void DropConnections();
    int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
    TDatabase* Databases(int Index) const;

    void AddAlias(const AnsiString& Name, const AnsiString& Path);
    void DeleteAlias(const AnsiString& Name);
    bool IsAlias(const AnsiString& Name) const;

private:
    friend class TDatabase;
    std::vector<TDatabase*> FDatabases;
    std::vector<std::pair<AnsiString, AnsiString>> FAliases;  // name, path
};

// The application's session.
extern TSession* Session;

// A dataset on a database: DatabaseName names it (see TSession).
class TDBDataSet : public TDataSet {
    VCL_DECLARE_CLASS(TDBDataSet)
public:
    explicit TDBDataSet(TComponent* AOwner);
    ~TDBDataSet() override;

    AnsiString GetDatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(AnsiString Value);  // EDatabaseError while active
    TProperty<AnsiString, TDBDataSet, &TDBDataSet::GetDatabaseName, &TDBDataSet::SetDatabaseName> DatabaseName{this};
    // The database while open, else null.
    TDatabase* Database() const { return FDatabase; }
    // False on a database opened read-only.
    bool CanModify() const override;
    AnsiString ReadOnlyReason() const override;

protected:
    std::uint64_t WriteTransaction() const override;
    // Connects to the database of DatabaseName (it stays connected until CloseCursor).
    TDriverConnection& OpenConnection();
    void CloseCursor() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDatabase;
    AnsiString FDatabaseName;
    TDatabase* FDatabase = nullptr;
};

// A physical table. Its records are ordered by IndexName or IndexFieldNames (else by the
// primary key, else by row id). With a MasterSource, it holds only the records whose leading
// index fields equal the master's MasterFields values, by position; the range is re-read when
// those values change, and only then, once the table is next looked at. Bookmarks hold the
// row id.
class TTable : public TDBDataSet {
    VCL_DECLARE_CLASS(TTable)
public:
    explicit TTable(TComponent* AOwner);
    ~TTable() override;

    TFileName GetTableName() const { return FTableName; }
    void SetTableName(TFileName Value);  // EDatabaseError while active
    TProperty<TFileName, TTable, &TTable::GetTableName, &TTable::SetTableName> TableName{this};
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);  // EDatabaseError while active
    TProperty<bool, TTable, &TTable::GetReadOnly, &TTable::SetReadOnly> ReadOnly{this};
    // Setting one to a new value clears the other (so an empty value for the one that is empty
    // changes nothing); while active the records are re-read in the new order.
    AnsiString GetIndexName() const { return FIndexName; }
    void SetIndexName(AnsiString Value);
    TProperty<AnsiString, TTable, &TTable::GetIndexName, &TTable::SetIndexName> IndexName{this};
    AnsiString GetIndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(AnsiString Value);
    TProperty<AnsiString, TTable, &TTable::GetIndexFieldNames, &TTable::SetIndexFieldNames> IndexFieldNames{this};
    AnsiString GetMasterFields() const;
    void SetMasterFields(AnsiString Value);
    TProperty<AnsiString, TTable, &TTable::GetMasterFields, &TTable::SetMasterFields> MasterFields{this};
    // Held through free notification.
    TDataSource* GetMasterSource() const;
    void SetMasterSource(TDataSource* Value);
    TProperty<TDataSource*, TTable, &TTable::GetMasterSource, &TTable::SetMasterSource> MasterSource{this};
    TIndexDefs* const IndexDefs;

    TDataSource* GetDataSource() const override { return GetMasterSource(); }
    bool CanModify() const override;
    // Makes the record current in Table (another TTable on the same physical table) the
    // current record here; EDatabaseError when it is not in this table's range or the tables differ.
    void GotoCurrent(TTable* Table);

protected:
    std::unique_ptr<TCursor> OpenCursor() override;
    void UpdateIndexDefs(TIndexDefs& Defs) override;
    void InitRecord(std::vector<Variant>& Values) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool FollowRange() override;

private:
    void MasterChanged(TObject* Sender);
    void Reorder();
    std::vector<int> FRangeFields;
    TFileName FTableName;
    AnsiString FIndexName;
    AnsiString FIndexFieldNames;
    bool FReadOnly = false;
    std::unique_ptr<TMasterDataLink> FMasterLink;
};

// A parameter of a query, written ":Name" in its SQL.
class TParam {
public:
    explicit TParam(AnsiString AName) : FName(std::move(AName)) {}
    const AnsiString& Name() const { return FName; }
    const Variant& Value() const { return FValue; }
    void SetValue(const Variant& V) {
        FValue = V;
        FBound = true;
    }
    // A parameter with a value of its own; one without takes the master's field of its name.
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }
    void Clear() {
        FValue = Variant::Null();
        FBound = false;
    }
    bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
    AnsiString AsString() const { return FValue.AsString(); }
    void SetAsString(const AnsiString& V) { SetValue(Variant(V)); }
    std::int32_t AsInteger() const { return FValue.AsInteger(); }
    void SetAsInteger(std::int32_t V) { SetValue(Variant(V)); }

private:
    AnsiString FName;
    Variant FValue = Variant::Null();
    bool FBound = false;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TParam* Items(int Index) const;  // EListError outside 0..Count-1
    TParam* operator[](int Index) const { return Items(Index); }
    TParam* FindParam(const AnsiString& Name) const;  // case-insensitive; null when none
    TParam* ParamByName(const AnsiString& Name) const;  // EDatabaseError when none
    // Rebuilds the list from the ":Name" parameters of SQL, in order of first appearance,
    // keeping the values of parameters that stay.
    void ParseSQL(const AnsiString& SQL);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// A query: the SQL statement's result. With a DataSource, each parameter without a value of
// its own takes the master's field of the same name, and the query runs again when those
// values change. A RequestLive query over a single table whose key columns it selects can be
// edited; modifying any other query raises EDatabaseError.
class TQuery : public TDBDataSet {
    VCL_DECLARE_CLASS(TQuery)
public:
    explicit TQuery(TComponent* AOwner);
    ~TQuery() override;

    TStrings* GetSQL() const { return FSQL.get(); }
    void SetSQL(TStrings* Value);  // copies the lines
    TProperty<TStrings*, TQuery, &TQuery::GetSQL, &TQuery::SetSQL> SQL{this};
    TParams* const Params;
    TParam* ParamByName(const AnsiString& Name) const { return Params->ParamByName(Name); }
    // Held through free notification.
    TDataSource* GetDataSource() const override;
    void SetDataSource(TDataSource* Value);
    TProperty<TDataSource*, TQuery, &TQuery::GetDataSource, &TQuery::SetDataSource> DataSource{this};
    bool RequestLive = false;

    bool CanModify() const override;
    AnsiString ReadOnlyReason() const override;
    // Runs a statement that returns no records; RowsAffected tells how many it changed.
    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

protected:
    std::unique_ptr<TCursor> OpenCursor() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool FollowRange() override;

private:
    class TSQLStrings;
    void SQLChanged();
    void MasterChanged(TObject* Sender);
    std::vector<std::pair<AnsiString, Variant>> BindValues() const;
    void UpdateMasterFields();
    void DescribeLive(TDriverConnection& C, const std::vector<TResultColumn>& Cols, detail::TQueryLayout& L) const;

    std::unique_ptr<TStrings> FSQL;
    std::unique_ptr<TMasterDataLink> FMasterLink;
    int FRowsAffected = -1;
};

}  // namespace vcl
