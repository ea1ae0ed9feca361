// The system's own stream cipher: packed-archive entries and the enciphered
// text files are XORed with a key repeated over the data and with a keystream
// that is the same in every run, so files made by one runtime open in another.
//
// The keystream comes from a 32-bit twisted generalised feedback generator
// (624 words of state) seeded in the system's own way; each cipher starts a
// fresh keystream, so the transform is its own inverse.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pola {

class KeystreamGenerator {
  public:
    explicit KeystreamGenerator(uint32_t seed);
    uint32_t next();
    // The keystream byte: the top eight bits of the next word.
    unsigned char nextByte() { return static_cast<unsigned char>(next() >> 24); }

  private:
    static constexpr int kWords = 624;
    uint32_t state_[kWords];
    int index_ = kWords;
    void regenerate();
};

// An in-memory byte buffer with the one operation that enciphers it.
class TCipher {
  public:
    TCipher() : keystream_(kSeed) {}
    explicit TCipher(std::string content) : data_(std::move(content)), keystream_(kSeed) {}
    std::string& data() { return data_; }
    const std::string& data() const { return data_; }
    // Every byte i: byte XOR key[i mod key length] XOR the next keystream byte.
    // An empty key means the built-in default key.
    void transform(std::string_view key);

    static constexpr uint32_t kSeed = 3529;

  private:
    std::string data_;
    KeystreamGenerator keystream_;
};

// The built-in keys (Shift-JIS bytes).
std::string_view archiveKey();
std::string_view fileKey();
std::string_view defaultKey();

// The bytes of an enciphered text file: the 4-byte little-endian length and
// the text, transformed under the file key (an empty text gives no bytes).
std::string encipherTextFile(std::string_view text);
// The text of an enciphered text file. A length that claims more than the file
// holds gives the bytes that are there (nothing is allocated for the claim).
std::string decipherTextFile(std::string bytes);

}  // namespace pola
