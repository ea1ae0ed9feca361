// The whole-program rewrite and the scanning primitives.
#include "core/preprocess.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/interp.h"

using namespace pola;

// Full-width letters, digits and the equals sign fold to ASCII, and every CRLF is followed by the
// number of the line it ends and a colon.
TEST(Preprocess, FoldsOutsideStringsOnly) {
    EXPECT_EQ(preprocess("ＡＢＣ＝１２３\r\n"), "ABC=123\r\n1:");
    // Inside 「」 the full-width text is left alone; only the brackets become ASCII double quotes.
    EXPECT_EQ(preprocess("「ＡＢＣ」\r\n"), "\"ＡＢＣ\"\r\n1:");
    EXPECT_EQ(preprocess("「a\"\r\n"), "\"a\"\r\n1:");  // 「 opens, an ASCII quote closes
    // Outside strings, 、 becomes a comma and 。 a semicolon.
    EXPECT_EQ(preprocess("A、B。\r\n"), "A,B;\r\n1:");
}

TEST(Preprocess, CommentsVanishButLineMarkersStay) {
    EXPECT_EQ(preprocess("a※comment\r\nb\r\n"), "a\r\n1:b\r\n2:");
    EXPECT_EQ(preprocess("a'x\r\nb//y\r\n"), "a\r\n1:b\r\n2:");
    EXPECT_EQ(preprocess("a{one\r\ntwo\r\nthree}b\r\n"), "a\r\n1:\r\n2:b\r\n3:");
    EXPECT_EQ(preprocess("a/*x\r\ny*/b\r\n"), "a\r\n1:b\r\n2:");
    // Comment openers inside a string are plain text.
    EXPECT_EQ(preprocess("\"{x}※\"\r\n"), "\"{x}※\"\r\n1:");
    // an unclosed block comment is not an error: the rest is comment
    EXPECT_EQ(preprocess("a/*\r\nb\r\n"), "a\r\n1:\r\n2:");
}

TEST(Preprocess, LiteralForms) {
    EXPECT_EQ(preprocess("``\r\n"), "``\r\n1:");
    // 『』 become backquotes, and a doubled backquote inside stays doubled.
    EXPECT_EQ(preprocess("『a``b』\r\n"), "`a``b`\r\n1:");
    EXPECT_EQ(preprocess("@@#あいう#\r\n"), "@@#あいう#\r\n1:");
    EXPECT_EQ(preprocess("\"a\\\"b\"\r\n"), "\"a\\\"b\"\r\n1:");
    // 表 ends in byte 0x5C: it is not an escape
    EXPECT_EQ(preprocess("「表」\r\n"), "\"表\"\r\n1:");
    // A break inside a string gets no marker, yet it still counts, so the marker after the closing
    // line is 2.
    EXPECT_EQ(preprocess("「a\r\nb」\r\n"), "\"a\r\nb\"\r\n2:");
}

namespace {
// Returns the message of the EPola that preprocess throws, or "(no error)" when it throws none.
std::string errorOf(const char* src) {
    try {
        preprocess(src);
    } catch (const EPola& e) {
        return e.message();
    }
    return "(no error)";
}
}  // namespace

TEST(Preprocess, BracketErrorsQuoteTwentyBytesAfterTheOpening) {
    // The excerpt is exactly the 20 bytes after 「, "a" through "t"; the rest of the line is cut.
    EXPECT_EQ(errorOf("x\r\n「abcdefghijklmnopqrstuvwxyz\r\n"),
              "「」または\"\"が対応していません。『abcdefghijklmnopqrst』の近く");
    // When fewer than 20 bytes follow, the excerpt runs to the end, CRLF included.
    EXPECT_EQ(errorOf("{open\r\n"), "{ }が対応していません。『open\r\n』の近く");
    EXPECT_EQ(errorOf("`raw\r\n"), "『』または''''が対応していません。『raw\r\n』の近く");
    EXPECT_EQ(errorOf("@@#abc\r\n"), "@@#...#が対応していません。『abc\r\n』の近く");
}

TEST(Preprocess, ErrorsNameTheLineOfTheOpeningBracket) {
    Interp in;  // formats errors with file and line
    in.fileName = "t.plw";
    try {
        preprocess("a\r\nb\r\n「never closed\r\nc\r\n");
        FAIL();
    } catch (const EPola& e) {
        EXPECT_EQ(std::string(e.what()).rfind("[エラー] t.plw(3行目): ", 0), 0u) << e.what();
    }
}

TEST(Scan, WordsNumbersLiteralsGroups) {
    // Each reader advances the cursor past what it returns and skips the spaces before it:
    // "12.5E3" stops before "kg", "$1F" reads as hex 1×16+15 = 31, and the group drops its outer
    // parentheses while the quoted ")" does not close it.
    std::string t = "  取り込む\"x\" 12.5E3kg $1F (a(b)\")\"c)rest";
    Cur c{t.data(), t.data() + t.size()};
    EXPECT_EQ(readWord(c), "取り込む");
    EXPECT_EQ(readLiteral(c), "\"x\"");
    EXPECT_EQ(readNumber(c), "12.5E3");
    EXPECT_EQ(readWord(c), "kg");
    EXPECT_EQ(readNumber(c), "31");
    EXPECT_EQ(readGroup(c), "a(b)\")\"c");
    EXPECT_EQ(readWord(c), "rest");
    std::string bad = "(a(b)";
    Cur b{bad.data(), bad.data() + bad.size()};
    // An unclosed group throws instead of returning a partial text.
    EXPECT_THROW(readGroup(b), EPola);
    // 能 and ソ end in 0x5C and never end a word
    std::string kanji = "能力ソフト\\x";
    Cur k{kanji.data(), kanji.data() + kanji.size()};
    EXPECT_EQ(readWord(k), "能力ソフト");
}

TEST(Scan, LineOfAPosition) {
    std::string t = preprocess("a\r\nb\r\nc\r\n");
    const char* e = t.data() + t.size();
    // A position's line is named by the first marker after it; past the last marker there is none,
    // hence -1.
    EXPECT_EQ(lineAfter(t.data(), e), 1);
    EXPECT_EQ(lineAfter(t.data() + t.find('b'), e), 2);
    EXPECT_EQ(lineAfter(t.data() + t.find('c'), e), 3);
    EXPECT_EQ(lineAfter(e, e), -1);
}

TEST(NumberToText, FifteenDigitsFixedOrScientific) {
    struct Case {
        long double v;
        const char* s;
    } cases[] = {{3, "3"},
                 {0.5L, "0.5"},
                 {1234.5678L, "1234.5678"},
                 {1e20L, "1E20"},
                 {1e-7L, "1E-7"},
                 {0, "0"},
                 {-2, "-2"},
                 {0.00005L, "0.00005"},
                 {0.1L + 0.2L, "0.3"},
                 {123456789012345.0L, "123456789012345"},
                 {1234567890123456.0L, "1.23456789012346E15"}};
    // Results keep 15 significant digits: 0.1+0.2 rounds to 0.3 and 1234567890123456 to
    // 1.23456789012346E15; 1e20 and 1e-7 switch to E form while 0.00005 stays fixed.
    for (auto& c : cases) EXPECT_EQ(numToStr(c.v), c.s);
}
