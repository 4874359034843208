// Form files as text: the parser that makes a tree of objects and values, and the printer.
#include <cctype>
#include <charconv>
#include <cstring>

#include "vcl/formfiles.h"

namespace vcl {

// Turns form text into a tree of objects and values, and prints such a tree as text again. The
// parser looks one token ahead: its constructor reads the first token, and each grammar method
// starts on its own first token and leaves the one after its last. Every parsed property also
// keeps its source text, which the printer prefers to the value. Errors are thrown as EReadError
// with the line of the current token; a line of 0 leaves the number out of the message.
EReadError::EReadError(int ALine, const AnsiString& Msg)
    : Exception(ALine > 0 ? Format("Line %d: %s", ALine, Msg.c_str()) : Msg), Line(ALine) {}

namespace {

enum TTokenKind : std::uint8_t { tkEnd, tkIdent, tkInteger, tkFloat, tkString, tkSymbol };

struct TToken {
    TTokenKind Kind = tkEnd;
    AnsiString Text;  // an identifier, a string's bytes, a number's digits, a symbol
    // Start and Stop are byte offsets into the text, Stop being one past the token; Property cuts
    // its source text with them.
    std::size_t Start = 0;
    std::size_t Stop = 0;
    int Line = 1;
};

bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || IsDigit(C); }

class TParser {
public:
    explicit TParser(std::string_view Text) : FText(Text) {
        if (Text.size() > MaxFormFileSize)
            throw EReadError(0, Format("Form file too large (more than %u bytes)", unsigned(MaxFormFileSize)));
        Next();
    }

    // Properties and child objects may be mixed in the text but go into two lists, so PrintObject
    // writes all properties before the children.
    TFormObject Object(int Depth) {
        Nest(Depth);
        const int Line = FTok.Line;
        if (!IsWord("object")) Fail("'object' expected");
        Next();
        TFormObject O;
        O.Line = Line;
        O.Name = Ident("component name");
        Symbol(":");
        O.ClassName = Ident("class name");
        for (;;) {
            if (FTok.Kind == tkEnd) Fail("Unexpected end of file: 'end' of " + O.Name + " missing");
            if (IsWord("end")) {
                Next();
                return O;
            }
            // The words 'end' and 'object' are tested first, in any case, so neither can serve as
            // a property name here.
            if (IsWord("object"))
                O.Children.push_back(Object(Depth + 1));
            else
                O.Properties.push_back(Property(Depth));
        }
    }

    // Parses one value and moves past it. Lists call this method again and collections reach it
    // through Property, with a greater Depth each time.
    TFormValue Value(int Depth) {
        Nest(Depth);
        TFormValue V;
        V.Line = FTok.Line;
        switch (FTok.Kind) {
            case tkInteger: {
                V.Kind = fvInteger;
                const char* B = FTok.Text.data();
                // from_chars knows no '$' prefix, so it is skipped and base 16 chosen: $FF gives
                // 255. The test of R.ptr makes sure that all digits were used.
                const bool Hex = FTok.Text[0] == '$';
                const auto R = std::from_chars(B + (Hex ? 1 : 0), B + FTok.Text.size(), V.Integer, Hex ? 16 : 10);
                if (R.ec != std::errc() || R.ptr != B + FTok.Text.size()) Fail("Integer out of range: " + FTok.Text);
                Next();
                return V;
            }
            case tkFloat: {
                V.Kind = fvFloat;
                const char* B = FTok.Text.data();
                const auto R = std::from_chars(B, B + FTok.Text.size(), V.Float);
                if (R.ec != std::errc()) Fail("Number out of range: " + FTok.Text);
                Next();
                return V;
            }
            case tkString:
                V.Kind = fvString;
                V.Text = FTok.Text;
                Next();
                return V;
            case tkIdent:
                V.Kind = fvIdent;
                V.Text = FTok.Text;
                Next();
                return V;
            case tkEnd:
                // Fail does not return, so this case cannot run on into the next.
                Fail("Unexpected end of file: a value expected");
            case tkSymbol:
                break;
        }
        if (IsSymbol("[")) {
            V.Kind = fvSet;
            Next();
            // An empty set is allowed, but after a comma another member must follow, so [a,]
            // fails.
            if (!IsSymbol("]"))
                for (;;) {
                    V.Names.push_back(Ident("set member"));
                    if (IsSymbol("]")) break;
                    Symbol(",");
                }
            Next();
        } else if (IsSymbol("(")) {
            // Items stand side by side without commas: (1 2 3) gives three items.
            V.Kind = fvList;
            Next();
            while (!IsSymbol(")")) V.Items.push_back(Value(Depth + 1));
            Next();
        } else if (IsSymbol("<")) {
            V.Kind = fvCollection;
            Next();
            while (!IsSymbol(">")) {
                if (!IsWord("item")) Fail("'item' expected");
                // Checked here as well because an item without properties would reach no other
                // depth check.
                Nest(Depth + 1);
                Next();
                // The reference stays valid while the item is read, since nothing is added to
                // V.Collection until the next item starts.
                auto& Item = V.Collection.emplace_back();
                while (!IsWord("end")) {
                    if (FTok.Kind == tkEnd) Fail("Unexpected end of file: 'end' of an item missing");
                    Item.push_back(Property(Depth + 1));
                }
                Next();
            }
            Next();
        } else {
            Fail("A value expected, not '" + FTok.Text + "'");
        }
        return V;
    }

