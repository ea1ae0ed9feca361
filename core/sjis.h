// Shift-JIS (code page 932) helpers shared by the whole runtime.
// A character is a lead byte 0x81-0x9F or 0xE0-0xFC with the byte after it,
// or any other single byte. Trail bytes may be 0x40-0xFC, so 0x5C ("\") is
// often the second half of a character and must never be taken for itself.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pola {

inline bool isLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool isLead(char c) {
    return isLead(static_cast<unsigned char>(c));
}

// Length in bytes of the character at p (1 or 2); a lead byte at the very end,
// or before a line break (which still ends its line), counts as 1.
inline size_t charLen(const char* p, const char* end) {
    return (isLead(*p) && p + 1 < end && p[1] != '\r' && p[1] != '\n') ? 2 : 1;
}

inline bool isTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// As charLen, but a lead byte whose next byte cannot be a trail byte stands alone
// (so a broken value cannot swallow the quote that ends its literal).
inline size_t charLenStrict(const char* p, const char* end) {
    return (isLead(*p) && p + 1 < end && isTrail(static_cast<unsigned char>(p[1]))) ? 2 : 1;
}

// The text without the spaces and control bytes (<= 0x20) at both ends. Such
// bytes are never the second half of a character, so no character is cut.
inline std::string_view trimBlanksView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}
inline std::string trimBlanks(std::string_view s) {
    return std::string(trimBlanksView(s));
}

// The first CR or LF at or after from (npos: none). Neither is ever the second
// half of a character. (A plain scan: the library's search for one of a set
// of bytes asks about each byte in turn.)
inline size_t lineBreakAt(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] == '\r' || s[i] == '\n') return i;
    return std::string_view::npos;
}

// The text up to its first NUL byte.
inline std::string_view untilNul(std::string_view s) {
    const void* nul = s.empty() ? nullptr : std::memchr(s.data(), 0, s.size());
    return nul ? s.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

// Where the line after the one ending at j (its line break, or the text's
// end) begins: past CR LF, a lone CR or a lone LF.
inline size_t afterLineBreak(std::string_view text, size_t j) {
    const size_t n = text.size();
    return j < n ? j + (j + 1 < n && text[j] == '\r' && text[j + 1] == '\n' ? 2 : 1) : n;
}

// Calls f(line) for each line of text: a line ends at CR LF, a lone CR or a
// lone LF, and a line break at the very end opens no further line.
template <typename F>
void eachLine(std::string_view text, F&& f) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t j = lineBreakAt(text, i);
        if (j == std::string_view::npos) j = n;
        f(text.substr(i, j - i));
        i = afterLineBreak(text, j);
    }
}

// The number of lines eachLine gives, counted without walking them one by one.
size_t lineCount(std::string_view text);

// ASCII letters made lower case (options, type names, file extensions).
inline std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Number of characters in a text.
size_t charCount(std::string_view s);
// The same, and whether the text ends in a lead byte that stands alone (the
// character it begins takes the next byte once one is added).
size_t charCountEnding(std::string_view s, bool& loneLead);
// The byte where character n (from 0) begins, s.size() past the last: a lead
// byte takes the byte after it whatever that is (a lead byte at the very end
// stands alone), as charCount counts. Whole blocks are stepped over at once.
size_t skipChars(std::string_view s, size_t n);
// Where the last n characters begin (0 when the text has no more than n): the
// same as skipChars(s, charCount(s) - n), found from the text's end, so a long
// text's last characters are found without walking the whole text.
size_t lastCharsStart(std::string_view s, size_t n);
// Where every kEvery-th character of a long text begins, so that a character
// far into it is a jump and a short walk away (a text read by position in a
// loop, MID(S,I,1), is not walked from its start every time).
struct CharMarks {
    static constexpr size_t kEvery = 256;
    // (a shorter text is stepped through about as quickly as the marks are looked up)
    static constexpr size_t kLongText = 4096;
    std::vector<uint32_t> at;  // at[k]: the byte where character k * kEvery begins
};
// The marks of a text (none for one of 4 GiB or more).
CharMarks markChars(std::string_view s);
// skipChars, from the nearest mark before character n when marks are given
// (they must be the marks of s).
size_t skipChars(std::string_view s, size_t n, const CharMarks* marks);
// charCount, from the last mark when marks are given (they must be the marks of s).
size_t charCount(std::string_view s, const CharMarks* marks);
// Whether text scans use the processor's 32-byte instructions (when it has
// them); tests turn them off to check the 16-byte path as well.
extern std::atomic<bool> wideSimdOn;
inline bool wideSimd() {
    return wideSimdOn.load(std::memory_order_relaxed);
}
void allowWideSimd(bool allow);
// The first character boundary at or after target, walking from the boundary b
// (as repeated charLen steps would find it).
size_t nextBoundary(const char* base, size_t b, size_t target, size_t size);

// Conversions at the edges of the runtime. Bytes that have no counterpart get a
// fixed substitute instead of failing: "?" towards CP932, U+FFFD towards UTF-8.
std::string toUtf8(std::string_view cp932);
std::string fromUtf8(std::string_view utf8);
// Strict conversion: false when some character has no CP932 form.
bool fromUtf8Strict(std::string_view utf8, std::string& out, size_t* badOffset = nullptr);
bool isValidUtf8(std::string_view s);
// Where the first byte that does not belong to valid UTF-8 stands (npos: none).
size_t firstInvalidUtf8(std::string_view s);
bool utf8ConverterAvailable();

// The half-width reading of full-width ASCII letters, digits and signs (and the
// ideographic space); every other character is kept. Used when a text is read as a number.
std::string toHalfAscii(std::string_view s);

// Big-endian 16-bit code of the double-byte character at p.
inline unsigned code16(const char* p) {
    return (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]);
}

}  // namespace pola
