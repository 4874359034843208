// Strings, exceptions and formatting helpers.
#include "vcl/sysutils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace vcl {

// Text helpers with three main paths. Formatting walks the pattern once, takes typed arguments in
// order, rebuilds each conversion as a small printf spec and lets snprintf write it, except for
// strings, which are padded by hand. Text to number goes through Trim and NumberText to from_chars
// and throws EConvertError unless the whole text is used. Number to text tries a quick decimal
// form first and falls back to to_chars. Case conversion and identifier checks work on ASCII
// letters alone, so the locale has no say in them.
Exception::~Exception() = default;

void Abort() { throw EAbort("Operation aborted"); }

namespace detail {
namespace {

// Declared noreturn so that callers can use it as the last branch of a choice without producing a
// value afterwards. The view is copied into a string because it may lack a terminator.
[[noreturn]] void FormatError(std::string_view Fmt) {
    throw EConvertError("Format '" + AnsiString(Fmt) + "' invalid or incompatible with argument");
}

// Appends one value printed with a single printf conversion built by the caller.
template <class V>
void AppendPrintf(AnsiString& Out, const AnsiString& Spec, V Value) {
    // The first call writes nothing and just measures. With Out "ab" and "%3lld" of 7, N is 3, Out
    // grows from 2 to 6 characters and is then cut to 5.
    const int N = std::snprintf(nullptr, 0, Spec.c_str(), Value);
    // Zero means an empty result and a negative count an encoding error; both leave Out as it was.
    if (N <= 0) return;
    const std::size_t At = Out.size();
    // One character more than the text, because snprintf also writes a terminator; the last resize
    // drops it again.
    Out.resize(At + static_cast<std::size_t>(N) + 1);
    std::snprintf(Out.data() + At, static_cast<std::size_t>(N) + 1, Spec.c_str(), Value);
    Out.resize(At + static_cast<std::size_t>(N));
}

// The argument's bits as an unsigned number of its own width: -1 of an int prints as ffffffff.
std::uint64_t AsUnsigned(const TFormatArg& A) {
    if (A.Kind == TFormatArg::fkUnsigned) return A.Unsigned;
    const auto U = static_cast<std::uint64_t>(A.Signed);
    // Masks off the sign extension: a 16-bit -2 becomes 65534. The 64-bit case must be kept apart,
    // since shifting by the full width is undefined.
    return A.Bits >= 64 ? U : U & ((std::uint64_t{1} << A.Bits) - 1);
}

// strchr also finds the terminator of Set, so without the first test a NUL inside the format would
// count as a flag or a length modifier.
bool OneOf(const char* Set, char C) { return C != '\0' && std::strchr(Set, C) != nullptr; }

bool IsInteger(const TFormatArg& A) { return A.Kind == TFormatArg::fkSigned || A.Kind == TFormatArg::fkUnsigned; }

}  // namespace

// Arguments are used strictly left to right: for "%*.*f" first the width, then the precision, then
// the value. Too few arguments or one of the wrong kind throws, while surplus arguments are left
// unread.
AnsiString FormatImpl(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
    AnsiString Out;
    const TFormatArg* Next = Args.begin();
    auto Take = [&]() -> const TFormatArg& {
        if (Next == Args.end()) FormatError(Fmt);
        return *Next++;
    };
    // Star widths and precisions and %c come through here, so a float or a string in their place
    // throws instead of being converted.
    auto TakeInt = [&]() -> std::int64_t {
        const TFormatArg& A = Take();
        if (!IsInteger(A)) FormatError(Fmt);
        return A.Kind == TFormatArg::fkSigned ? A.Signed : static_cast<std::int64_t>(A.Unsigned);
    };
    const std::size_t N = Fmt.size();
    std::size_t I = 0;
    while (I < N) {
        const std::size_t Percent = Fmt.find('%', I);
        if (Percent == std::string_view::npos) {
            Out.append(Fmt.substr(I));
            break;
        }
        Out.append(Fmt.substr(I, Percent - I));
        I = Percent + 1;
        // "%%" takes no argument and must be recognised before the flags are read.
        if (I < N && Fmt[I] == '%') {
            Out += '%';
            ++I;
            continue;
        }
        // The spec is written anew instead of copied, so star values appear in it as plain digits
        // and printf gets exactly one argument to read.
        AnsiString Spec = "%";
        bool LeftAlign = false;
        while (I < N && OneOf("-+ #0", Fmt[I])) {
            LeftAlign |= Fmt[I] == '-';
            Spec += Fmt[I++];
        }
        // -1 stands for no width, which differs from a width of 0 written in the format.
        long long Width = -1;
        if (I < N && Fmt[I] == '*') {
            ++I;
            Width = TakeInt();
            // As in C, a negative star width means left alignment: -8 becomes the flag '-' and the
            // width 8.
            if (Width < 0) LeftAlign = true, Width = -Width;
        } else if (I < N && std::isdigit(static_cast<unsigned char>(Fmt[I]))) {
            Width = 0;
            while (I < N && std::isdigit(static_cast<unsigned char>(Fmt[I]))) Width = Width * 10 + (Fmt[I++] - '0');
        }
        long long Precision = -1;  // none
        if (I < N && Fmt[I] == '.') {
            ++I;
            // A point without digits means precision 0, so "%.f" prints no decimals.
            Precision = 0;
            if (I < N && Fmt[I] == '*') {
                ++I;
                Precision = TakeInt();  // a negative one counts as none
            } else {
                while (I < N && std::isdigit(static_cast<unsigned char>(Fmt[I])))
                    Precision = Precision * 10 + (Fmt[I++] - '0');
            }
        }
        // Bounds the padding and the digits that one conversion can ask for; 4096 itself still
        // passes. The test has to come before the numbers are put into the spec.
        if (Width > 4096 || Precision > 4096) FormatError(Fmt);
        // Needed when a negative star width set the alignment, since the flags read earlier then
        // hold no '-'. At this point the spec is just '%' and flags, so the search can't meet
        // anything else.
        if (LeftAlign && Spec.find('-') == AnsiString::npos) Spec += '-';
        if (Width >= 0) Spec += std::to_string(Width);
        if (Precision >= 0) Spec += '.' + std::to_string(Precision);
        // The argument's own type decides the size; length modifiers only document it.
        while (I < N && OneOf("hljztLq", Fmt[I])) ++I;
        // The format ended inside a conversion, as in "100%" with a single percent sign.
        if (I >= N) FormatError(Fmt);
        const char Conv = Fmt[I++];
        switch (Conv) {
            case 'd':
            // Unsigned arguments switch to "llu", so a value above the signed 64-bit maximum
            // doesn't print as negative.
            case 'i': {
                const TFormatArg& A = Take();
                if (A.Kind == TFormatArg::fkSigned)
                    AppendPrintf(Out, Spec + "lld", static_cast<long long>(A.Signed));
                else if (A.Kind == TFormatArg::fkUnsigned)
                    AppendPrintf(Out, Spec + "llu", static_cast<unsigned long long>(A.Unsigned));
                else
                    FormatError(Fmt);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                const TFormatArg& A = Take();
                if (!IsInteger(A)) FormatError(Fmt);
                // The value is widened to 64 bits to match "ll", after AsUnsigned has cut it to
                // its own width. So "%u" of a 32-bit -1 gives 4294967295 rather than a 20-digit
                // number.
                AppendPrintf(Out, Spec + "ll" + Conv, static_cast<unsigned long long>(AsUnsigned(A)));
                break;
            }
            case 'c': AppendPrintf(Out, Spec + 'c', static_cast<int>(TakeInt())); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // Integers are accepted here and converted: "%.2f" with 3 gives "3.00". The
                // reverse, a float for %d, throws.
                const TFormatArg& A = Take();
                double D = A.Float;
                if (A.Kind == TFormatArg::fkSigned)
                    D = static_cast<double>(A.Signed);
                else if (A.Kind == TFormatArg::fkUnsigned)
                    D = static_cast<double>(A.Unsigned);
                else if (A.Kind != TFormatArg::fkFloat)
                    FormatError(Fmt);
                AppendPrintf(Out, Spec + Conv, D);
                break;
            }
            case 's': {
                const TFormatArg& A = Take();
                if (A.Kind != TFormatArg::fkString) FormatError(Fmt);
                // Done here rather than by printf: the text is a view, not NUL-terminated.
                std::string_view S = A.String;
                // Precision limits the text in bytes, as printf does.
                if (Precision >= 0 && static_cast<std::size_t>(Precision) < S.size()) S = S.substr(0, static_cast<std::size_t>(Precision));
                // The padding is worked out after the cut: "%-5.3s" of "abcdef" gives "abc" and
                // two blanks. It is made of blanks even when the flag '0' was given.
                const std::size_t Pad = Width > static_cast<long long>(S.size()) ? static_cast<std::size_t>(Width) - S.size() : 0;
                if (!LeftAlign) Out.append(Pad, ' ');
                Out.append(S);
                if (LeftAlign) Out.append(Pad, ' ');
                break;
            }
            case 'p': {
                const TFormatArg& A = Take();
                if (A.Kind != TFormatArg::fkPointer) FormatError(Fmt);
                AppendPrintf(Out, Spec + 'p', A.Pointer);
                break;
            }
            // An unknown conversion letter stops here and is not handed to printf; that includes
            // 'n', which would make printf write to memory.
            default: FormatError(Fmt);
        }
    }
    return Out;
}
}  // namespace detail

