// The conversion machinery: detection, the Japanese encodings, UTF-8/UTF-16,
// Base64, mail headers, digests; checked against nkf, iconv, md5sum and gzip
// on a large real dictionary, and fed random bytes.
#include "library/text/codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace pola;
using namespace pola::codec;
using namespace std::literals;

namespace {

std::string hexOf(std::string_view s) {
    static const char* h = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += h[c >> 4];
        out += h[c & 15];
    }
    return out;
}

}  // namespace

TEST(Detect, ClassifiesByTheLeadingEvidence) {
    struct Case {
        std::string text;
        int code;
    } cases[] = {
        {"", kUndecided},
        {"plain ascii", kUndecided},
        {"ab\001cd", kBinary},
        {"abc\xFF", kUndecided},  // the last byte is never examined
        {"\x1B$B4A\x1B(J", kJisNew},
        {"\x1B$@4A\x1B(J", kJisOld},
        {"\x1B(Jx\x1B$B", kJisNew},
        {"漢字", kSjis},                   // 0x8A 0xBF …
        {"\xA4\xA2\xA4\xA4", kEucOrSjis},  // あい in EUC-JP reads as half-width kana too
        {"\xB4\xC1\xBB\xFA", kEuc},        // 漢字 in EUC-JP: the trail 0xFA of 字 settles it
        {"\xB1\xB2\xB3", kEucOrSjis},      // half-width katakana only
        {"\xB1\x61", kSjis},               // half-width kana then ASCII
        {"\xE0\x40", kSjis},
        {"\xE0\xFD", kEuc},
        {"\xC1\xE0\xA1\x81", kSjis},  // E0 trail opens a look-ahead that meets 0x81
        {"\xC1\xE0\xA1\xFE", kEuc},
        {"\x8E\xB1", kEucOrSjis},
        {"\x8E\x40", kSjis},
    };
    for (const auto& c : cases) EXPECT_EQ(detect(c.text), c.code) << hexOf(c.text);
}

TEST(Japanese, PairsAndHalfWidthKanaInEachDirection) {
    // 漢 (JIS 0x3441) 字 (0x3B7A), ｱ and the corner cells of the first and last rows
    std::string sjis = "漢字a\xB1\x81\x40\xEF\xFC";
    std::string euc = "\xB4\xC1\xBB\xFA\x61\x8E\xB1\xA1\xA1\xFE\xFE";
    EXPECT_EQ(hexOf(sjisToEuc(sjis)), hexOf(euc));
    EXPECT_EQ(hexOf(eucToSjis(euc)), hexOf(sjis));
    // to JIS: ASCII closes the double-byte run, the kana becomes ア, the end closes
    std::string jis = "\x1B$B4A;z\x1B(Ja\x1B$B%\"!!~~\x1B(J";
    EXPECT_EQ(sjisToJis(sjis), jis);
    EXPECT_EQ(eucToJis(euc), jis);
    EXPECT_EQ(hexOf(jisToSjis(jis)), hexOf("漢字aア\x81\x40\xEF\xFC"));
    EXPECT_EQ(hexOf(jisToEuc(jis)), hexOf("\xB4\xC1\xBB\xFA\x61\xA5\xA2\xA1\xA1\xFE\xFE"));
    // a line break closes the run before it; the old escape ESC $ @ is read too
    EXPECT_EQ(sjisToJis("漢\r\n字"), "\x1B$B4A\x1B(J\r\n\x1B$B;z\x1B(J");
    EXPECT_EQ(jisToSjis("\x1B$@4A\x1B(B!"), "漢!");
}

TEST(Japanese, VoicedMarksCombineOnlyWhereAFormExists) {
    struct Case {
        const char* half;
        const char* full;
    } cases[] = {
        {"ｶﾞ", "ガ"},   {"ﾊﾟ", "パ"},   {"ﾊﾞ", "バ"},   {"ｳﾞ", "ヴ"},
        {"ｱﾞ", "ア゛"}, {"ｶﾟ", "カ゜"}, {"ﾜﾞ", "ワ゛"}, {"ﾞｶ", "゛カ"},
    };
    for (const auto& c : cases) {
        std::string viaSjis = jisToSjis(sjisToJis(c.half));
        std::string viaEuc = jisToSjis(eucToJis(sjisToEuc(c.half)));
        EXPECT_EQ(viaSjis, c.full) << c.half;
        EXPECT_EQ(viaEuc, c.full) << c.half;
    }
}

