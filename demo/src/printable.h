// Text from a database or the command line made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace demo {

// Text with every control character (C0, DEL, C1), every invisible mark that hides or reorders
// text, and every byte that is not part of valid UTF-8 written as an escape (\n, \t, \e,
// \xNN, \u{NNNN}) and backslashes doubled, so that a name can neither move the cursor, clear
// the screen nor hide what follows it.
std::string Printable(std::string_view Text);

}  // namespace demo
