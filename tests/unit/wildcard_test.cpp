// The wildcard matcher: whole and prefix matches, brackets, captures, the
// errors, Shift-JIS characters, the time it takes on patterns with many
// asterisks, and a check against a plain model that tries every position for
// every asterisk.
#include "library/text/wildcard.h"

#include <gtest/gtest.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

using namespace pola::wildcard;

namespace {

// Seconds on a steady clock.
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

const char* const kBackslashError =
    "ワイルドカードの[ ]中で\\記号を使うときは、\\t,\\nしか許されていません。";
const char* const kRepeatError =
    "ワイルドカード[*...]に続けてワイルドカードを書くことは出来ません。";

}  // namespace

TEST(Wildcard, WholeMatch) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a*", true},
        {"abc", "a?c", true},
        {"abc", "ab", false},  // the whole text must be used
        {"abc", "abc?", false},
        {"axxbyyb", "a*b", false},  // "*" stops at the first b and is not retried
        {"axxbyyb", "a*b*", true},
        {"abc", "*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"12a", "[+0-9]a", true},
        {"a", "[+0-9]a", false},
        {"a", "[*0-9]a", true},
        {"aab", "[+a-z]b", true},  // the run stops before the literal that follows
        {"abab", "[+a-z]b", false},
        {"12x", "[*0-9](x)", true},  // one "(" is looked past for that literal
        {"12", "#", false},
        {"12", "##", true},
        {"１", "#", false},  // a full-width digit does not begin with 0-9
        {"b", "[a-c]", true},
        {"d", "[a-c]", false},
        {"d", "[!a-c]", true},
        {"b", "[!a-c]", false},
        {"5", "[9-0]", true},  // the ends of a range may come in either order
        {"-", "[a-]", true},   // a "-" before "]" is itself
        {"a", "[a-]", true},
        {"\r", "[\\n]", true},  // \n in a class covers 10-13
        {"\x0B", "[\\n]", true},
        {"\t", "[\\t]", true},
        {"x", "[]", false},
        {"x", "[!]", true},
        {"a\r\nb", "a\\nb", true},  // \n outside a class is CR LF
        {"a\tb", "a\\tb", true},
        {"a*b", "a\\*b", true},
        {"axb", "a\\*b", false},
        {"a\\", "a\\", true},  // a backslash that ends the pattern is itself
        {"abc", "[=a|ab|abc]", true},
        {"ab", "[=a|ab]b", false},  // the longest alternative is taken, never retried
        {"ab", "[=b|a]b", true},
        {"x", "[=]", false},
        // Shift-JIS: whole characters only
        {"あ", "[ぁ-ん]", true},
        {"ア", "[ぁ-ん]", false},
        {"ア", "[!ぁ-ん]", true},
        {"表", "?", true},
        {"表", "??", false},
        {"表", "*\\\\", false},  // 表 ends in the byte of "\", which is no character
        {"ソ\\", "ソ\\\\", true},
        {"ソ\\", "*\\\\", true},
        {"能力", "[=能|能力]", true},
        {"a\x82", "a?", true},  // a lead byte at the very end is a character of its own
        {"a\x82", "a\x82", true},
        {"漢字", "漢*", true},
        {"漢字", "*字", true},
        {"漢字", "*\x9A", false},  // 字 is 8E 9A: its second byte is not a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

TEST(Wildcard, PrefixMatchGivesPartRestAndCaptures) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matched;
        const char* part;
        const char* rest;
        std::vector<std::string> captures;
    } cases[] = {
        {"name=value", "(*)=", true, "name=", "value", {"name"}},
        {"abcd", "[=a|ab|abc]", true, "abc", "d", {}},
        {"abc", "abc?", true, "abc", "", {}},  // "?" may stand past the end
        {"abc", "x*", false, "", "abc", {}},
        {"abc", "a(*)", true, "abc", "", {"bc"}},  // the capture closes at the end
        {"ab", "(?)(?)", true, "ab", "", {"a", "b"}},
        {"abc", "(a)x", false, "", "abc", {}},  // a failed match captures nothing
        {"k1=v1;k2=v2", "(*)=(*);", true, "k1=v1;", "k2=v2", {"k1", "v1"}},
        {"a=b", "(*)=(*)", true, "a=b", "", {"a", "b"}},  // looking ahead sets no capture start
        {"abc", "()", true, "", "abc", {""}},
        {"aab", "([+a])b", true, "aab", "", {"aa"}},
        {"abcab", "*(b)", true, "ab", "cab", {"b"}},
        {"表ソ能力", "\?\?(?)", true, "表ソ能", "力", {"能"}},
        {"日本語です", "(*)語", true, "日本語", "です", {"日本"}},
    };
    for (const Case& c : cases) {
        PrefixMatch m = prefixMatch(c.text, c.pattern);
        EXPECT_EQ(m.matched, c.matched) << c.text << " / " << c.pattern;
        EXPECT_EQ(m.matchedPart, c.part) << c.text << " / " << c.pattern;
        EXPECT_EQ(m.rest, c.rest) << c.text << " / " << c.pattern;
        EXPECT_EQ(m.captures, c.captures) << c.text << " / " << c.pattern;
    }
}

