// Names printed on the terminal: what could steer it or hide text is escaped, the rest kept.
#include <gtest/gtest.h>

#include "printable.h"

namespace {

TEST(DemoPrintable, EscapesWhatCouldSteerTheTerminalOrHideText) {
    const std::pair<std::string, std::string> Cases[] = {
        {"Björk – 東京事変", "Björk – 東京事変"},
        {"a\x1b[2Jb", "a\\e[2Jb"},
        {"line\nnext\ttab\r", "line\\nnext\\ttab\\x0D"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7f", "del\\x7F"},
        {"c1\xc2\x9b", "c1\\u{9B}"},
        {"rlo\xe2\x80\xae" "evil", "rlo\\u{202E}evil"},
        {"bad\xff\xc3", "bad\\xFF\\xC3"},
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
    };
    for (const auto& [In, Out] : Cases) EXPECT_EQ(demo::Printable(In), Out);
}

}  // namespace
