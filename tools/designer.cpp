// ramelo-designer: loads component packages, shows their descriptions and palette pages with
// each class's bitmap, and shows and edits the components of a form file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "vcl/bmpimage.h"
#include "vcl/formfiles.h"
#include "vcl/packages.h"
#include "vcl/resources.h"
#include "vcl/typinfo.h"

using namespace vcl;

namespace {

// Parses the command line into TOptions, then works through it in a fixed order: packages,
// palette, one bitmap, the form. Packages are loaded first, since the later steps look classes and
// bitmaps up by name. A form is held twice, as a parsed tree and as live components; an assignment
// is tried on the component before it goes into the tree, and only the tree is written. An
// Exception ends in main, which prints its message and returns 1; unusable arguments return 2.
const char* const Usage =
    "usage: ramelo-designer [--package FILE]... [--bitmap CLASS [--bitmap-out FILE]]\n"
    "                       [--form FILE [--set COMPONENT.PROPERTY=VALUE]... [--output FILE]]\n"
    "\n"
    "  --package FILE     load a component package and show its description and palette\n"
    "  --bitmap CLASS     draw the palette bitmap of CLASS in the terminal\n"
    "  --bitmap-out FILE  write that bitmap to FILE as a BMP image\n"
    "  --form FILE        show the components of a form file with their published properties\n"
    "  --set C.P=VALUE    set property P of component C, VALUE as written in a form file\n"
    "                     ('text', 12, True, alLeft, [fsBold], DataSource1, nil ...);\n"
    "                     the form file is written back, or to --output FILE\n";

// An empty string or list means the option was not given. Packages and Sets add up in the order
// written; for the others the last value counts.
struct TOptions {
    std::vector<AnsiString> Packages;
    AnsiString Bitmap;
    AnsiString BitmapOut;
    AnsiString Form;
    std::vector<AnsiString> Sets;
    AnsiString Output;
};

AnsiString Joined(const char* const* List) {
    AnsiString S;
    for (int I = 0; I < CountOf(List); ++I) S += (I ? ", " : "") + AnsiString(List[I]);
    return S.empty() ? "none" : S;
}

AnsiString Version(const std::uint16_t (&V)[4]) { return Format("%d.%d.%d.%d", V[0], V[1], V[2], V[3]); }

void ShowPackage(const TPackageInfo& P) {
    const char* Use = P.Use & pfDesignOnly ? "design time only" : P.Use & pfRunOnly ? "run time only"
                                                                                   : "design time and run time";
    std::cout << "Package " << P.Name << ": " << P.Description << "\n"
              << "  requires: " << Joined(P.Requires) << "\n"
              << "  contains: " << Joined(P.Contains) << "\n"
              << "  use: " << Use << "\n"
              << "  version: " << Version(P.FileVersion) << " (product " << Version(P.ProductVersion) << ")\n";
    // VersionStrings is a flat list of alternating names and values. The halving drops a last name
    // without a value: five strings give two pairs.
    const int Strings = CountOf(P.VersionStrings) / 2;
    for (int I = 0; I < Strings; ++I)
        std::cout << "  " << P.VersionStrings[2 * I] << ": " << P.VersionStrings[2 * I + 1] << "\n";
}

void ShowPalette() {
    for (const TPalettePage& Page : PalettePages()) {
        std::cout << "Palette page \"" << Page.Name << "\":";
        for (const TMetaClass* C : Page.Classes)
            std::cout << " " << C->ClassName() << (FindResource(C->ClassName()).empty() ? " (no bitmap)" : "");
        std::cout << "\n";
    }
}

// Two pixels a character cell: the upper one as the half block's colour, the lower as its background.
void DrawBitmap(const TBitmapImage& Image) {
    // TColor keeps red in the lowest byte and blue in the third, while the escape sequence wants
    // red first: 0xFF8000 becomes 0;128;255.
    const auto Rgb = [](TColor C) { return Format("%d;%d;%d", C & 0xFF, C >> 8 & 0xFF, C >> 16 & 0xFF); };
    for (int Y = 0; Y < Image.Height; Y += 2) {
        for (int X = 0; X < Image.Width; ++X) {
            std::cout << "\x1b[38;2;" << Rgb(Image.Pixel(X, Y)) << "m";
            // With an odd height the last row has no lower pixel, as row 4 of 5. No background is
            // sent then and the terminal's own shows, since the line before ended with a reset.
            if (Y + 1 < Image.Height) std::cout << "\x1b[48;2;" << Rgb(Image.Pixel(X, Y + 1)) << "m";
            std::cout << "\u2580";
        }
        std::cout << "\x1b[0m\n";
    }
}

void ShowBitmap(const TOptions& O) {
    const TMetaClass* C = FindClass(O.Bitmap);
    if (!C) throw Exception("Class " + O.Bitmap + " is not registered");
    const auto Bytes = FindResource(C->ClassName());
    if (Bytes.empty()) throw Exception("Class " + C->ClassName() + " has no palette bitmap");
    const TBitmapImage Image = ReadBitmap(Bytes);
    std::cout << C->ClassName() << ": " << Image.Width << " x " << Image.Height << ", " << Image.BitsPerPixel
              << " bits per pixel\n";
    DrawBitmap(Image);
    if (!O.BitmapOut.empty()) {
        // Writes the resource's bytes as they are, not the decoded image, so nothing is
        // re-encoded.
        std::ofstream Out(O.BitmapOut, std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
        if (!Out.flush()) throw Exception("Cannot write " + O.BitmapOut);
        std::cout << "Written to " << O.BitmapOut << "\n";
    }
}

AnsiString ReadFile(const AnsiString& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw Exception("Cannot read " + Path);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Writes beside the file and then renames, so that a failed write leaves the old file whole.
void WriteFile(const AnsiString& Path, const AnsiString& Text) {
    // The temporary file lies in the target's directory because a rename can't cross file systems;
    // the process id keeps two running copies of the tool from sharing it.
    const AnsiString Temp = Path + ".tmp" + std::to_string(::getpid());
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream Out(Temp, std::ios::binary);
        Out << Text;
        if (!Out.flush()) throw Exception("Cannot write " + Temp);
    }
    std::error_code E;
    // The overload without an error_code would throw std::filesystem::filesystem_error, while main
    // catches only Exception.
    std::filesystem::rename(Temp, Path, E);
    if (E) {
        std::filesystem::remove(Temp, E);
        throw Exception("Cannot write " + Path);
    }
}

// Searches depth first, an object before its children, ignoring case, and returns the first match
// or null. The pointer leads into the caller's tree, so changes through it reach the written form.
TFormObject* FindObject(TFormObject& O, const AnsiString& Name) {
    if (SameText(O.Name, Name)) return &O;
    for (TFormObject& C : O.Children)
        if (TFormObject* R = FindObject(C, Name)) return R;
    return nullptr;
}

// The form being designed: its text as a tree, which is what is written back, and its
// components read from it in design mode, which check every value and show the ones the
// file leaves out. Handlers have no code here: events keep their names in the tree.
class TDesignedForm {
public:
    explicit TDesignedForm(const AnsiString& Path) : FDoc(ParseForm(ReadFile(Path))) {
        FOptions.Designing = true;
        // Only checks that the name is a valid identifier and hands back an empty TMethod, so an
        // event is accepted without code to call.
        FOptions.FindMethod = [](const AnsiString& Name, const TPropInfo&, int Line) {
            if (!IsValidIdent(Name)) throw EReadError(Line, "'" + Name + "' is not a handler name");
            return TMethod{};
        };
        const TMetaClass* C = FindClass(FDoc.ClassName);
        if (!C || !C->CanCreate()) throw EReadError(FDoc.Line, "Class " + FDoc.ClassName + " not found");
        FRoot.reset(C->Create(nullptr));
        FRoot->SetDesigning(true);
        ReadComponentForm(FRoot.get(), FDoc, FOptions);
    }

    void Show() const { ShowObject(FDoc, 0); }

    // Splits at the first dot and the first equals sign: Label1.Font.Color=clRed gives the
    // component Label1, the property Font.Color and the value clRed.
    void Set(const AnsiString& Assignment) {
        const std::size_t Eq = Assignment.find('=');
        const std::size_t Dot = Assignment.find('.');
        // A dot after the equals sign belongs to the value, so Width=1.5 names no component and is
        // refused.
        if (Eq == AnsiString::npos || Dot == AnsiString::npos || Dot > Eq)
            throw Exception("--set wants COMPONENT.PROPERTY=VALUE, not " + Assignment);
        const AnsiString Name = Assignment.substr(0, Dot);
        TFormProperty P;
        P.Name = Assignment.substr(Dot + 1, Eq - Dot - 1);
        P.Value = ParseFormValue(Assignment.substr(Eq + 1));
        // The tree object and the component are both found by this name; changing it as a property
        // would part them.
        if (SameText(P.Name, "Name")) throw Exception("A component's name is its object's, not a property to set");
        TFormObject* O = FindObject(FDoc, Name);
        TComponent* C = Component(Name);
        if (!O || !C) throw Exception("The form has no component " + Name);
        // Has to come before Place: a value that is refused throws here and leaves the tree as it
        // was.
        ReadProperty(*FRoot, *C, P, FOptions);
        Place(*O, *C, std::move(P));
    }

    AnsiString Text() const { return PrintForm(FDoc); }

private:
    TComponent* Component(const AnsiString& Name) const {
        // FindComponent searches the components FRoot owns, and FRoot is not among them, so its
        // own name is compared first.
        return SameText(Name, FRoot->GetName()) ? FRoot.get() : FRoot->FindComponent(Name);
    }

    // Replaces the property in the tree, or puts it where declaration order has it.
    void Place(TFormObject& O, const TComponent& C, TFormProperty P) const {
        for (TFormProperty& Q : O.Properties)
            if (SameText(Q.Name, P.Name)) {
                Q.Value = std::move(P.Value);
                // ShowObject prefers a non-empty Source to Value, so the old text must go or it
                // would hide the new value.
                Q.Source.clear();
                return;
            }
        const std::vector<TFormProperty> Order = WriteProperties(C, *FRoot);
        // A name's position in declaration order; one that WriteProperties doesn't give ranks
        // behind all the others.
        const auto Rank = [&](const AnsiString& N) {
            for (std::size_t I = 0; I < Order.size(); ++I)
                if (SameText(Order[I].Name, N)) return I;
            return Order.size();
        };
        // With the order Left, Top, Caption and a file holding Left and Caption, a new Top has
        // rank 1: Left (0) is passed, Caption (2) stops the loop, and Top goes between them.
        auto It = O.Properties.begin();
        while (It != O.Properties.end() && Rank(It->Name) <= Rank(P.Name)) ++It;
        P.Source.clear();
        O.Properties.insert(It, std::move(P));
    }

    // Every published property in declaration order: as the file has it, or the value the
    // component has without it.
    void ShowObject(const TFormObject& O, int Depth) const {
        const AnsiString Indent(static_cast<std::size_t>(2 * Depth), ' ');
        std::cout << Indent << O.Name << ": " << O.ClassName << "\n";
        for (const TFormProperty& P : WriteProperties(*Component(O.Name), *FRoot)) {
            const TFormProperty* InFile = nullptr;
            for (const TFormProperty& Q : O.Properties)
                if (SameText(Q.Name, P.Name)) InFile = &Q;
            std::cout << Indent << "  " << P.Name << " = ";
            if (InFile)
                std::cout << (InFile->Source.empty() ? PrintFormValue(InFile->Value, 2 * Depth + 2) : InFile->Source) << "\n";
            else
                std::cout << PrintFormValue(P.Value, 2 * Depth + 2) << "  (not in the file)\n";
        }
        for (const TFormObject& Child : O.Children) ShowObject(Child, Depth + 1);
    }

    TFormObject FDoc;
    TFormReadOptions FOptions;
    std::unique_ptr<TComponent> FRoot;
};

bool ParseArguments(int argc, char** argv, TOptions& O) {
    for (int I = 1; I < argc; ++I) {
        const AnsiString A = argv[I];
        const auto Value = [&](AnsiString& Into) {
            if (I + 1 >= argc) return false;
            Into = argv[++I];
            return true;
        };
        AnsiString V;
        if (A == "--package" && Value(V))
            O.Packages.push_back(V);
        else if (A == "--bitmap" && Value(O.Bitmap)) {
        } else if (A == "--bitmap-out" && Value(O.BitmapOut)) {
        } else if (A == "--form" && Value(O.Form)) {
        } else if (A == "--set" && Value(V))
            O.Sets.push_back(V);
        else if (A == "--output" && Value(O.Output)) {
        } else
            return false;
    }
    const bool Something = !O.Packages.empty() || !O.Bitmap.empty() || !O.Form.empty();
    // A bitmap output needs a bitmap, and assignments or an output file need a form; --package X
    // --output Y is therefore refused.
    const bool Consistent = (O.BitmapOut.empty() || !O.Bitmap.empty()) && (O.Form.empty() ? O.Sets.empty() && O.Output.empty() : true);
    return Something && Consistent;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions O;
    if (!ParseArguments(argc, argv, O)) {
        std::cerr << Usage;
        return 2;
    }
    try {
        for (const AnsiString& Path : O.Packages) ShowPackage(*LoadPackage(Path));
        if (!O.Packages.empty()) ShowPalette();
        if (!O.Bitmap.empty()) ShowBitmap(O);
        if (!O.Form.empty()) {
            TDesignedForm Form(O.Form);
            // All assignments are made before anything is written, so one that throws leaves the
            // file untouched.
            for (const AnsiString& S : O.Sets) Form.Set(S);
            // An output file without assignments still gets the form as PrintForm renders it;
            // assignments without an output file overwrite the form file.
            if (O.Sets.empty() && O.Output.empty())
                Form.Show();
            else
                WriteFile(O.Output.empty() ? O.Form : O.Output, Form.Text());
        }
    } catch (const Exception& E) {
        std::cerr << "ramelo-designer: " << E.Message << "\n";
        return 1;
    }
    return 0;
}
