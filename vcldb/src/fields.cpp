// Fields of each kind, their conversions and display texts, field definitions and field lists.
#include "vcldb/fields.h"

#include <cmath>
#include <limits>

#include "vcldb/db.h"

namespace vcl {

void DatabaseError(const AnsiString& Msg) { throw EDatabaseError(Msg); }

TField::TField(TComponent* AOwner, TFieldType AType) : TComponent(AOwner), FDataType(AType) {}

TField::~TField() {
    if (FDataSet) {
        auto& L = FDataSet->Fields.FList;
        L.erase(std::remove(L.begin(), L.end(), this), L.end());
        FDataSet->Fields.Changed();
    }
}

void TField::SetFieldName(const AnsiString& Value) {
    if (FDataSet && FDataSet->Active) DatabaseError("Cannot rename field " + FFieldName + " of an open dataset");
    FFieldName = Value;
    if (FDataSet) FDataSet->Fields.Changed();
}

int TField::Index() const { return FDataSet ? FDataSet->Fields.IndexOf(this) : -1; }

void TField::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
}

TValueRef TField::Raw() const {
    if (!FDataSet) DatabaseError("Field " + FFieldName + " has no dataset");
    return FDataSet->FieldValue(FFieldNo);
}

bool TField::ValueIs(const Variant& V) const {
    const TValueRef R = Raw();
    if (!R.IsNull() && R.VarType() == OwnType()) return R.Equals(V);
    return Value() == V;
}

Variant TField::Value() const {
    const TValueRef R = Raw();
    if (R.IsNull()) return Variant::Null();
    if (R.VarType() == OwnType()) return R.ToVariant();
    // The database holds any value in any column ('n/a' in a date, 'abc' in an integer).
    try {
        return Convert(R.ToVariant());
    } catch (const EConvertError& E) {
        DatabaseError("Field '" + FFieldName + "': " + E.Message);
    } catch (const EVariantError& E) {
        DatabaseError("Field '" + FFieldName + "': " + E.Message);
    }
}

void TField::SetValue(const Variant& V) {
    if (!FDataSet) DatabaseError("Field " + FFieldName + " has no dataset");
    FDataSet->SetFieldValue(this, V.IsEmpty() ? Variant::Null() : Convert(V));
}

bool TField::IsNull() const { return Raw().IsNull(); }

AnsiString TField::AsString() const { return Text(false); }

void TField::SetAsString(const AnsiString& V) {
    // An empty text clears every kind but strings, as typing nothing into a number means no value.
    if (V.empty() && FDataType != ftString && FDataType != ftBlob)
        Clear();
    else
        SetValue(Variant(V));
}

template <class T>
T TField::Read(T (TValueRef::*InPlace)() const, T (Variant::*Converted)() const) const {
    const TValueRef R = Raw();
    if (R.IsNull()) return T{};
    if (R.VarType() == OwnType()) return (R.*InPlace)();
    return (Value().*Converted)();
}

std::int32_t TField::AsInteger() const { return Read(&TValueRef::AsInteger, &Variant::AsInteger); }

std::int64_t TField::AsLargeInt() const { return Read(&TValueRef::AsInt64, &Variant::AsInt64); }

double TField::AsFloat() const { return Read(&TValueRef::AsDouble, &Variant::AsDouble); }

bool TField::AsBoolean() const { return Read(&TValueRef::AsBoolean, &Variant::AsBoolean); }

TDateTime TField::AsDateTime() const { return Read(&TValueRef::AsDateTime, &Variant::AsDateTime); }

AnsiString TField::DisplayText() const { return Text(true); }

AnsiString TField::Text(bool Display) const {
    const TValueRef R = Raw();
    if (R.IsNull()) return {};
    if (R.VarType() == OwnType()) return Display ? GetText(R) : R.AsString();
    // A value that is not of the field's type is given as it is stored: showing it must not
    // fail, or whatever lists the records would stop at it.
    try {
        const Variant V = Convert(R.ToVariant());
        return Display ? GetText(V) : V.AsString();
    } catch (const EConvertError&) {
    } catch (const EVariantError&) {
    }
    return R.AsString();
}

AnsiString TField::GetText(const TValueRef& V) const { return V.AsString(); }

namespace {
[[noreturn]] void ConvertFailed(const Variant& V, const char* Kind) {
    throw EConvertError("'" + (V.IsArray() ? AnsiString("array") : V.AsString()) + "' is not a valid " + Kind + " value");
}
}  // namespace

Variant TStringField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    if (V.IsArray()) ConvertFailed(V, "string");
    return Variant(V.AsString());
}