TEST(Wildcard, Errors) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* message;  // nullptr: no error
    } cases[] = {
        {"a", "[\\x]", kBackslashError},
        {"a", "[a\\", kBackslashError},
        {"a", "[*a]?", kRepeatError},
        {"b", "[+a]*", kRepeatError},  // checked before anything is taken
        {"a", "[*a]((b)", kRepeatError},
        {"y", "x[*a]?", nullptr},  // never reached
        {"ab", "*[*b]#", kRepeatError},
        {"a", "[*a](", nullptr},  // nothing follows the "("
        {"a", "[*a]", nullptr},
    };
    for (const Case& c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(wholeMatch(c.text, c.pattern)) << c.pattern;
            continue;
        }
        try {
            wholeMatch(c.text, c.pattern);
            ADD_FAILURE() << "no error for " << c.pattern;
        } catch (const WildcardError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.pattern;
        }
    }
}

TEST(Wildcard, ManyAsterisksTakeLinearTime) {
    struct Case {
        std::string text;
        std::string pattern;
        bool match;
    } cases[] = {
        {std::string(3000, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {std::string(3000, 'a') + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b", true},
        {std::string(200000, 'a'), "*[*a-z]x", false},
        {std::string(200000, 'a'), "*[+a-z]b*(?)x", false},
        {std::string(100000, 'a') + "x", "*(*)*x", true},
    };
    double start = now();
    for (const Case& c : cases) EXPECT_EQ(wholeMatch(c.text, c.pattern), c.match) << c.pattern;
    EXPECT_LT(now() - start, 5.0);
}

// ---------------------------------------------------------------- a plain model

namespace {

// The matcher as the language describes it, tried position by position, on
// patterns of ASCII tokens: literal a b 1, ? * # ( ), [a-b], [!a], [*a-b],
// [+a], [=a|ab|b]. Looking ahead leaves no trace: the capture switch and the
// capture start are as they were before the asterisk tried the positions.
struct Model {
    enum Kind { Lit, Q, Star, Num, Cls, Rep0, Rep1, Alt, Open, Close };
    struct Tok {
        Kind kind;
        char c = 0;
        std::string set;  // characters of a class
        bool negate = false;
        std::vector<std::string> alts;
    };
    std::vector<Tok> el;
    std::string s;
    int64_t pos = 0, highest = -1, start = 0;
    bool on = true;
    std::vector<std::string> caps;
    enum { Fail = 0, Ok = 1, Err = 2 };

    bool inSet(const Tok& t, char ch) const {
        return (t.set.find(ch) != std::string::npos) != t.negate;
    }

    int run(size_t j) {
        for (; j < el.size(); ++j) {
            int r = apply(j);
            if (r != Ok) return r;
        }
        return Ok;
    }

    void close(int64_t a) {
        if (!on || a <= highest) return;
        highest = a;
        int64_t n = static_cast<int64_t>(s.size());
        int64_t f = std::min(start, n), t = std::min(a, n);
        caps.push_back(f < t ? s.substr(static_cast<size_t>(f), static_cast<size_t>(t - f)) : "");
    }

    int apply(size_t j) {
        const Tok& t = el[j];
        int64_t n = static_cast<int64_t>(s.size());
        auto at = [&](int64_t p) { return p < n ? s[static_cast<size_t>(p)] : '\0'; };
        switch (t.kind) {
            case Lit:
                return pos < n && at(pos) == t.c ? (++pos, Ok) : Fail;
            case Q:
                ++pos;
                return Ok;
            case Num:
                return pos < n && at(pos) >= '0' && at(pos) <= '9' ? (++pos, Ok) : Fail;
            case Cls:
                return pos < n && inSet(t, at(pos)) ? (++pos, Ok) : Fail;
            case Open:
                start = pos;
                return Ok;
            case Close:
                close(pos);
                return Ok;
            case Rep0:
            case Rep1: {
                size_t k = j + 1;
                if (k < el.size() && (el[k].kind == Open || el[k].kind == Close)) ++k;
                char stop = 0;
                if (k < el.size()) {
                    if (el[k].kind != Lit) return Err;
                    stop = el[k].c;
                }
                int64_t from = pos;
                while (pos < n && inSet(t, at(pos)) && at(pos) != stop) ++pos;
                return t.kind == Rep1 && pos == from ? Fail : Ok;
            }
            case Alt:
                for (const std::string& a : t.alts)
                    if (pos <= n &&
                        s.compare(static_cast<size_t>(std::min(pos, n)), a.size(), a) == 0 &&
                        pos + static_cast<int64_t>(a.size()) <= n) {
                        pos += static_cast<int64_t>(a.size());
                        return Ok;
                    }
                return Fail;
            case Star: {
                if (j + 1 == el.size()) {
                    pos = n;
                    return Ok;
                }
                if (j + 2 == el.size() && el[j + 1].kind == Close) {
                    pos = n;
                    close(n);
                    return Ok;
                }
                bool savedOn = on;
                int64_t savedStart = start;
                on = false;
                for (int64_t k = pos; k <= n; ++k) {
                    pos = k;
                    int r = run(j + 1);
                    if (r != Fail) {
                        on = savedOn;
                        start = savedStart;
                        pos = k;
                        return r;
                    }
                }
                on = savedOn;
                start = savedStart;
                return Fail;
            }
        }
        return Fail;
    }
};

}  // namespace

TEST(Wildcard, AgreesWithAModelThatTriesEveryPosition) {
    struct Token {
        const char* text;
        Model::Tok tok;
    };
    auto tok = [](Model::Kind k, char c = 0, std::string set = {}, bool negate = false,
                  std::vector<std::string> alts = {}) {
        Model::Tok t;
        t.kind = k;
        t.c = c;
        t.set = std::move(set);
        t.negate = negate;
        t.alts = std::move(alts);
        return t;
    };
    const Token tokens[] = {
        {"a", tok(Model::Lit, 'a')},
        {"b", tok(Model::Lit, 'b')},
        {"1", tok(Model::Lit, '1')},
        {"?", tok(Model::Q)},
        {"*", tok(Model::Star)},
        {"*", tok(Model::Star)},
        {"#", tok(Model::Num)},
        {"(", tok(Model::Open)},
        {")", tok(Model::Close)},
        {"[a-b]", tok(Model::Cls, 0, "ab")},
        {"[!a]", tok(Model::Cls, 0, "a", true)},
        {"[*a-b]", tok(Model::Rep0, 0, "ab")},
        {"[+a]", tok(Model::Rep1, 0, "a")},
        {"[=a|ab|b]", tok(Model::Alt, 0, "", false, {"ab", "b", "a"})},
    };
    const char alphabet[] = "ab1";
    std::mt19937 rng(20240607);
    int errors = 0, matches = 0;
    for (int round = 0; round < 20000; ++round) {
        Model model;
        std::string pattern;
        size_t len = rng() % 8;
        for (size_t i = 0; i < len; ++i) {
            const Token& t = tokens[rng() % std::size(tokens)];
            pattern += t.text;
            model.el.push_back(t.tok);
        }
        size_t tl = rng() % 8;
        for (size_t i = 0; i < tl; ++i) model.s += alphabet[rng() % 3];
        const std::string text = model.s;
        int want = model.run(0);
        std::string where = "text \"" + text + "\" pattern \"" + pattern + "\"";
        if (want == Model::Err) {
            ++errors;
            EXPECT_THROW(prefixMatch(text, pattern), WildcardError) << where;
            continue;
        }
        PrefixMatch m;
        ASSERT_NO_THROW(m = prefixMatch(text, pattern)) << where;
        ASSERT_EQ(m.matched, want == Model::Ok) << where;
        if (!m.matched) continue;
        ++matches;
        size_t end = static_cast<size_t>(std::min<int64_t>(model.pos, text.size()));
        EXPECT_EQ(m.matchedPart, text.substr(0, end)) << where;
        EXPECT_EQ(m.captures, model.caps) << where;
        EXPECT_EQ(wholeMatch(text, pattern), model.pos == static_cast<int64_t>(text.size()))
            << where;
    }
    // the random cases reach every outcome
    EXPECT_GT(errors, 100);
    EXPECT_GT(matches, 1000);
}

TEST(Wildcard, RandomBytesGiveAResultOrAnError) {
    const std::string bytes =
        std::string("ab1?*#()[]!=|+-\\nt") + "\x5C\x82\x81\xA0\xE0\xFC\x40\x7F";
    std::mt19937 rng(11);
    auto random = [&](size_t max) {
        std::string s;
        for (size_t n = rng() % max; n > 0; --n) s += bytes[rng() % bytes.size()];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = random(12), pattern = random(12);
        try {
            PrefixMatch m = prefixMatch(text, pattern);
            EXPECT_EQ(m.matchedPart + m.rest, text) << pattern;
            for (const std::string& c : m.captures) EXPECT_LE(c.size(), text.size());
        } catch (const WildcardError&) {
        }
    }
}
