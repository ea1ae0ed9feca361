// The system's own stream cipher (golden keystream bytes worked out by a small
// independent program of the same seeding and tempering) and the password
// cipher (the block cipher's published vectors, and the openssl tool as the
// oracle of the chained, padded texts).
#include "host/cipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "library/text/rc2.h"

using namespace pola;

namespace {

// Builds a byte string from integer values, each cast to char, so 0xFF becomes the single byte
// 0xFF; the tests use it to write raw length fields that are not text.
std::string bytesOf(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}

// Writes each byte as two lowercase hex digits with no separator, e.g. "\x01\xAB" gives "01ab";
// the expected strings and the openssl -K argument are in this form.
std::string hexOf(std::string_view s) {
    static const char* h = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += h[c >> 4];
        out += h[c & 15];
    }
    return out;
}

// Reads hex digits two at a time, so "88" gives the one byte 0x88; an odd last digit is dropped
// because the loop needs both i and i + 1 inside the text.
std::string unhex(std::string_view h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

}  // namespace

TEST(Keystream, IsTheSameFixedSequenceInEveryRun) {
    KeystreamGenerator g(TCipher::kSeed);
    std::string ks;
    // Byte k of the string is the k-th byte produced after seeding; 1252 is exactly enough for the
    // last window checked, 1240 plus 12.
    for (int i = 0; i < 1252; ++i) ks += static_cast<char>(g.nextByte());
    // the first bytes, the ones around the first regeneration of the state,
    // and the ones after the second
    EXPECT_EQ(hexOf(ks.substr(0, 16)), "a441ab5c6ef99f3e841f29cec878c55b");
    EXPECT_EQ(hexOf(ks.substr(620, 8)), "87505b3f37d06ca2");
    EXPECT_EQ(hexOf(ks.substr(1240, 12)), "3754226669bb9183960b72b5");
}

TEST(Cipher, BuiltInKeysHaveTheirLengths) {
    EXPECT_EQ(archiveKey().size(), 16u);
    EXPECT_EQ(fileKey().size(), 29u);
    EXPECT_EQ(defaultKey().size(), 17u);
}

// A seeded mt19937 fills 3000 bytes, so every run checks the same data. Each key is tried, the
// empty one too. The first EXPECT_NE catches a transform that changes nothing, which would pass
// the round trip.
TEST(Cipher, TransformIsItsOwnInverseWithAFreshCipher) {
    std::string data(3000, '\0');
    std::mt19937 rnd(7);
    for (char& c : data) c = static_cast<char>(rnd());
    for (std::string key : {std::string(), std::string("k"), std::string(archiveKey())}) {
        TCipher a(data);
        a.transform(key);
        EXPECT_NE(a.data(), data);
        TCipher b(a.data());
        b.transform(key);
        EXPECT_EQ(b.data(), data);
    }
    // an empty key is the default key
    TCipher x(data), y(data);
    x.transform("");
    y.transform(defaultKey());
    EXPECT_EQ(x.data(), y.data());
}

TEST(CipherFile, HasTheFixedLayout) {
    std::string f = encipherTextFile("abc");
    // Three bytes of text come out as seven: the four-byte length field that the next test cuts
    // into, then the text.
    EXPECT_EQ(hexOf(f), "29133bb038ea8b");
    EXPECT_EQ(decipherTextFile(f), "abc");
    EXPECT_EQ(encipherTextFile(""), "");
    EXPECT_EQ(decipherTextFile(""), "");
}

