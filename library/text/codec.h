// Character codes and encodings: the Japanese legacy encodings (Shift-JIS,
// EUC-JP, ISO-2022-JP), UTF-8 and UTF-16, encoding detection, Base64, mail
// header words, and the digests MD5, CRC-16 and CRC-32.
//
// Every conversion has a defined result for any input: bytes that have no
// counterpart in the target become a fixed substitute ("?" for a stray byte,
// the geta mark 〓 for a double-byte character outside JIS X 0208).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pola::codec {

// What a text looks like to the detector.
enum Code : int {
    kUndecided = 0,  // plain ASCII so far
    kBinary = 1,
    kJisNew = 2,  // ESC $ B
    kJisOld = 3,  // ESC $ @
    kEuc = 4,
    kSjis = 5,
    kEucOrSjis = 6,
};

// The byte-statistics detector (codes 0 to 6).
int detect(std::string_view s);

// Whether a text should be read as UTF-8 by the detecting converters: it is
// valid UTF-8 with non-ASCII bytes, and either holds a character of three or
// more bytes (every kana and kanji) or would otherwise be taken for EUC-JP or
// Shift-JIS and converted. Texts the detector cannot decide (half-width
// katakana pairs that happen to form UTF-8) stay as they are.
bool readsAsUtf8(std::string_view s);

// The code of an encoding name as 文字コード変換 takes it: "EUC" 4, "JIS" 2, else 5.
int codeOfName(std::string_view name);

// Plain conversions between the three Japanese encodings (no detection).
std::string sjisToEuc(std::string_view s);
std::string eucToSjis(std::string_view s);
std::string sjisToJis(std::string_view s);
std::string eucToJis(std::string_view s);
std::string jisToSjis(std::string_view s);
std::string jisToEuc(std::string_view s);
// From one code (2 to 5) to another; equal codes (JIS old and new count as one) copy.
std::string convert(std::string_view s, int from, int to);

// Detects the text's encoding and converts it to the target (kSjis, kEuc or
// kJisNew). Undecided, binary and ambiguous texts, and texts already in the
// target encoding, come back unchanged; UTF-8 text is converted from UTF-8.
std::string convertDetected(std::string_view s, int target);

// UTF-8 and UTF-16 through the platform converter. Invalid or unmappable
// input gets a substitute: "?" towards Shift-JIS, U+FFFD towards Unicode.
// A leading byte-order mark is dropped when reading UTF-8 or UTF-16.
std::string sjisToUtf8(std::string_view s);
std::string utf8ToSjis(std::string_view s);
std::string sjisToUtf16le(std::string_view s);
std::string utf16leToSjis(std::string_view s);
// False when the platform has no converter for the pair (never for bad input).
bool utf8Available();

// Base64 with "=" padding, as one line.
std::string base64Encode(std::string_view bytes);
// Characters outside the alphabet are ignored; "=" closes the current group
// of four; a partial last group gives as many whole bytes as its bits hold.
std::string base64Decode(std::string_view text);

// Mail header words ("=?ISO-2022-JP?B?…?=") for the runs of double-byte characters.
std::string mailHeaderEncode(std::string_view sjis);
std::string mailHeaderDecode(std::string_view header);

// Cuts the first message (through its "." line) out of a mailbox text; the
// rest stays in box.
std::string mailboxCut(std::string& box);

// Binary fields inside a text, little-endian, by the upper-case names of their
// types: CHAR and BYTE are one byte wide, WORD two, DWORD and INT four.
// The width of a type; 0 for any other name.
int binaryWidth(std::string_view type);
// The unsigned number in the width bytes at s[at] (they must be there).
uint32_t readLittleEndian(std::string_view s, size_t at, int width);
// The bytes of a number, truncated toward zero, for BYTE (taken modulo 256),
// INT (a signed 32-bit number), WORD and DWORD (0 to 2^32-1; a WORD keeps the
// low two bytes). false when it is not finite or lies outside that range.
bool numberBytes(std::string_view type, long double x, std::string& bytes);

// Digests.
std::string md5Hex(std::string_view bytes);
uint16_t crc16(std::string_view bytes);
uint32_t crc32(std::string_view bytes);

}  // namespace pola::codec
