// Strings, exceptions and the formatting helpers that every other unit of the class library uses.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vcl {

// Strings are UTF-8 byte strings.
using AnsiString = std::string;
using TFileName = std::string;

// Base of every exception the class library and its users raise. Catch by reference;
// rethrow the caught object with `throw;`.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString Msg) : Message(std::move(Msg)) {}
    ~Exception() override;
    const char* what() const noexcept override { return Message.c_str(); }
    AnsiString Message;
};

// The silent exception: hosts swallow it without showing anything.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// Raises EAbort with the message "Operation aborted".
[[noreturn]] void Abort();

// Index outside the bounds of a TList or TStrings.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Malformed or out-of-range text conversion (StrToInt and friends).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A checked down-cast to a class the object is not of.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// Invalid component name, duplicate name among siblings, and similar component errors.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's current state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

namespace detail {
// One argument of Format, reduced to the kind of conversion that may print it.
struct TFormatArg {
    enum TKind : std::uint8_t { fkSigned, fkUnsigned, fkFloat, fkString, fkPointer };
    TKind Kind;
    unsigned Bits = 64;  // width of an integer argument; %u, %x and %o print negatives in it
    std::int64_t Signed = 0;
    std::uint64_t Unsigned = 0;
    double Float = 0;
    std::string_view String;
    const void* Pointer = nullptr;
};

AnsiString FormatImpl(std::string_view Fmt, std::initializer_list<TFormatArg> Args);

// A published-property proxy (anything with a ValueType and a call operator) formats as its value.
template <class T>
decltype(auto) FormatValue(const T& V) {
    if constexpr (requires { typename T::ValueType; V(); })
        return V();
    else
        return (V);
}

template <class T>
TFormatArg MakeFormatArg(const T& V) {
    TFormatArg A{};
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        A.Kind = TFormatArg::fkString;
        if (V) A.String = V;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        A.Kind = TFormatArg::fkString;
        A.String = V;
    } else if constexpr (std::is_enum_v<T>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<T>>(V));
    } else if constexpr (std::is_integral_v<T>) {
        A.Bits = sizeof(T) * 8;
        if constexpr (std::is_signed_v<T>)
            A.Kind = TFormatArg::fkSigned, A.Signed = V;
        else
            A.Kind = TFormatArg::fkUnsigned, A.Unsigned = V;
    } else if constexpr (std::is_floating_point_v<T>) {
        A.Kind = TFormatArg::fkFloat;
        A.Float = static_cast<double>(V);
    } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        A.Kind = TFormatArg::fkPointer;
        A.Pointer = V;
    } else {
        static_assert(sizeof(T) == 0, "Format takes numbers, enumerations, pointers and strings");
    }
    return A;
}
}  // namespace detail

// printf-style formatting that checks each conversion against its argument's type:
// %d %i %u %x %X %o %c take integers (whatever their size: length modifiers are accepted and
// ignored), %f %e %g %a take numbers, %s takes strings (AnsiString, C strings, property values),
// %p pointers, and * widths and precisions integers. A conversion without a matching argument
// raises EConvertError. Format("%.8d", 42) gives "00000042".
template <class... Args>
AnsiString Format(std::string_view Fmt, const Args&... A) {
    // One full expression, so that property values converted here outlive the formatting.
    return detail::FormatImpl(Fmt, {detail::MakeFormatArg(detail::FormatValue(A))...});
}

AnsiString IntToStr(std::int64_t Value);
// Decimal integer with optional sign and surrounding blanks; anything else raises EConvertError.
std::int64_t StrToInt64(const AnsiString& S);
int StrToInt(const AnsiString& S);
AnsiString FloatToStr(double Value);
double StrToFloat(const AnsiString& S);
AnsiString Trim(const AnsiString& S);
AnsiString UpperCase(const AnsiString& S);
AnsiString LowerCase(const AnsiString& S);
// Case conversion and comparison touch ASCII letters only, so UTF-8 text passes unchanged.
bool SameText(const AnsiString& A, const AnsiString& B);
// True when S is a valid identifier: an ASCII letter or underscore, then letters, digits or underscores.
bool IsValidIdent(const AnsiString& S);

// Returns the field name that starts at Pos (counted from 1) in a semicolon-separated list,
// without surrounding blanks, and moves Pos past the following semicolon (or past the end).
// The caller stops walking once Pos is greater than the length of Fields.
AnsiString ExtractFieldName(const AnsiString& Fields, int& Pos);

}  // namespace vcl