    // Without this call, text after a complete object or value would go unnoticed.
    void ExpectEnd() {
        if (FTok.Kind != tkEnd) Fail("End of file expected");
    }

private:
    TFormProperty Property(int Depth) {
        TFormProperty P;
        P.Line = FTok.Line;
        P.Name = Ident("property name");
        Symbol("=");
        // Taken after the '=', when the current token is the first of the value.
        const std::size_t Start = FTok.Start;
        P.Value = Value(Depth + 1);
        // Value has already read one token too far, so the end is FLastStop and not FTok.Stop. In
        // "Left = 8", followed by a new line with "Top", Start is 7 and FLastStop is 8, which
        // gives "8" without the line break.
        P.Source = AnsiString(FText.substr(Start, FLastStop - Start));
        return P;
    }

    [[noreturn]] void Fail(const AnsiString& Msg) const { throw EReadError(FTok.Line, Msg); }

    // Bounds the recursion of Object and Value, so that deeply nested text ends in an error and
    // not in an exhausted stack.
    void Nest(int Depth) const {
        if (Depth > MaxFormNesting) Fail(Format("Form file nested more than %d levels deep", MaxFormNesting));
    }

    bool IsWord(const char* W) const { return FTok.Kind == tkIdent && SameText(FTok.Text, W); }
    bool IsSymbol(const char* S) const { return FTok.Kind == tkSymbol && FTok.Text == S; }

    AnsiString Ident(const char* What) {
        if (FTok.Kind != tkIdent) Fail(AnsiString(What) + " expected");
        AnsiString S = FTok.Text;
        Next();
        return S;
    }

    void Symbol(const char* S) {
        if (!IsSymbol(S)) {
            if (FTok.Kind == tkEnd) Fail(AnsiString("Unexpected end of file: '") + S + "' expected");
            Fail(AnsiString("'") + S + "' expected");
        }
        Next();
    }

    // Gives '\0' past the end, so the scanner can look one or two characters ahead without a test
    // of its own.
    char At(std::size_t I) const { return I < FText.size() ? FText[I] : '\0'; }

    // Skips white space and reads the next token into FTok. FPos is left on the first character
    // after it.
    void Next() {
        // Must come before FTok is replaced, as Property needs the end of the token just used.
        FLastStop = FTok.Stop;
        std::size_t& I = FPos;
        while (I < FText.size() && (FText[I] == ' ' || FText[I] == '\t' || FText[I] == '\r' || FText[I] == '\n')) {
            if (FText[I] == '\n') ++FLine;
            ++I;
        }
        FTok = TToken{};
        FTok.Start = I;
        FTok.Line = FLine;
        if (I >= FText.size()) {
            FTok.Stop = I;
            return;
        }
        const char C = FText[I];
        if (IsIdentStart(C)) {
            FTok.Kind = tkIdent;
            // Dotted names: a sub-object's property (Font.Name).
            while (IsIdentChar(At(I)) || (At(I) == '.' && IsIdentStart(At(I + 1)))) ++I;
        } else if (IsDigit(C) || ((C == '-' || C == '+') && IsDigit(At(I + 1)))) {
            FTok.Kind = tkInteger;
            ++I;
            while (IsDigit(At(I))) ++I;
            // The dot belongs to the number only when a digit follows.
            if (At(I) == '.' && IsDigit(At(I + 1))) {
                FTok.Kind = tkFloat;
                ++I;
                while (IsDigit(At(I))) ++I;
            }
            // An exponent needs digits: 2e5 is one float, while 2e is the integer 2 followed by
            // the identifier e.
            if ((At(I) == 'e' || At(I) == 'E') &&
                (IsDigit(At(I + 1)) || ((At(I + 1) == '-' || At(I + 1) == '+') && IsDigit(At(I + 2))))) {
                FTok.Kind = tkFloat;
                // Steps over the 'e' and over the sign or first digit, which the condition has
                // checked.
                I += 2;
                while (IsDigit(At(I))) ++I;
            }
        } else if (C == '$') {
            FTok.Kind = tkInteger;
            ++I;
            while (std::isxdigit(static_cast<unsigned char>(At(I)))) ++I;
            if (I == FTok.Start + 1) Fail("Hexadecimal digits expected after '$'");
        } else if (C == '\'' || C == '#') {
            FTok.Kind = tkString;
            ReadString();
            // Returns early because ReadString has filled Text with the decoded bytes; the code
            // below would overwrite them with the raw source.
            FTok.Stop = I;
            return;
        } else if (std::strchr("=:()[]<>,", C)) {
            FTok.Kind = tkSymbol;
            ++I;
        } else {
            Fail(Format("Unexpected character #%d", static_cast<unsigned char>(C)));
        }
        FTok.Stop = I;
        FTok.Text = AnsiString(FText.substr(FTok.Start, I - FTok.Start));
        // from_chars accepts a minus but no plus, so +5 is kept as 5.
        if (FTok.Kind == tkInteger && FTok.Text[0] == '+') FTok.Text.erase(0, 1);
    }

