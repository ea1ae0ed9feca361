#include "core/sjis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/iconv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pola {

namespace {
// The width of the character a byte begins: 2 for lead bytes, 1 for the rest.
struct LeadTable {
    unsigned char width[256];
    LeadTable() {
        for (int b = 0; b < 256; ++b) width[b] = isLead(static_cast<unsigned char>(b)) ? 2 : 1;
    }
};
const LeadTable kLead;
}  // namespace

// Counting characters works on bit masks of 64 bytes at a time. A lead-range
// byte begins a character unless the byte before it began one, so within a run
// of lead-range bytes (counted from the first byte after one that is not in the
// lead range) the bytes at even places begin characters and the bytes at odd
// places, together with the byte after a run of odd length, are second halves.
// Every character that begins with a lead byte has exactly one second half,
// except a lead byte at the very end of the text.
namespace {

constexpr uint64_t kEvenBits = 0x5555555555555555ULL;
constexpr uint64_t kOddBits = ~kEvenBits;

inline unsigned popcount64(uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#endif
}

// Eight bytes as a little-endian word (byte k in bits 8k..8k+7).
inline uint64_t loadWord(const unsigned char* p) {
    uint64_t w;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, 8);
    } else {
        w = 0;
        for (int k = 7; k >= 0; --k) w = (w << 8) | p[k];
    }
    return w;
}

// Bit k set when byte k of the word is in the lead range 0x81-0x9F or 0xE0-0xFC.
// The low seven bits of each byte are compared with the edges of both ranges by
// adding to 0x80, so no carry crosses into the next byte; the nested answers
// "at least 01, 20, 60, 7D" combine by exclusive or into the two bands.
inline unsigned leadBits8(uint64_t w) {
    constexpr uint64_t k7F = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;
    const uint64_t y = w & k7F;
    const uint64_t bands = (y + 0x7F7F7F7F7F7F7F7FULL) ^ (y + 0x6060606060606060ULL) ^
                           (y + 0x2020202020202020ULL) ^ (y + 0x0303030303030303ULL);
    const uint64_t flags = (bands & w & kHigh) >> 7;  // bit 0 of each byte
    return static_cast<unsigned>((flags * 0x0102040810204080ULL) >> 56);
}

// The lead-range bytes among the n (<= 64) bytes at p, without reading past them.
inline uint64_t leadBitsPortable(const unsigned char* p, size_t n) {
    uint64_t m = 0;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) m |= static_cast<uint64_t>(leadBits8(loadWord(p + k))) << k;
    if (k == n) return m;
    if (n >= 8) {
        // the last word ends with the text; its bytes already seen are shifted out
        const unsigned tail = leadBits8(loadWord(p + n - 8)) >> (8 - (n - k));
        return m | static_cast<uint64_t>(tail) << k;
    }
    uint64_t w = 0;
    for (size_t j = 0; j < n; ++j) w |= static_cast<uint64_t>(p[j]) << (8 * j);
    return leadBits8(w);
}

#if defined(__SSE2__)
// The lead-range bytes of 16 bytes. After flipping the top bit the bytes
// compare as signed numbers, lead bytes being 1-31 and 96-124; "greater than
// 0, 31, 95, 124" are nested, so their exclusive or is the two bands.
inline unsigned leadBits16(__m128i bytes) {
    const __m128i x = _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i lo =
        _mm_xor_si128(_mm_cmpgt_epi8(x, _mm_setzero_si128()), _mm_cmpgt_epi8(x, _mm_set1_epi8(31)));
    const __m128i hi =
        _mm_xor_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(95)), _mm_cmpgt_epi8(x, _mm_set1_epi8(124)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_xor_si128(lo, hi)));
}
// As leadBitsPortable for a whole block of 64 bytes.
inline uint64_t leadBits64(const unsigned char* p) {
    auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    const uint64_t low = leadBits16(at(0)) | leadBits16(at(16)) << 16;
    const uint64_t high = leadBits16(at(32)) | leadBits16(at(48)) << 16;
    return low | high << 32;
}
#else
inline uint64_t leadBits64(const unsigned char* p) {
    return leadBitsPortable(p, 64);
}
#endif

