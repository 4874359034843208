// The package unit of Pkgramelo: its description and its entry points.
#include "pkgramelo.h"

#include "ramelo.h"

namespace {
const char* const Requires[] = {"VCL35", "VCLDB35", nullptr};
const char* const Contains[] = {"Ramelo", "Pkgramelo", nullptr};
const char* const NoVersionStrings[] = {nullptr};
// For design time and run time alike: neither use flag.
const vcl::TPackageInfo Info{"Pkgramelo", "RameloView v1.53", Requires, Contains, 0,
                             {1, 0, 0, 0}, {1, 0, 0, 0}, NoVersionStrings};
}  // namespace

extern "C" const vcl::TPackageInfo* PackageInfo() { return &Info; }

extern "C" void Register() { ramelo::Register(); }
