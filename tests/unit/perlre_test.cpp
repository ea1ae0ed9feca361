// The m//, s///, tr/// and split layer: tables of cases with their results,
// the errors, patterns that backtrack without end, Shift-JIS text (no match
// inside a character, a lead byte at the very end), and a comparison with perl
// on ASCII and Japanese text.
#include "library/text/perlre.h"
#include "tests/unit/oracle.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/sjis.h"

using namespace pola;
namespace re = pola::perlre;

namespace {

// Seconds on a steady clock.
double now() {
    // Whole seconds plus nanoseconds as a fraction, so the difference of two calls is the elapsed
    // time in seconds, unaffected by changes to the wall clock.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wraps each string in angle brackets so that empty strings and the borders between strings stay
// visible: {"a", ""} gives "<a><>" and {"a"} gives "<a>", which plain joining would both show as
// "a".
std::string show(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += "<" + s + ">";
    return out;
}

}  // namespace

TEST(PerlRe, Match) {
    // One row per case: the text, the pattern in plain or m// form, the expected groups and the
    // number of capture groups the pattern declares.
    struct Case {
        std::string text;
        const char* pattern;
        std::vector<std::string> groups;  // empty: no match
        // On a match, groups holds the whole match first and then one entry per group, so it has
        // groupCount + 1 entries: "(?<x>a)(b)" on "ab" gives three entries and a count of 2.
        size_t groupCount;
    } cases[] = {
        {"abc123", "(\\d+)", {"123", "123"}, 1},
        {"abc", "max", {}, 0},  // "m" before a letter is no command
        {"maxima", "max", {"max"}, 0},
        {"m1", "m1", {"m1"}, 0},
        {"ABC", "m/b/i", {"B"}, 0},
        {"a\nb", "m/^b/", {}, 0},
        {"a\nb", "m/^b/m", {"b"}, 0},
        {"a\nb", "m/a.b/", {}, 0},
        {"a\nb", "m/a.b/s", {"a\nb"}, 0},
        {"a b", "m/a b/x", {}, 0},
        {"ab", "m/a b/x", {"ab"}, 0},
        {"a/b", "a/b", {"a/b"}, 0},           // a plain pattern may hold "/"
        {"a|b", "m|a\\|b|", {"a"}, 0},        // an escaped delimiter is the character itself
        {"x{y}", "m{\\{y}", {"{y"}, 0},       // brackets close with their partner
        {"(ab)", "m((a)b)", {"ab", "a"}, 1},  // and nest
        {"b", "(a)?b", {"b", ""}, 1},         // a group that took no part is empty
        {"ab", "(?<x>a)(b)", {"ab", "a", "b"}, 2},
        {"", "", {""}, 0},
        {"x", "m//", {""}, 0},
        // Shift-JIS
        {"表ソ", "\\\\", {}, 0},  // no backslash inside 表 or ソ
        {"表\\ソ", "(.)\\\\(.)", {"表\\ソ", "表", "ソ"}, 2},
        {"あいうえお", "い(.)え", {"いうえ", "う"}, 1},
        {"漢字かなカナ", "[ぁ-ん]+", {"かな"}, 0},
        {"ａ１", "１", {"１"}, 0},
        {"Ａ", "`", {}, 0},  // Ａ is 82 60: "`" is its second byte
        // a lead byte at the very end: no pattern matches it, and the text does not end before it
        {"a\x82", "a", {"a"}, 0},
        {"a\x82", "a$", {}, 0},
        {"a\x82", "[^a]", {}, 0},
        {"\x82", ".", {}, 0},
        {std::string("a\0b", 3), "b", {"b"}, 0},
    };
    for (const Case& c : cases) {
        re::MatchResult m = re::match(c.text, c.pattern);
        // A match is expected exactly when the row lists groups. A match always brings at least
        // the whole match, which is "" for an empty one, as in the row with an empty pattern.
        EXPECT_EQ(m.matched, !c.groups.empty()) << c.text << " / " << c.pattern;
        // Groups are compared through show, so an empty group and a missing one differ in the
        // failure message.
        EXPECT_EQ(show(m.groups), show(c.groups)) << c.text << " / " << c.pattern;
        EXPECT_EQ(m.groupCount, c.groupCount) << c.text << " / " << c.pattern;
    }
}

TEST(PerlRe, Substitute) {
    struct Case {
        std::string text;
        const char* command;
        std::string output;
        size_t count;
    } cases[] = {
        {"aaa", "s/a/b/", "baa", 1},
        {"aaa", "s/a/b/g", "bbb", 3},
        {"abc", "s/z/y/", "abc", 0},
        {"aXbxc", "s/x/-/gi", "a-b-c", 2},
        {"baaac", "s/a*/-/g", "-b--c-", 4},  // an empty match may follow a longer one
        {"bar", "s/\\w\?\?/<$&>/g", "<><b><><a><><r><>", 7},
        {"ab", "s/(?:|a)/-/g", "---b-", 4},
        {"abc", "s/b/$`|$'/", "aa|cc", 1},
        {"hello world", "s/(\\w+) (\\w+)/$2 $1/", "world hello", 1},
        {"hello world", "s/(\\w+) (\\w+)/\\2 \\1/", "world hello", 1},
        {"a", "s/(a)/${1}2/", "a2", 1},
        {"a", "s/a/[$12]/", "[]", 1},  // a group the pattern does not have is empty
        {"a", "s/a/$/", "$", 1},
        {"a", "s/a/$x/", "$x", 1},
        {"abc", "s/(b)/\\U$1x\\E$1/", "aBXbc", 1},
        {"hello world", "s/(\\w+)/\\u$1/g", "Hello World", 2},
        {"HELLO", "s/(\\w+)/\\L\\u$1/", "Hello", 1},
        {"a.b", "s/\\./\\n/", "a\nb", 1},
        {"a.b", "s/\\./\\t\\\\/", "a\t\\b", 1},
        {"a/b", "s/\\//|/", "a|b", 1},
        {"a/b", "s{/}{|}", "a|b", 1},
        {"a/b", "s{/} /|/", "a|b", 1},
        {"a/b", "s#/#\\##", "a#b", 1},
        {"line1\nline2", "s/^/> /mg", "> line1\n> line2", 2},
        {"ab", "s/b/\\$1/", "a$1", 1},
        // Shift-JIS
        {"表", "s/\\\\/x/g", "表", 0},
        {"あいう", "s/い/イ/", "あイう", 1},
        {"日本語", "s/x*/-/g", "-日-本-語-", 4},
        {"ａｂｃ", "s/(ｂ)/\\U$1/", "ａＢｃ", 1},
        {"表ソ能", "s/ソ/\\\\/", "表\\能", 1},
        {"a\x82", "s/$/!/", "a\x82", 0},
        {"a\x82", "s/a/b/", "b\x82", 1},
        {"a\x82", "s/x*/-/g", "-a-\x82", 2},
    };
    for (const Case& c : cases) {
        re::SubstResult r = re::substitute(c.text, c.command);
        EXPECT_EQ(r.output, c.output) << c.text << " / " << c.command;
        EXPECT_EQ(r.substitutions, c.count) << c.text << " / " << c.command;
    }
    // SubstResult also reports the pattern's number of capture groups, here two for (a)(b).
    EXPECT_EQ(re::substitute("ab", "s/(a)(b)/x/").groupCount, 2u);
}

// The same pattern with other flags, again after many others, or failing
// again: each is what compiling it afresh gives.
TEST(PerlRe, PatternsUsedAgainGiveTheSameResults) {
    // Three rounds, so that every pattern below is used again after many others, including the
    // failing one and the seventy numbered ones. Each round must give the same answers as the
    // first.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // These pairs differ only in their flags, and i, g and m each change the result, so
        // answers mixed up between the two forms show at once.
        EXPECT_FALSE(re::match("xAx", "m/a/").matched);
        EXPECT_TRUE(re::match("xAx", "m/a/i").matched);
        EXPECT_EQ(re::substitute("xx", "s/x/y/").output, "yx");
        EXPECT_EQ(re::substitute("xx", "s/x/y/g").output, "yy");
        EXPECT_EQ(re::substitute("a\nb", "s/^b/c/").output, "a\nb");
        EXPECT_EQ(re::substitute("a\nb", "s/^b/c/m").output, "a\nc");
        // A pattern that fails to compile must throw again in every round rather than give a
        // result.
        EXPECT_THROW(re::match("x", "m/(/"), re::RegexError);
        // Seventy patterns that differ only in the number they capture. Each must capture exactly
        // its own number, so any mix-up between patterns shows as a wrong group 1.
        for (int k = 0; k < 70; ++k) {
            const std::string n = std::to_string(k);
            // groups.at throws when there is no group 1, and gtest reports that as a failure
            // instead of a read past the vector. ASSERT stops the test at the first wrong capture.
            ASSERT_EQ(re::match("<" + n + ">", "m/<(" + n + ")>/").groups.at(1), n);
        }
    }
}