// Where the n-th set bit of bits is (from 0; n below their count): whole bytes
// are stepped over by their counts, then the bits of one.
inline unsigned nthBit(uint64_t bits, size_t n) {
    unsigned at = 0;
    for (size_t c; n >= (c = popcount64(bits & 0xFF)); bits >>= 8, at += 8) n -= c;
    for (; n > 0; --n) bits &= bits - 1;
    return at + static_cast<unsigned>(__builtin_ctzll(bits));
}

// The lead bytes that begin a character, given the lead-range bytes of a block
// and whether the last byte of the block before began one (`carry`, 0 or 1).
// Adding the starts of the runs that begin at even places to the mask carries
// through each such run and clears it, which separates those runs from the ones
// beginning at odd places. A run going on from the block before begins at an
// odd place when its first byte here is the second half of a character.
inline uint64_t charStarts(uint64_t lead, uint64_t carry) {
    const uint64_t starts = lead & ~(lead << 1);
    const uint64_t evenStarts = starts & kEvenBits & ~(lead & carry);
    const uint64_t evenRuns = lead & ~(lead + evenStarts);
    return (evenRuns & kEvenBits) | (lead & ~evenRuns & kOddBits);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define POLA_WIDE_SIMD 1
// The same masks 32 bytes at a time, on processors that have the instructions
// (chosen once at run time; the 16-byte path stays for the others).
[[gnu::target("avx2")]] inline unsigned leadBits32(__m256i bytes) {
    const __m256i x = _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i lo = _mm256_xor_si256(_mm256_cmpgt_epi8(x, _mm256_setzero_si256()),
                                        _mm256_cmpgt_epi8(x, _mm256_set1_epi8(31)));
    const __m256i hi = _mm256_xor_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(95)),
                                        _mm256_cmpgt_epi8(x, _mm256_set1_epi8(124)));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_xor_si256(lo, hi)));
}
[[gnu::target("avx2")]] inline uint64_t leadBits64Wide(const unsigned char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return leadBits32(low) | static_cast<uint64_t>(leadBits32(high)) << 32;
}
// charCount for a text of 64 bytes or more.
[[gnu::target("avx2,popcnt")]] size_t charCountWide(const unsigned char* p, size_t size,
                                                    bool& loneLead) {
    size_t leads = 0, i = 0;
    uint64_t carry = 0, starts = 0;
    for (; size - i >= 64; i += 64) {
        starts = charStarts(leadBits64Wide(p + i), carry);
        leads += static_cast<size_t>(__builtin_popcountll(starts));
        carry = starts >> 63;
    }
    if (i < size) {
        starts = charStarts(leadBits64Wide(p + size - 64) >> (64 - (size - i)), carry);
        leads += static_cast<size_t>(__builtin_popcountll(starts));
    }
    const size_t lastIsLead = (starts >> ((size - 1) & 63)) & 1;
    loneLead = lastIsLead;
    return size - leads + lastIsLead;
}
// skipChars over whole blocks, 64 bytes at a time: where character n begins
// (found), or the byte reached, with n less the characters that begin before
// it and the carry there.
[[gnu::target("avx2,popcnt")]] size_t skipBlocksWide(const unsigned char* p, size_t size, size_t& n,
                                                     uint64_t& carry, bool& found) {
    size_t i = 0;
    while (size - i > 64) {
        const uint64_t starts = charStarts(leadBits64Wide(p + i), carry);
        const uint64_t begins = ~((starts << 1) | carry);
        const size_t begin = static_cast<size_t>(__builtin_popcountll(begins));
        if (n < begin) {
            found = true;
            return i + nthBit(begins, n);
        }
        n -= begin;
        carry = starts >> 63;
        i += 64;
    }
    return i;
}
#endif

bool detectWide() {
#if defined(POLA_WIDE_SIMD)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}
const bool haveWide = detectWide();
}  // namespace

std::atomic<bool> wideSimdOn{haveWide};

void allowWideSimd(bool allow) {
    wideSimdOn.store(allow && haveWide, std::memory_order_relaxed);
}

size_t lineCount(std::string_view text) {
    const size_t n = text.size();
    if (n == 0) return 0;
    // CR LF, a lone CR and a lone LF each end a line, and a last line without
    // a break is a line too (counted without a branch, so the loop runs many
    // bytes at a time)
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t breaks = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time, each block with the byte after it
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 < n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf), lone);
        breaks += popcount64(static_cast<uint64_t>(_mm_movemask_epi8(ends)));
    }
