// The Shift-JIS text layer: character stepping, boundary-safe searching,
// plain integers, the width/kana/case mappings, and an oracle check of the
// string commands against Python's str on a real Japanese dictionary.
#include "library/text/jstring.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/interp.h"
#include "core/registry.h"
#include "host/families.h"

using namespace pola;
namespace js = pola::jstr;

namespace {

// "ソ" is 83 5C and "表" 95 5C: their second byte is "\".
const std::string kSo = "ソ";
const std::string kHyo = "表";

}  // namespace

TEST(JString, TrailBytesAreNeverMatched) {
    ASSERT_EQ(kSo, "\x83\x5C");
    ASSERT_EQ(kHyo, "\x95\x5C");
    struct Case {
        std::string hay, needle;
        size_t at;
    } cases[] = {
        {"表ソ能", "\\", js::npos},
        {"表ソ能\\", "\\", 6},
        {"ソ\\ソ", "\\", 2},
        {"あいい", "い", 2},                     // 82 A0 82 A2 82 A2: not at the odd byte
        {"\x82\xA0\x82", "\xA0\x82", js::npos},  // straddles two characters
        {"abc", "", 0},
        {"", "a", js::npos},
        {"a\x82", "\x82", 1},  // a lead byte at the very end is a character
        {"a\x82\xA0"
         "a\x82",
         "a\x82", 3},  // a match never ends half-way into あ
    };
    for (auto& c : cases) EXPECT_EQ(js::find(c.hay, c.needle), c.at) << c.hay;
    // long runs of bytes that could all be lead bytes: only even places begin characters
    std::string run;
    for (int i = 0; i < 300; ++i) run += "\x88\x9F";
    EXPECT_EQ(js::find(run, "\x9F\x88"), js::npos);
    EXPECT_EQ(js::count(run, "\x88\x9F"), 300u);
    EXPECT_EQ(js::find("a" + run, "\x9F\x88\x9F"), js::npos);
    EXPECT_EQ(js::find(run + "\x9F\x88x", "\x88x"), js::npos);  // 9F 88 is one character
    EXPECT_EQ(js::find(run + "x\x9F\x88", "\x9F\x88"), 601u);
    EXPECT_EQ(js::count("表\\ソ\\能", "\\"), 2u);
    EXPECT_EQ(js::count("aaaa", "aa"), 2u);
    EXPECT_EQ(js::count("abc", ""), 0u);
    EXPECT_EQ(js::replaceAll("C:\\ソフト\\表", "\\", "/"), "C:/ソフト/表");
    EXPECT_EQ(js::replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(js::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(js::replaceNth("ソ\\ソ\\", "\\", "/", 2), "ソ\\ソ/");
    EXPECT_EQ(js::replaceNth("a,b,c", ",", "-", 3), "a,b,c");
    EXPECT_EQ(js::replaceNth("abc", "", ">", 1), ">abc");
    EXPECT_EQ(js::split("表ソ\\能", "\\"), (std::vector<std::string>{"表ソ", "能"}));
    EXPECT_EQ(js::split("a,,b,", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(js::split("あい", ""), (std::vector<std::string>{"あ", "い"}));
    EXPECT_TRUE(js::split("", ",").empty());
}

namespace {

// Texts of the shapes that trouble a scan working on many bytes at once: ASCII
// (with "\"), half-width kana, double-byte characters with every kind of trail,
// runs of bytes that are all in the lead range, edge bytes of the ranges, and
// often a lead byte alone at the end.
std::string randomText(std::mt19937& rng, size_t len) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto lead = [&] { return static_cast<char>(pick(2) ? 0x81 + pick(0x1F) : 0xE0 + pick(0x1D)); };
    const char* words[] = {"スクリプト", "表ソ能", "道具", "ｶﾀｶﾅ", "C:\\ソフト\\"};
    const char edges[] = {'\0',   0x7F, '\x80', '\xA0', '\xDF', '\xFD',
                          '\xFF', 0x40, '\x9F', '\xE0', '\xFC'};
    std::string s;
    while (s.size() < len) {
        switch (pick(12)) {
            case 0:
            case 1:
                s += static_cast<char>(0x20 + pick(0x5F));
                break;
            case 2:
                s += static_cast<char>(0xA1 + pick(0x3F));
                break;
            case 3:
            case 4:
            case 5:
                s += lead();
                s += static_cast<char>(0x40 + pick(0xBD));
                break;
            case 6:
                s.append(static_cast<size_t>(1 + pick(600)), '\x81');
                break;
            case 7:
                for (int n = 1 + pick(300); n > 0; --n) s += pick(2) ? "\xE0\x81" : "\xE0\xE0";
                break;
            case 8:
                for (int n = 1 + pick(150); n > 0; --n) s += lead();
                break;
            case 9:
                s += edges[pick(sizeof edges)];
                break;
            default:
                s += words[pick(5)];
        }
    }
    s.resize(len);
    if (len > 0 && pick(4) == 0) s.back() = lead();
    return s;
}

size_t lengthFor(std::mt19937& rng, int round) {
    std::uniform_int_distribution<size_t> shortLen(0, 300), longLen(1000, 2200);
    return round % 10 == 0 ? longLen(rng) : shortLen(rng);
}

// The bytes of a text in a block of exactly their size, so that any read past
// the end is caught by the address sanitizer.
struct Exact {
    std::unique_ptr<char[]> bytes;
    std::string_view view;
    explicit Exact(const std::string& s) : bytes(new char[s.size()]) {
        std::copy(s.begin(), s.end(), bytes.get());
        view = std::string_view(bytes.get(), s.size());
    }
};

// Where characters begin, walking the text from its start one character at a time.
std::vector<bool> boundaries(std::string_view s) {
    std::vector<bool> at(s.size() + 1, false);
    for (size_t i = 0; i < s.size(); i += charLen(s.data() + i, s.data() + s.size())) at[i] = true;
    at[s.size()] = true;
    return at;
}

// Runs a check with the 16-byte scans and again with the 32-byte ones (when
// the processor has them), then leaves the choice as it was.
template <class Check>
void withEachScanWidth(Check check) {
    const bool was = wideSimd();
    for (bool wide : {false, true}) {
        allowWideSimd(wide);
        if (wideSimd() != wide) continue;  // (not on this processor)
        SCOPED_TRACE(wide ? "32-byte scans" : "16-byte scans");
        check();
    }
    allowWideSimd(was);
}

}  // namespace

TEST(JString, CharCountAgreesWithAWalkOverRandomTexts) {
    withEachScanWidth([] {
        std::mt19937 rng(20240611);
        for (int round = 0; round < 4000; ++round) {
            const std::string text = randomText(rng, lengthFor(rng, round));
            const Exact t(text);
            const std::vector<bool> at = boundaries(t.view);
            // the characters starting before each byte, as a position is reported
            std::vector<size_t> before(at.size(), 0);
            for (size_t i = 1; i < at.size(); ++i) before[i] = before[i - 1] + at[i - 1];
            ASSERT_EQ(charCount(t.view), before[text.size()])
                << "round " << round << ", " << text.size() << " bytes";
            // (a lead byte that begins the last character and is the last byte stands alone)
            bool loneLead = true;
            ASSERT_EQ(charCountEnding(t.view, loneLead), before[text.size()]);
            const bool alone =
                !text.empty() && at[text.size() - 1] &&
                charLen(t.view.data() + text.size() - 1, t.view.data() + text.size()) == 1 &&
                isLead(static_cast<unsigned char>(text.back()));
            ASSERT_EQ(loneLead, alone) << "round " << round;
            for (size_t off = 0; off <= text.size(); off += 1 + off % 7)
                ASSERT_EQ(jstr::charsBefore(t.view, off), before[off])
                    << "round " << round << " at " << off;
        }
    });
}

TEST(JString, CharacterPositionsAgreeWithAWalkOverRandomTexts) {
    withEachScanWidth([] {
        // the walk: a lead byte takes the byte after it, whatever it is, but at the
        // very end (a line break after a lead byte is taken too)
        std::mt19937 rng(20261214);
        for (int round = 0; round < 3000; ++round) {
            std::string text = randomText(rng, lengthFor(rng, round));
            if (round % 7 == 0 && text.size() > 70) text.replace(63, 3, "\x81\r\n");
            const Exact t(text);
            std::vector<size_t> starts;
            for (size_t i = 0; i < text.size(); i = jstr::nextChar(t.view, i)) starts.push_back(i);
            const size_t count = starts.size();
            ASSERT_EQ(charCount(t.view), count) << "round " << round;
            for (size_t n = 0; n <= count + 1; n += 1 + n % 5)
                ASSERT_EQ(skipChars(t.view, n), n < count ? starts[n] : text.size())
                    << "round " << round << ", character " << n << " of " << count;
            // the last n characters, found from the end
            for (size_t n = 0; n <= count + 1; n += 1 + n % 3)
                ASSERT_EQ(lastCharsStart(t.view, n),
                          n == 0 ? text.size() : n < count ? starts[count - n] : 0)
                    << "round " << round << ", last " << n << " of " << count;
            // the marks of every kEvery-th character, and positions found from them
            const CharMarks marks = markChars(t.view);
            ASSERT_EQ(marks.at.size(), (count + CharMarks::kEvery - 1) / CharMarks::kEvery)
                << "round " << round;
            for (size_t k = 0; k < marks.at.size(); ++k)
                ASSERT_EQ(marks.at[k], starts[k * CharMarks::kEvery])
                    << "round " << round << ", mark " << k;
            for (size_t n = 0; n <= count + 1; n += 1 + n % 13)
                ASSERT_EQ(skipChars(t.view, n, &marks), n < count ? starts[n] : text.size())
                    << "round " << round << ", character " << n << " from the marks";
            ASSERT_EQ(charCount(t.view, &marks), count) << "round " << round;
            // a slice from character p (from 1) of c characters
            for (long long p :
                 {1LL, 2LL, 64LL, static_cast<long long>(count / 2), static_cast<long long>(count)})
                for (long long c : {1LL, 3LL, 65LL, static_cast<long long>(count),
                                    static_cast<long long>(text.size()),
                                    static_cast<long long>(text.size()) + 5}) {
                    if (p < 1 || c < 1) continue;
                    const size_t b =
                        static_cast<size_t>(p - 1) < count ? starts[p - 1] : text.size();
                    const size_t e =
                        static_cast<size_t>(p - 1 + c) < count ? starts[p - 1 + c] : text.size();
                    ASSERT_EQ(jstr::charSlice(t.view, p, c), t.view.substr(b, e - b))
                        << "round " << round << ", from " << p << ", " << c << " characters";
                    ASSERT_EQ(jstr::charSlice(t.view, p, c, &marks), t.view.substr(b, e - b))
                        << "round " << round << ", from " << p << ", " << c
                        << " characters, marked";
                }
        }
    });
}

TEST(JString, CharCountOfEveryByteRepeated) {
    // a run of one byte value: lead bytes pair up (an odd run ends in a lone
    // lead byte), every other byte is a character; the lengths cross blocks
    withEachScanWidth([] {
        for (int v = 0; v < 256; ++v) {
            for (size_t n : {1, 2, 15, 63, 64, 65, 128, 191, 200}) {
                const Exact t(std::string(n, static_cast<char>(v)));
                const size_t want = isLead(static_cast<unsigned char>(v)) ? (n + 1) / 2 : n;
                ASSERT_EQ(charCount(t.view), want) << "byte " << v << " times " << n;
                const Exact after(std::string(n, static_cast<char>(v)) + "a");
                ASSERT_EQ(charCount(after.view),
                          isLead(static_cast<unsigned char>(v)) ? n / 2 + 1 : n + 1)
                    << "byte " << v << " times " << n << " then a";
            }
        }
    });
}

TEST(JString, SearchAgreesWithAPlainScanOverRandomTexts) {
    // the plain scan: every character boundary in turn, a match also ending at one
    auto plainFind = [](std::string_view hay, const std::vector<bool>& bound, std::string_view n,
                        size_t from) {
        for (size_t i = from; i + n.size() <= hay.size(); ++i)
            if (bound[i] && bound[i + n.size()] && hay.substr(i, n.size()) == n) return i;
        return js::npos;
    };
    withEachScanWidth([&] {
        std::mt19937 rng(61120);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        const std::string fixed[] = {
            "\\",
            "ソ",
            "スクリプト",
            "\x81",
            "\x81\x81",
            "\xE0\x81",
            "\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81\x81"};
        for (int round = 0; round < 3000; ++round) {
            const std::string text = randomText(rng, lengthFor(rng, round));
            const Exact hay(text);
            const std::vector<bool> bound = boundaries(hay.view);
            for (int k = 0; k < 6; ++k) {
                // pieces of the text cut anywhere (so often at a second half), up
                // to past the length searched by first and last bytes
                std::string needle = fixed[pick(std::size(fixed))];
                if (k < 4 && !text.empty()) {
                    size_t at = pick(text.size());
                    needle = text.substr(at, 1 + pick(k < 3 ? 12 : 48));
                }
                const Exact n(needle);
                size_t from = 0;
                if (k % 2 == 1)
                    while (from < text.size() && (!bound[from] || pick(8) != 0)) ++from;
                const std::string where = "round " + std::to_string(round) + " needle of " +
                                          std::to_string(needle.size()) + " from " +
                                          std::to_string(from);
                const size_t want = plainFind(hay.view, bound, n.view, from);
                ASSERT_EQ(js::find(hay.view, n.view, from), want) << where;
                size_t matches = 0;
                std::string replaced;
                size_t done = 0;
                for (size_t at = plainFind(hay.view, bound, n.view, 0); at != js::npos;
                     at = plainFind(hay.view, bound, n.view, at + needle.size())) {
                    ++matches;
                    replaced += text.substr(done, at - done) + "<>";
                    done = at + needle.size();
                }
                replaced += text.substr(done);
                ASSERT_EQ(js::count(hay.view, n.view), matches) << where;
                ASSERT_EQ(js::replaceAll(hay.view, n.view, "<>"), replaced) << where;
            }
        }
    });
}

TEST(JString, SearchFromBytePosition) {
    // from byte position n: n-1 bytes are skipped a whole character at a time
    EXPECT_EQ(js::findFromPosition("あいう", "い", 1), 2u);
    EXPECT_EQ(js::findFromPosition("あいう", "い", 2), 2u);  // skipping 1 byte steps over あ
    EXPECT_EQ(js::findFromPosition("あいう", "い", 4), js::npos);
    EXPECT_EQ(js::findFromPosition("ab", "b", 3), js::npos);
}

TEST(JString, CharacterPositions) {
    const std::string s = "あaいb";  // bytes: 0 2 3 5
    EXPECT_EQ(js::byteOfChar(s, 0), 0u);
    EXPECT_EQ(js::byteOfChar(s, 2), 3u);
    EXPECT_EQ(js::byteOfChar(s, 9), s.size());
    EXPECT_EQ(js::charsBefore(s, 3), 2u);
    EXPECT_EQ(js::charsBefore(s, 5), 3u);
    EXPECT_TRUE(js::isBoundary(s, 2));
    EXPECT_FALSE(js::isBoundary(s, 1));
    EXPECT_TRUE(js::isBoundary(s, s.size()));
    struct Case {
        long long p, c;
        const char* out;
    } cases[] = {
        {2, 2, "aい"},
        {0, 2, "あ"},
        {-5, 7, "あ"},
        {3, 99, "いb"},
        {2, 0, ""},
        {9, 1, ""},
        {1LL << 62, 1LL << 62, ""},
        {-(1LL << 62), 1LL << 62, ""},
    };
    for (auto& c : cases) EXPECT_EQ(js::charSlice(s, c.p, c.c), c.out) << c.p << "," << c.c;
    EXPECT_TRUE(js::charInSet("、。ﾞ", "。"));
    EXPECT_FALSE(js::charInSet("\x82\xA0", "\xA0"));
}

TEST(JString, PlainIntegers) {
    struct Case {
        const char* text;
        std::optional<int32_t> v;
    } cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+3", 3},
        {"$ff", 255},
        {"0x1F", 31},
        {"X10", 16},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"１２", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(js::readPlainInt(c.text), c.v) << c.text;
    EXPECT_EQ(js::plainInt("x", -1), -1);
    EXPECT_EQ(js::truncCount(-7.9L), -7);
    EXPECT_EQ(js::truncCount(1e30L), 1LL << 62);
    EXPECT_EQ(js::truncCount(NAN), 0);
}

TEST(JString, WidthMappings) {
    EXPECT_EQ(js::toHalfWidth("ガギパＡＢＣ　ヴ！ー。"), "ｶﾞｷﾞﾊﾟABC ｳﾞ!ｰ｡");
    EXPECT_EQ(js::toFullWidth("ｶﾞｷﾞﾊﾟﾎﾟｳﾞabc ~"), "ガギパポヴａｂｃ　～");
    EXPECT_EQ(js::toFullWidth("ｱﾞﾊﾞﾞ\\\"'"), "ア゛バ゛￥”’");
    EXPECT_EQ(js::toHalfWidth("ひらがなヮヵ漢字"), "ひらがなヮヵ漢字");
    // every half-width kana and mark comes back from its full-width form, and
    // every printable ASCII character survives the round trip
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        std::string h(1, static_cast<char>(b));
        std::string f = js::toFullWidth(h);
        EXPECT_EQ(f.size(), 2u) << b;
        EXPECT_EQ(js::toHalfWidth(f), h) << b;
    }
    for (unsigned b = 0x20; b <= 0x7E; ++b) {
        std::string h(1, static_cast<char>(b));
        EXPECT_EQ(js::toHalfWidth(js::toFullWidth(h)), h) << b;
    }
    // a voiced kana splits into two bytes and joins again
    for (const char* k : {"ガ", "ゾ", "ド", "バ", "パ", "ポ", "ヴ"}) {
        std::string h = js::toHalfWidth(k);
        EXPECT_EQ(h.size(), 2u) << k;
        EXPECT_EQ(js::toFullWidth(h), k);
    }
    EXPECT_EQ(js::halfOfCode(0x8260), "A");  // Ａ
    EXPECT_EQ(js::halfOfCode(0x88A0), "");   // 亜
    EXPECT_EQ(js::fullOfByte('A'), 0x8260u);
    EXPECT_EQ(js::fullOfByte(0x80), 0u);
}

TEST(JString, KanaAndCaseMappings) {
    EXPECT_EQ(js::toHiragana("カタカナヴァヽヾABCｶ"), "かたかなヴぁゝゞABCｶ");
    EXPECT_EQ(js::toKatakana("ひらがなぁゝゞ漢字"), "ヒラガナァヽヾ漢字");
    EXPECT_EQ(js::toUpper("abcａｂｃαжё"), "ABCＡＢＣΑЖЁ");
    EXPECT_EQ(js::toLower("ABCＡＢＣΑЖЁ"), "abcａｂｃαжё");
    // hiragana ぁ..ん and katakana ァ..ン map one to one
    for (unsigned c = 0x829F; c <= 0x82F1; ++c) {
        std::string h{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        std::string k = js::toKatakana(h);
        EXPECT_NE(k, h) << c;
        EXPECT_EQ(js::toHiragana(k), h) << c;
    }
    // Trail bytes 0x40-0x7E look like ASCII letters but are never case-mapped:
    // every double-byte character either keeps both bytes or maps to another
    // double-byte character that maps back.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLead(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            std::string up = js::toUpper(ch), low = js::toLower(ch);
            ASSERT_EQ(up.size(), 2u);
            ASSERT_EQ(low.size(), 2u);
            if (up != ch) {
                EXPECT_EQ(js::toLower(up), ch) << lead << " " << trail;
            }
            if (low != ch) {
                EXPECT_EQ(js::toUpper(low), ch) << lead << " " << trail;
            }
        }
    }
    EXPECT_EQ(js::toUpper("ヂツ表ソ"), "ヂツ表ソ");  // trails 'a', 'c', '\'
}

TEST(JString, RelativePaths) {
    struct Case {
        const char *rel, *base, *out;
    } cases[] = {
        {"./x/y.html", "s://h/a/b", "s://h/a/b/x/y.html"},
        {"../c.html", "s://h/b/", "s://h/c.html"},
        {"../../z/./q", "s://h/a/b/c", "s://h/a/z/./q"},
        {"t://o/p", "s://h/a", "t://o/p"},
        {"p", "", "p"},
        {"../../../../../x", "a/b", "x"},
        {"", "", ""},
    };
    for (auto& c : cases) EXPECT_EQ(js::expandRelative(c.rel, c.base, "/"), c.out) << c.rel;
    EXPECT_EQ(js::expandRelative("..\\表\\x", "c:\\ソ\\d", "\\"), "c:\\ソ\\表\\x");
}

// ---------------------------------------------------------------- the oracle

namespace {

// Runs string commands through their handlers, the way a script calls them.
class Commands {
  public:
    Commands() {
        bindAllFamilies();
        in_.registerVocabulary();
    }
    std::string run(const char* name, std::initializer_list<std::string_view> args) {
        return run(handlerFor(commandId(name)), std::vector<std::string>(args.begin(), args.end()));
    }
    std::string run(Handler h, const std::vector<std::string>& args) {
        in_.args.clear();
        for (auto& a : args) in_.args.push(Interp::quote(a));
        EXPECT_NE(h, nullptr);
        if (h) {
            CommandCall call(in_, args.size());
            h(call);
        }
        return in_.vSore->getValue();
    }

  private:
    Interp in_;
};

// Hostile arguments: a lone lead byte at the end, NUL bytes, counts far out of
// range, formats that ask for huge fields or missing values.
const std::vector<std::string> kNasty = {
    "",           "\x82",  "a\x82", std::string("\0x\0", 3), "-1",
    "2147483647", "1e300", "ソ\\",  "%s%d%999999999d",       "<a '>",
    "3",
};

bool haveProgram(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The CP932 form of every line of an EUC-JP file that converts cleanly.
std::vector<std::string> readEucLines(const std::string& path, size_t limit) {
    std::vector<std::string> out;
    std::ifstream f(path, std::ios::binary);
    iconv_t cd = iconv_open("CP932", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::string line;
    while (out.size() < limit && std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string buf(line.size() * 2 + 8, '\0');
        char* src = line.data();
        size_t left = line.size();
        char* dst = buf.data();
        size_t room = buf.size();
        if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) continue;
        buf.resize(buf.size() - room);
        if (!buf.empty()) out.push_back(std::move(buf));
    }
    iconv_close(cd);
    return out;
}

// Python computes, for every line, its length and for each needle the first
// position, the count and the replaced text. Fields are NUL-separated and one
// record is one line; a line Python cannot decode is reported as "skip".
const char* kOracle = R"PY(
import sys
src, dst = sys.argv[1], sys.argv[2]
fixed = ["\\", "\u30f3"]
with open(src, "rb") as f, open(dst, "wb") as out:
    for raw in f.read().split(b"\n"):
        if not raw:
            continue
        try:
            s = raw.decode("cp932")
        except UnicodeDecodeError:
            out.write(b"skip\n")
            continue
        needles = fixed + [s[len(s) // 2], s[len(s) // 3:len(s) // 3 + 2]]
        fields = [str(len(s))]
        for n in needles:
            r = "[" + n + n + "]"
            fields += [n, str(s.find(n) + 1), str(s.count(n)), s.replace(n, r)]
        out.write(b"\0".join(x.encode("cp932") for x in fields) + b"\n")
)PY";

}  // namespace

TEST(JStringCommands, HostileArgumentsGiveAResultOrTheSystemsError) {
    Commands c;
    for (auto& e : vocabulary()) {
        if (e.id < 130 || e.id > 179) continue;  // the string commands
        size_t arity = std::string_view(e.pattern).empty() ? 0 : 1;
        for (const char* p = e.pattern; *p; ++p) arity += *p == ',';
        size_t combos = 1;
        for (size_t k = 0; k < arity; ++k) combos *= kNasty.size();
        for (size_t n = 0; n < combos; ++n) {
            std::vector<std::string> args;
            for (size_t k = 0, m = n; k < arity; ++k, m /= kNasty.size())
                args.push_back(kNasty[m % kNasty.size()]);
            try {
                c.run(handlerFor(e.id), args);
            } catch (const EPola&) {
            } catch (const PlainError&) {
            }
        }
    }
}

TEST(JStringOracle, CommandsAgreeWithPythonOnTheSkkDictionary) {
    const std::string dict = "/usr/share/skk/SKK-JISYO.L";
    if (access(dict.c_str(), R_OK) != 0) GTEST_SKIP() << dict << " is not installed";
    if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";

    std::vector<std::string> lines = readEucLines(dict, 101000);
    ASSERT_GE(lines.size(), 100000u);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build runs about fifteen times slower; it checks memory
    // safety on every eighth line, the ordinary build on all of them.
    constexpr size_t kStride = 8;
#else
    constexpr size_t kStride = 1;
#endif
    std::vector<std::string> sample;
    for (size_t i = 0; i < lines.size(); i += kStride) sample.push_back(std::move(lines[i]));
    lines.swap(sample);
    char dir[] = "/tmp/jstring_oracle_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.txt", res = std::string(dir) + "/out.txt",
                      py = std::string(dir) + "/oracle.py";
    {
        std::ofstream f(in, std::ios::binary);
        for (auto& l : lines) f << l << '\n';
        std::ofstream p(py, std::ios::binary);
        p << kOracle;
    }
    std::string cmd = "python3 " + py + " " + in + " " + res;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream results(res, std::ios::binary);

    Commands c;
    size_t compared = 0, mismatches = 0;
    std::string rec;
    for (size_t i = 0; i < lines.size() && std::getline(results, rec); ++i) {
        if (rec == "skip") continue;
        std::vector<std::string> f;
        std::stringstream ss(rec);
        for (std::string x; std::getline(ss, x, '\0');) f.push_back(x);
        ASSERT_EQ((f.size() - 1) % 4, 0u) << i;
        const std::string& s = lines[i];
        bool ok = c.run("文字数", {s}) == f[0];
        for (size_t k = 1; k + 3 < f.size(); k += 4) {
            const std::string& n = f[k];
            ok = ok && c.run("何文字目", {s, n}) == f[k + 1];
            ok = ok && c.run("出現回数", {s, n}) == f[k + 2];
            ok = ok && c.run("置換", {s, n, "[" + n + n + "]"}) == f[k + 3];
        }
        if (!ok && ++mismatches <= 5) ADD_FAILURE() << "line " << i + 1 << " disagrees";
        ++compared;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GE(compared, 100000u / kStride);
    std::remove(in.c_str());
    std::remove(res.c_str());
    std::remove(py.c_str());
    rmdir(dir);
}
