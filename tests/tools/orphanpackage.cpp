// A package that requires a package no one has: loading it must fail.
#include "vcl/packages.h"

namespace {
const char* const Requires[] = {"VCL35", "VCLX99", nullptr};
const char* const Contains[] = {"Orphan", nullptr};
const char* const NoVersionStrings[] = {nullptr};
const vcl::TPackageInfo Info{"Orphan", "A package without its requirements", Requires, Contains, 0,
                             {1, 0, 0, 0}, {1, 0, 0, 0}, NoVersionStrings};
}  // namespace

extern "C" const vcl::TPackageInfo* PackageInfo() { return &Info; }
extern "C" void Register() {}
