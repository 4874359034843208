// Variant: a value of one of a few dynamic types, and one-dimensional variant arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl {

// Base of variant errors; the two kinds below tell conversion and array index apart.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};
class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
class EVariantBadIndexError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// Days since 1899-12-30, fraction for the time of day.
struct TDateTime {
    double Value = 0;
    constexpr bool operator==(const TDateTime&) const = default;
};
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec);
void DecodeDateTime(TDateTime D, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec);
// "YYYY-MM-DD" for a date without time, "YYYY-MM-DD HH:MM:SS" otherwise.
AnsiString DateTimeToStr(TDateTime D);
// Parses the two forms above (a "T" may stand for the blank); EConvertError otherwise.
TDateTime StrToDateTime(const AnsiString& S);

enum TVarType : std::uint8_t {
    varEmpty,
    varNull,
    varBoolean,
    varInteger,
    varInt64,
    varDouble,
    varString,
    varDate,
    varArray,
};

class Variant {
public:
    Variant() = default;
    Variant(bool V) : FValue(V) {}
    Variant(int V) : FValue(static_cast<std::int32_t>(V)) {}
    Variant(std::int64_t V) : FValue(V) {}
    Variant(long long V) : FValue(static_cast<std::int64_t>(V)) {}
    Variant(double V) : FValue(V) {}
    Variant(const char* V) : FValue(AnsiString(V)) {}
    Variant(AnsiString V) : FValue(std::move(V)) {}
    Variant(TDateTime V) : FValue(V) {}
    Variant(const Variant& O);
    Variant(Variant&& O) noexcept;  // leaves O empty
    // Both assignments take the new value before they drop the old one, so that an array may
    // be replaced by one of its own elements (`V = V[0]`).
    Variant& operator=(const Variant& O);
    Variant& operator=(Variant&& O) noexcept;
    ~Variant();

    static Variant Null();

    TVarType VarType() const;
    bool IsEmpty() const { return VarType() == varEmpty; }
    bool IsNull() const { return VarType() == varNull; }
    bool IsArray() const { return VarType() == varArray; }

    // Conversions. Null and empty convert to 0, false and the empty text only where the class
    // library allows it (empty: yes; null: raises EVariantTypeCastError). Text converts to a
    // number when it is one.
    bool AsBoolean() const;
    std::int32_t AsInteger() const;  // EVariantTypeCastError when out of 32-bit range
    std::int64_t AsInt64() const;
    double AsDouble() const;
    AnsiString AsString() const;
    TDateTime AsDateTime() const;

    // Same type and value; numbers compare by value across integer kinds and doubles.
    bool operator==(const Variant& O) const;

    // Array access; EVariantBadIndexError outside the bounds, EVariantError when not an array.
    int LowBound() const;
    int HighBound() const;
    const Variant& GetElement(int Index) const;
    void PutElement(int Index, const Variant& V);
    Variant& operator[](int Index);
    const Variant& operator[](int Index) const { return GetElement(Index); }

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    struct Array {
        int Low;
        std::vector<Variant> Items;
    };
    const Array& Arr() const;
    Array& Arr();
    std::size_t CheckIndex(int Index) const;
    friend Variant VarArrayCreate(int Low, int High);

    // Alternatives in the order of TVarType.
    using Value = std::variant<std::monostate, NullTag, bool, std::int32_t, std::int64_t, double, AnsiString,
                               TDateTime, std::unique_ptr<Array>>;
    static Value Copy(const Value& V);  // deep: an array's elements are copied
    Value FValue;
};

// A one-dimensional array of variants with the given bounds; High = Low - 1 makes an array
// with no element. High below Low - 1 raises EVariantError.
Variant VarArrayCreate(int Low, int High);
int VarArrayLowBound(const Variant& V, int Dim = 1);
int VarArrayHighBound(const Variant& V, int Dim = 1);
inline bool VarIsArray(const Variant& V) { return V.IsArray(); }
inline bool VarIsNull(const Variant& V) { return V.IsNull(); }
inline bool VarIsEmpty(const Variant& V) { return V.IsEmpty(); }

}  // namespace vcl
