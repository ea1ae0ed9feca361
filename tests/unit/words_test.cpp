// The dictionary, its scopes, name normalisation and the numeric reading of text.
#include "core/words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/csvdb.h"
#include "core/errors.h"
#include "core/sjis.h"

using namespace pola;

namespace {

NodePtr word(const char* name, const char* value = "", bool locked = false) {
    auto n = std::make_unique<THashNode>(name, value, kVariable);
    n->locked = locked;
    return n;
}

}  // namespace

TEST(THash, NamesInOneBucketStayFindableInInsertionOrder) {
    THash h;
    ASSERT_EQ(THash::bucketOf("ab"), THash::bucketOf("ba"));
    h.add(word("ab", "1"));
    h.add(word("ba", "2"));
    h.add(word("c", "3"));
    EXPECT_EQ(h.valueOf("ab"), "1");
    EXPECT_EQ(h.valueOf("ba"), "2");
    // enumeration walks buckets 0..255, each in insertion order
    std::vector<std::string> names;
    for (auto* n : h.all()) names.push_back(n->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"c", "ab", "ba"}));  // "c" is bucket 99, the pair 195
    EXPECT_EQ(h.namesText(), "c\r\nab\r\nba");
    EXPECT_EQ(h.entriesText(), "c=3\r\nab=1\r\nba=2");
}

TEST(THash, ReplacingKeepsPlaceAndCountButReservedNamesRefuse) {
    THash h;
    h.add(word("x", "old"));
    h.add(word("y"));
    THashNode* before = h.findExact("x");
    EXPECT_EQ(h.add(word("x", "new")), 2u);
    EXPECT_EQ(h.findExact("x"), before);  // the same object, so held references stay valid
    EXPECT_EQ(h.valueOf("x"), "new");
    h.add(word("言", "", true));
    EXPECT_THROW(h.add(word("言", "v")), EPola);
    EXPECT_EQ(h.valueOf("言"), "");
    EXPECT_EQ(h.count(), 3u);
}

TEST(THash, RemoveAndEmptyTexts) {
    THash h;
    EXPECT_EQ(h.entriesText(), "");
    h.add(word("取込"));
    EXPECT_EQ(h.remove("nothing", false), -1);
    EXPECT_EQ(h.remove("取り込む", true), 0);
    EXPECT_EQ(h.find("取込", false), nullptr);
}

TEST(THash, LoadJoinsContinuationLines) {
    THash h;
    h.load("a=1\r\nb=2\r\n続き\r\nc=3");
    EXPECT_EQ(h.count(), 3u);
    EXPECT_EQ(h.valueOf("b"), "2\r\n続き");
    EXPECT_EQ(h.valueOf("c"), "3");
}

TEST(THash, ManyNamesComeAndGoAgainstAModel) {
    // growth, removed places and names added again, checked against a plain map
    THash h;
    std::map<std::string, bool> model;
    unsigned long long r = 7;
    for (int step = 0; step < 60000; ++step) {
        r = r * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string name = "k" + std::to_string((r >> 33) % 5000);
        if ((r >> 20) % 3 == 0) {
            bool removed = h.remove(name, false) >= 0;
            ASSERT_EQ(removed, model.erase(name) == 1) << name;
        } else {
            h.add(std::make_unique<THashNode>(name, name + "!", kVariable));
            model[name] = true;
        }
        if (step % 997 == 0) {
            ASSERT_EQ(h.count(), model.size());
            for (int k = 0; k < 5000; k += 7) {
                std::string n = "k" + std::to_string(k);
                THashNode* w = h.findExact(n);
                ASSERT_EQ(w != nullptr, model.count(n) == 1) << n;
                if (w) {
                    EXPECT_EQ(w->getValue(), n + "!");
                }
            }
        }
    }
    h.clear();
    EXPECT_EQ(h.findExact("k1"), nullptr);
    h.add(std::make_unique<THashNode>("k1", "again", kVariable));
    EXPECT_EQ(h.findExact("k1")->getValue(), "again");
}