AnsiString IntToStr(std::int64_t Value) { return std::to_string(Value); }

namespace {
// Text without surrounding blanks and without a leading '+', which from_chars does not take.
std::string_view NumberText(const AnsiString& Trimmed) {
    // The result points into Trimmed, so the caller must keep that string in a named variable
    // while it uses the view.
    std::string_view T = Trimmed;
    // A lone "+" is kept and fails later. The plus of "+-5" is kept too, because without it the
    // text would read as -5.
    if (T.size() > 1 && T[0] == '+' && T[1] != '-') T.remove_prefix(1);
    return T;
}
}  // namespace

// Reads decimal digits with an optional sign. Empty text, a value beyond 64 bits and leftover
// characters throw: "0x10" stops after the 0 and is rejected. The message quotes S untrimmed.
std::int64_t StrToInt64(const AnsiString& S) {
    const AnsiString Trimmed = Trim(S);
    const std::string_view T = NumberText(Trimmed);
    std::int64_t V = 0;
    const auto [End, Err] = std::from_chars(T.data(), T.data() + T.size(), V);
    if (T.empty() || Err != std::errc() || End != T.data() + T.size())
        throw EConvertError("'" + S + "' is not a valid integer value");
    return V;
}

int StrToInt(const AnsiString& S) {
    const std::int64_t V = StrToInt64(S);
    // The text is read as 64 bits first, so "2147483648" parses well and is refused here instead
    // of wrapping to a negative int.
    if (V < INT32_MIN || V > INT32_MAX) throw EConvertError("'" + S + "' is not a valid integer value");
    return static_cast<int>(V);
}

