// Variant values, their conversions, and variant arrays.
#include "vcl/variants.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vcl {

namespace {

// A Variant holds one of nine alternatives, and the position of the alternative is its type code.
// The As functions switch on that code and turn failed text conversions into cast errors through
// this function. Dates are day counts from 1899-12-30 with the time as a fraction, built and taken
// apart by the civil date functions. Arrays are held by pointer, copied in depth and reached
// through Arr and CheckIndex, which check the type and the bounds.
[[noreturn]] void CastError(const char* From, const char* To) {
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)", From, To));
}

const char* TypeName(TVarType T) {
    // The names must stay in the order of TVarType, which is used directly as the index.
    static const char* const Names[] = {"Empty", "Null", "Boolean", "Integer", "Int64",
                                        "Double", "String", "Date", "Array"};
    return Names[T];
}

// Days from 1899-12-30 to the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
long DaysFromCivil(int Y, int M, int D) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year.
    Y -= M <= 2;
    // Rounds down for negative years as well, where plain division would round toward zero.
    const long Era = (Y >= 0 ? Y : Y - 399) / 400;
    const long Yoe = Y - Era * 400;
    // Day within a year that begins on March 1; from there the month lengths repeat every five
    // months with 153 days. March 1 gives 0 and January 1 gives 306.
    const long Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const long Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    // For 1900-01-01 Era is 4 and Doe 109513: 584388 + 109513 - 719468 + 25569 = 2, two days after
    // the base date.
    return Era * 146097 + Doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

// The inverse of DaysFromCivil, with the same eras of 146097 days and years that begin in March.
void CivilFromDays(long Z, int& Y, int& M, int& D) {
    Z += 719468 - 25569;
    const long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long Doe = Z - Era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era.
    const long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long Mp = (5 * Doy + 2) / 153;
    D = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    // Mp counts from March, so 10 and 11 are January and February.
    M = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    // Uses the month just set: January and February belong to the next calendar year, so M has to
    // be assigned first.
    Y = static_cast<int>(Yoe + Era * 400 + (M <= 2));
}

bool ValidDate(int Y, int M, int D) {
    // The month is checked before it serves as an index into Days.
    if (M < 1 || M > 12 || D < 1) return false;
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not.
    const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    return D <= Days[M - 1] + (M == 2 && Leap ? 1 : 0);
}

}  // namespace

TDateTime EncodeDate(int Year, int Month, int Day) {
    if (!ValidDate(Year, Month, Day)) throw EConvertError("Invalid argument to date encode");
    return TDateTime{static_cast<double>(DaysFromCivil(Year, Month, Day))};
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59)
        throw EConvertError("Invalid argument to time encode");
    // The time is added as a fraction of a day: 18:00 is 64800 / 86400 = 0.75. It is added before
    // the base date too, so 18:00 on 1899-12-29 is -1 + 0.75 = -0.25.
    return TDateTime{EncodeDate(Year, Month, Day).Value + (Hour * 3600 + Min * 60 + Sec) / 86400.0};
}

void DecodeDateTime(TDateTime D, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec) {
    // Rounds down rather than toward zero to match the encoding: -0.25 splits into day -1 and
    // 0.75, which is 18:00.
    const double Days = std::floor(D.Value);
    // Most times of day are not exact in binary, so the seconds are rounded instead of cut off.
    long Secs = std::lround((D.Value - Days) * 86400.0);
    long Whole = static_cast<long>(Days);
    // Rounding can reach a full day: a fraction of 0.999999 gives 86400 seconds. Without the carry
    // the hour would come out as 24.
    if (Secs >= 86400) {
        Secs -= 86400;
        ++Whole;
    }
    CivilFromDays(Whole, Year, Month, Day);
    Hour = static_cast<int>(Secs / 3600);
    Min = static_cast<int>(Secs / 60 % 60);
    Sec = static_cast<int>(Secs % 60);
}

// Midnight is written as the bare date, judged after rounding to seconds. StrToDateTime reads both
// forms.
AnsiString DateTimeToStr(TDateTime D) {
    int Y, Mo, Da, H, Mi, S;
    DecodeDateTime(D, Y, Mo, Da, H, Mi, S);
    if (H == 0 && Mi == 0 && S == 0) return Format("%04d-%02d-%02d", Y, Mo, Da);
    return Format("%04d-%02d-%02d %02d:%02d:%02d", Y, Mo, Da, H, Mi, S);
}

TDateTime StrToDateTime(const AnsiString& S) {
    int Y = 0, Mo = 0, Da = 0, H = 0, Mi = 0, Sec = 0, N = 0;
    const AnsiString T = Trim(S);
    char Sep = 0;
    // %n stores how many characters were read, and comparing that with the length rejects text
    // that goes on after the day. For a date with a time the lengths differ, and the second
    // pattern gets its turn.
    if (std::sscanf(T.c_str(), "%4d-%2d-%2d%n", &Y, &Mo, &Da, &N) == 3 && static_cast<std::size_t>(N) == T.size())
        return EncodeDate(Y, Mo, Da);
    // Hours, minutes and seconds must all be there, parted from the date by a blank or a 'T'.
    // Values out of range are left to EncodeDateTime to refuse.
    if (std::sscanf(T.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &Y, &Mo, &Da, &Sep, &H, &Mi, &Sec, &N) == 7 &&
        static_cast<std::size_t>(N) == T.size() && (Sep == ' ' || Sep == 'T'))
        return EncodeDateTime(Y, Mo, Da, H, Mi, Sec);
    throw EConvertError("'" + S + "' is not a valid date and time");
}

