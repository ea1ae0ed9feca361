// The Shift-JIS text layer shared by the text modules: stepping through
// characters, searching that only ever matches at the start of a character,
// character/byte position conversions, the plain-integer reading of arguments,
// and the width, kana and case mappings in code page 932.
//
// A character is a lead byte 0x81-0x9F or 0xE0-0xFC with the byte after it, or
// any other single byte; a lead byte at the very end is a character of its own.
// Trail bytes run from 0x40 to 0xFC, so "\" (0x5C) is the second half of 表, ソ
// and 能: nothing here ever matches, splits or case-maps inside a character.
// Every function works on the whole length of its input (NUL bytes included).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sjis.h"

namespace pola::jstr {

constexpr size_t npos = std::string_view::npos;

// The largest text a command builds on request (repeats, padding, buffers).
constexpr uint64_t kMaxTextBytes = uint64_t{1} << 30;
// Throws the system's memory error when a text of that many bytes may not be built.
void checkSize(uint64_t bytes);

// ---------------------------------------------------------------- characters

// Length in bytes (1 or 2) of the character that starts at byte i (i < s.size()).
inline size_t charLenAt(std::string_view s, size_t i) {
    return (isLead(s[i]) && i + 1 < s.size()) ? 2 : 1;
}
inline size_t nextChar(std::string_view s, size_t i) {
    return i + charLenAt(s, i);
}

// The text up to its first NUL byte.
std::string_view untilNul(std::string_view s);

// Byte offset where the character with 0-based index `index` starts (s.size() past the end).
size_t byteOfChar(std::string_view s, size_t index);
// Number of characters that start before byte `offset`.
size_t charsBefore(std::string_view s, size_t offset);
// Whether a character starts at byte `offset` (the end counts as a boundary).
bool isBoundary(std::string_view s, size_t offset);

// Characters p .. p+c-1 (1-based; positions below 1 are not clamped, so they
// only shorten the slice). c <= 0 gives an empty view.
// (marks: the marks of s, when it has them)
std::string_view charSlice(std::string_view s, long long p, long long c,
                           const CharMarks* marks = nullptr);

// Whether the character [p, p+len) occurs, as a whole character, in `set`.
bool charInSet(std::string_view set, std::string_view ch);

// ---------------------------------------------------------------- searching

// First match of needle at a character boundary at or after byte `from`, which
// must itself be a boundary. An empty needle matches at `from`. npos when absent.
size_t find(std::string_view hay, std::string_view needle, size_t from = 0);
// The search from a 1-based byte position n: advance n-1 bytes a character at a
// time, then search. npos when the text is shorter than n bytes.
size_t findFromPosition(std::string_view hay, std::string_view needle, long long n);
// Non-overlapping occurrences (0 for an empty needle).
size_t count(std::string_view hay, std::string_view needle);
// Every occurrence replaced; replaced text is never searched again. An empty
// needle leaves the text unchanged.
std::string replaceAll(std::string_view hay, std::string_view needle, std::string_view repl);
// Only the k-th occurrence (1-based) replaced; unchanged when there are fewer
// than k or k < 1. An empty needle with k >= 1 puts repl before everything.
std::string replaceNth(std::string_view hay, std::string_view needle, std::string_view repl,
                       long long k);
// Pieces between delimiters. Consecutive delimiters give empty pieces, a
// delimiter at the very end opens no further piece, an empty text gives none.
// An empty delimiter splits into single characters.
std::vector<std::string> split(std::string_view text, std::string_view delim);
// The same pieces, viewed in the text.
std::vector<std::string_view> splitViews(std::string_view text, std::string_view delim);

// ---------------------------------------------------------------- numbers

// A plain integer: optional leading spaces, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may
// follow, and the value must fit a signed 32-bit integer.
std::optional<int32_t> readPlainInt(std::string_view s);
inline int32_t plainInt(std::string_view s, int32_t fallback) {
    auto v = readPlainInt(s);
    return v ? *v : fallback;
}
// A number truncated toward zero for use as a count or position; out-of-range
// values are clamped to +-2^62 and NaN counts as 0.
long long truncCount(long double v);

// ---------------------------------------------------------------- mappings

// Half-width: full-width ASCII, space and katakana to their half-width forms
// (ガ becomes ｶﾞ); characters without one are kept.
std::string toHalfWidth(std::string_view s);
// Full-width: ASCII, space and half-width katakana to full-width ("\" becomes
// ￥); a half-width kana followed by a voiced or semi-voiced mark becomes one kana.
std::string toFullWidth(std::string_view s);
std::string toHiragana(std::string_view s);
std::string toKatakana(std::string_view s);
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// The half-width form of one double-byte character code (1 or 2 bytes), or
// empty when it has none.
std::string halfOfCode(unsigned code);
// The full-width code of one single byte (ASCII or half-width kana), 0 if none.
unsigned fullOfByte(unsigned char b);

inline bool isHiraganaCode(unsigned code) {
    return code >= 0x829F && code <= 0x82F1;
}
inline bool isKatakanaCode(unsigned code) {
    return code >= 0x8340 && code <= 0x839D;
}

// ---------------------------------------------------------------- paths

// Resolves a relative path or URL against a base folder; the components are
// separated by `sep` (a whole character).
std::string expandRelative(std::string_view rel, std::string_view base, std::string_view sep);

}  // namespace pola::jstr
