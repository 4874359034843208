// Strings, exceptions and the formatting helpers that every other unit of the class library uses.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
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
AnsiString FormatImpl(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

template <class T>
decltype(auto) FormatArg(const T& V) {
    if constexpr (std::is_same_v<T, AnsiString>)
        return V.c_str();
    else
        return V;
}
}  // namespace detail

// printf-style formatting; AnsiString arguments may be passed directly for %s.
// Format("%.8d", 42) gives "00000042".
template <class... Args>
AnsiString Format(const char* Fmt, const Args&... A) {
    if constexpr (sizeof...(Args) == 0)
        return detail::FormatImpl("%s", Fmt);
    else
        return detail::FormatImpl(Fmt, detail::FormatArg(A)...);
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
bool SameText(const AnsiString& A, const AnsiString& B);  // ASCII case-insensitive equality
// True when S is a valid identifier: a letter or underscore, then letters, digits or underscores.
bool IsValidIdent(const AnsiString& S);

// Returns the field name that starts at Pos (counted from 1) in a semicolon-separated list,
// without surrounding blanks, and moves Pos past the following semicolon (or past the end).
// The caller stops walking once Pos is greater than the length of Fields.
AnsiString ExtractFieldName(const AnsiString& Fields, int& Pos);

}  // namespace vcl
