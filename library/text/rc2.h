// The 64-bit block cipher with a variable key and an effective key size
// (RFC 2268), chained block by block with the previous cipher block (CBC) and
// padded to whole blocks (each padding byte holds the padding's length), and
// the password texts of "暗号化"/"復号化": the key is the first five bytes of
// the MD5 digest of the password, 40 effective key bits, a zero start vector.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pola::rc2 {

class BlockCipher {
  public:
    // key: 1 to 128 bytes; effectiveBits: 1 to 1024.
    BlockCipher(std::string_view key, int effectiveBits);
    void encrypt(uint8_t block[8]) const;
    void decrypt(uint8_t block[8]) const;

  private:
    std::array<uint16_t, 64> k_;
};

using Vector = std::array<uint8_t, 8>;

std::string cbcEncrypt(const BlockCipher& cipher, const Vector& iv, std::string_view plain);
// False when the length is not a whole number of blocks or the padding is not
// well formed (a wrong key, almost always).
bool cbcDecrypt(const BlockCipher& cipher, const Vector& iv, std::string_view data,
                std::string& plain);

// The key a password gives (five bytes).
std::string passwordKey(std::string_view password);
std::string encryptWithPassword(std::string_view plain, std::string_view password);
bool decryptWithPassword(std::string_view data, std::string_view password, std::string& plain);

}  // namespace pola::rc2
