// Values read in place: their Variant and their text, made only when asked for.
#include "vcldb/valueref.h"

#include <cstdint>

#include "vcldb/dberrors.h"

namespace vcl {

TCell TextCell(AnsiString& Texts, const char* Text, std::size_t Length) {
    constexpr std::size_t Limit = UINT32_MAX;
    // Checked before the casts below, which would silently cut an offset or length that needs more
    // than 32 bits.
    if (Length > Limit - Texts.size()) DatabaseError("The records read at once hold more than 4 GB of text");
    TCell C;
    C.Type = varString;
    // The offset is taken before the append: with 5 bytes in Texts, "abc" gets {5, 3} and Texts
    // grows to 8. An offset stays right when appending moves the buffer, as a pointer would not.
    C.Text = {static_cast<std::uint32_t>(Texts.size()), static_cast<std::uint32_t>(Length)};
    if (Length) Texts.append(Text, Length);
    return C;
}

Variant TValueRef::ToVariant() const {
    if (FVariant) return *FVariant;
    switch (FType) {
        case varBoolean: return Variant(FCell->Int != 0);
        case varInt64: return Variant(FCell->Int);
        case varDouble: return Variant(FCell->Float);
        case varDate: return Variant(TDateTime{FCell->Float});
        case varString: return Variant(AnsiString(FTexts + FCell->Text.Offset, FCell->Text.Length));
        // A type with no case above reads as Null.
        default: return Variant::Null();
    }
}

bool TValueRef::Equals(const Variant& V) const {
    // Integers of either width compare as 64-bit numbers, without building a Variant.
    if (!FVariant && FType == varInt64 && (V.VarType() == varInt64 || V.VarType() == varInteger))
        return FCell->Int == V.AsInt64();
    return FVariant ? *FVariant == V : ToVariant() == V;
}

AnsiString TValueRef::AsString() const {
    if (FVariant) return FVariant->AsString();
    switch (FType) {
        case varInt64: return IntToStr(FCell->Int);
        case varDouble: return FloatToStr(FCell->Float);
        case varString: return AnsiString(FTexts + FCell->Text.Offset, FCell->Text.Length);
        // Booleans, dates and nulls take their text from Variant's own conversion.
        default: return ToVariant().AsString();
    }
}

}  // namespace vcl