TEST(PerlRe, Translate) {
    // Each row gives the text, the whole tr command with its flags, and the expected output; the
    // count is checked once, below the table.
    struct Case {
        std::string text;
        const char* command;
        std::string output;
    } cases[] = {
        {"hello", "tr/a-z/A-Z/", "HELLO"},
        {"hello world", "tr/a-y/b-z/", "ifmmp xpsme"},
        {"abc", "tr/abc/x/", "xxx"},  // the last replacement repeats
        {"abc", "tr/abc/x/d", "x"},   // or, with d, the rest is deleted
        {"hello world", "tr/lo//d", "he wrd"},
        {"aabbccdd", "tr/a-c//s", "abcdd"},
        {"aabbaa", "tr/ab/xx/s", "x"},
        {"a  b", "tr/a-z//s", "a  b"},
        {"hello world", "tr/a-z/_/c", "hello_world"},
        {"a1b2", "tr/0-9//cd", "12"},
        {"a-b", "tr/a\\-b/123/", "123"},
        {"a-b", "tr/-ab/xyz/", "yxz"},
        {"ab-", "tr/ab-/xyz/", "xyz"},
        {"aab", "tr/aa/xy/", "xxb"},  // the first place of a character counts
        {"a\tb\n", "tr/\\t\\n/TN/", "aTbN"},
        {"a/b", "tr/\\//|/", "a|b"},
        {"a/b", "tr{/}{|}", "a|b"},
        // Shift-JIS ranges skip codes that are no characters (83 7F lies inside ァ-ン)
        {"ひらがな", "tr/ぁ-ん/ァ-ン/", "ヒラガナ"},
        {"みむめ", "tr/ぁ-ん/ァ-ン/", "ミムメ"},
        {"カタカナ", "tr/ァ-ン/ぁ-ん/", "かたかな"},
        {"ａｂｃ", "tr/ａ-ｚ/Ａ-Ｚ/", "ＡＢＣ"},
        {"表ソ\\", "tr/\\\\/\\//", "表ソ/"},  // never the second byte of 表 or ソ
        {"aあb", "tr/a-z//cd", "ab"},
        {"a\x82", "tr/a/b/", "b\x82"},  // a lead byte at the very end is a character of its own
        {"a\x82", "tr/a//cd", "a"},
    };
    // The rows cover d (delete what has no replacement), c (complement the search list) and their
    // mixes. They cover s too: squeezing runs of one translated character, so "aabbaa" with ab to
    // xx gives "xxxxxx" and then "x". Ranges of Shift-JIS codes and a lone lead byte at the end
    // are also covered.
    for (const Case& c : cases)
        EXPECT_EQ(re::translate(c.text, c.command).output, c.output)
            << c.text << " / " << c.command;
    // count is the number of characters found in the search list, even when the replacement list
    // is empty: the two l of "hello".
    EXPECT_EQ(re::translate("hello", "tr/l//").count, 2u);
}