namespace {
// The shortest text of a value with at most six decimals (whole numbers, money, eighths), as
// to_chars writes it, found without its general algorithm; false for any other value. The
// value is M / 10^K for the smallest K at which an integer M reads back exactly; below 2^52
// no other integer does, so M has the fewest digits. Like to_chars, it writes the shorter of
// the fixed and the scientific form, the fixed one when they are as long.
bool ShortDecimalText(double Value, char* Out, char*& End) {
    constexpr double Pow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    constexpr double Unique = 4503599627370496.0;  // 2^52
    // signbit rather than a comparison with zero, because -0.0 must keep its sign and come out as
    // "-0".
    const double A = std::signbit(Value) ? -Value : Value;
    int K = 0;
    std::uint64_t M = 0;
    for (;; ++K) {
        // Six decimals were not enough, so the caller has to use the general algorithm.
        if (K == static_cast<int>(std::size(Pow10))) return false;
        const double P = A * Pow10[K];
        if (!(P < Unique)) return false;  // also NaN and infinity
        // Adding a half rounds to the nearest integer, as the product may fall just short: 1.15 *
        // 100 gives 114.99999999999999, which becomes 115.
        M = static_cast<std::uint64_t>(P + 0.5);
        // M and the power of ten are both exact doubles, so this single division rounds just as
        // reading the decimal text would. For 0.1 it fails at K = 0 with M = 0 and holds at K = 1
        // with M = 1.
        if (static_cast<double>(M) / Pow10[K] == A) break;
    }
    for (; K > 0 && M % 10 == 0; --K) M /= 10;
    char D[24];
    const int Len = static_cast<int>(std::to_chars(D, D + sizeof D, M).ptr - D);
    int Sig = Len;  // significant digits: trailing zeros of a whole number are not
    if (K == 0)
        while (Sig > 1 && D[Sig - 1] == '0') --Sig;
    // 1234.5 has M = 12345, K = 1 and Len = 5, so Exp is 3. 0.05 has M = 5, K = 2 and Len = 1, so
    // Exp is -2.
    const int Exp = Len - 1 - K;  // of the first digit
    const int Fixed = Exp >= 0 ? Len + (K ? 1 : 0) : 2 + K;
    // 10000 takes five characters either way and stays fixed; 100000 takes six against five and
    // becomes "1e+05".
    const int Scientific = Sig + (Sig > 1 ? 1 : 0) + 4;  // "e+NN": |Exp| < 100 here
    char* P = Out;
    if (std::signbit(Value)) *P++ = '-';
    if (Fixed <= Scientific) {
        if (Exp < 0) {
            *P++ = '0';
            *P++ = '.';
            // Zeros between the point and the first digit: one for 0.05, where K is 2 and Len is
            // 1.
            for (int I = 0; I < K - Len; ++I) *P++ = '0';
            P = std::copy(D, D + Len, P);
        } else {
            // The last K digits belong behind the point, so 12345 with K = 1 splits into "1234"
            // and "5".
            P = std::copy(D, D + Len - K, P);
            if (K) {
                *P++ = '.';
                P = std::copy(D + Len - K, D + Len, P);
            }
        }
    } else {
        *P++ = D[0];
        // A single digit is written without a point, as in "1e+05".
        if (Sig > 1) {
            *P++ = '.';
            P = std::copy(D + 1, D + Sig, P);
        }
        // The exponent lies between -6 and 15 here, so two digits hold it, with a leading zero
        // where needed.
        const int E = Exp < 0 ? -Exp : Exp;
        *P++ = 'e';
        *P++ = Exp < 0 ? '-' : '+';
        *P++ = static_cast<char>('0' + E / 10);
        *P++ = static_cast<char>('0' + E % 10);
    }
    End = P;
    return true;
}
}  // namespace

