// Escaping text for the terminal.
#include "printable.h"

#include <cstdio>

namespace demo {

namespace {

// The length of the valid UTF-8 sequence at Text[At] (no overlong forms, no surrogates, at
// most U+10FFFF), 0 when there is none.
std::size_t SequenceLength(std::string_view Text, std::size_t At, unsigned& CodePoint) {
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char B = Byte(At);
    std::size_t N;
    if (B < 0x80) N = 1, CodePoint = B;
    else if (B >= 0xC2 && B <= 0xDF) N = 2, CodePoint = B & 0x1Fu;
    else if (B >= 0xE0 && B <= 0xEF) N = 3, CodePoint = B & 0x0Fu;
    else if (B >= 0xF0 && B <= 0xF4) N = 4, CodePoint = B & 0x07u;
    else return 0;
    if (At + N > Text.size()) return 0;
    for (std::size_t I = 1; I < N; ++I) {
        if ((Byte(At + I) & 0xC0) != 0x80) return 0;
        CodePoint = CodePoint << 6 | (Byte(At + I) & 0x3Fu);
    }
    const unsigned Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (CodePoint < Least[N] || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
    return N;
}

// Characters that show nothing themselves but hide or turn around what follows: zero-width
// marks and joiners, the direction embeddings, overrides and isolates, the byte order mark.
bool Invisible(unsigned C) {
    return (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069) || C == 0xFEFF;
}

}  // namespace

std::string Printable(std::string_view Text) {
    std::string Out;
    char Buffer[16];
    for (std::size_t At = 0; At < Text.size();) {
        unsigned CodePoint = 0;
        const std::size_t N = SequenceLength(Text, At, CodePoint);
        if (N == 0) {
            std::snprintf(Buffer, sizeof Buffer, "\\x%02X", static_cast<unsigned char>(Text[At]));
            Out += Buffer;
            ++At;
            continue;
        }
        if (CodePoint == '\\') Out += "\\\\";
        else if (CodePoint == '\n') Out += "\\n";
        else if (CodePoint == '\t') Out += "\\t";
        else if (CodePoint == 0x1B) Out += "\\e";
        else if (CodePoint < 0x20 || CodePoint == 0x7F) {
            std::snprintf(Buffer, sizeof Buffer, "\\x%02X", CodePoint);
            Out += Buffer;
        } else if ((CodePoint >= 0x80 && CodePoint <= 0x9F) || Invisible(CodePoint)) {
            std::snprintf(Buffer, sizeof Buffer, "\\u{%X}", CodePoint);
            Out += Buffer;
        } else {
            Out.append(Text, At, N);
        }
        At += N;
    }
    return Out;
}

}  // namespace demo