TEST(PerlRe, Split) {
    // limit follows split in perl. 0 drops trailing empty pieces. A positive value caps the number
    // of pieces and leaves the rest of the text in the last one: "a,b,c" with 2 gives "a" and
    // "b,c".
    struct Case {
        std::string text;
        const char* pattern;
        size_t limit;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b,,c", ",", 1000, {"a", "b", "", "c"}},
        {"a,b,,", ",", 1000, {"a", "b", "", ""}},
        {"a,b,,", ",", 0, {"a", "b"}},
        {",a", ",", 1000, {"", "a"}},  // a separator at the start gives an empty piece
        {"abc", "", 1000, {"a", "b", "c", ""}},
        {"abc", "", 0, {"a", "b", "c"}},
        {"baaac", "a*", 1000, {"b", "c", ""}},
        {"a1b22c", "(\\d+)", 1000, {"a", "1", "b", "22", "c"}},
        {"a,b;c", "(,)|(;)", 1000, {"a", ",", "", "b", "", ";", "c"}},
        {"a,b,c", ",", 2, {"a", "b,c"}},
        {"a,b,c", ",", 1, {"a,b,c"}},
        {"", ",", 1000, {}},
        {"a\nb\n", "^", 1000, {"a\n", "b\n"}},
        {"A1b2", "m/[a-z]/i", 1000, {"", "1", "2"}},
        {"a/b", "/", 1000, {"a", "b"}},
        {"あ、い、う", "、", 1000, {"あ", "い", "う"}},
        {"あいう", "", 0, {"あ", "い", "う"}},
        {"表ソ", "\\\\", 1000, {"表ソ"}},
        {"a,\x82", ",", 1000, {"a", "\x82"}},
        {"\x82", "", 1000, {"\x82"}},
    };
    // Pieces are compared through show, so empty pieces at the start or the end count.
    for (const Case& c : cases)
        EXPECT_EQ(show(re::split(c.text, c.pattern, c.limit)), show(c.pieces))
            << c.text << " / " << c.pattern << " / " << c.limit;
    // the limit also bounds the pieces of a long text
    EXPECT_EQ(re::split(std::string(5000, ','), ",", 1000).size(), 1000u);
}

