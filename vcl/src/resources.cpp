// The registry of named resources.
#include "vcl/resources.h"

#include <map>

namespace vcl {

namespace {
// Maps upper-cased names to resource bytes. Registering a name again replaces its entry, an
// unknown name yields an empty span, and the bytes aren't copied, so they must outlive their use.
std::map<AnsiString, std::span<const std::uint8_t>>& Resources() {
    static std::map<AnsiString, std::span<const std::uint8_t>> R;
    return R;
}
}  // namespace

void RegisterResource(const AnsiString& Name, std::span<const std::uint8_t> Data) { Resources()[UpperCase(Name)] = Data; }

std::span<const std::uint8_t> FindResource(const AnsiString& Name) {
    auto It = Resources().find(UpperCase(Name));
    return It == Resources().end() ? std::span<const std::uint8_t>{} : It->second;
}

}  // namespace vcl
