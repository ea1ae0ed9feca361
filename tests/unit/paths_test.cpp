// The path module and file-name masks: runtime paths to system names and
// back (0x5C trail bytes, escapes for what code page 932 cannot hold, NUL),
// a round trip over random names, masks, and resolving relative paths.
#include "library/text/paths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "library/text/folders.h"

using namespace pola;

namespace {

// A UTF-8 literal as bytes (narrow literals are compiled to code page 932).
std::string u8s(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

TEST(Paths, ToSystem) {
    struct Case {
        std::string runtime, system;
    };
    const Case cases[] = {
        {"a\\b/c", "a/b/c"},
        // 表, ソ and 能 end in 0x5C: the characters stay whole
        {"表\\ソ能\\x", u8s(u8"表/ソ能/x")},
        {"%[1F600].txt", u8s(u8"😀.txt")},
        {"caf%[xE9]", "caf\xE9"},
        {"%[5C]", "\\"},
        {"%[25][41]", "%[41]"},
        // escapes of what code page 932 holds are plain text
        {"%[41]", "%[41]"},
        {"%[x41]", "%[x41]"},
        {"100%", "100%"},
        {"%[110000]", "%[110000]"},
        {"%[D800]", "%[D800]"},
        {std::string("a\0b", 3), ""},
        // a byte code page 932 lacks goes to the disk as it is
        {"\xFD", "\xFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(paths::toSystem(c.runtime), c.system) << c.runtime;
}

TEST(Paths, FromSystem) {
    struct Case {
        std::string system, runtime;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {u8s(u8"表.txt"), "表.txt"},
        {"caf\xE9.txt", "caf%[xE9].txt"},
        {u8s(u8"😀"), "%[1F600]"},
        {"a\\b", "a%[5C]b"},
        {"%[x", "%[25][x"},
        {"50%", "50%"},
        {u8s(u8"～"), "～"},
        // characters that would come back as another one are escaped
        {u8s(u8"〜"), "%[301C]"},
        {u8s(u8"¥"), "%[A5]"},
        {"\xE3\x81", "%[xE3]%[x81]"},
    };
    for (const Case& c : cases) EXPECT_EQ(paths::fromSystem(c.system), c.runtime) << c.system;
}

// Every name the disk may hold comes back to the same bytes.
TEST(Paths, EveryNameSurvivesTheRoundTrip) {
    const std::string pieces[] = {"a",         "%",         "[",        "]",         "x",
                                  "E9",        "5C",        "\\",       ".",         " ",
                                  u8s(u8"表"), u8s(u8"ソ"), u8s(u8"😀"), u8s(u8"〜"), u8s(u8"¥"),
                                  "\xE9",      "\xFF",      "\xE3\x81", "\xC3"};
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        std::string name;
        int n = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) name += pieces[rng() % std::size(pieces)];
        std::string runtime = paths::fromSystem(name);
        ASSERT_EQ(paths::toSystem(runtime), name) << runtime;
        // a listed name is never cut by the separators the runtime reads
        ASSERT_EQ(paths::lastSeparator(runtime, false), std::string::npos) << runtime;
    }
}

TEST(Paths, Cutting) {
    EXPECT_EQ(paths::folderPart("C:\\表\\ソ"), "C:\\表\\");
    EXPECT_EQ(paths::namePart("C:\\表\\ソ"), "ソ");
    EXPECT_EQ(paths::extensionPart("a.b\\c"), "");
    EXPECT_EQ(paths::withExtension("x.txt", ".csv"), "x.csv");
    EXPECT_EQ(paths::withExtension("能", ".csv"), "能.csv");
    std::string folder, mask;
    paths::splitPattern("d\\表\\*.txt", folder, mask);
    EXPECT_EQ(folder, "d/表/");
    EXPECT_EQ(mask, "*.txt");
    paths::splitPattern("d/", folder, mask);
    EXPECT_EQ(mask, "*");
    EXPECT_TRUE(paths::endsWithSeparator("表\\"));
    EXPECT_FALSE(paths::endsWithSeparator("表"));  // 0x5C as the second byte
}

TEST(Paths, Absolute) {
    EXPECT_EQ(paths::absolute("../c.txt", "/home/u/d"), "/home/u/c.txt");
    EXPECT_EQ(paths::absolute("x", "/"), "/x");
    EXPECT_EQ(paths::absolute("../../../x", "/a/"), "/x");  // never above the root
    EXPECT_EQ(paths::absolute("\\etc\\p", "/a"), "/etc/p");
    EXPECT_EQ(paths::absolute("./x\\y", "rel\\表"), "rel/表/x/y");
}

TEST(Masks, Match) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.txt", "a.b.txt", true}, {"*.txt", "a.txt.bak", false}, {"*a", "aa", true},
        {"a*b*c", "axxbyyc", true}, {"a*b", "ab", true},           {"a*b", "abba", false},
        {"?", "表", true},          {"??", "表", false},           {"*.*", "noext", true},
        {"*", ".hidden", true},     {"A.txt", "a.txt", false},     {"[a].txt", "[a].txt", true},
        {"#.txt", "1.txt", false},  {"*能", "ソ能", true},         {"?\\", "表", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folders::Mask(c.mask).matches(c.name), c.match) << c.mask << " " << c.name;
}

}  // namespace