TEST(PerlRe, ErrorsAreReportedNotCrashed) {
    // Each row names the operation, the text, the command and a piece of the expected message.
    struct Case {
        const char* op;
        std::string text;
        std::string command;
        // An empty part matches any message, since find("") returns 0, so those rows only check
        // that a RegexError is thrown.
        const char* part;  // a piece of the message
    } cases[] = {
        {"m", "x", "(", "parenthesis"},
        {"m", "x", "a{2,1}", ""},
        {"m", "x", "a\\", ""},  // a backslash that ends the pattern
        {"m", "x", "m/abc", "区切り記号"},
        {"m", "x", "m/a/q", "「q」"},
        {"m", "x", "m/a/あ", "「あ」"},
        {"m", "x", "\x82", ""},  // half a character
        {"m", "x", "[\x82]", ""},
        {"s", "x", "s/a/b", "区切り記号"},
        {"s", "x", "s/a", "区切り記号"},
        {"s", "x", "s{a}", "区切り記号"},
        {"s", "x", "s/a/b/e", "「e」"},
        {"s", "x", "x/a/b/", "s/"},
        {"s", "x", "sa", "s/"},
        {"s", "x", "s/(/b/", "parenthesis"},
        {"tr", "x", "tr/a/b", "区切り記号"},
        {"tr", "x", "tr/z-a//", "z-a"},
        {"tr", "x", "tr/a/b/g", "「g」"},
        {"tr", "x", "y/a/b/", "tr/"},
        {"split", "x", "(", "parenthesis"},
        {"split", "x", "m/(/", "parenthesis"},
    };
    // Only a RegexError counts as reported. Any other exception leaves the loop and fails the
    // test, and a call that returns normally reaches ADD_FAILURE.
    for (const Case& c : cases) {
        std::string op = c.op;
        try {
            if (op == "m") re::match(c.text, c.command);
            if (op == "s") re::substitute(c.text, c.command);
            if (op == "tr") re::translate(c.text, c.command);
            if (op == "split") re::split(c.text, c.command, 1000);
            ADD_FAILURE() << "no error for " << c.command;
        } catch (const re::RegexError& e) {
            // The message must contain the row's part, such as the offending flag in brackets or
            // the expected form of the command.
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos)
                << c.command << ": " << e.what();
        }
    }
}