TEST(Japanese, BytesWithoutACounterpartGetSubstitutes) {
    // A user-defined character (0xF040) has no JIS X 0208 cell: geta 〓.
    EXPECT_EQ(hexOf(sjisToEuc("\xF0\x40")), "A2 AE");
    EXPECT_EQ(sjisToJis("\xF0\x40"), "\x1B$B\".\x1B(J");
    // A lead byte without a trail keeps the byte after it; stray bytes become "?".
    EXPECT_EQ(sjisToEuc("\x81\n\x80\xFD"), "?\n??");
    EXPECT_EQ(eucToSjis("\xB4\n\x8E\x61"), "?\n?a");
    // A JIS X 0212 character (three bytes in EUC-JP) is one geta, not two broken halves.
    EXPECT_EQ(eucToSjis("\x8F\xB0\xA1z"), "〓z");
    // Half-width katakana designated in JIS (ESC ( I) is read as katakana.
    EXPECT_EQ(hexOf(jisToSjis("\x1B(I1\x1B(Bx")), "B1 78");
    EXPECT_EQ(hexOf(jisToEuc("\x1B(I1\x1B(Bx")), "8E B1 78");
}

TEST(Japanese, DetectingConvertersLeaveUndecidedTextsAlone) {
    EXPECT_EQ(convertDetected("abc", kEuc), "abc");
    EXPECT_EQ(convertDetected("\xB1\xB2", kJisNew), "\xB1\xB2");  // code 6
    EXPECT_EQ(convertDetected("漢字", kSjis), "漢字");
    EXPECT_EQ(convertDetected("\x1B$B4A\x1B(J", kEuc), "\xB4\xC1");
    EXPECT_EQ(convertDetected("\x1B$@4A\x1B(J", kJisNew), "\x1B$@4A\x1B(J");  // old JIS is JIS
}

TEST(Japanese, DetectingConvertersReadValidUtf8AsUtf8) {
    std::string sjis = "日本語のテキスト、ｶﾅ";
    std::string utf8 = sjisToUtf8(sjis);
    ASSERT_NE(utf8, sjis);
    EXPECT_EQ(convertDetected(utf8, kSjis), sjis);
    EXPECT_EQ(convertDetected(utf8, kEuc), sjisToEuc(sjis));
    EXPECT_EQ(convertDetected(utf8, kJisNew), sjisToJis(sjis));
    // Two-byte UTF-8 that the byte statistics would take for Shift-JIS (Ü = C3 9C).
    EXPECT_EQ(convertDetected("\xC3\x9C", kEuc), sjisToEuc(utf8ToSjis("\xC3\x9C")));
    // Half-width katakana that happen to form UTF-8 (ﾅｲ = C5 B2) stay as they are.
    EXPECT_EQ(convertDetected("ﾅｲ", kEuc), "ﾅｲ");
}

TEST(Unicode, SubstitutesKeepTheFollowingText) {
    EXPECT_EQ(sjisToUtf8("a\x80\x62"), "a\xEF\xBF\xBD\x62");
    EXPECT_EQ(sjisToUtf8("\x81\n"), "\xEF\xBF\xBD\n");        // a lead byte before a line break
    EXPECT_EQ(utf8ToSjis("\xE3\x81\x41\x42"), "?AB");         // a cut sequence loses no ASCII
    EXPECT_EQ(utf8ToSjis("\xF0\x9F\x98\x80!"), "?!");         // no Shift-JIS form: one "?"
    EXPECT_EQ(utf8ToSjis("\xEF\xBB\xBF\xE3\x81\x82"), "あ");  // byte-order mark dropped
    EXPECT_EQ(utf8ToSjis("\xE3\x80\x9C"), "～");              // the wave dash of other systems
    std::string s = "漢字ｶﾅ①abc";
    EXPECT_EQ(utf8ToSjis(sjisToUtf8(s)), s);
    EXPECT_EQ(utf16leToSjis(sjisToUtf16le(s)), s);
    EXPECT_EQ(hexOf(sjisToUtf16le("A\xB1")), "41 00 71 FF");
    EXPECT_EQ(utf16leToSjis("\x00\xD8\x41\x00\x42"sv), "?A?");  // lone surrogate, odd last byte
}

