// The database layer's package description, registered when the library is loaded.
#include "vcl/packages.h"

namespace vcl {

namespace {
const char* const Requires[] = {"VCL35", nullptr};
const char* const Contains[] = {"DB", "DBTables", "DBCtrls", nullptr};
const char* const NoVersionStrings[] = {nullptr};
const TPackageInfo Info{"VCLDB35", "Database layer", Requires, Contains, 0, {1, 0, 0, 0}, {1, 0, 0, 0}, NoVersionStrings};
[[maybe_unused]] const bool Registered = (RegisterPackage(&Info), true);
}  // namespace

}  // namespace vcl