TEST(PerlRe, RunawayPatternsStopWithAnError) {
    // Forty "a" then "!", so none of the patterns can match. Without a stop, the nested or
    // alternated quantifiers would try a number of splits that grows exponentially with the
    // length.
    const std::string as(40, 'a');
    struct Case {
        const char* op;
        std::string text;
        std::string command;
    } cases[] = {
        {"m", as + "!", "(a+)+$"},
        {"m", as + "!", "(a|aa)*$"},
        {"m", as + "!", "(.*a){12}x"},
        {"s", as + "!", "s/^(a|a?)+$/x/g"},
        {"split", as + "!", "(a+)+b"},
        {"m", std::string(3'000'000, 'a'), "(?:a|b)*$"},  // the backtracking stack is bounded
    };
    for (const Case& c : cases) {
        // Each case is timed, so an error that arrives only after a long search still fails.
        double start = now();
        std::string op = c.op;
        try {
            if (op == "m") re::match(c.text, c.command);
            if (op == "s") re::substitute(c.text, c.command);
            if (op == "split") re::split(c.text, c.command, 1000);
            ADD_FAILURE() << "no error for " << c.command;
        } catch (const re::RegexError& e) {
            // The stop is recognised by the word 中断 in its message, which sets it apart from a
            // syntax error.
            EXPECT_NE(std::string(e.what()).find("中断"), std::string::npos) << e.what();
        }
        // The twenty seconds bound the whole call, including the search that was stopped.
        EXPECT_LT(now() - start, 20.0) << c.command;
    }
    // an ordinary pattern over a long text is not stopped
    std::string words;
    // 200000 words, "word0 " to "word96 " in turn, each ending in a space: well over a million
    // bytes.
    for (int i = 0; i < 200000; ++i) words += "word" + std::to_string(i % 97) + " ";
    // With limit 0 the empty piece after the last space is dropped, leaving exactly one piece per
    // word.
    EXPECT_EQ(re::split(words, "\\s+", 0).size(), 200000u);
    // A word is never followed by itself or by a word it begins, since the numbers run K and K + 1
    // mod 97. So (\w+) \1 never matches, yet the backreference search must cover the whole text
    // without being stopped.
    EXPECT_EQ(re::substitute(words, "s/(\\w+) \\1/x/g").substitutions, 0u);
}

// ---------------------------------------------------------------- perl

