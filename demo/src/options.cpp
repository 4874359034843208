// Parsing of the demo's command line and of the chain syntax.
#include "options.h"

#include <cctype>

namespace demo {

namespace {

// Both loops stop where B meets E, so empty or all-blank text gives "". The casts matter because
// isspace is undefined for a negative char, which a byte of a non-ASCII name can be.
std::string Trimmed(const std::string& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && std::isspace(static_cast<unsigned char>(S[B]))) ++B;
    while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1]))) --E;
    return S.substr(B, E - B);
}

// "a, b;c" -> "a;b;c"; every name must be there.
std::string FieldList(const std::string& Text, const std::string& Level) {
    std::string Result;
    std::size_t Start = 0;
    while (true) {
        // Both separators are accepted, but the result is joined with ';' alone, the form
        // FieldCount relies on. A name is expected after every separator, so "a,,b", "a;" and
        // blank text all raise, and a returned list holds at least one name.
        const std::size_t End = Text.find_first_of(",;", Start);
        const std::string Name = Trimmed(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (Name.empty()) throw EUsageError("empty field name in chain level '" + Level + "'");
        if (!Result.empty()) Result += ';';
        Result += Name;
        if (End == std::string::npos) return Result;
        Start = End + 1;
    }
}

// Counts separators plus one: "a;b" gives 2, "" gives 0. It knows only ';', so it needs a list
// that has been through FieldList.
std::size_t FieldCount(const std::string& List) {
    std::size_t N = List.empty() ? 0 : 1;
    for (char C : List) N += C == ';';
    return N;
}

// Splits " order fields" off the end of a level, after its brackets or, on a level without
// them, after a table name that the word does not begin. Returns whether there was one.
bool TakeOrderClause(std::string& Text, std::string& Fields) {
    // Searching from behind the last bracket keeps a field called "order" inside brackets from
    // being taken for the clause. Without brackets the search starts at 1, which leaves a table
    // called "order" alone and keeps Text[At - 1] in range.
    const std::size_t Closing = Text.find_last_of(")}");
    const std::size_t From = Closing == std::string::npos ? 1 : Closing + 1;
    // Goes backwards until "order" stands between blanks. In "items order orderno" the match at 12
    // is followed by 'n' and is passed over; the one at 6 is the clause. At is at least 1 here, so
    // At - 1 cannot wrap around.
    for (std::size_t At = Text.rfind("order"); At != std::string::npos && At >= From; At = Text.rfind("order", At - 1)) {
        if (std::isspace(static_cast<unsigned char>(Text[At - 1])) && At + 5 < Text.size() &&
            std::isspace(static_cast<unsigned char>(Text[At + 5]))) {
            // Fields must be cut out before Text is shortened. Trimming Text lets the bracket
            // before the clause become its last character, which TakeBracket looks for.
            Fields = Text.substr(At + 5);
            Text = Trimmed(Text.substr(0, At));
            return true;
        }
    }
    return false;
}

// The text between Open and its closing bracket at the end of Text, which it removes; empty
// when Text does not end with Close.
std::string TakeBracket(std::string& Text, char Open, char Close, const std::string& Level) {
    // Text stays untouched when the bracket is absent. "t" and "t()" both return "", so the caller
    // has to look at the last character beforehand to tell them apart.
    if (Text.empty() || Text.back() != Close) return "";
    const std::size_t At = Text.rfind(Open);
    if (At == std::string::npos) throw EUsageError("malformed chain level '" + Level + "': '" + Close + "' without '" + Open + "'");
    // The 2 stands for the two brackets: in "albums(ArtistId)" At is 6 and the size 16, which
    // leaves 8 characters, "ArtistId".
    const std::string Inner = Text.substr(At + 1, Text.size() - At - 2);
    Text = Trimmed(Text.substr(0, At));
    return Inner;
}

// Peels the level from the right: order clause, then {columns}, then (link fields), and what is
// left is the table name. The sequence is fixed, because each bracket is recognised only at the
// end of the remaining text. "albums(ArtistId){Title}" gives Columns "Title", LinkFields
// "ArtistId" and Table "albums". Whole keeps the full level for the messages.
TChainLevel ParseLevel(const std::string& RawText) {
    const std::string Whole = Trimmed(RawText);
    std::string Text = Whole;
    TChainLevel Level;
    if (std::string Order; TakeOrderClause(Text, Order)) Level.OrderFields = FieldList(Order, Whole);
    // Remembers that brackets were written even if nothing is in them: "t{}" then reaches
    // FieldList with empty text and raises, while "t" keeps Columns empty for the default choice.
    const bool HasColumns = !Text.empty() && Text.back() == '}';
    const std::string Columns = TakeBracket(Text, '{', '}', Whole);
    if (HasColumns) Level.Columns = FieldList(Columns, Whole);
    const bool HasLink = !Text.empty() && Text.back() == ')';
    const std::string Inner = TakeBracket(Text, '(', ')', Whole);
    Level.Table = Text;
    if (Level.Table.empty()) throw EUsageError("a chain level has no table name: '" + Whole + "'");
    // Brackets still in the name mean parts in the wrong order or repeated: "t{c}(a)" loses "(a)"
    // and leaves "t{c}", which is refused here.
    if (Level.Table.find_first_of("(){}") != std::string::npos)
        throw EUsageError("malformed chain level '" + Whole +
                          "': expected table(fields=masterfields){columns} order fields");
    // Missing link fields are not an error yet, since only ParseChain knows whether this is the
    // top level.
    if (!HasLink) return Level;
    const std::size_t Eq = Inner.find('=');
    // Without '=' Eq is npos and substr takes all of Inner, so MasterFields stays empty and the
    // master's key applies.
    Level.LinkFields = FieldList(Inner.substr(0, Eq), Whole);
    if (Eq != std::string::npos) {
        Level.MasterFields = FieldList(Inner.substr(Eq + 1), Whole);
        // "t(a,b=c)" has two link fields against one master field and raises.
        if (FieldCount(Level.MasterFields) != FieldCount(Level.LinkFields))
            throw EUsageError("chain level '" + Whole + "' links " + std::to_string(FieldCount(Level.LinkFields)) +
                              " field(s) to " + std::to_string(FieldCount(Level.MasterFields)) + " master field(s)");
    }
    return Level;
}

// The comparison is exact and case-sensitive, so "Multi" is unknown. A new strategy needs an entry
// in this table, and its name in the message below and in UsageText.
TStartStrategy StrategyByName(const std::string& Name) {
    static const std::pair<const char*, TStartStrategy> Names[] = {
        {"one", TStartStrategy::One},   {"multi", TStartStrategy::Multi},         {"tag", TStartStrategy::Tag},
        {"last", TStartStrategy::Last}, {"onelevel", TStartStrategy::OneLevel},
    };
    for (const auto& [N, S] : Names)
        if (Name == N) return S;
    throw EUsageError("unknown strategy '" + Name + "' (one, multi, tag, last or onelevel)");
}

}  // namespace

