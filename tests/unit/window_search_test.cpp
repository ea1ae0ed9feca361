// Which window a title names: equal titles first (and equal class names where
// asked), then in the display's order the first whose title begins with the
// text or matches it as a wildcard pattern.
#include "library/media/window_search.h"

#include <gtest/gtest.h>

using namespace pola;
using namespace pola::media;

namespace {

using W = DisplayWindows::TopWindow;

const std::vector<W> kWindows = {
    {1, "メモ帳 - a.txt", "Notepad"},
    {2, "ぽらんて", "polante"},
    {3, "メモ", "メモ"},
    {4, "計算機", "Calc"},
    {5, "表示テスト", "x"},  // 表 ends in the byte of "\"
    {6, "", "Empty"},
};

}  // namespace

TEST(WindowSearch, EqualThenBeginningThenPattern) {
    struct Case {
        const char* title;
        bool classToo;
        int found;
    } cases[] = {
        {"メモ", false, 2},    // equal, though an earlier title begins with it
        {"メモ", true, 2},     // equal in title and class
        {"計算機", true, 3},   // class differs: the beginning finds it all the same
        {"メモ帳", false, 0},  // beginning
        {"ぽら", true, 1},     // beginning, class aside
        {"*a.txt", false, 0},  // wildcard, the whole title
        {"計?機", false, 3},   // wildcard
        {"*テス", false, -1},  // a pattern matches the whole title only
        {"表", false, 4},      // whole characters
        {"\x95", false, -1},   // a lone lead byte begins no title
        {"電卓", false, -1},   // none
        {"[", false, -1},      // a pattern that cannot be read matches nothing
        {"", false, 5},        // the empty title is a title too
    };
    for (const Case& c : cases)
        EXPECT_EQ(findTopWindow(kWindows, c.title, c.classToo), c.found) << c.title;
    EXPECT_EQ(findTopWindow({}, "メモ", false), -1);
}
