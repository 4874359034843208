// The package unit of Pkgramelo: the entry points a designer looks up in the package library.
#pragma once

#include "vcl/packages.h"

extern "C" {
// The package's description: its name, the packages it requires, its units, its use and version.
const vcl::TPackageInfo* PackageInfo();
// Puts the package's components on the designer's palette.
void Register();
}