namespace {

using oracle::hex;

// The hex of each item's UTF-8 form, joined by commas: the same form the script's hs prints, so
// both sides compare as plain strings.
std::string hexList(const std::vector<std::string>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + hex(toUtf8(v[i]));
    return out;
}

// What perl makes of one case, in the form the script below prints.
const char* const kPerlScript = R"PERL(
use strict; use warnings; no warnings 'uninitialized';
use utf8; use Encode qw(decode encode);
binmode STDOUT;
sub h { unpack('H*', encode('UTF-8', $_[0])) }
sub u { decode('UTF-8', pack('H*', $_[0])) }
sub hs { join(',', map { h($_) } @_) }
sub found {
    my @g = ($&);
    for my $i (1 .. $#+) { push @g, defined $-[$i] ? substr($_[0], $-[$i], $+[$i] - $-[$i]) : '' }
    return 'M' . hs(@g) . ";$#+";
}
while (my $line = <STDIN>) {
    chomp $line;
    my ($op, $t, $c) = split /\t/, $line, -1;
    $t = u($t); $c = u($c);
    my $cmd = $c =~ /^m[^A-Za-z0-9\\\s]/;
    my $out;
    if ($op eq 'm') {
        # (the match variables belong to the block that matched: read them there)
        $out = $cmd ? eval "(\$t =~ $c) ? found(\$t) : 'N'" : ($t =~ /$c/) ? found($t) : 'N';
        die $@ if $@;
    } elsif ($op eq 's' || $op eq 'tr') {
        my $u = $t;
        eval "\$u =~ $c; 1" or die $@;
        $out = h($u);
    } else {
        my @p = $cmd ? eval "split($c, \$t, 1000)" : split(/$c/, $t, 1000);
        die $@ if $@;
        $out = hs(@p) . ';' . scalar(@p);
    }
    print "$out\n";
}
)PERL";

}  // namespace