// Cuts at every '>' before looking at the levels, so no name can contain that character. A level
// is parsed after each '>' and for empty text too; "a >" therefore raises in ParseLevel for its
// missing table name, and a returned chain has at least one level.
std::vector<TChainLevel> ParseChain(const std::string& Text) {
    std::vector<TChainLevel> Chain;
    std::size_t Start = 0;
    while (true) {
        const std::size_t End = Text.find('>', Start);
        Chain.push_back(ParseLevel(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start)));
        if (End == std::string::npos) break;
        Start = End + 1;
    }
    // These rules depend on a level's position, so they wait until the whole chain is read. The
    // count starts at 1 because the top level may go without link fields; if it has them, they
    // name its key.
    for (std::size_t I = 1; I < Chain.size(); ++I)
        if (Chain[I].LinkFields.empty())
            throw EUsageError("chain level '" + Chain[I].Table + "' needs its link fields: " + Chain[I].Table +
                              "(field) or " + Chain[I].Table + "(field=masterfield)");
    if (!Chain.empty() && !Chain[0].MasterFields.empty())
        throw EUsageError("the top level '" + Chain[0].Table + "' has no master to link to");
    return Chain;
}

// Works in two passes: the loop reads each argument by itself, and the checks after it compare the
// options with each other, so their order on the command line does not matter. An option given
// twice keeps its last value.
TDemoOptions ParseOptions(const std::vector<std::string>& Args) {
    TDemoOptions O;
    // Strategy starts as Multi, so its value alone cannot show whether --strategy was given; the
    // --form check needs to know.
    bool HaveChain = false, HaveStrategy = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        std::string Name = A, Value;
        bool Inline = false;
        if (A.rfind("--", 0) == 0) {
            // Only the first '=' splits, which keeps those in the value:
            // "--chain=albums(ArtistId=Id)" gives the name "--chain" and the value
            // "albums(ArtistId=Id)".
            if (const std::size_t Eq = A.find('='); Eq != std::string::npos) {
                Name = A.substr(0, Eq);
                Value = A.substr(Eq + 1);
                Inline = true;
            }
        }
        auto TakeValue = [&]() -> std::string {
            if (Inline) return Value;
            if (I + 1 >= Args.size()) throw EUsageError("option " + Name + " needs a value");
            return Args[++I];
        };
        auto NoValue = [&] {
            if (Inline) throw EUsageError("option " + Name + " takes no value");
        };
        if (Name == "--help" || Name == "-h") {
            NoValue();
            O.Help = true;
        } else if (Name == "--db") {
            O.DatabasePath = TakeValue();
            // An empty path means "not given" in the checks below and in Run, so an explicit empty
            // value, as in "--db=", must be refused here. The same holds for the other file
            // options.
            if (O.DatabasePath.empty()) throw EUsageError("option --db needs a file name");
        } else if (Name == "--open") {
            O.OpenPath = TakeValue();
            if (O.OpenPath.empty()) throw EUsageError("option --open needs a file name");
        } else if (Name == "--form") {
            O.FormPath = TakeValue();
            if (O.FormPath.empty()) throw EUsageError("option --form needs a file name");
        } else if (Name == "--write-form") {
            O.WriteFormPath = TakeValue();
            if (O.WriteFormPath.empty()) throw EUsageError("option --write-form needs a file name");
        } else if (Name == "--chain") {
            O.Chain = ParseChain(TakeValue());
            HaveChain = true;
        } else if (Name == "--query") {
            NoValue();
            O.Query = true;
        } else if (Name == "--read-only") {
            NoValue();
            O.ReadOnly = true;
        } else if (Name == "--strategy") {
            O.Strategy = StrategyByName(TakeValue());
            HaveStrategy = true;
        } else if (A.rfind("-", 0) == 0) {
            throw EUsageError("unknown option '" + A + "'");
        } else {
            throw EUsageError("unexpected argument '" + A + "'");
        }
    }
    // Help skips the checks on combinations, but an unknown option or a bad value anywhere on the
    // line has already raised.
    if (O.Help) return O;
    if (HaveChain && O.OpenPath.empty()) throw EUsageError("--chain goes with --open");
    if (!O.OpenPath.empty() && !O.DatabasePath.empty()) throw EUsageError("--db and --open exclude each other");
    // --chain needs no test here: it requires --open, which --form excludes.
    if (!O.FormPath.empty()) {
        if (!O.OpenPath.empty()) throw EUsageError("--form and --open exclude each other");
        if (O.Query) throw EUsageError("--form and --query exclude each other: the form file holds the datasets");
        if (HaveStrategy) throw EUsageError("--form and --strategy exclude each other: the form file sets the strategy");
    }
    // The query is the second level, so a chain of one has no place for it. HaveChain is tested
    // because Chain is empty when the sample is browsed or the user picks a chain later.
    if (O.Query && HaveChain && O.Chain.size() < 2)
        throw EUsageError("--query needs a chain of at least two levels");
    return O;
}