    // Quoted runs and #nnn bytes, side by side: 'Gr'#252'n'.
    void ReadString() {
        std::size_t& I = FPos;
        for (;;) {
            if (At(I) == '\'') {
                ++I;
                for (;;) {
                    // A quoted run cannot cross a line end.
                    if (I >= FText.size() || FText[I] == '\n') Fail("Unterminated string");
                    if (FText[I] == '\'') {
                        // Two quotes in a row stand for one, so 'It''s' is read as It's; a single
                        // one ends the run.
                        if (At(I + 1) != '\'') break;
                        ++I;
                    }
                    FTok.Text += FText[I++];
                }
                ++I;
            } else if (At(I) == '#') {
                ++I;
                int V = 0;
                const std::size_t Digits = I;
                while (IsDigit(At(I)) && V <= 255) V = V * 10 + (FText[I++] - '0');
                // The loop stops once V passes 255, so a long row of digits cannot overflow it:
                // #1234 stops at 1234 and fails, #065 gives 65.
                if (I == Digits || V > 255 || IsDigit(At(I))) Fail("A byte 0 to 255 expected after '#'");
                FTok.Text += static_cast<char>(V);
            } else {
                // Anything else ends the string, even a space between two quoted runs.
                return;
            }
        }
    }

    // Only a view: the caller's text must outlive the parser.
    std::string_view FText;
    std::size_t FPos = 0;
    // End of the token before FTok, without the white space that follows it.
    std::size_t FLastStop = 0;
    int FLine = 1;
    TToken FTok;
};

// The length of the valid UTF-8 sequence of more than one byte at S[I], or 0.
std::size_t Utf8Length(const AnsiString& S, std::size_t I) {
    // Reads 0 past the end, which no range below accepts, so a sequence cut short is invalid.
    const auto B = [&](std::size_t K) { return K < S.size() ? static_cast<unsigned char>(S[K]) : 0u; };
    const unsigned Lead = B(I);
    std::size_t N = 0;
    // After some lead bytes the range is narrower, which shuts out overlong forms, surrogates and
    // values above U+10FFFF. C3 BC gives 2, but E0 80 80 gives 0 because the second byte must be
    // at least A0.
    unsigned Lo = 0x80, Hi = 0xBF;  // the range of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF)
        N = 2;
    else if (Lead >= 0xE0 && Lead <= 0xEF)
        N = 3, Lo = Lead == 0xE0 ? 0xA0 : 0x80, Hi = Lead == 0xED ? 0x9F : 0xBF;
    else if (Lead >= 0xF0 && Lead <= 0xF4)
        N = 4, Lo = Lead == 0xF0 ? 0x90 : 0x80, Hi = Lead == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    if (B(I + 1) < Lo || B(I + 1) > Hi) return 0;
    for (std::size_t K = 2; K < N; ++K)
        if (B(I + K) < 0x80 || B(I + K) > 0xBF) return 0;
    return N;
}

// Writes a string so that ReadString gets the same bytes back. Printable ASCII and valid UTF-8 go
// inside quotes, other bytes become #n: A, line feed, B gives 'A'#10'B'.
AnsiString QuoteString(const AnsiString& S) {
    // The loop would write nothing at all for an empty string, and the parser would then find no
    // value.
    if (S.empty()) return "''";
    AnsiString R;
    bool Quoted = false;
    // Writes a quote mark only when the state changes, so neighbouring characters share one quoted
    // run.
    const auto Quote = [&](bool On) {
        if (Quoted != On) R += '\'';
        Quoted = On;
    };
    for (std::size_t I = 0; I < S.size();) {
        const auto C = static_cast<unsigned char>(S[I]);
        if (C >= 32 && C < 127) {
            Quote(true);
            R += C == '\'' ? "''" : AnsiString(1, static_cast<char>(C));
            ++I;
        } else if (const std::size_t N = C >= 0x80 ? Utf8Length(S, I) : 0) {
            Quote(true);
            R.append(S, I, N);
            I += N;
        } else {
            // Control characters, 127 and bytes that form no valid UTF-8 come here; a lone FC is
            // written as #252.
            Quote(false);
            R += "#" + std::to_string(C);
            ++I;
        }
    }
    Quote(false);
    return R;
}

AnsiString Indentation(int N) { return AnsiString(static_cast<std::size_t>(N), ' '); }

// The source text wins over the value. Code that changes the Value of a parsed property must clear
// its Source, or the old text is printed.
void PrintProperty(AnsiString& R, const TFormProperty& P, int Indent) {
    R += Indentation(Indent) + P.Name + " = " + (P.Source.empty() ? PrintFormValue(P.Value, Indent) : P.Source) + "\n";
}

void PrintObject(AnsiString& R, const TFormObject& O, int Indent) {
    R += Indentation(Indent) + "object " + O.Name + ": " + O.ClassName + "\n";
    for (const TFormProperty& P : O.Properties) PrintProperty(R, P, Indent + 2);
    for (const TFormObject& C : O.Children) PrintObject(R, C, Indent + 2);
    R += Indentation(Indent) + "end\n";
}

}  // namespace

