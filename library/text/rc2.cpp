/*
 * Turns a key into 64 sixteen-bit words, then scrambles each 8-byte block with five mixing rounds,
 * a mash, six mixing rounds, a mash and five more mixing rounds; decryption undoes each step in
 * exact reverse order. The CBC functions pad the text to whole blocks, XOR each block with the
 * previous cipher block (the given vector for the first), and check the padding when decrypting.
 * The password functions build a five-byte key from an MD5 hex digest and use a fixed zero vector,
 * so one password and one text always give the same output.
 */
#include "library/text/rc2.h"

#include <cstring>

#include "library/text/codec.h"

namespace pola::rc2 {

namespace {

// The key schedule's substitution: a permutation of the bytes drawn from the
// digits of pi.
constexpr uint8_t kPi[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// Left-rotation amount for each of the four words in a mixing round; decrypt rotates right by the
// same amounts, so both must read this table.
constexpr int kRotate[4] = {1, 2, 3, 5};

// Only called with the shifts in kRotate (1 to 5), so neither shift is 0 or 16.
inline uint16_t rotl(uint16_t x, int s) {
    return static_cast<uint16_t>((x << s) | (x >> (16 - s)));
}
inline uint16_t rotr(uint16_t x, int s) {
    return static_cast<uint16_t>((x >> s) | (x << (16 - s)));
}

// Little-endian words: bytes 0x34, 0x12 load as 0x1234.
void load(const uint8_t* b, uint16_t r[4]) {
    for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}
void store(const uint16_t r[4], uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        b[2 * i] = static_cast<uint8_t>(r[i]);
        b[2 * i + 1] = static_cast<uint8_t>(r[i] >> 8);
    }
}

}  // namespace

BlockCipher::BlockCipher(std::string_view key, int effectiveBits) {
    uint8_t l[128] = {};
    // Keys longer than 128 bytes are cut to their first 128, and effectiveBits is clamped to
    // 1..1024.
    size_t t = key.size() > 128 ? 128 : key.size();
    if (effectiveBits < 1) effectiveBits = 1;
    if (effectiveBits > 1024) effectiveBits = 1024;
    std::memcpy(l, key.data(), t);
    if (t == 0) t = 1;  // an empty key expands as one zero byte
    // Each new byte is the table entry for the previous byte plus the byte t places back, wrapped
    // to 8 bits; with t = 5, l[5] = kPi[(l[4] + l[0]) & 0xFF].
    for (size_t i = t; i < 128; ++i) l[i] = kPi[static_cast<uint8_t>(l[i - 1] + l[i - t])];
    // For 40 bits t8 = 5 and tm = 0xFF; for 63 bits t8 = 8 and tm = 0x7F, which keeps seven bits
    // of the top effective byte.
    int t8 = (effectiveBits + 7) / 8;
    uint8_t tm = static_cast<uint8_t>(0xFF >> (8 * t8 - effectiveBits));
    l[128 - t8] = kPi[l[128 - t8] & tm];
    // Rewrites the bytes below the reduced one from the top down, so every byte depends only on
    // the effective tail.
    for (int i = 127 - t8; i >= 0; --i) l[i] = kPi[l[i + 1] ^ l[i + t8]];
    for (int i = 0; i < 64; ++i) k_[i] = static_cast<uint16_t>(l[2 * i] | (l[2 * i + 1] << 8));
}

void BlockCipher::encrypt(uint8_t block[8]) const {
    uint16_t r[4];
    load(block, r);
    // Sixteen mixing rounds of four words each use all 64 key words once, in order.
    int j = 0;
    auto mix = [&] {
        for (int i = 0; i < 4; ++i) {
            uint16_t a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
            r[i] = static_cast<uint16_t>(r[i] + k_[j++] + (a & b) + (~a & c));
            r[i] = rotl(r[i], kRotate[i]);
        }
    };
    auto mash = [&] {
        // The key word is picked by the low six bits of the neighbouring word, so the mash depends
        // on the data.
        for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(r[i] + k_[r[(i + 3) & 3] & 63]);
    };
    for (int n = 0; n < 5; ++n) mix();
    mash();
    for (int n = 0; n < 6; ++n) mix();
    mash();
    for (int n = 0; n < 5; ++n) mix();
    store(r, block);
}

void BlockCipher::decrypt(uint8_t block[8]) const {
    uint16_t r[4];
    load(block, r);
    // Walks the key words backwards from the last one, matching the order encrypt consumed them.
    int j = 63;
    auto unmix = [&] {
        // The rotation is undone before the subtraction because encrypt added first and then
        // rotated; descending i makes a, b and c hold the values encrypt saw.
        for (int i = 3; i >= 0; --i) {
            r[i] = rotr(r[i], kRotate[i]);
            uint16_t a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
            r[i] = static_cast<uint16_t>(r[i] - k_[j--] - (a & b) - (~a & c));
        }
    };
    auto unmash = [&] {
        // Descending order restores r[3] before r[0] reads it, which mirrors encrypt, where r[0]
        // used the original r[3].
        for (int i = 3; i >= 0; --i) r[i] = static_cast<uint16_t>(r[i] - k_[r[(i + 3) & 3] & 63]);
    };
    for (int n = 0; n < 5; ++n) unmix();
    unmash();
    for (int n = 0; n < 6; ++n) unmix();
    unmash();
    for (int n = 0; n < 5; ++n) unmix();
    store(r, block);
}

std::string cbcEncrypt(const BlockCipher& cipher, const Vector& iv, std::string_view plain) {
    // Padding is always 1 to 8 bytes: 13 bytes get 3, and 16 bytes get a full extra block of 8,
    // giving 24.
    size_t pad = 8 - plain.size() % 8;
    std::string out(plain.size() + pad, '\0');
    std::memcpy(out.data(), plain.data(), plain.size());
    std::memset(out.data() + plain.size(), static_cast<int>(pad), pad);
    Vector prev = iv;
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (size_t at = 0; at < out.size(); at += 8) {
        for (int i = 0; i < 8; ++i) p[at + i] ^= prev[i];
        cipher.encrypt(p + at);
        // The cipher block becomes the chain value XORed into the next plain block.
        std::memcpy(prev.data(), p + at, 8);
    }
    return out;
}

bool cbcDecrypt(const BlockCipher& cipher, const Vector& iv, std::string_view data,
                std::string& plain) {
    if (data.empty() || data.size() % 8 != 0) return false;
    std::string out(data);
    Vector prev = iv;
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (size_t at = 0; at < out.size(); at += 8) {
        Vector here;
        // Keeps the cipher block before decrypting it in place, because the next block is chained
        // to it.
        std::memcpy(here.data(), p + at, 8);
        cipher.decrypt(p + at);
        for (int i = 0; i < 8; ++i) p[at + i] ^= prev[i];
        prev = here;
    }
    // On any padding failure the function returns false before plain is assigned, so plain keeps
    // its old contents.
    unsigned pad = p[out.size() - 1];
    if (pad < 1 || pad > 8) return false;
    for (size_t i = out.size() - pad; i < out.size(); ++i)
        if (p[i] != pad) return false;
    out.resize(out.size() - pad);
    plain = std::move(out);
    return true;
}

std::string passwordKey(std::string_view password) {
    std::string hex = codec::md5Hex(password);
    std::string key;
    // Decodes lowercase hex only; the first ten digits of the digest give the five key bytes.
    auto nibble = [](char h) { return h <= '9' ? h - '0' : h - 'a' + 10; };
    for (size_t i = 0; i < 10; i += 2)
        key += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    return key;
}

std::string encryptWithPassword(std::string_view plain, std::string_view password) {
    // Five key bytes at 40 effective bits.
    return cbcEncrypt(BlockCipher(passwordKey(password), 40), Vector{}, plain);
}

bool decryptWithPassword(std::string_view data, std::string_view password, std::string& plain) {
    return cbcDecrypt(BlockCipher(passwordKey(password), 40), Vector{}, data, plain);
}

}  // namespace pola::rc2
