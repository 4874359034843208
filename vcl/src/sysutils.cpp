// Strings, exceptions and formatting helpers.
#include "vcl/sysutils.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vcl {

Exception::~Exception() = default;

void Abort() { throw EAbort("Operation aborted"); }

namespace detail {
AnsiString FormatImpl(const char* Fmt, ...) {
    va_list Args;
    va_start(Args, Fmt);
    va_list Copy;
    va_copy(Copy, Args);
    const int N = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    AnsiString Out;
    if (N > 0) {
        Out.resize(static_cast<std::size_t>(N));
        std::vsnprintf(Out.data(), Out.size() + 1, Fmt, Args);
    }
    va_end(Args);
    return Out;
}
}  // namespace detail

AnsiString IntToStr(std::int64_t Value) { return std::to_string(Value); }

std::int64_t StrToInt64(const AnsiString& S) {
    const AnsiString T = Trim(S);
    if (!T.empty()) {
        errno = 0;
        char* End = nullptr;
        const long long V = std::strtoll(T.c_str(), &End, 10);
        if (errno == 0 && End == T.c_str() + T.size() && !std::isspace(static_cast<unsigned char>(T[0])))
            return V;
    }
    throw EConvertError("'" + S + "' is not a valid integer value");
}

int StrToInt(const AnsiString& S) {
    const std::int64_t V = StrToInt64(S);
    if (V < INT32_MIN || V > INT32_MAX) throw EConvertError("'" + S + "' is not a valid integer value");
    return static_cast<int>(V);
}

AnsiString FloatToStr(double Value) {
    // Shortest text that reads back as the same double.
    for (int Precision = 1; Precision <= 17; ++Precision) {
        AnsiString S = detail::FormatImpl("%.*g", Precision, Value);
        if (std::strtod(S.c_str(), nullptr) == Value) return S;
    }
    return detail::FormatImpl("%.17g", Value);
}

double StrToFloat(const AnsiString& S) {
    const AnsiString T = Trim(S);
    if (!T.empty()) {
        errno = 0;
        char* End = nullptr;
        const double V = std::strtod(T.c_str(), &End);
        if (errno == 0 && End == T.c_str() + T.size()) return V;
    }
    throw EConvertError("'" + S + "' is not a valid floating point value");
}

AnsiString Trim(const AnsiString& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
    return S.substr(B, E - B);
}

AnsiString UpperCase(const AnsiString& S) {
    AnsiString R = S;
    for (char& C : R) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return R;
}

AnsiString LowerCase(const AnsiString& S) {
    AnsiString R = S;
    for (char& C : R) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return R;
}

bool SameText(const AnsiString& A, const AnsiString& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}

bool IsValidIdent(const AnsiString& S) {
    if (S.empty()) return false;
    auto Alpha = [](char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; };
    if (!Alpha(S[0])) return false;
    for (char C : S)
        if (!Alpha(C) && !std::isdigit(static_cast<unsigned char>(C))) return false;
    return true;
}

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
    if (I <= Len) ++I;  // past the semicolon
    Pos = I;
    return Name;
}

}  // namespace vcl