TFormObject ParseForm(std::string_view Text) {
    TParser P(Text);
    TFormObject O = P.Object(0);
    P.ExpectEnd();
    return O;
}

TFormValue ParseFormValue(std::string_view Text) {
    TParser P(Text);
    TFormValue V = P.Value(0);
    P.ExpectEnd();
    return V;
}

// Indent is the column of the line on which the value starts; nested lines are set in from there.
AnsiString PrintFormValue(const TFormValue& V, int Indent) {
    switch (V.Kind) {
        case fvInteger:
            return std::to_string(V.Integer);
        case fvFloat: {
            char Buf[64];
            // Without a format or precision, to_chars writes the shortest text that reads back as
            // the same number.
            const auto R = std::to_chars(Buf, Buf + sizeof Buf, V.Float);
            AnsiString S(Buf, R.ptr);
            // A whole number such as 2 is printed as 2.0, because the parser would take a bare 2
            // for an integer. 1e+20 has its 'e' and stays as it is.
            if (S.find_first_of(".e") == AnsiString::npos) S += ".0";
            return S;
        }
        case fvString:
            return QuoteString(V.Text);
        case fvIdent:
            return V.Text;
        case fvSet: {
            AnsiString S = "[";
            for (std::size_t I = 0; I < V.Names.size(); ++I) S += (I ? ", " : "") + V.Names[I];
            return S + "]";
        }
        case fvList: {
            AnsiString S = "(";
            // Each item gets a line of its own, and the closing bracket follows the last item
            // directly.
            for (const TFormValue& Item : V.Items) S += "\n" + Indentation(Indent + 2) + PrintFormValue(Item, Indent + 2);
            return S + ")";
        }
        case fvCollection: {
            AnsiString S = "<";
            for (const auto& Item : V.Collection) {
                S += "\n" + Indentation(Indent + 2) + "item\n";
                for (const TFormProperty& P : Item) {
                    // Works on a copy without Source, so the value is laid out afresh for this
                    // column and does not keep the line breaks and indentation of its old place.
                    TFormProperty Fresh = P;
                    Fresh.Source.clear();
                    PrintProperty(S, Fresh, Indent + 4);
                }
                S += Indentation(Indent + 2) + "end";
            }
            return S + ">";
        }
    }
    return AnsiString();
}

AnsiString PrintForm(const TFormObject& Form) {
    AnsiString R;
    PrintObject(R, Form, 0);
    return R;
}

}  // namespace vcl