// The strategy names and the default "multi" are repeated from StrategyByName and TDemoOptions and
// must change together with them.
std::string UsageText(const std::string& Program) {
    return "Usage: " + Program + " [--db FILE] [--query] [--read-only] [--strategy NAME]\n"
           "       " + Program + " --open FILE [--chain CHAIN] [--query] [--read-only] [--strategy NAME]\n"
           "       " + Program + " --form FILE [--db FILE] [--read-only]\n"
           "\n"
           "Browses a chain of master-detail tables as a tree: the tree on the left, the\n"
           "current record of every table of the chain on the right.\n"
           "\n"
           "Options:\n"
           "  --db FILE        the sample database (customers, orders, items); created when\n"
           "                   missing. Default: $XDG_DATA_HOME/ramelo-demo/sample.db, or\n"
           "                   ~/.local/share/ramelo-demo/sample.db. A server database's URI\n"
           "                   works too: the sample is loaded when it has no tables\n"
           "  --open FILE      an existing SQLite database to browse instead, or a server's\n"
           "                   database by its URI (postgresql:///sales); without --chain,\n"
           "                   a file offers the chains its foreign keys form\n"
           "  --chain CHAIN    the tables of --open, topmost master first, separated by '>'.\n"
           "                   A detail level is table(linkfields) or\n"
           "                   table(linkfields=masterfields): linkfields are the detail's\n"
           "                   fields holding the master's key, masterfields the master's\n"
           "                   fields they refer to (default: the key declared on the top\n"
           "                   level as table(keyfields), else the master's primary key).\n"
           "                   Any level may add {columns}, the fields of its rows' text, and\n"
           "                   'order fields', the order of its rows. Several fields are\n"
           "                   separated by ',' or ';'. Example:\n"
           "                     \"artists order Name > albums(ArtistId){Title}\n"
           "                      > tracks(AlbumId){Name,Composer} order Name\"\n"
           "  --form FILE      build the datasets and the tree's settings from a form file\n"
           "                   (the demo ships sample.form) instead; its database is\n"
           "                   pointed at the sample database of --db\n"
           "  --write-form FILE\n"
           "                   write the chain and the tree's settings to a form file and\n"
           "                   end, instead of browsing (how sample.form was made: --db\n"
           "                   sample.db --write-form sample.form)\n"
           "  --query          make the second level a parameterised query that follows its\n"
           "                   master through its data source, instead of a table\n"
           "  --strategy NAME  the check-mark strategy to start with: one, multi (default),\n"
           "                   tag, last or onelevel\n"
           "  --read-only      open the database read-only: browse, change nothing\n"
           "  --help           show this text\n"
           "\n"
           "Keys: arrows move, Right/Left or Enter expand and collapse, Space checks the\n"
           "selected node, F2 switches the strategy, F10 or q quits. The mouse clicks the\n"
           "expand buttons and the check boxes; Shift-click checks a range of siblings.\n";
}

}  // namespace demo