TEST(Base64, EncodesAndDecodesEveryLength) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
        bytes += static_cast<char>(i * 37 + 11);
    }
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("abc"), "YWJj");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Encode("a"), "YQ==");
}

TEST(Base64, DecodingHasADefinedResultForAnyInput) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"YWJj\r\nZGVm", "abcdef"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"YWJjZA", "abcd"},    // partial last group of two: one byte
        {"YWJjZGU", "abcde"},  // of three: two bytes
        {"YWJjZ", "abc"},      // a single character holds no whole byte
        {"YW Jj\t", "abc"},    // foreign characters are passed over
        {"YQ==YQ==", "aa"},    // padding closes each group
        {"====", ""},
        {"***", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.in), c.out) << c.in;
}

TEST(MailHeader, EncodesDoubleByteRunsAndDecodesThemBack) {
    std::string enc = mailHeaderEncode("件名 test");
    EXPECT_EQ(enc, "=?ISO-2022-JP?B?" + base64Encode("\x1B$B7oL>\x1B(J") + "?= test");
    EXPECT_EQ(mailHeaderDecode(enc), "件名 test");
    EXPECT_EQ(mailHeaderDecode("Re: " + mailHeaderEncode("返信") + " x"), "Re: 返信 x");
    // half-width katakana are copied unencoded, and the decoder stops at them
    EXPECT_EQ(mailHeaderEncode("ｱ"), "ｱ");
    EXPECT_EQ(mailHeaderDecode("ab\xB1\x63\x64"), "ab");
    // the marker is found in any case; an unfinished word loses only its marker
    EXPECT_EQ(mailHeaderDecode("=?iso-2022-jp?b?GyRCNEEbKEo=?="), "漢");
    EXPECT_EQ(mailHeaderDecode("x=?ISO-2022-JP?B?abc"), "xabc");
}

TEST(Mailbox, CutsThroughTheDotLine) {
    std::string box = "a\r\n.\r\nb\r\n";
    EXPECT_EQ(mailboxCut(box), "a\r\n.\r\n");
    EXPECT_EQ(box, "b\r\n");
    EXPECT_EQ(mailboxCut(box), "b\r\n");
    EXPECT_EQ(box, "");
    box = "x\n.\r\n..\r\nlast";
    EXPECT_EQ(mailboxCut(box), "x\n.\r\n..\r\nlast\r\n");  // only CR LF ends a line
}

TEST(Digests, KnownVectors) {
    struct Case {
        std::string in;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // padding spills a block
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.in), c.md5) << c.in;
    EXPECT_EQ(crc16("123456789"), 47933);
    EXPECT_EQ(crc32("123456789"), 3421780262u);
    EXPECT_EQ(crc16(""), 0);
    EXPECT_EQ(crc32(""), 0u);
}

// ---------------------------------------------------------------- oracles on real data

namespace {

const char* kDictionary = "/usr/share/skk/SKK-JISYO.L";

bool haveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, std::string_view data) {
    std::ofstream f(p, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A private folder for the tools' files, removed at the end.
class Scratch {
  public:
    Scratch() {
        std::string t = (std::filesystem::temp_directory_path() / "codecXXXXXX").string();
        if (mkdtemp(t.data())) dir_ = t;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return !dir_.empty(); }
    std::filesystem::path operator/(const char* name) const { return dir_ / name; }
    // Runs a shell command line over files in the folder; true when it succeeds.
    bool run(const std::string& line) const {
        std::string cmd = "cd '" + dir_.string() + "' && " + line;
        return std::system(cmd.c_str()) == 0;
    }

  private:
    std::filesystem::path dir_;
};

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// Counts lines and the first line where two texts differ, for readable failures.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "same";
    size_t line = 1 + std::count(a.begin(), a.begin() + i, '\n');
    return "first difference at byte " + std::to_string(i) + ", line " + std::to_string(line);
}

}  // namespace

