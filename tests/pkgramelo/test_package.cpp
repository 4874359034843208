// The package Pkgramelo: its description, its palette entry and its palette bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pkgramelo.h"
#include "ramelo.h"
#include "vcl/bmpimage.h"
#include "vcl/resources.h"

using namespace vcl;

namespace {
// Checks the package from three sides: the record it describes itself with, what loading it puts
// on the component palette, and the bitmap kept in its resources. Strings copies the package's C
// string lists into vectors, so that a whole list is compared and printed at once.
std::vector<AnsiString> Strings(const char* const* List) {
    std::vector<AnsiString> R;
    for (int I = 0; I < CountOf(List); ++I) R.emplace_back(List[I]);
    return R;
}
}  // namespace

TEST(Package, DescribesItselfForDesignAndRunTime) {
    const TPackageInfo* P = PackageInfo();
    EXPECT_STREQ(P->Name, "Pkgramelo");
    EXPECT_STREQ(P->Description, "RameloView v1.53");
    EXPECT_EQ(Strings(P->Requires), (std::vector<AnsiString>{"VCL35", "VCLDB35"}));
    EXPECT_EQ(Strings(P->Contains), (std::vector<AnsiString>{"Ramelo", "Pkgramelo"}));
    EXPECT_EQ(P->Use, 0u);
    // Copied into vectors because comparing the arrays directly would compare addresses, not the
    // four numbers.
    EXPECT_EQ(std::vector<int>(P->FileVersion, P->FileVersion + 4), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(P->ProductVersion, P->ProductVersion + 4), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(CountOf(P->VersionStrings), 0);
}

TEST(Package, LoadingItPutsOnlyTRameloViewOnItsPage) {
    // The library is this program's own; loading it again goes through the designer's road.
    const TPackageInfo* P = LoadPackage(PKGRAMELO_FILE);
    // Loading hands back the very record this program already has, not a second copy.
    EXPECT_EQ(P, PackageInfo());
    EXPECT_EQ(FindPackage("pkgramelo"), P);
    EXPECT_EQ(LoadPackage(PKGRAMELO_FILE), P);  // a second load registers nothing twice

    // The size is asserted first, as the next line takes the first page without a check.
    ASSERT_EQ(PalettePages().size(), 1u);
    const TPalettePage& Page = PalettePages()[0];
    EXPECT_EQ(Page.Name, "Zelko Org.");
    ASSERT_EQ(Page.Classes.size(), 1u);
    EXPECT_EQ(Page.Classes[0], ramelo::TRameloView::StaticClass());
    for (const TMetaClass* C : {ramelo::TDBCommonTreeView::StaticClass(), ramelo::TDBBasicTreeView::StaticClass()})
        EXPECT_EQ(std::count(Page.Classes.begin(), Page.Classes.end(), C), 0) << C->ClassName();
}

TEST(Package, PaletteBitmapIsA24By24SixteenColourPictureOnOlive) {
    const auto Bytes = FindResource("TRAMELOVIEW");
    // Stops here if the resource is missing, before the bytes are read as a bitmap.
    ASSERT_FALSE(Bytes.empty());
    const TBitmapImage Image = ReadBitmap(Bytes);
    EXPECT_EQ(Image.Width, 24);
    EXPECT_EQ(Image.Height, 24);
    // Four bits for each pixel give the sixteen colours.
    EXPECT_EQ(Image.BitsPerPixel, 4);
    EXPECT_EQ(Image.Palette, StandardPalette16());
    EXPECT_EQ(Image.Pixel(0, 23), clOlive);
    // A white panel framed in grey.
    EXPECT_EQ(Image.Pixel(1, 1), clGray);
    EXPECT_EQ(Image.Pixel(2, 21), clWhite);
}