Variant TIntegerField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    switch (V.VarType()) {
        case varInteger:
        case varInt64: return Variant(V.AsInt64());
        case varBoolean: return Variant(static_cast<std::int64_t>(V.AsBoolean() ? 1 : 0));
        case varDouble: {
            const double D = V.AsDouble();
            if (D != std::floor(D)) ConvertFailed(V, "integer");
            return Variant(V.AsInt64());
        }
        case varString:
            try {
                return Variant(StrToInt64(V.AsString()));
            } catch (const EConvertError&) {
                ConvertFailed(V, "integer");
            }
        default: ConvertFailed(V, "integer");
    }
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc) { SetReadOnly(true); }

Variant TFloatField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    try {
        return Variant(V.AsDouble());
    } catch (const EVariantError&) {
        ConvertFailed(V, "floating point");
    }
}

Variant TBooleanField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    if (V.VarType() == varString) {
        const AnsiString S = Trim(V.AsString());
        if (SameText(S, "true") || S == "1") return Variant(true);
        if (SameText(S, "false") || S == "0") return Variant(false);
        ConvertFailed(V, "boolean");
    }
    try {
        return Variant(V.AsBoolean());
    } catch (const EVariantError&) {
        ConvertFailed(V, "boolean");
    }
}

Variant TDateTimeField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    try {
        return Variant(V.AsDateTime());
    } catch (const EVariantError&) {
        ConvertFailed(V, "date and time");
    }
}

Variant TBlobField::Convert(const Variant& V) const {
    if (V.IsNull()) return V;
    if (V.IsArray()) ConvertFailed(V, "blob");
    return Variant(V.AsString());
}

AnsiString TBlobField::GetText(const TValueRef&) const { return "(BLOB)"; }

TField* CreateField(TComponent* AOwner, TFieldType AType) {
    switch (AType) {
        case ftInteger: return new TIntegerField(AOwner);
        case ftAutoInc: return new TAutoIncField(AOwner);
        case ftBoolean: return new TBooleanField(AOwner);
        case ftFloat: return new TFloatField(AOwner);
        case ftDateTime: return new TDateTimeField(AOwner);
        case ftBlob: return new TBlobField(AOwner);
        case ftString:
        case ftUnknown: break;
    }
    return new TStringField(AOwner);
}

TFieldDef& TFieldDefs::Add(const AnsiString& Name, TFieldType DataType, int Size, bool Required) {
    if (IndexOf(Name) >= 0) DatabaseError("Duplicate field name '" + Name + "'");
    FItems.push_back(std::make_unique<TFieldDef>(Name, DataType, Size, Required));
    return *FItems.back();
}

TFieldDef& TFieldDefs::Items(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return *FItems[static_cast<std::size_t>(Index)];
}

int TFieldDefs::IndexOf(const AnsiString& Name) const {
    for (int I = 0; I < Count(); ++I)
        if (SameText(FItems[static_cast<std::size_t>(I)]->Name(), Name)) return I;
    return -1;
}

TFieldDef* TFieldDefs::Find(const AnsiString& Name) {
    const int I = IndexOf(Name);
    return I < 0 ? nullptr : FItems[static_cast<std::size_t>(I)].get();
}

TField* TFields::operator[](int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FList[static_cast<std::size_t>(Index)];
}

TField* TFields::FindField(const AnsiString& Name) const {
    for (TField* F : FList)
        if (SameText(F->FieldName(), Name)) return F;
    return nullptr;
}

void TFields::Changed() {
    static std::uint64_t Last = 0;
    FStamp = ++Last;
}

int TFields::IndexOf(const TField* Field) const {
    for (std::size_t I = 0; I < FList.size(); ++I)
        if (FList[I] == Field) return static_cast<int>(I);
    return -1;
}

VCL_CLASS_BEGIN(TField, TComponent)
VCL_CLASS_END_NO_FACTORY(TField, TComponent)
VCL_CLASS_BEGIN(TStringField, TField)
VCL_CLASS_END(TStringField, TField)
VCL_CLASS_BEGIN(TIntegerField, TField)
VCL_CLASS_END(TIntegerField, TField)
VCL_CLASS_BEGIN(TAutoIncField, TIntegerField)
VCL_CLASS_END(TAutoIncField, TIntegerField)
VCL_CLASS_BEGIN(TFloatField, TField)
VCL_CLASS_END(TFloatField, TField)
VCL_CLASS_BEGIN(TBooleanField, TField)
VCL_CLASS_END(TBooleanField, TField)
VCL_CLASS_BEGIN(TDateTimeField, TField)
VCL_CLASS_END(TDateTimeField, TField)
VCL_CLASS_BEGIN(TBlobField, TField)
VCL_CLASS_END(TBlobField, TField)

}  // namespace vcl
