// Values of a record read where they are kept: a cell of a page of decoded rows, or a Variant
// of a record buffer, so that reading a field does not copy the value first.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>

#include "vcl/variants.h"

namespace vcl {

// One value of a row as a page of rows keeps it: a number in place, a text or blob as where it
// stands in the page's text store. Type is the type of the Variant the value stands for
// (varNull, varBoolean, varInt64, varDouble, varString or varDate).
struct TCell {
    union {
        std::int64_t Int;  // varInt64, and varBoolean as 0 or 1
        double Float;      // varDouble, and varDate as its days
        struct {
            std::uint32_t Offset, Length;
        } Text;            // varString
    };
    TVarType Type = varNull;
    TCell() : Int(0) {}
};

// A text cell: Text appended to Texts, which holds the texts of a page of rows. Raises
// EDatabaseError when the page's texts would pass 4 GB.
TCell TextCell(AnsiString& Texts, const char* Text, std::size_t Length);

// A value read in place: valid as long as what it refers to (the cursor's current record, or
// the Variant) stays as it is.
class TValueRef {
public:
    TValueRef() = default;  // null
    TValueRef(const Variant& V) : FVariant(&V), FType(V.VarType()) {}
    // A cell of a page whose texts start at Texts.
    TValueRef(const TCell& C, const char* Texts) : FCell(&C), FTexts(Texts), FType(C.Type) {}

    TVarType VarType() const { return FType; }
    bool IsNull() const { return FType == varNull || FType == varEmpty; }

    // The value as a Variant of its type, and its conversions as the Variant's give them (a
    // number of the type asked for is read in place).
    Variant ToVariant() const;
    AnsiString AsString() const;
    // ToVariant() == V, without making the Variant for a whole number in a cell.
    bool Equals(const Variant& V) const;
    std::int64_t AsInt64() const { return InCell(varInt64) ? FCell->Int : Via(&Variant::AsInt64); }
    std::int32_t AsInteger() const {
        const bool Fits = InCell(varInt64) && FCell->Int >= INT32_MIN && FCell->Int <= INT32_MAX;
        return Fits ? static_cast<std::int32_t>(FCell->Int) : Via(&Variant::AsInteger);
    }
    double AsDouble() const { return InCell(varDouble) ? FCell->Float : Via(&Variant::AsDouble); }
    bool AsBoolean() const { return Via(&Variant::AsBoolean); }
    TDateTime AsDateTime() const { return Via(&Variant::AsDateTime); }

private:
    bool InCell(TVarType T) const { return !FVariant && FType == T; }
    template <class T>
    T Via(T (Variant::*Convert)() const) const {
        return FVariant ? (FVariant->*Convert)() : (ToVariant().*Convert)();
    }

    const Variant* FVariant = nullptr;
    const TCell* FCell = nullptr;
    const char* FTexts = nullptr;
    TVarType FType = varNull;
};

}  // namespace vcl