TEST(Oracle, DictionaryConvertsLikeNkfAndIconvBothWays) {
    if (!std::filesystem::exists(kDictionary)) GTEST_SKIP() << kDictionary << " is missing";
    if (!haveTool("nkf") || !haveTool("iconv")) GTEST_SKIP() << "nkf or iconv is missing";
    Scratch tmp;
    ASSERT_TRUE(tmp.ok());
    std::string euc = readFile(kDictionary);
    ASSERT_GT(std::count(euc.begin(), euc.end(), '\n'), 100000);
    ASSERT_TRUE(tmp.run(std::string("cp ") + kDictionary + " d.euc"));
    ASSERT_TRUE(tmp.run("iconv -f EUC-JP -t CP932 d.euc > d.sjis"));
    ASSERT_TRUE(tmp.run("nkf -m0 -E -j d.euc > d.jis"));
    ASSERT_TRUE(tmp.run("iconv -f CP932 -t UTF-8 d.sjis > d.utf8"));
    std::string sjis = readFile(tmp / "d.sjis");
    // our JIS returns to the Roman set with ESC ( J where nkf writes ESC ( B
    std::string jis = replaceAll(readFile(tmp / "d.jis"), "\x1B(B", "\x1B(J");
    std::string utf8 = readFile(tmp / "d.utf8");

    // there
    EXPECT_EQ(firstDifference(eucToSjis(euc), sjis), "same");
    EXPECT_EQ(firstDifference(eucToJis(euc), jis), "same");
    EXPECT_EQ(firstDifference(sjisToJis(sjis), jis), "same");
    EXPECT_EQ(firstDifference(sjisToUtf8(sjis), utf8), "same");
    // and back
    EXPECT_EQ(firstDifference(sjisToEuc(sjis), euc), "same");
    EXPECT_EQ(firstDifference(jisToSjis(jis), sjis), "same");
    EXPECT_EQ(firstDifference(jisToEuc(jis), euc), "same");
    EXPECT_EQ(firstDifference(utf8ToSjis(utf8), sjis), "same");
    // the detecting converters recognise each form of the whole text
    EXPECT_EQ(firstDifference(convertDetected(euc, kSjis), sjis), "same");
    EXPECT_EQ(firstDifference(convertDetected(jis, kEuc), euc), "same");
    EXPECT_EQ(firstDifference(convertDetected(utf8, kJisNew), jis), "same");
    // and nkf reads our JIS back to the same Shift-JIS
    writeFile(tmp / "ours.jis", sjisToJis(sjis));
    ASSERT_TRUE(tmp.run("nkf -m0 -J -s ours.jis > back.sjis"));
    EXPECT_EQ(firstDifference(readFile(tmp / "back.sjis"), sjis), "same");
}

TEST(Oracle, HalfWidthKanaBecomeWhatNkfMakesOfThem) {
    if (!haveTool("nkf")) GTEST_SKIP() << "nkf is missing";
    Scratch tmp;
    ASSERT_TRUE(tmp.ok());
    // every half-width kana alone, then followed by each mark
    std::string sjis;
    for (int k = 0xA1; k <= 0xDF; ++k) {
        for (const char* tail : {"", "\xDE", "\xDF"}) {
            sjis += static_cast<char>(k);
            sjis += tail;
            sjis += " \n";
        }
    }
    writeFile(tmp / "k.sjis", sjis);
    ASSERT_TRUE(tmp.run("nkf -m0 -S -j k.sjis > k.jis"));
    std::string jis = replaceAll(readFile(tmp / "k.jis"), "\x1B(B", "\x1B(J");
    EXPECT_EQ(firstDifference(sjisToJis(sjis), jis), "same");
    EXPECT_EQ(firstDifference(eucToJis(sjisToEuc(sjis)), jis), "same");
}

