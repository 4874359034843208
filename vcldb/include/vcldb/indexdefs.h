// Index definitions of a dataset: name, fields ("A;B") and options, as the database has them.
#pragma once

#include <memory>
#include <vector>

#include "vcl/sets.h"
#include "vcl/sysutils.h"

namespace vcl {

class TDataSet;

enum TIndexOption : std::uint8_t { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression };
using TIndexOptions = TSet<TIndexOption, std::uint8_t>;

class TIndexDef {
public:
    TIndexDef(AnsiString AName, AnsiString AFields, TIndexOptions AOptions, AnsiString ADescFields = {})
        : FName(std::move(AName)), FFields(std::move(AFields)), FDescFields(std::move(ADescFields)), FOptions(AOptions) {}
    // Empty for the primary key.
    const AnsiString& Name() const { return FName; }
    // The indexed fields separated by semicolons, in index order.
    const AnsiString& Fields() const { return FFields; }
    // The fields sorted in descending order, also separated by semicolons.
    const AnsiString& DescFields() const { return FDescFields; }
    TIndexOptions Options() const { return FOptions; }

private:
    AnsiString FName;
    AnsiString FFields;
    AnsiString FDescFields;
    TIndexOptions FOptions;
};

// The index definitions of a dataset. Update re-reads them from the database.
class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    void Update();
    int Count() const { return static_cast<int>(FItems.size()); }
    TIndexDef* Items(int Index) const;  // EListError outside 0..Count-1
    TIndexDef* operator[](int Index) const { return Items(Index); }
    // The definition of that name (case-insensitive); null when there is none.
    TIndexDef* Find(const AnsiString& Name) const;
    // The first definition whose fields are Fields (case-insensitive); null when there is none.
    TIndexDef* FindIndexForFields(const AnsiString& Fields) const;

    TIndexDef* Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options,
                   const AnsiString& DescFields = {});
    void Clear() { FItems.clear(); }
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }

private:
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TIndexDef>> FItems;
    bool FUpdated = false;
};

}  // namespace vcl