// The array sits behind a unique_ptr, which can't be copied, so a new Array is made; its elements
// are variants and copy themselves the same way. The other alternatives are copied as they are.
Variant::Value Variant::Copy(const Value& V) {
    return std::visit(
        [](const auto& X) -> Value {
            if constexpr (std::is_same_v<std::decay_t<decltype(X)>, std::unique_ptr<Array>>)
                return std::make_unique<Array>(*X);
            else
                return X;
        },
        V);
}

Variant::Variant(const Variant& O) : FValue(Copy(O.FValue)) {}

// A moved-from array would still be marked as an array while its pointer is null, and Arr would
// follow it. Setting the source to Empty prevents that.
Variant::Variant(Variant&& O) noexcept : FValue(std::move(O.FValue)) { O.FValue = std::monostate(); }

Variant& Variant::operator=(const Variant& O) {
    // The copy is made before the old value goes, because O may be an element of this variant's
    // own array, as in V = V[0]. If copying throws, the old value remains.
    Value New = Copy(O.FValue);
    FValue = std::move(New);
    return *this;
}

Variant& Variant::operator=(Variant&& O) noexcept {
    // Taken out first for the same reason; moving a variant onto itself keeps its value too.
    Value New = std::move(O.FValue);
    O.FValue = std::monostate();
    FValue = std::move(New);
    return *this;
}

Variant::~Variant() = default;

// Null differs from Empty: the conversions turn Empty into zero, false or an empty string, while
// Null makes them throw.
Variant Variant::Null() {
    Variant V;
    V.FValue = NullTag{};
    return V;
}

// Relies on the alternatives of Value standing in the same order as TVarType; a change to one
// needs the same change in the other.
TVarType Variant::VarType() const { return static_cast<TVarType>(FValue.index()); }

// Numbers count as true unless zero. Null, dates and arrays throw.
bool Variant::AsBoolean() const {
    switch (VarType()) {
        case varEmpty: return false;
        case varBoolean: return std::get<bool>(FValue);
        case varInteger: return std::get<std::int32_t>(FValue) != 0;
        case varInt64: return std::get<std::int64_t>(FValue) != 0;
        case varDouble: return std::get<double>(FValue) != 0;
        // The two words are tried first, ignoring case, and then the text as a number: "2.5" is
        // true, "0" is false and "yes" throws.
        case varString: {
            const AnsiString& S = std::get<AnsiString>(FValue);
            if (SameText(S, "true")) return true;
            if (SameText(S, "false")) return false;
            try {
                return StrToFloat(S) != 0;
            } catch (const EConvertError&) {
                CastError("String", "Boolean");
            }
        }
        default: CastError(TypeName(VarType()), "Boolean");
    }
}

std::int64_t Variant::AsInt64() const {
    switch (VarType()) {
        case varEmpty: return 0;
        // True is -1, all bits set, and AsDouble follows suit.
        case varBoolean: return std::get<bool>(FValue) ? -1 : 0;
        case varInteger: return std::get<std::int32_t>(FValue);
        case varInt64: return std::get<std::int64_t>(FValue);
        case varDouble:
        case varDate: {
            const double D = VarType() == varDouble ? std::get<double>(FValue) : std::get<TDateTime>(FValue).Value;
            // Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and
            // 3.5 gives 4. Dates are rounded to whole days likewise.
            const double R = std::nearbyint(D);
            // The limits are -2^63, which still fits, and 2^63, which doesn't. Writing the test as
            // a negation makes NaN fail it too.
            if (!(R >= -9.2233720368547758e18 && R < 9.2233720368547758e18)) CastError(TypeName(VarType()), "Int64");
            return static_cast<std::int64_t>(R);
        }
        // Text must be a whole number: "2.5" throws here, although the double 2.5 would be
        // rounded.
        case varString:
            try {
                return StrToInt64(std::get<AnsiString>(FValue));
            } catch (const EConvertError&) {
                CastError("String", "Int64");
            }
        default: CastError(TypeName(VarType()), "Int64");
    }
}

std::int32_t Variant::AsInteger() const {
    const std::int64_t V = AsInt64();
    // The message names the stored type, not the 64-bit value in between.
    if (V < std::numeric_limits<std::int32_t>::min() || V > std::numeric_limits<std::int32_t>::max())
        CastError(TypeName(VarType()), "Integer");
    return static_cast<std::int32_t>(V);
}

