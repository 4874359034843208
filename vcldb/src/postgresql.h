// The PostgreSQL driver's entry point and its translation of the layer's parameter markers.
#pragma once

#include <memory>
#include <vector>

#include "vcldb/driver.h"

namespace vcl::postgresql {

std::unique_ptr<TDriverConnection> Open(const TConnectionOptions& Options);

// SQL with the layer's markers ("?", "?3", ":name") written as the server's "$n", outside
// literals, quoted names and comments. Names holds each parameter's name by number - 1
// (empty for a numbered or anonymous one); a name used twice keeps its first number. A "?"
// is always a marker, so the server's own ? operators (jsonb) are written as functions.
AnsiString TranslateParams(const AnsiString& SQL, std::vector<AnsiString>& Names);

}  // namespace vcl::postgresql