// Both directions go through to_chars/from_chars, which ignore the C locale: a host that
// switches to the user's locale must not turn "1.5" into "1,5".
AnsiString FloatToStr(double Value) {
    char Buf[64];
    char* End = Buf;
    if (ShortDecimalText(Value, Buf, End)) return AnsiString(Buf, End);
    // Reached by values with more than six decimals such as 1.0 / 3, by very large ones, and by
    // NaN and the infinities.
    const auto [Last, Err] = std::to_chars(Buf, Buf + sizeof Buf, Value);  // shortest text that reads back
    return Err == std::errc() ? AnsiString(Buf, Last) : AnsiString();
}

double StrToFloat(const AnsiString& S) {
    const AnsiString Trimmed = Trim(S);
    const std::string_view T = NumberText(Trimmed);
    // Numbers only: from_chars would also read "inf" and "nan".
    const std::size_t Digit = T.find_first_not_of("+-");
    // At most one sign may come before the first digit or point, so "-.5" passes while "--5" and
    // "-inf" don't.
    const bool Numeric = Digit != std::string_view::npos && Digit <= 1 &&
                         (std::isdigit(static_cast<unsigned char>(T[Digit])) || T[Digit] == '.');
    double V = 0;
    if (Numeric) {
        const auto [End, Err] = std::from_chars(T.data(), T.data() + T.size(), V);
        // Both tests are needed: "1.5x" parses without an error but leaves text over, and "1e400"
        // is used up but out of range.
        if (Err == std::errc() && End == T.data() + T.size()) return V;
    }
    throw EConvertError("'" + S + "' is not a valid floating point value");
}

// Removes control characters as well as blanks, since they sort at or below ' '. The unsigned
// comparison keeps bytes above 127, which would be negative as a signed char. Text made of blanks
// alone gives an empty string.
AnsiString Trim(const AnsiString& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
    return S.substr(B, E - B);
}

namespace {
// Bytes outside a to z pass unchanged, so multibyte UTF-8 characters survive the conversion.
char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
bool AsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool AsciiDigit(char C) { return C >= '0' && C <= '9'; }
}  // namespace

AnsiString UpperCase(const AnsiString& S) {
    AnsiString R = S;
    for (char& C : R) C = AsciiUpper(C);
    return R;
}

AnsiString LowerCase(const AnsiString& S) {
    AnsiString R = S;
    for (char& C : R) C = AsciiLower(C);
    return R;
}

bool SameText(const AnsiString& A, const AnsiString& B) {
    // Changing case here doesn't change the length, so texts of different size can't match.
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I])) return false;
    return true;
}

// ASCII letters, digits and underscores, with no digit in front; an underscore may come first.
bool IsValidIdent(const AnsiString& S) {
    if (S.empty() || AsciiDigit(S[0])) return false;
    for (char C : S)
        if (!AsciiLetter(C) && !AsciiDigit(C) && C != '_') return false;
    return true;
}

// Pos counts from 1 and is moved behind the name that was read. For "ID; Name" the calls give "ID"
// with Pos 4 and then "Name" with Pos 9. Callers loop while Pos is within the length; an empty
// result is no sign of the end, because ";;" holds empty names.
AnsiString ExtractFieldName(const AnsiString& Fields, int& Pos) {
    const int Len = static_cast<int>(Fields.size());
    int I = Pos < 1 ? 1 : Pos;
    if (I > Len) {
        Pos = I;
        return AnsiString();
    }
    const int Start = I;
    while (I <= Len && Fields[static_cast<std::size_t>(I - 1)] != ';') ++I;
    AnsiString Name = Trim(Fields.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(I - Start)));
    // After "A;" Pos is already beyond the length, so a trailing semicolon doesn't add an empty
    // name.
    if (I <= Len) ++I;  // past the semicolon
    Pos = I;
    return Name;
}

}  // namespace vcl