double Variant::AsDouble() const {
    switch (VarType()) {
        case varEmpty: return 0;
        case varBoolean: return std::get<bool>(FValue) ? -1 : 0;
        case varInteger: return std::get<std::int32_t>(FValue);
        // Integers beyond 2^53 may lose their last digits here.
        case varInt64: return static_cast<double>(std::get<std::int64_t>(FValue));
        case varDouble: return std::get<double>(FValue);
        case varDate: return std::get<TDateTime>(FValue).Value;
        case varString:
            try {
                return StrToFloat(std::get<AnsiString>(FValue));
            } catch (const EConvertError&) {
                CastError("String", "Double");
            }
        default: CastError(TypeName(VarType()), "Double");
    }
}

// Null and arrays have no text and throw, whereas Empty gives an empty string.
AnsiString Variant::AsString() const {
    switch (VarType()) {
        case varEmpty: return AnsiString();
        case varBoolean: return std::get<bool>(FValue) ? "True" : "False";
        case varInteger: return IntToStr(std::get<std::int32_t>(FValue));
        case varInt64: return IntToStr(std::get<std::int64_t>(FValue));
        case varDouble: return FloatToStr(std::get<double>(FValue));
        case varString: return std::get<AnsiString>(FValue);
        case varDate: return DateTimeToStr(std::get<TDateTime>(FValue));
        default: CastError(TypeName(VarType()), "String");
    }
}

TDateTime Variant::AsDateTime() const {
    switch (VarType()) {
        case varDate: return std::get<TDateTime>(FValue);
        case varString:
            try {
                return StrToDateTime(std::get<AnsiString>(FValue));
            } catch (const EConvertError&) {
                CastError("String", "Date");
            }
        // Listed so that the message names Date as the target; through the default branch AsDouble
        // would report Double.
        case varNull:
        case varArray: CastError(TypeName(VarType()), "Date");
        // Numbers are taken as day counts, and Empty becomes 0, the date 1899-12-30.
        default: return TDateTime{AsDouble()};
    }
}

// Numbers compare by value across their types, so Integer 1 equals Double 1.0. Otherwise the types
// must match: Boolean true differs from Integer -1, and String "1" from Integer 1.
bool Variant::operator==(const Variant& O) const {
    const TVarType A = VarType(), B = O.VarType();
    auto Numeric = [](TVarType T) { return T == varInteger || T == varInt64 || T == varDouble; };
    if (Numeric(A) && Numeric(B)) {
        if (A == varDouble || B == varDouble) return AsDouble() == O.AsDouble();
        // Two integers are compared as integers, because doubles could make large neighbouring
        // values look equal.
        return AsInt64() == O.AsInt64();
    }
    if (A != B) return false;
    // Compared by content, since comparing the unique_ptrs would compare addresses. The lower
    // bounds count as well: the same items at 0..1 and at 1..2 are not equal.
    if (A == varArray) {
        const Array &X = Arr(), &Y = O.Arr();
        return X.Low == Y.Low && X.Items == Y.Items;
    }
    return FValue == O.FValue;
}

const Variant::Array& Variant::Arr() const {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    return *std::get<std::unique_ptr<Array>>(FValue);
}

Variant::Array& Variant::Arr() {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    return *std::get<std::unique_ptr<Array>>(FValue);
}

std::size_t Variant::CheckIndex(int Index) const {
    const Array& A = Arr();
    // Computed in 64 bits, as Index - Low can exceed an int when Low is negative. With Low 1 and
    // three items, index 3 gives position 2 and index 4 throws.
    const long long Pos = static_cast<long long>(Index) - A.Low;
    if (Pos < 0 || Pos >= static_cast<long long>(A.Items.size()))
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return static_cast<std::size_t>(Pos);
}

int Variant::LowBound() const { return Arr().Low; }
// An empty array gives Low - 1, so a loop from the low to the high bound doesn't run.
int Variant::HighBound() const { return Arr().Low + static_cast<int>(Arr().Items.size()) - 1; }
const Variant& Variant::GetElement(int Index) const { return Arr().Items[CheckIndex(Index)]; }
void Variant::PutElement(int Index, const Variant& V) { Arr().Items[CheckIndex(Index)] = V; }
// The reference points into the array and is lost when the variant gets another value.
Variant& Variant::operator[](int Index) { return Arr().Items[CheckIndex(Index)]; }

Variant VarArrayCreate(int Low, int High) {
    // High may be one less than Low, which makes an empty array. The bounds are widened first,
    // because Low - 1 would overflow at the smallest int.
    if (static_cast<long long>(High) < static_cast<long long>(Low) - 1)
        throw EVariantError("Variant array bounds are invalid");
    Variant V;
    auto A = std::make_unique<Variant::Array>();
    A->Low = Low;
    // Bounds 5 and 7 give three elements, each a default-constructed Variant.
    A->Items.resize(static_cast<std::size_t>(static_cast<long long>(High) - Low + 1));
    V.FValue = std::move(A);
    return V;
}

int VarArrayLowBound(const Variant& V, int Dim) {
    // Arrays have a single dimension, numbered 1.
    if (Dim != 1) throw EVariantBadIndexError("Variant array dimension out of range");
    return V.LowBound();
}

int VarArrayHighBound(const Variant& V, int Dim) {
    if (Dim != 1) throw EVariantBadIndexError("Variant array dimension out of range");
    return V.HighBound();
}

}  // namespace vcl
