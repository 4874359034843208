// Fields: the typed columns of a dataset's current record, their definitions, and the list
// of a dataset's fields.
#pragma once

#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/typinfo.h"
#include "vcl/variants.h"
#include "vcldb/dberrors.h"
#include "vcldb/valueref.h"

namespace vcl {

class TDataSet;

enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftDateTime,
    ftBlob,
    ftAutoInc,
};

// A field of a dataset: owned by the dataset (a component of it) and reading and writing the
// dataset's current record. Values are held in the field's own type: strings, 64-bit integers,
// doubles, booleans, date-times, or byte strings for blobs; null when empty.
class TField : public TComponent {
    VCL_DECLARE_CLASS(TField)
public:
    TField(TComponent* AOwner, TFieldType AType);
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& Value);
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // The position in the dataset's Fields, -1 when the field belongs to no dataset.
    int Index() const;

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    // The column heading; the field name unless set.
    AnsiString DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const AnsiString& Value) { FDisplayLabel = Value; }

    // The value in the current record (null on an empty dataset); a stored value that does not
    // convert to the field's type ('abc' in an integer column) raises EDatabaseError naming the
    // field and the value, and so do the As... readers but AsString, which gives it as stored.
    // Setting needs the dataset in edit or insert state and a field that is not read-only
    // (EDatabaseError otherwise); a value that does not convert to the field's type raises
    // EConvertError.
    Variant Value() const;
    // Value() == V, read in place where the stored value is of the field's own type.
    bool ValueIs(const Variant& V) const;
    void SetValue(const Variant& V);
    bool IsNull() const;
    void Clear() { SetValue(Variant::Null()); }

    AnsiString AsString() const;
    void SetAsString(const AnsiString& V);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t V) { SetValue(Variant(V)); }
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t V) { SetValue(Variant(V)); }
    double AsFloat() const;
    void SetAsFloat(double V) { SetValue(Variant(V)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool V) { SetValue(Variant(V)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime V) { SetValue(Variant(V)); }

    // The text shown for the value: empty for null; a stored value that does not convert to
    // the field's type is shown as it is stored. Never raises for what the record holds.
    AnsiString DisplayText() const;

    // Converts V to the field's own type; null stays null. EConvertError when it does not fit.
    virtual Variant Convert(const Variant& V) const = 0;

protected:
    // The display text of a value already in the field's type (never null).
    virtual AnsiString GetText(const TValueRef& V) const;
    // The type Convert gives every value that is not null: a stored value already of it is
    // read in place rather than copied through Convert. varEmpty where no type is that.
    virtual TVarType OwnType() const { return varEmpty; }

private:
    friend class TDataSet;
    TValueRef Raw() const;
    // AsString (Display false) or DisplayText.
    AnsiString Text(bool Display) const;
    // A typed reader: the value read in place when of the field's own type, else converted
    // by Value; the type's zero for null.
    template <class T>
    T Read(T (TValueRef::*InPlace)() const, T (Variant::*Converted)() const) const;

    TDataSet* FDataSet = nullptr;
    AnsiString FFieldName;
    AnsiString FDisplayLabel;
    TFieldType FDataType;
    int FFieldNo = -1;  // index of the value in the record buffer
    int FSize = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
};

class TStringField : public TField {
    VCL_DECLARE_CLASS(TStringField)
public:
    explicit TStringField(TComponent* AOwner) : TField(AOwner, ftString) {}
    Variant Convert(const Variant& V) const override;

protected:
    TVarType OwnType() const override { return varString; }
};

// Integers of up to 64 bits; AsInteger raises EVariantTypeCastError for a value beyond 32 bits.
class TIntegerField : public TField {
    VCL_DECLARE_CLASS(TIntegerField)
public:
    explicit TIntegerField(TComponent* AOwner) : TField(AOwner, ftInteger) {}
    Variant Convert(const Variant& V) const override;

protected:
    TIntegerField(TComponent* AOwner, TFieldType AType) : TField(AOwner, AType) {}
    TVarType OwnType() const override { return varInt64; }
};

// A key the database assigns on insert (a row id). Read-only unless the application makes it
// writable, so that copying a record's values does not copy its key.
class TAutoIncField : public TIntegerField {
    VCL_DECLARE_CLASS(TAutoIncField)
public:
    explicit TAutoIncField(TComponent* AOwner);
};

class TFloatField : public TField {
    VCL_DECLARE_CLASS(TFloatField)
public:
    explicit TFloatField(TComponent* AOwner) : TField(AOwner, ftFloat) {}
    Variant Convert(const Variant& V) const override;

protected:
    TVarType OwnType() const override { return varDouble; }
};

// Shown as "True"/"False"; stored by the database as 1 and 0.
class TBooleanField : public TField {
    VCL_DECLARE_CLASS(TBooleanField)
public:
    explicit TBooleanField(TComponent* AOwner) : TField(AOwner, ftBoolean) {}
    Variant Convert(const Variant& V) const override;

protected:
    TVarType OwnType() const override { return varBoolean; }
};

// Shown and stored as "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS".
class TDateTimeField : public TField {
    VCL_DECLARE_CLASS(TDateTimeField)
public:
    explicit TDateTimeField(TComponent* AOwner) : TField(AOwner, ftDateTime) {}
    Variant Convert(const Variant& V) const override;

protected:
    TVarType OwnType() const override { return varDate; }
};

// Bytes, held in a string; shown as "(BLOB)".
class TBlobField : public TField {
    VCL_DECLARE_CLASS(TBlobField)
public:
    explicit TBlobField(TComponent* AOwner) : TField(AOwner, ftBlob) {}
    Variant Convert(const Variant& V) const override;

protected:
    AnsiString GetText(const TValueRef& V) const override;
};

// Creates the field class of a type, owned by AOwner.
TField* CreateField(TComponent* AOwner, TFieldType AType);

// The definition of a field: what the dataset creates its fields from.
class TFieldDef {
public:
    TFieldDef(AnsiString AName, TFieldType AType, int ASize, bool ARequired)
        : FName(std::move(AName)), FDataType(AType), FSize(ASize), FRequired(ARequired) {}
    const AnsiString& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    bool Required() const { return FRequired; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

private:
    AnsiString FName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
    bool FReadOnly = false;
};

class TFieldDefs {
public:
    TFieldDefs() = default;
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TFieldDef& Add(const AnsiString& Name, TFieldType DataType, int Size = 0, bool Required = false);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TFieldDef& Items(int Index);  // EListError outside 0..Count-1
    TFieldDef& operator[](int Index) { return Items(Index); }
    int IndexOf(const AnsiString& Name) const;  // case-insensitive; -1 when there is none
    TFieldDef* Find(const AnsiString& Name);    // null when there is none

private:
    std::vector<std::unique_ptr<TFieldDef>> FItems;
};

// The fields of a dataset in their order: `D->Fields[i]`, `D->Fields.Count()`.
class TFields {
public:
    TFields() = default;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    TField* operator[](int Index) const;  // EListError outside 0..Count-1
    TField* FindField(const AnsiString& Name) const;  // case-insensitive; null when there is none
    int IndexOf(const TField* Field) const;
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }
    // Changes whenever a field joins, leaves or is renamed, and no two lists ever share one:
    // what was looked up by name in the list holds as long as the stamp does.
    std::uint64_t Stamp() const { return FStamp; }

private:
    friend class TDataSet;
    friend class TField;
    void Changed();
    std::vector<TField*> FList;
    std::uint64_t FStamp = 0;
};

}  // namespace vcl
