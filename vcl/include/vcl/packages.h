// Packages: the description a package library gives of itself, the packages loaded in the
// process, loading one from a file, and the component palette that packages fill.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl {

class TMetaClass;

enum TPackageUse : std::uint32_t {
    pfDesignOnly = 1,  // the designer loads it, applications never do
    pfRunOnly = 2,     // applications load it, the designer never does
};

// What a package says about itself; plain C data, so that it can cross a dlsym. The lists are
// null-terminated. A package for both design and run time has neither use flag.
struct TPackageInfo {
    const char* Name;
    const char* Description;
    const char* const* Requires;  // names of the packages that must be loaded first, in order
    const char* const* Contains;  // names of its units
    std::uint32_t Use;            // TPackageUse flags
    std::uint16_t FileVersion[4];
    std::uint16_t ProductVersion[4];
    const char* const* VersionStrings;  // name, value, name, value, ...
};

// A package library exports these two C entry points.
using TPackageInfoProc = const TPackageInfo* (*)();
using TRegisterProc = void (*)();
inline constexpr const char* PackageInfoEntry = "PackageInfo";
inline constexpr const char* RegisterEntry = "Register";

// Trouble with a package file: not a package, a required package missing, a failing Register.
class EPackageError : public Exception {
public:
    using Exception::Exception;
};

// The packages of the process: the class library and its database layer register themselves
// when they are loaded, LoadPackage the ones it loads.
void RegisterPackage(const TPackageInfo* Info);
const TPackageInfo* FindPackage(const AnsiString& Name);  // case-insensitive; null if not loaded
std::vector<const TPackageInfo*> LoadedPackages();
int CountOf(const char* const* List);

// Loads the package library at Path, checks that it describes itself and that every package it
// requires is loaded, registers it and calls its Register. A package stays loaded for the life
// of the process (the classes it registered refer to its code). Loading a package that is
// already loaded returns its description again without registering anything twice.
// EPackageError with a message naming the file otherwise.
const TPackageInfo* LoadPackage(const AnsiString& Path);

// The component palette: pages in the order they were first named, classes in the order given.
struct TPalettePage {
    AnsiString Name;
    std::vector<const TMetaClass*> Classes;
};
// Puts the classes on the page (made when first named) and into the class registry.
void RegisterComponents(const AnsiString& Page, const std::vector<const TMetaClass*>& Classes);
const std::vector<TPalettePage>& PalettePages();
const TPalettePage* FindPalettePage(const AnsiString& Name);  // case-insensitive

}  // namespace vcl