// Each case runs once through perl and once here, and both sides print the same form. A match is
// M, the hex groups, ";" and the group count; a failed match is N. A substitution or translation
// is the hex of the resulting text. A split is the hex pieces, ";" and their number.
TEST(PerlRe, AgreesWithPerl) {
    // Skipped, not failed, where perl or the UTF-8 conversion is missing.
    if (std::system("command -v perl >/dev/null 2>&1") != 0) GTEST_SKIP() << "perl is missing";
    if (!utf8ConverterAvailable()) GTEST_SKIP() << "no UTF-8 conversion";
    struct Case {
        const char* op;
        const char* text;
        const char* command;
    } cases[] = {
        // ASCII
        {"m", "hello world", "o w"},
        {"m", "hello world", "(\\w+) (\\w+)"},
        {"m", "hello world", "m/(l+)(x)?/"},
        {"m", "abc", "m/B/i"},
        {"m", "a\nb\nc", "m/^b$/m"},
        {"m", "a\nb\nc", "m/^b$/"},
        {"m", "a\nb", "m/a.b/s"},
        {"m", "a\n", "a$"},
        {"m", "aaa", "a*?"},
        {"m", "xyz", "(a)|(x)"},
        {"m", "foo.bar", "m#\\.(\\w+)#"},
        {"m", "2024-01-15", "(\\d+)-(\\d+)-(\\d+)"},
        {"m", "abab", "(?<n>ab)\\k<n>"},
        {"m", "a b c", "m/ b \\s c /x"},
        {"m", "price: $42", "\\$(\\d+)"},
        {"m", "aAbB", "m{(?i)ab}"},
        {"s", "hello world", "s/o/0/g"},
        {"s", "hello world", "s/(\\w+)/<$1>/g"},
        {"s", "aaa", "s/a*/-/g"},
        {"s", "baaac", "s/a*/-/g"},
        {"s", "bar", "s/\\w\?\?/<$&>/g"},
        {"s", "abc", "s/x*/-/g"},
        {"s", "ab", "s/(?:|a)/-/g"},
        {"s", "Hello", "s/(\\w+)/\\U$1/"},
        {"s", "hello world", "s/(\\w+)/\\u$1/g"},
        {"s", "HELLO world", "s/(\\w+)/\\L\\u$1/g"},
        {"s", "a.b.c", "s/\\./\\//g"},
        {"s", "path/to/file", "s{/}{\\\\}g"},
        {"s", "ABC", "s/b/x/i"},
        {"s", "line1\nline2", "s/^/> /mg"},
        {"s", "abc", "s/b/$`$'/"},
        {"s", "a b", "s/(a) (b)/${2}0$1/"},
        {"s", "x", "s/y/z/"},
        {"tr", "hello", "tr/a-z/A-Z/"},
        {"tr", "hello world", "tr/a-y/b-z/"},
        {"tr", "hello", "tr/a-z//d"},
        {"tr", "aabbcc", "tr/a-z//s"},
        {"tr", "hello world", "tr/a-z//cd"},
        {"tr", "hello   world", "tr/a-z/ /cs"},
        {"tr", "abc", "tr/abc/x/d"},
        {"tr", "abc", "tr/a-c/xy/"},
        {"tr", "a-b-c", "tr/a\\-c/123/"},
        {"split", "a,b,,c,,", ","},
        {"split", "a1b22c333", "(\\d+)"},
        {"split", "abc", ""},
        {"split", ",a,b", ","},
        {"split", "a b  c", " +"},
        {"split", "a\nb\nc\n", "^"},
        {"split", "aXbxc", "m/x/i"},
        {"split", "baaac", "a*"},
        {"split", "abc", "(?=b)|x*"},
        {"split", "", ","},
        {"split", "abc", "m/(b)|(z)/"},
        // Japanese
        {"m", "今日は晴れです", "晴れ"},
        {"m", "表示ソフト能力", "ソ."},
        {"m", "あいうえお", "い(.)え"},
        {"m", "漢字かなカナ", "[ぁ-ん]+"},
        {"m", "カタカナ", "[ァ-ン]{2}"},
        {"m", "東京都港区", "(.+?)都(.+)"},
        {"m", "表\\ソ", "\\\\"},
        {"m", "表\\ソ", "m/(.)\\\\(.)/"},
        {"m", "ソフト", "^ソ"},
        {"m", "能力表", "表$"},
        {"m", "全角ＡＢＣ", "Ｂ(Ｃ)"},
        {"s", "あいうえお", "s/う/ウ/"},
        {"s", "ひらがなとカタカナ", "s/[ァ-ン]+/[$&]/g"},
        {"s", "表ソ能", "s/ソ/so/"},
        {"s", "表示表示", "s/表/ひょう/g"},
        {"s", "あ、い、う", "s/、/,/g"},
        {"s", "日本語", "s/x*/-/g"},
        {"s", "日本語", "s/(.)/$1 /g"},
        {"s", "表ソ\\", "s/\\\\/￥/g"},
        {"s", "名前：値", "s/(.+)：(.+)/$2=$1/"},
        {"tr", "ひらがなカタカナ", "tr/ぁ-ん/ァ-ン/"},
        {"tr", "カタカナ", "tr/ァ-ン/ぁ-ん/"},
        {"tr", "みむめも", "tr/ぁ-ん/ァ-ン/"},
        {"tr", "むむむ", "tr/ぁ-ん/ァ-ン/s"},
        {"tr", "表ソ\\", "tr/\\\\/\\//"},
        {"tr", "ａｂｃ", "tr/ａ-ｚ/Ａ-Ｚ/"},
        {"tr", "日本語テキスト", "tr/ァ-ン//d"},
        {"split", "東京、大阪、名古屋", "、"},
        {"split", "あいう", ""},
        {"split", "表ソ能", "ソ"},
        {"split", "表\\ソ\\能", "\\\\"},
        {"split", "一1二22三", "(\\d+)"},
    };
    // mkdtemp replaces the X characters with a fresh name and creates the folder, so concurrent
    // runs do not share files.
    char dir[] = "/tmp/polante-perlre-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/oracle.pl", input = std::string(dir) + "/cases";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before perl starts.
    std::ofstream(script, std::ios::binary) << kPerlScript;
    {
        // The enclosing block closes the input file before perl reads it.
        std::ofstream in(input, std::ios::binary);
        // Texts and commands are sent as the hex of their UTF-8 form. The tabs and newlines some
        // of them hold therefore cannot break the one-line, tab-separated format the script reads.
        for (const Case& c : cases)
            in << c.op << '\t' << hex(toUtf8(c.text)) << '\t' << hex(toUtf8(c.command)) << '\n';
    }
    // Errors from perl go into the same output, so a die in the script shows in the message of the
    // getline check below.
    std::string perlOut = oracle::commandOutput("perl " + script + " < " + input + " 2>&1");
    // The files are removed before any comparison, so a failing case does not leave them behind.
    std::remove(script.c_str());
    std::remove(input.c_str());
    rmdir(dir);
    std::istringstream lines(perlOut);
    // perl prints one line per case in input order, so the next line always belongs to the current
    // case.
    for (const Case& c : cases) {
        std::string want;
        // Fewer lines than cases means perl stopped early; the whole output is shown to tell why.
        ASSERT_TRUE(std::getline(lines, want)) << "perl said:\n" << perlOut;
        std::string op = c.op, got;
        if (op == "m") {
            re::MatchResult m = re::match(c.text, c.command);
            // Same form as the script's found: the whole match, each group with "" for one that
            // took no part, then the number of groups.
            got = m.matched ? "M" + hexList(m.groups) + ";" + std::to_string(m.groupCount) : "N";
        } else if (op == "s") {
            got = hex(toUtf8(re::substitute(c.text, c.command).output));
        } else if (op == "tr") {
            got = hex(toUtf8(re::translate(c.text, c.command).output));
        } else {
            // The limit 1000 is the one the script passes to split.
            std::vector<std::string> pieces = re::split(c.text, c.command, 1000);
            got = hexList(pieces) + ";" + std::to_string(pieces.size());
        }
        EXPECT_EQ(got, want) << c.op << " on \"" << toUtf8(c.text) << "\" with \""
                             << toUtf8(c.command) << "\"";
    }
}

