// The window backend's key table: the toolkit's key codes as the virtual-key
// numbers scripts compare "押されたキー" with.
#include "gui/wx/wx_keys.h"

#include <gtest/gtest.h>

namespace pola {
namespace {

TEST(WxKeys, LettersAndDigitsAreTheirUpperCaseCodes) {
    for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(virtualKey(c), c);
    // Lower-case letters give the code of their upper-case letter, so 'a' (97) must give 65, which
    // is why 32 is subtracted.
    for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(virtualKey(c), c - 32);
    for (int c = '0'; c <= '9'; ++c) EXPECT_EQ(virtualKey(c), c);
}

// Some keys share a number: tkReturn and tkNumpadEnter both expect 13. Punctuation keys are given
// as their characters and expect numbers from 186 to 222.
TEST(WxKeys, NamedKeys) {
    const struct {
        int toolkit, expected;
    } cases[] = {
        {tkF1, 112},
        {tkF12, 123},
        {tkLeft, 37},
        {tkUp, 38},
        {tkRight, 39},
        {tkDown, 40},
        {tkReturn, 13},
        {tkNumpadEnter, 13},
        {tkEscape, 27},
        {tkTab, 9},
        {tkSpace, 32},
        {tkBack, 8},
        {tkDelete, 46},
        {tkInsert, 45},
        {tkHome, 36},
        {tkEnd, 35},
        {tkPageUp, 33},
        {tkPageDown, 34},
        {tkShift, 16},
        {tkControl, 17},
        {tkAlt, 18},
        {tkNumpad0, 96},
        {tkNumpad9, 105},
        {tkNumpadMultiply, 106},
        {tkNumpadAdd, 107},
        {tkNumpadSubtract, 109},
        {tkNumpadDecimal, 110},
        {tkNumpadDivide, 111},
        {';', 186},
        {'=', 187},
        {',', 188},
        {'-', 189},
        {'.', 190},
        {'/', 191},
        {'`', 192},
        {'[', 219},
        {'\\', 220},
        {']', 221},
        {'\'', 222},
    };
    // Streaming c.toolkit into the failure message names the toolkit code whose number was wrong.
    for (const auto& c : cases) EXPECT_EQ(virtualKey(c.toolkit), c.expected) << c.toolkit;
}

// Zero means the key has no number.
TEST(WxKeys, KeysWithoutANumberGiveZero) {
    // Zero, a negative code, codes between and beyond the named keys, and tkLeftButton must each
    // give 0.
    for (int key : {0, 1, 200, 299, int(tkLeftButton), 5000, -1})
        EXPECT_EQ(virtualKey(key), 0) << key;
}

}  // namespace
}  // namespace pola
