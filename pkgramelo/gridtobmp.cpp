// Build-time tool: turns a text grid of colour indexes into a 4-bit BMP with the standard
// 16-colour palette, emitted as a C++ source that registers it as a named resource.
//
//     gridtobmp GRID RESOURCE-NAME OUTPUT.cpp
//
// The grid has one line per pixel row, top row first, one hexadecimal digit per pixel; lines
// starting with '#' are comments. Every row must be as long as the first.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "vcl/bmpimage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: gridtobmp GRID RESOURCE-NAME OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream In(argv[1]);
    if (!In) {
        std::cerr << "gridtobmp: cannot read " << argv[1] << "\n";
        return 1;
    }
    vcl::TBitmapImage Image;
    Image.BitsPerPixel = 4;
    Image.Palette = vcl::StandardPalette16();
    std::string Line;
    for (int LineNo = 1; std::getline(In, Line); ++LineNo) {
        if (Line.empty() || Line[0] == '#') continue;
        if (Image.Width == 0) Image.Width = static_cast<int>(Line.size());
        if (static_cast<int>(Line.size()) != Image.Width) {
            std::cerr << argv[1] << ":" << LineNo << ": row of " << Line.size() << " pixels, expected " << Image.Width << "\n";
            return 1;
        }
        for (char C : Line) {
            const int V = C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
            if (V < 0) {
                std::cerr << argv[1] << ":" << LineNo << ": '" << C << "' is not a colour index 0-F\n";
                return 1;
            }
            Image.Pixels.push_back(static_cast<std::uint8_t>(V));
        }
        ++Image.Height;
    }
    const std::vector<std::uint8_t> Bytes = vcl::WriteBitmap(Image);
    std::ofstream Out(argv[3]);
    Out << "// Generated from " << argv[2] << "'s grid by gridtobmp; do not edit.\n"
        << "#include \"vcl/resources.h\"\n\nnamespace {\nconst std::uint8_t Data[] = {";
    for (std::size_t I = 0; I < Bytes.size(); ++I) Out << (I % 16 ? " " : "\n    ") << static_cast<int>(Bytes[I]) << ",";
    Out << "\n};\nconst vcl::TResourceRegistration Registration(\"" << argv[2] << "\", Data);\n}  // namespace\n";
    return Out ? 0 : 1;
}