TEST(Oracle, DigestsAgreeWithMd5sumAndGzip) {
    if (!std::filesystem::exists(kDictionary)) GTEST_SKIP() << kDictionary << " is missing";
    if (!haveTool("md5sum") || !haveTool("gzip") || !haveTool("od"))
        GTEST_SKIP() << "md5sum, gzip or od is missing";
    Scratch tmp;
    ASSERT_TRUE(tmp.ok());
    std::string data = readFile(kDictionary);
    std::string odd = data.substr(0, 1234567);  // a length that ends inside a block
    writeFile(tmp / "a", data);
    writeFile(tmp / "b", odd);
    // gzip's trailer holds the CRC-32 of the data, computed by gzip's own code
    ASSERT_TRUE(
        tmp.run("md5sum a b | cut -c1-32 > md5 && "
                "for f in a b; do gzip -c $f | tail -c8 | head -c4 | od -An -tu4; done "
                "| tr -d ' ' > crc"));
    EXPECT_EQ(readFile(tmp / "md5"), md5Hex(data) + "\n" + md5Hex(odd) + "\n");
    EXPECT_EQ(readFile(tmp / "crc"),
              std::to_string(crc32(data)) + "\n" + std::to_string(crc32(odd)) + "\n");
}

// ---------------------------------------------------------------- random input

TEST(Fuzz, RandomBytesGiveDefinedResults) {
    std::mt19937 rng(20240601);
    // Bytes drawn mostly from the interesting ranges: escapes, leads, kana, marks.
    const std::string_view alphabet =
        "\x1B$(B@JI\x0E\x0F\r\n=?AZaz09+/\x80\x81\x8E\x8F\x9F\xA0\xA1\xB6\xDE\xDF"
        "\xE0\xEF\xF0\xFC\xFD\xFE\xFF\x00\x40\x7E\x7F\xC3\xE3\xEF\xBB\xBF\xD8\xDC"sv;
    for (int round = 0; round < 3000; ++round) {
        size_t len = rng() % 64;
        std::string s;
        for (size_t i = 0; i < len; ++i)
            s += (rng() & 1) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
        for (const std::string& jis : {sjisToJis(s), eucToJis(s)}) {
            for (unsigned char c : jis) ASSERT_LT(c, 0x80) << hexOf(s);  // JIS is seven-bit
        }
        // Shift-JIS → EUC-JP → Shift-JIS keeps every well-formed character and
        // "?" for the rest; going round again changes nothing.
        std::string once = eucToSjis(sjisToEuc(s));
        EXPECT_EQ(eucToSjis(sjisToEuc(once)), once) << hexOf(s);
        (void)jisToSjis(s);
        (void)jisToEuc(s);
        int code = detect(s);
        EXPECT_TRUE(code >= kUndecided && code <= kEucOrSjis);
        for (int target : {kSjis, kEuc, kJisNew}) (void)convertDetected(s, target);
        for (int from : {kSjis, kEuc, kJisNew})
            for (int to : {kSjis, kEuc, kJisNew}) (void)convert(s, from, to);
        std::string u = utf8ToSjis(s);
        EXPECT_EQ(utf8ToSjis(sjisToUtf8(u)), u) << hexOf(s);
        (void)utf16leToSjis(s);
        (void)sjisToUtf16le(s);
        EXPECT_EQ(base64Decode(base64Encode(s)), s);
        std::string b = base64Decode(s);
        EXPECT_LE(b.size(), s.size());
        (void)mailHeaderDecode(s);
        (void)mailHeaderDecode(mailHeaderEncode(s));
        std::string box = s;
        std::string msg = mailboxCut(box);
        EXPECT_EQ(msg.empty(), s.empty());
        EXPECT_TRUE(s.ends_with(box));
        (void)md5Hex(s);
        (void)crc16(s);
    }
}
