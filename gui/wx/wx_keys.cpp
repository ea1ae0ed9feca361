/*
 * Maps toolkit key codes to virtual key numbers. Letters become their uppercase form, and digits
 * and uppercase letters pass through unchanged. Function keys and numpad digits are mapped by
 * offset, and every other key is looked up in a fixed table. Shifted and unshifted punctuation of
 * a key share one number, and any key not mapped gives 0.
 */
#include "gui/wx/wx_keys.h"

namespace pola {

namespace {

struct KeyPair {
    int toolkit, virtualKey;
};

// Keys that are not letters or digits; characters as the US layout places them.
constexpr KeyPair kKeys[] = {
    {tkBack, 8},
    {tkTab, 9},
    {tkReturn, 13},
    {tkEscape, 27},
    {tkSpace, 32},
    {tkDelete, 46},
    {tkCancel, 3},
    {tkClear, 12},
    {tkShift, 16},
    {tkControl, 17},
    {tkAlt, 18},
    {tkPause, 19},
    {tkCapital, 20},
    {tkPageUp, 33},
    {tkPageDown, 34},
    {tkEnd, 35},
    {tkHome, 36},
    {tkLeft, 37},
    {tkUp, 38},
    {tkRight, 39},
    {tkDown, 40},
    {tkSelect, 41},
    {tkPrint, 42},
    {tkExecute, 43},
    {tkSnapshot, 44},
    {tkInsert, 45},
    {tkHelp, 47},
    {tkWindowsLeft, 91},
    {tkWindowsRight, 92},
    {tkWindowsMenu, 93},
    {tkMenu, 18},
    {tkMultiply, 106},
    {tkAdd, 107},
    {tkSeparator, 108},
    {tkSubtract, 109},
    {tkDecimal, 110},
    {tkDivide, 111},
    {tkNumlock, 144},
    {tkScroll, 145},
    // the numeric pad with Num Lock off gives its cursor keys
    {tkNumpadSpace, 32},
    {tkNumpadTab, 9},
    {tkNumpadEnter, 13},
    {tkNumpadHome, 36},
    {tkNumpadLeft, 37},
    {tkNumpadUp, 38},
    {tkNumpadRight, 39},
    {tkNumpadDown, 40},
    {tkNumpadPageUp, 33},
    {tkNumpadPageDown, 34},
    {tkNumpadEnd, 35},
    {tkNumpadBegin, 12},
    {tkNumpadInsert, 45},
    {tkNumpadDelete, 46},
    {tkNumpadEqual, 187},
    {tkNumpadMultiply, 106},
    {tkNumpadAdd, 107},
    {tkNumpadSeparator, 108},
    {tkNumpadSubtract, 109},
    {tkNumpadDecimal, 110},
    {tkNumpadDivide, 111},
    {tkNumpadF1, 112},
    {tkNumpadF2, 113},
    {tkNumpadF3, 114},
    {tkNumpadF4, 115},
    // punctuation keys of the US layout
    {';', 186},
    {':', 186},
    {'=', 187},
    {'+', 187},
    {',', 188},
    {'<', 188},
    {'-', 189},
    {'_', 189},
    {'.', 190},
    {'>', 190},
    {'/', 191},
    {'?', 191},
    {'`', 192},
    {'~', 192},
    {'[', 219},
    {'{', 219},
    {'\\', 220},
    {'|', 220},
    {']', 221},
    {'}', 221},
    {'\'', 222},
    {'"', 222},
};

}  // namespace

int virtualKey(int key) {
    // For example, 'b' gives 'B'.
    if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
    // Function keys are numbered from 112 in order, so tkF1 + 3 gives 115.
    if (key >= tkF1 && key <= tkF24) return 112 + (key - tkF1);
    // Numpad digits are numbered from 96, so tkNumpad0 + 5 gives 101.
    if (key >= tkNumpad0 && key <= tkNumpad9) return 96 + (key - tkNumpad0);
    // The lookup is a linear search in table order, and the first entry that matches wins.
    for (const KeyPair& k : kKeys)
        if (k.toolkit == key) return k.virtualKey;
    // 0 means the key has no virtual key number.
    return 0;
}

}  // namespace pola
