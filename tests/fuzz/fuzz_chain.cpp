// Fuzzes the demo's command line and its chain syntax: any text either parses into levels that
// each name a table, or is refused with a usage error; nothing else may come out of it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    try {
        for (const demo::TChainLevel& L : demo::ParseChain(Text))
            if (L.Table.empty()) std::abort();
    } catch (const demo::EUsageError&) {
    }
    // The same bytes as a command line, one argument per line.
    std::vector<std::string> Args;
    std::size_t Start = 0;
    for (std::size_t I = 0; I <= Text.size(); ++I)
        if (I == Text.size() || Text[I] == '\n') {
            Args.push_back(Text.substr(Start, I - Start));
            Start = I + 1;
        }
    try {
        demo::ParseOptions(Args);
    } catch (const demo::EUsageError&) {
    }
    return 0;
}
