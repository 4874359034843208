// The packages of the process, loading package libraries, and the component palette.
#include "vcl/packages.h"

#include <dlfcn.h>

#include <algorithm>

#include "vcl/typinfo.h"

namespace vcl {

namespace {
std::vector<const TPackageInfo*>& Packages() {
    static std::vector<const TPackageInfo*> P;
    return P;
}

std::vector<TPalettePage>& Pages() {
    static std::vector<TPalettePage> P;
    return P;
}

const char* const Vcl35Requires[] = {nullptr};
const char* const Vcl35Contains[] = {"Classes", "Controls", "ComCtrls", "Forms", "Graphics", "TypInfo", nullptr};
const char* const NoVersionStrings[] = {nullptr};
const TPackageInfo Vcl35Info{"VCL35", "Class library", Vcl35Requires, Vcl35Contains, 0, {1, 0, 0, 0}, {1, 0, 0, 0},
                             NoVersionStrings};
[[maybe_unused]] const bool Vcl35Registered = (RegisterPackage(&Vcl35Info), true);
}  // namespace

int CountOf(const char* const* List) {
    int N = 0;
    while (List && List[N]) ++N;
    return N;
}

void RegisterPackage(const TPackageInfo* Info) {
    if (!FindPackage(Info->Name)) Packages().push_back(Info);
}

const TPackageInfo* FindPackage(const AnsiString& Name) {
    for (const TPackageInfo* P : Packages())
        if (SameText(P->Name, Name)) return P;
    return nullptr;
}

std::vector<const TPackageInfo*> LoadedPackages() { return Packages(); }

const TPackageInfo* LoadPackage(const AnsiString& Path) {
    // Loading runs the library's static initialisation (its classes and resources register
    // themselves) and pulls in the libraries it was linked against. What registered itself
    // refers to the library's code and data, so a library once opened is never closed, even
    // when it turns out not to be a package that can be used. Its symbols stay its own: every
    // package exports the same two entry points.
    void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) throw EPackageError("Cannot load package " + Path + ": " + dlerror());
    auto Info = reinterpret_cast<TPackageInfoProc>(dlsym(Handle, PackageInfoEntry));
    auto Register = reinterpret_cast<TRegisterProc>(dlsym(Handle, RegisterEntry));
    const TPackageInfo* P = Info ? Info() : nullptr;
    if (!P || !P->Name || !Register)
        throw EPackageError(Path + " is not a package: it has no package description and Register entry point");
    if (const TPackageInfo* Loaded = FindPackage(P->Name)) return Loaded;
    for (int I = 0; I < CountOf(P->Requires); ++I)
        if (!FindPackage(P->Requires[I]))
            throw EPackageError(AnsiString("Package ") + P->Name + " requires package " + P->Requires[I] +
                                ", which is not loaded");
    RegisterPackage(P);
    try {
        Register();
    } catch (const Exception& E) {
        throw EPackageError(AnsiString("Register of package ") + P->Name + " failed: " + E.Message);
    }
    return P;
}

void RegisterComponents(const AnsiString& Page, const std::vector<const TMetaClass*>& Classes) {
    auto& All = Pages();
    auto It = std::find_if(All.begin(), All.end(), [&](const TPalettePage& G) { return SameText(G.Name, Page); });
    if (It == All.end()) It = All.insert(All.end(), TPalettePage{Page, {}});
    for (const TMetaClass* C : Classes) {
        RegisterClass(C);
        if (std::find(It->Classes.begin(), It->Classes.end(), C) == It->Classes.end()) It->Classes.push_back(C);
    }
}

const std::vector<TPalettePage>& PalettePages() { return Pages(); }

const TPalettePage* FindPalettePage(const AnsiString& Name) {
    for (const TPalettePage& G : Pages())
        if (SameText(G.Name, Name)) return &G;
    return nullptr;
}

}  // namespace vcl