TEST(CipherFile, ShortAndLyingFilesGiveWhatIsThere) {
    // shorter than the length field
    EXPECT_EQ(decipherTextFile(encipherTextFile("abc").substr(0, 3)), "");
    // a length that claims 4 GiB over three bytes: only the three come back
    TCipher lie(bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z'}));
    // The hand-made header and text are run through fileKey so that decipherTextFile meets them as
    // if it had written them; 0xFFFFFFFF read as a length is 4294967295 bytes, far more than the
    // three that follow.
    lie.transform(fileKey());
    EXPECT_EQ(decipherTextFile(lie.data()), "xyz");
    // a length shorter than the bytes: the rest is not text
    TCipher shorter(bytesOf({2, 0, 0, 0, 'x', 'y', 'z'}));
    shorter.transform(fileKey());
    // The length field is read low byte first here: {2, 0, 0, 0} means 2, so only "xy" of "xyz"
    // comes back.
    EXPECT_EQ(decipherTextFile(shorter.data()), "xy");
}

TEST(Rc2, PublishedBlockVectors) {
    struct Case {
        const char *key, *plain, *cipher;
        int bits;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "ebb773f993278eff", 63},
        {"ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49", 64},
        {"3000000000000000", "1000000000000001", "30649edf9be7d2c2", 64},
        {"88", "0000000000000000", "61a8a244adacccf0", 64},
        {"88bca90e90875a", "0000000000000000", "6ccf4308974c267f", 64},
        {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "1a807d272bbe5db1", 64},
        {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6", 128},
    };
    for (const Case& c : cases) {
        // The last field is the effective key length in bits. The same 16-byte key gives 1a807d27…
        // at 64 and 2269552a… at 128.
        rc2::BlockCipher bc(unhex(c.key), c.bits);
        std::string b = unhex(c.plain);
        auto* p = reinterpret_cast<uint8_t*>(b.data());
        // Encryption and decryption work in place on the first 8 bytes at p, so b must hold
        // exactly one block.
        bc.encrypt(p);
        EXPECT_EQ(hexOf(b), c.cipher) << c.key << " " << c.bits;
        bc.decrypt(p);
        EXPECT_EQ(hexOf(b), c.plain);
    }
}

TEST(Rc2, PasswordTextsAgreeWithOpenssl) {
    // The test is skipped unless openssl accepts the 40-bit CBC mode through its legacy provider.
    // openssl gets the derived key directly with -K and a zero IV, so the match also pins the
    // chaining start and the padding.
    if (std::system("openssl enc -rc2-40-cbc -provider legacy -provider default -K 0102030405 "
                    "-iv 0000000000000000 </dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl with the legacy provider is not installed";
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/polante-rc2-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    fs::path dir = tmpl;
    std::string password = "ぱすワード";
    std::string key = hexOf(rc2::passwordKey(password));
    // Ten hex digits are 5 bytes, the 40-bit key that -rc2-40-cbc expects.
    ASSERT_EQ(key.size(), 10u);
    std::vector<size_t> lengths = {0, 1, 7, 8, 9, 2000};
    // The lengths are 0, 1, 7, 8 and 9 around the 8-byte block, 2000, and every length from 991 to
    // 1001.
    for (size_t n = 991; n <= 1001; ++n) lengths.push_back(n);
    std::mt19937 rnd(11);
    for (size_t n : lengths) {
        std::string plain(n, '\0');
        for (char& c : plain) c = static_cast<char>(rnd());
        std::ofstream(dir / "in", std::ios::binary) << plain;
        std::string cmd = "openssl enc -rc2-40-cbc -provider legacy -provider default -K " + key +
                          " -iv 0000000000000000 -in " + (dir / "in").string() + " -out " +
                          (dir / "out").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream f(dir / "out", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string ours = rc2::encryptWithPassword(plain, password);
        EXPECT_EQ(hexOf(ours), hexOf(ss.str())) << "length " << n;
        std::string back;
        ASSERT_TRUE(rc2::decryptWithPassword(ours, password, back));
        EXPECT_EQ(back, plain);
    }
    fs::remove_all(dir);
}

TEST(Rc2, WrongPasswordsAndBrokenTextsAreRefused) {
    std::string data = rc2::encryptWithPassword("秘密の文", "pw");
    std::string out;
    // another key almost never leaves a well-formed padding; when it does, other bytes
    if (rc2::decryptWithPassword(data, "px", out)) {
        EXPECT_NE(out, "秘密の文");
    }
    // Both an empty text and a text with its last byte cut off must be refused outright, not
    // decrypted to something.
    EXPECT_FALSE(rc2::decryptWithPassword("", "pw", out));
    EXPECT_FALSE(rc2::decryptWithPassword(data.substr(0, data.size() - 1), "pw", out));
}