#endif
    for (; i + 1 < n; ++i)
        breaks += static_cast<size_t>(s[i] == '\n') +
                  static_cast<size_t>((s[i] == '\r') & (s[i + 1] != '\n'));
    // (the last byte ends the last line, as a break or as its last character)
    return breaks + 1;
}

size_t charCount(std::string_view s) {
    bool loneLead;
    return charCountEnding(s, loneLead);
}

size_t charCountEnding(std::string_view s, bool& loneLead) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t size = s.size();
    loneLead = false;
    if (size == 0) return 0;
#if defined(POLA_WIDE_SIMD)
    if (size >= 64 && wideSimd()) return charCountWide(p, size, loneLead);
#endif
    size_t leads = 0, i = 0;
    uint64_t carry = 0, starts = 0;
    for (; size - i >= 64; i += 64) {
        starts = charStarts(leadBits64(p + i), carry);
        leads += popcount64(starts);
        carry = starts >> 63;
    }
    if (i < size) {
        // the rest: a block ending with the text, less the bytes already counted
        const uint64_t lead =
            size >= 64 ? leadBits64(p + size - 64) >> (64 - (size - i)) : leadBitsPortable(p, size);
        starts = charStarts(lead, carry);
        leads += popcount64(starts);
    }
    // every lead byte has a second half but a lead byte at the very end, which stands alone
    const size_t lastIsLead = (starts >> ((size - 1) & 63)) & 1;
    loneLead = lastIsLead;
    return size - leads + lastIsLead;
}

// A byte that cannot begin a two-byte character ends the character it belongs
// to (as its only byte or its second half), so a character begins right after
// it. From such a place, characters are walked forward as from the start; the
// text is gone through backwards, one such stretch at a time.
size_t lastCharsStart(std::string_view s, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t end = s.size();  // a character begins here (or the text ends)
    while (n > 0 && end > 0) {
        size_t from = end - 1;
        while (from > 0 && isLead(p[from - 1])) --from;
        // the characters beginning in [from, end): counted, then, when they are
        // enough, walked again to the one wanted
        size_t count = 0;
        for (size_t i = from; i < end; i += isLead(p[i]) && i + 1 < s.size() ? 2 : 1) ++count;
        if (count >= n) {
            size_t i = from;
            for (size_t k = count - n; k > 0; --k) i += isLead(p[i]) && i + 1 < s.size() ? 2 : 1;
            return i;
        }
        n -= count;
        end = from;
    }
    return end;
}

size_t skipChars(std::string_view s, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t size = s.size();
    size_t i = 0;
    uint64_t carry = 0;  // (the block's first byte is the second half of a character)
    // whole blocks of 64 bytes while more text follows them (so that a lead
    // byte at a block's end has its second half): the characters that begin
    // in a block are its bytes less the second halves in it
#if defined(POLA_WIDE_SIMD)
    if (size > 128 && wideSimd()) {
        bool found = false;
        i = skipBlocksWide(p, size, n, carry, found);
        if (found) return i;
    }
#endif
    while (size - i > 64) {
        const uint64_t starts = charStarts(leadBits64(p + i), carry);
        const uint64_t begins = ~((starts << 1) | carry);
        const size_t begin = popcount64(begins);
        if (n < begin) return i + nthBit(begins, n);
        n -= begin;
        carry = starts >> 63;
        i += 64;
    }
    i += carry;
    while (n > 0 && i < size) {
        i += (isLead(p[i]) && i + 1 < size) ? 2 : 1;
        --n;
    }
    return i < size ? i : size;
}

CharMarks markChars(std::string_view s) {
    CharMarks m;
    const size_t size = s.size();
    if (size == 0 || size >= 0xFFFFFFFFu) return m;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, begun = 0;  // the characters that begin before byte i
    size_t next = 0;          // the character the next mark is for
    uint64_t carry = 0;
    // whole blocks while more text follows them, as skipChars steps over them
    // (a mark is at most one per block: marks are farther apart than a block)
    static_assert(CharMarks::kEvery > 64);
    while (size - i > 64) {
        const uint64_t starts = charStarts(leadBits64(p + i), carry);
        const uint64_t begins = ~((starts << 1) | carry);
        const size_t n = popcount64(begins);
        if (begun + n > next) {
            m.at.push_back(static_cast<uint32_t>(i + nthBit(begins, next - begun)));
            next += CharMarks::kEvery;
        }
        begun += n;
        carry = starts >> 63;
        i += 64;
    }
    for (i += carry; i < size; ++begun) {
        if (begun == next) {
            m.at.push_back(static_cast<uint32_t>(i));
            next += CharMarks::kEvery;
        }
        i += (isLead(p[i]) && i + 1 < size) ? 2 : 1;
    }
    return m;
}

