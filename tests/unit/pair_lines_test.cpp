// A variable's text used as key=value lines: setting, reading and listing
// keys, against the plain reading (split into lines, each looked at in turn,
// all written again with CR LF) on random texts.
#include "core/pair_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/csvdb.h"
#include "tests/unit/random_text.h"

using namespace pola;

namespace {

bool keyOf(const std::string& line, const std::string& key) {
    const size_t eq = line.find('=');
    return eq != std::string::npos && eq == key.size() && line.compare(0, eq, key) == 0;
}

std::string plainSet(const std::string& text, const std::string& key, const std::string& value) {
    bool done = false;
    std::string out;
    for (const std::string& l : splitLines(text)) {
        if (!done && keyOf(l, key)) {
            done = true;
            if (!value.empty()) out += key + "=" + value + "\r\n";
            continue;
        }
        out += l + "\r\n";
    }
    if (!done && !value.empty()) out += key + "=" + value + "\r\n";
    return out;
}

std::string plainGet(const std::string& text, const std::string& key, bool& found) {
    for (const std::string& l : splitLines(text))
        if (keyOf(l, key)) {
            found = true;
            return l.substr(key.size() + 1);
        }
    found = false;
    return {};
}

std::string plainKeys(const std::string& text) {
    std::string out;
    for (const std::string& l : splitLines(text)) out += l.substr(0, l.find('=')) + "\r\n";
    return out;
}

}  // namespace

TEST(PairLines, AgreeWithThePlainReadingOnRandomTexts) {
    const std::vector<std::string> pieces = {
        "k",    "a",  "=",      "==", "\r", "\n",   "\r\n", "\r\n",
        "\r\n", "k=", "\r\nk=", "1",  "表", "キー", "\x82", std::string(1, '\0'),
        " "};
    const std::vector<std::string> keys = {"k",  "a",   "",   "k=",   "キー",
                                           "表", "k\r", "ka", "\x82", std::string("k\0", 2)};
    std::mt19937 rnd(7);
    auto text = [&](size_t most) { return randomPieces(rnd, pieces, most); };
    for (int round = 0; round < 20000; ++round) {
        std::string t = text(round % 5 == 0 ? 60 : 12);
        // texts already written line by line, as most are after their first change
        if (round % 3 == 0) t = plainSet(t, "a", "");
        const std::string& key = keys[rnd() % keys.size()];
        const std::string value = rnd() % 4 == 0 ? std::string() : text(4);
        std::string out;
        const std::string got = pairs::setValue(t, key, value, out) ? out : t + out;
        ASSERT_EQ(got, plainSet(t, key, value)) << "round " << round;
        bool found = false;
        std::string_view v;
        const std::string want = plainGet(t, key, found);
        ASSERT_EQ(pairs::valueOf(t, key, v), found) << "round " << round;
        if (found) {
            ASSERT_EQ(std::string(v), want) << "round " << round;
        }
        ASSERT_EQ(pairs::keys(t), plainKeys(t)) << "round " << round;
    }
}

TEST(PairLines, AddingToAWrittenTextOnlyAddsTheLine) {
    std::string out;
    EXPECT_FALSE(pairs::setValue("a=1\r\nb=2\r\n", "c", "3", out));
    EXPECT_EQ(out, "c=3\r\n");
    EXPECT_FALSE(pairs::setValue("", "c", "3", out));
    EXPECT_EQ(out, "c=3\r\n");
    EXPECT_FALSE(pairs::setValue("a=1\r\n", "c", "", out));  // nothing to add
    EXPECT_EQ(out, "");
    // a line that only ends with "c=" is not the key's; a lone LF makes the text be written again
    EXPECT_FALSE(pairs::setValue("xc=1\r\n", "c", "3", out));
    EXPECT_TRUE(pairs::setValue("a=1\nb=2", "c", "3", out));
    EXPECT_EQ(out, "a=1\r\nb=2\r\nc=3\r\n");
}