TEST(PerlRe, RandomBytesGiveAResultOrAnError) {
    // regular-expression signs, delimiters, Shift-JIS lead and trail bytes
    const std::string bytes =
        std::string("ab1.*+?()[]{}|^$\\/-smtrgicd \n") + "\x5C\x82\x81\xA0\x9F\xE0\xFC\x40\x7F\xFD";
    // The fixed seed makes every run try the same 20000 inputs, so a failure repeats.
    std::mt19937 rng(7);
    // Returns 0 to max - 1 bytes drawn from the set above.
    auto random = [&](size_t max) {
        std::string s;
        for (size_t n = rng() % max; n > 0; --n) s += bytes[rng() % bytes.size()];
        return s;
    };
    const char* prefixes[] = {"", "m/", "s/", "tr/", "s{", "m{"};
    for (int round = 0; round < 20000; ++round) {
        std::string text = random(12);
        // The prefix is picked at random, so both plain patterns and command forms with their
        // delimiters are reached.
        std::string command = prefixes[rng() % std::size(prefixes)] + random(10);
        try {
            // The round number picks the operation in turn; each of the four gets 5000 inputs.
            switch (round % 4) {
                case 0: {
                    re::MatchResult m = re::match(text, command);
                    // Every group is a piece of the text, so none can be longer than it.
                    for (const std::string& g : m.groups) EXPECT_LE(g.size(), text.size());
                    break;
                }
                case 1:
                    re::substitute(text, command);
                    break;
                case 2:
                    re::translate(text, command);
                    break;
                default: {
                    std::string joined;
                    for (const std::string& p : re::split(text, command, 0)) joined += p;
                    // The joined pieces, captured groups included, must stay within twice the
                    // text's length.
                    EXPECT_LE(joined.size(), text.size() * 2);
                }
            }
        } catch (const re::RegexError&) {
        }
    }
}