TEST(TextHash, SimilarKeysSpreadOverTheLowBits) {
    // tables pick a slot by the low bits: keys that differ in a digit or two, in
    // length only, or in their last byte must still land apart (a linear probe
    // at this load averages about 1.3 places for a hash that spreads well)
    const size_t slots = size_t{1} << 18;
    const std::vector<std::function<std::string(size_t)>> kinds = {
        [](size_t i) { return "k" + std::to_string(i); },
        [](size_t i) { return std::to_string(i * 8); },
        [](size_t i) { return std::string(i % 300 + 1, 'a') + std::to_string(i / 300); },
        [](size_t i) {
            return std::string("\x82\xa0\x82\xa2") + std::string(1, static_cast<char>(i & 0xff)) +
                   std::to_string(i >> 8);
        },
    };
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::vector<bool> taken(slots);
        size_t probes = 0;
        for (size_t i = 0; i < 100000; ++i) {
            size_t at = textHash(kinds[k](i)) & (slots - 1);
            for (++probes; taken[at]; at = (at + 1) & (slots - 1)) ++probes;
            taken[at] = true;
        }
        EXPECT_LT(static_cast<double>(probes) / 100000, 1.5) << "kind " << k;
    }
    EXPECT_NE(textHash(""), textHash(std::string(1, '\0')));
    EXPECT_NE(textHash("ab"), textHash("ba"));
}

TEST(THashPl, ScopesHideGlobalsUntilPopped) {
    THashPl d;
    d.add(word("A", "global"));
    d.pushScope();
    d.addLocal(word("A", "local"));
    d.addLocal(word("L", "only here"));
    EXPECT_EQ(d.find("A", false)->getValue(), "local");
    d.popScope();
    EXPECT_EQ(d.find("A", false)->getValue(), "global");
    EXPECT_EQ(d.find("L", false), nullptr);
    d.addLocal(word("G"));  // no scope: goes to the global table
    EXPECT_NE(d.global.findExact("G"), nullptr);
}

TEST(THashPl, LongNamesAreFoundWithoutBeingKept) {
    // a long text looked up as a name is not kept, but words with long names are found
    THashPl d;
    const std::string global(300, 'g'), local(300, 'l');
    d.add(word(global.c_str(), "G"));
    EXPECT_EQ(d.find(global, true)->getValue(), "G");
    EXPECT_EQ(d.find(global + "g", true), nullptr);
    EXPECT_EQ(d.find(std::string(299, 'g'), true), nullptr);
    d.pushScope();
    d.addLocal(word(local.c_str(), "L"));
    EXPECT_EQ(d.find(local, false)->getValue(), "L");
    EXPECT_EQ(d.find(global, true)->getValue(), "G");
    d.popScope();
    EXPECT_EQ(d.find(local, false), nullptr);
}

// A long value counts its characters and lines once and then only what
// appends add; any other change counts again. Pieces end in lead bytes that the
// next piece completes, begin with bytes that are second halves, and split CR
// LF in two; a quote or a NUL keeps the lines from being kept.
TEST(THashNode, CountsKeptAcrossAppendsAgreeWithCountingAgain) {
    std::mt19937 rng(20261214);
    const std::string pieces[] = {
        "a",        "\x82",    "\xA0", "\x82\xA0", "\x83",     "@",
        "\x81\x40", "xyz\x82", "\x40", "\xE0",     "\xFC\xFC", "\r\n",
        "\r",       "\n",      "\r\r", "\n\r",     "\"",       std::string(1, '\0')};
    THashNode w("T", "", kVariable);
    for (int round = 0; round < 4000; ++round) {
        const unsigned what = rng() % 100;
        if (what < 80) {
            std::string piece;
            for (unsigned k = rng() % 40; k > 0; --k) {
                const size_t p = rng() % std::size(pieces);
                // (a quote or a NUL only now and then)
                if (p < std::size(pieces) - 2 || rng() % 50 == 0) piece += pieces[p];
            }
            w.appendValue(piece);
        } else if (what < 85) {
            w.setValue(std::string(4000 + rng() % 300, 'a') + "\x82");
        } else if (what < 90) {
            w.copyValue(std::string(5000, '\x82'));
        } else if (what < 93) {
            w.setInteger(static_cast<long long>(rng()));
        } else if (what < 96) {
            w.tableView().setRowText(0, "x");
            w.tableChanged();
        } else {
            std::string v = w.getValue();
            w.setValue(v.substr(0, v.size() / 2));
        }
        ASSERT_EQ(w.charCountKept(), charCount(w.getValue())) << "round " << round;
        const std::string& v = w.getValue();
        size_t lines = 0;
        const bool plain = v.find('"') == std::string::npos && v.find('\0') == std::string::npos;
        ASSERT_EQ(w.lineCountKept(lines), plain && v.size() >= CharMarks::kLongText)
            << "round " << round;
        if (plain && v.size() >= CharMarks::kLongText) {
            ASSERT_EQ(lines, lineCount(v)) << "round " << round;
        }
    }
}

