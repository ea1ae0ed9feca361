/*
 * Holds the keystream generator, the cipher transform, the three built-in keys and the
 * length-prefixed text-file format. encipherTextFile and decipherTextFile each make a fresh
 * TCipher, whose generator starts from kSeed, so the same keystream bytes meet the same positions
 * in both directions.
 */
#include "host/cipher.h"

namespace pola {

KeystreamGenerator::KeystreamGenerator(uint32_t seed) {
    // Only the low byte of each word feeds the next: a cheap, fixed seeding.
    state_[0] = seed & 0x7FFFFFFFu;
    // Traced from kSeed 3529: word 0 is 3529, its low byte is 201, so word 1 is 201 × 69069 =
    // 13882869.
    for (int i = 1; i < kWords; ++i) state_[i] = (state_[i - 1] & 0xFFu) * 69069u;
}

void KeystreamGenerator::regenerate() {
    constexpr int kShift = 397;
    for (int k = 0; k < kWords; ++k) {
        uint32_t y = (state_[k] & 0x80000000u) | (state_[(k + 1) % kWords] & 0x7FFFFFFFu);
        // The state is replaced in place: from k = 227 on, the word 397 ahead has wrapped round to
        // one already replaced in this pass.
        state_[k] = state_[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
}

uint32_t KeystreamGenerator::next() {
    // index_ starts at kWords, so the first call regenerates, and the seeded words are never given
    // out as they stand.
    if (index_ >= kWords) regenerate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void TCipher::transform(std::string_view key) {
    if (key.empty()) key = defaultKey();
    size_t k = 0;
    for (char& b : data_) {
        b = static_cast<char>(static_cast<unsigned char>(b) ^ static_cast<unsigned char>(key[k]) ^
                              keystream_.nextByte());
        // The key repeats every key.size() bytes while the keystream moves one byte per data byte,
        // so a second transform on the same TCipher goes on with the keystream and does not undo
        // the first.
        if (++k == key.size()) k = 0;
    }
}

// "[ねこ#ぶた～?]]]"
std::string_view archiveKey() {
    static constexpr char k[] = "\x5B\x82\xCB\x82\xB1\x23\x82\xD4\x82\xBD\x81\x60\x3F\x5D\x5D\x5D";
    return {k, sizeof k - 1};
}

// "山川7qwEDC5'?8谷62ケgHホY~?ム"
std::string_view fileKey() {
    static constexpr char k[] =
        "\x8E\x52\x90\xEC\x37\x71\x77\x45\x44\x43\x35\x27\x3F\x38\x92\x4A\x36\x32\x83\x50\x67"
        "\x48\x83\x7A\x59\x7E\x3F\x83\x80";
    return {k, sizeof k - 1};
}

// "タbダオd47く5Y?む"
std::string_view defaultKey() {
    static constexpr char k[] =
        "\x83\x5E\x62\x83\x5F\x83\x49\x64\x34\x37\x82\xAD\x35\x59\x3F\x82\xDE";
    return {k, sizeof k - 1};
}

std::string encipherTextFile(std::string_view text) {
    if (text.empty()) return {};
    TCipher c;
    std::string& d = c.data();
    uint32_t n = static_cast<uint32_t>(text.size());
    d.reserve(4 + text.size());
    // Example: a 3-byte text gets 03 00 00 00 first, and these length bytes are enciphered along
    // with the text.
    for (int i = 0; i < 4; ++i) d += static_cast<char>((n >> (8 * i)) & 0xFF);
    d.append(text);
    c.transform(fileKey());
    return std::move(c.data());
}

std::string decipherTextFile(std::string bytes) {
    TCipher c(std::move(bytes));
    c.transform(fileKey());
    const std::string& d = c.data();
    if (d.size() < 4) return {};
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(d[i])) << (8 * i);
    size_t have = d.size() - 4;
    return d.substr(4, n < have ? n : have);
}

}  // namespace pola