size_t charCount(std::string_view s, const CharMarks* marks) {
    if (!marks || marks->at.empty()) return charCount(s);
    return (marks->at.size() - 1) * CharMarks::kEvery + charCount(s.substr(marks->at.back()));
}

size_t skipChars(std::string_view s, size_t n, const CharMarks* marks) {
    if (!marks || marks->at.empty()) return skipChars(s, n);
    const size_t k = std::min(n / CharMarks::kEvery, marks->at.size() - 1);
    const size_t from = marks->at[k];
    return from + skipChars(s.substr(from), n - k * CharMarks::kEvery);
}

size_t nextBoundary(const char* base, size_t b, size_t target, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(base);
    while (b < target) {
        if (b + 1 >= size) return b + 1;
        b += kLead.width[p[b]];
    }
    return b;
}

namespace {

Iconv& toU8() {
    static Iconv c("UTF-8", "CP932");
    return c;
}
Iconv& fromU8() {
    static Iconv c("CP932", "UTF-8");
    return c;
}

bool allAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string toUtf8(std::string_view s) {
    if (allAscii(s)) return std::string(s);
    return toU8().run(s, "\xEF\xBF\xBD",
                      [&](size_t at) { return charLenStrict(s.data() + at, s.data() + s.size()); });
}

// An invalid UTF-8 sequence is passed over as far as it looked valid, so the
// character after it is read again.
size_t utf8Skip(std::string_view s, size_t at) {
    unsigned char c = s[at];
    size_t want = c >= 0xC2 && c <= 0xDF   ? 1
                  : c >= 0xE0 && c <= 0xEF ? 2
                  : c >= 0xF0 && c <= 0xF4 ? 3
                                           : 0;
    size_t k = 1;
    while (k <= want && at + k < s.size() && (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80)
        ++k;
    return k;
}

std::string fromUtf8(std::string_view s) {
    if (allAscii(s)) return std::string(s);
    return fromU8().run(s, "?", [&](size_t at) { return utf8Skip(s, at); });
}

bool utf8ConverterAvailable() {
    return toU8().ok() && fromU8().ok();
}

bool fromUtf8Strict(std::string_view s, std::string& out, size_t* badOffset) {
    if (allAscii(s)) {
        out.assign(s);
        return true;
    }
    out = fromU8().run(s, "", [&](size_t at) {
        if (badOffset) *badOffset = at;
        return Iconv::kStop;
    });
    return !fromU8().stopped();
}

size_t firstInvalidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        size_t len;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view s) {
    return firstInvalidUtf8(s) == std::string_view::npos;
}

namespace {
// CP932 codes of the full-width forms of ASCII 0x21-0x7E, built once from the
// Unicode full-width block so the table cannot drift from the converter.
struct HalfTable {
    std::array<char, 65536> map{};
    HalfTable() {
        for (unsigned a = 0x21; a <= 0x7E; ++a) {
            unsigned u = 0xFF01 + (a - 0x21);
            std::string u8;
            u8 += static_cast<char>(0xE0 | (u >> 12));
            u8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            u8 += static_cast<char>(0x80 | (u & 0x3F));
            std::string sj;
            if (fromUtf8Strict(u8, sj) && sj.size() == 2)
                map[code16(sj.data())] = static_cast<char>(a);
        }
        map[0x8140] = ' ';   // ideographic space
        map[0x818F] = '\\';  // yen sign
        map[0x8160] = '~';
        map[0x8168] = '"';
        map[0x8166] = '\'';
        map[0x8165] = '`';
    }
};
const HalfTable& halfTable() {
    static HalfTable t;
    return t;
}
}  // namespace

std::string toHalfAscii(std::string_view s) {
    const auto& t = halfTable();
    std::string out;
    out.reserve(s.size());
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        size_t n = charLen(p, e);
        if (n == 2) {
            char c = t.map[code16(p)];
            if (c) {
                out += c;
            } else {
                out.append(p, 2);
            }
        } else {
            out += *p;
        }
        p += n;
    }
    return out;
}

}  // namespace pola