TEST(Normalise, DropsOkuriganaAfterKanji) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"取り込む", "取込"}, {"取込む", "取込"},
        {"書き出す", "書出"}, {"クリックした時", "クリック時"},
        {"おわり", "おわり"}, {"終わり", "終"},
        {"ABC", "ABC"},       {"言う", "言"},
        {"表示", "表示"},
    };
    for (auto& c : cases) EXPECT_EQ(normalise(c.in), c.out) << c.in;
}

TEST(ToNumber, GeneralNumericReading) {
    struct Case {
        const char* in;
        long double v;
    } cases[] = {
        {"", 0},           {"１２３", 123}, {"1,234.5", 1234.5L}, {"$ff", 255}, {"$fg", 0},
        {"-.5", -0.5L},    {"+7abc", 7},    {"2.5E", 2.5L},       {"12kg", 12}, {"abc", 0},
        {"-3.5e2x", -350}, {"1e5", 1},      {"  42  ", 42},       {"$", 0},     {"－４", -4},
    };
    for (auto& c : cases) EXPECT_EQ(toNumber(c.in), c.v) << c.in;
}

// A fraction is kept as the number its text reads back as; working that out
// without the text must give the very same number (and so the same text),
// whatever the magnitude, and near the ties where the text's rounding decides.
TEST(ReadBackNumber, GivesWhatTheTextReadsBackAs) {
    unsigned long long state = 88172645463325252ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    long double pow10[40];
    pow10[0] = 1;
    for (int i = 1; i < 40; ++i) pow10[i] = pow10[i - 1] * 10;
    int numeric = 0, total = 0;
    auto check = [&](long double v) {
        ++total;
        long double r = 0;
        if (!readBackNumber(v, r)) return;
        ++numeric;
        const std::string text = numToStr(v);
        const long double back = toNumber(text);
        ASSERT_TRUE(r == back && std::signbit(r) == std::signbit(back))
            << text << " read back differently";
        ASSERT_EQ(numToStr(r), text);
    };
    for (int i = 0; i < 200000; ++i) {
        // any 64-bit mantissa, from 10^-8 to 10^17, either sign
        const int e = static_cast<int>(next() % 26);
        long double v = static_cast<long double>(next()) / 18446744073709551616.0L;
        v = e < 8 ? v / pow10[8 - e] : v * pow10[e - 8];
        check(next() & 1 ? -v : v);
        // a 16-digit decimal whose last digit is 5 (a tie of the text's
        // rounding), a hair either side of it, and a plain short decimal
        const long double m = static_cast<long double>(100000000000000ULL + next() % 900000000000000ULL);
        const int k = static_cast<int>(next() % 20);
        const long double tie = (m + 0.5L) / pow10[k];
        check(tie);
        check(std::nextafter(tie, 0.0L));
        check(std::nextafter(tie, 1e30L));
        check(static_cast<long double>(next() % 100000) / pow10[next() % 8]);
    }
    EXPECT_GT(numeric, total / 3);  // (the numeric way is the usual one)
}

TEST(ArgumentStack, EmptyPopsGiveEmptyText) {
    ArgumentStack s;
    EXPECT_EQ(s.pop(), "");
    EXPECT_EQ(s.shift(), "");
    s.push("a");
    s.push("b");
    s.insertBottom("z");
    EXPECT_EQ(s.peek(0), "z");
    EXPECT_EQ(s.peek(9), "");
    EXPECT_EQ(s.shift(), "z");
    EXPECT_EQ(s.pop(), "b");
}

TEST(TRunControlStack, FramesSaveAndRestore) {
    TRunControlStack st;
    TRunControl r;
    EXPECT_FALSE(st.pop(r));
    r.kind = rcTimes;
    st.push(TRunControl(r));
    st.pushFrame();
    EXPECT_EQ(st.depth(), 0u);
    st.push(TRunControl(r));
    st.push(TRunControl(r));
    st.popFrame();
    EXPECT_EQ(st.depth(), 1u);
    st.popFrame();  // nothing saved: nothing happens
    EXPECT_EQ(st.depth(), 1u);
    st.clearAll();
    EXPECT_EQ(st.depth(), 0u);
}

TEST(LineList, SplitsLikeArrayText) {
    LineList l(std::string("a\r\r\nb\n\rc\r\n\r\nlast\r\n"));
    std::vector<std::string> got;
    for (size_t i = 0; i < l.size(); ++i) got.emplace_back(l.view(i));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b", "", "c", "", "last"}));
    LineList nul(std::string("x\r\ny\0z", 6));
    EXPECT_EQ(nul.size(), 2u);
    EXPECT_EQ(nul.view(1), "y");
}
