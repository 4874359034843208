// Fuzzes the form-file reader: any text either parses, and what is printed of it parses to the
// same text again, or is refused with EReadError; reading it into components (the class
// library's, the database layer's and the component's, in design mode) either builds them or
// refuses with EReadError and leaves nothing behind (LeakSanitizer watches that).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "ramelo.h"
#include "vcl/formfiles.h"

using namespace vcl;

namespace {

// Relative database names stay inside a private empty folder; input naming a path elsewhere is
// not read into components at all.
struct TFolder {
    TFolder() {
        std::string Dir = (std::filesystem::temp_directory_path() / "fuzz-formfile-XXXXXX").string();
        if (!::mkdtemp(Dir.data()) || ::chdir(Dir.c_str()) != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static TFolder Folder;
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    try {
        const AnsiString Printed = PrintForm(ParseForm(Text));
        if (PrintForm(ParseForm(Printed)) != Printed) std::abort();
    } catch (const EReadError&) {
        return 0;
    }
    if (Text.find('/') != std::string_view::npos) return 0;
    TComponent Owner(nullptr);
    TFormReadOptions Options;
    Options.Designing = true;
    // A designer keeps the names of handlers it has no code for.
    Options.FindMethod = [](const AnsiString&, const TPropInfo&, int) { return TMethod{}; };
    try {
        CreateComponentFromText(Text, &Owner, Options);
    } catch (const EReadError&) {
        if (Owner.ComponentCount() != 0) std::abort();
    } catch (const Exception&) {
        // The components' own errors (a database that cannot be opened) while they are loaded.
    }
    return 0;
}
