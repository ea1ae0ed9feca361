#include "library/text/jstring.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pola::jstr {

void checkSize(uint64_t bytes) {
    if (bytes > kMaxTextBytes) throw PlainError("メモリが足りません");
}

// ---------------------------------------------------------------- characters

std::string_view untilNul(std::string_view s) {
    return pola::untilNul(s);
}

size_t byteOfChar(std::string_view s, size_t index) {
    return skipChars(s, index);
}

size_t charsBefore(std::string_view s, size_t offset) {
    // which bytes start characters depends only on the bytes before them, so the
    // characters starting before offset are those of the text cut there (a lead
    // byte just before the cut counts once either way)
    return charCount(s.substr(0, offset < s.size() ? offset : s.size()));
}

bool isBoundary(std::string_view s, size_t offset) {
    if (offset >= s.size()) return offset == s.size();
    size_t i = 0;
    while (i < offset) i = nextChar(s, i);
    return i == offset;
}

std::string_view charSlice(std::string_view s, long long p, long long c, const CharMarks* marks) {
    if (c <= 0) return {};
    // Characters numbered i are kept when p <= i <= p + c - 1.
    long long last = (p > (1LL << 62) - c) ? (1LL << 62) : p + c - 1;
    if (last < 1) return {};
    long long first = p < 1 ? 1 : p;
    if (first > last) return {};
    const size_t b = skipChars(s, static_cast<size_t>(first - 1), marks);
    const std::string_view rest = s.substr(b);
    const size_t count = static_cast<size_t>(last - first + 1);
    // (a character takes a byte at least: as many as there are bytes left is
    // the whole rest, which "the rest of the text" asks for without walking it)
    if (count >= rest.size()) return rest;
    if (marks) return rest.substr(0, skipChars(s, static_cast<size_t>(last), marks) - b);
    return rest.substr(0, skipChars(rest, count));
}

bool charInSet(std::string_view set, std::string_view ch) {
    if (ch.empty()) return false;
    for (size_t i = 0; i < set.size();) {
        size_t n = charLenAt(set, i);
        if (set.substr(i, n) == ch) return true;
        i += n;
    }
    return false;
}

// ---------------------------------------------------------------- searching

namespace {

// Whether the needle's last character is a lead byte standing alone; such a
// needle matches only at the very end of a text, where the lead byte is alone too.
// The last byte begins a character when the run of lead-range bytes it ends is odd.
bool endsWithLoneLead(std::string_view needle) {
    size_t run = 0;
    while (run < needle.size() && isLead(needle[needle.size() - 1 - run])) ++run;
    return run % 2 == 1;
}

// Needles up to this length are searched by their first and last bytes; longer
// ones by the library search, whose time stays linear in any text.
constexpr size_t kShortNeedle = 32;

// Whether the n bytes at a and b agree: the middle of a short needle, compared
// a word at a time (the last word may overlap the one before).
inline bool sameBytes(const char* a, const char* b, size_t n) {
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n >= 8) {
        for (; n > 8; a += 8, b += 8, n -= 8)
            if (word(a) != word(b)) return false;
        return word(a + n - 8) == word(b + n - 8);
    }
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (size_t k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

size_t bytesAtNarrow(const char* base, size_t size, size_t from, std::string_view needle);

#if defined(__x86_64__) && defined(__GNUC__)
#define POLA_WIDE_SIMD 1
// The places among the 32 at p where the needle's first and last bytes (m
// apart less one) both agree. (Vectors are made here, not passed: a caller
// built for other processors would pass them differently.)
[[gnu::target("avx2")]] inline uint32_t wideCandidates(const char* p, size_t m, char first,
                                                       char last) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m - 1));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(first)),
                                              _mm256_cmpeq_epi8(b, _mm256_set1_epi8(last)))));
}

// As the 16-byte search below, 32 places at a time.
[[gnu::target("avx2")]] size_t bytesAtWide(const char* base, size_t size, size_t from,
                                           std::string_view needle) {
    const size_t m = needle.size();
    const char* mid = needle.data() + 1;
    const char first = needle[0], last = needle[m - 1];
    auto matchIn = [&](size_t j, uint32_t mask) {
        for (; mask; mask &= mask - 1) {
            size_t c = j + static_cast<size_t>(std::countr_zero(mask));
            if (sameBytes(base + c + 1, mid, m - 2)) return c;
        }
        return npos;
    };
    const size_t lastStart = size - m;  // (the caller makes sure it is from + 31 or more)
    size_t j = from;
    for (; j + 31 <= lastStart; j += 32)
        if (size_t c = matchIn(j, wideCandidates(base + j, m, first, last)); c != npos) return c;
    if (j > lastStart) return npos;
    // the last places: one block ending at the last place, less those looked at
    const size_t k = lastStart - 31;
    return matchIn(k, wideCandidates(base + k, m, first, last) & (~0u << (j - k)));
}
#endif

// The first place at or after `from` where the needle's bytes occur, wherever a
// character begins or not; npos when absent. Needs size - from >= needle.size().
size_t bytesAt(const char* base, size_t size, size_t from, std::string_view needle) {
#if defined(POLA_WIDE_SIMD)
    const size_t m = needle.size();
    if (m > 1 && m <= kShortNeedle && size - m >= from + 31 && wideSimd())
        return bytesAtWide(base, size, from, needle);
#endif
    return bytesAtNarrow(base, size, from, needle);
}

[[gnu::noinline]] size_t bytesAtNarrow(const char* base, size_t size, size_t from,
                                       std::string_view needle) {
    const size_t m = needle.size();
    if (m == 1) {
        const void* p = std::memchr(base + from, needle[0], size - from);
        return p ? static_cast<size_t>(static_cast<const char*>(p) - base) : npos;
    }
#if defined(__SSE2__)
    if (m <= kShortNeedle) {
        // 16 places at once: those whose first and last bytes both agree are
        // compared in full. Japanese text is full of the needle's first byte,
        // so the last byte is what makes the candidates rare.
        const char* mid = needle.data() + 1;
        const __m128i first = _mm_set1_epi8(needle[0]), last = _mm_set1_epi8(needle[m - 1]);
        auto candidates = [&](size_t j) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + j + m - 1));
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        };
        auto matchIn = [&](size_t j, unsigned mask) {
            for (; mask; mask &= mask - 1) {
                size_t c = j + static_cast<size_t>(std::countr_zero(mask));
                if (sameBytes(base + c + 1, mid, m - 2)) return c;
            }
            return npos;
        };
        const size_t lastStart = size - m;  // the last place a match may begin
        size_t j = from;
        for (; j + 15 <= lastStart; j += 16)
            if (size_t c = matchIn(j, candidates(j)); c != npos) return c;
        if (j > lastStart) return npos;
        if (lastStart >= 15) {
            // the last few places: one block ending at the last place, without
            // the places already looked at (no byte past the text is read)
            const size_t k = lastStart - 15;
            return matchIn(k, candidates(k) & (~0u << (j - k)));
        }
        for (; j <= lastStart; ++j)
            if (base[j] == needle[0] && base[j + m - 1] == needle[m - 1] &&
                sameBytes(base + j + 1, mid, m - 2))
                return j;
        return npos;
    }
#endif
    const void* p = memmem(base + from, size - from, needle.data(), m);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - base) : npos;
}

// The first match at or after the character boundary b (needle not empty):
// the core of find, count and replaceAll, which go on from one match to the
// next without starting over.
inline size_t nextMatch(const char* base, size_t size, size_t b, std::string_view needle,
                        bool loneLead) {
    while (size - b >= needle.size()) {
        const size_t c = bytesAt(base, size, b, needle);
        if (c == npos) return npos;
        // Whether the candidate begins a character: the bytes before it that
        // could be lead bytes pair up from the last byte that cannot be one (or
        // from b), so an even run means a boundary. A long run is walked forward
        // from b instead; that walk never goes back, so a scan stays linear.
        size_t i = c, run = 0;
        while (i > b && isLead(base[i - 1]) && run < 64) --i, ++run;
        if (i == b || !isLead(base[i - 1]))
            b = run % 2 == 0 ? c : c + 1;
        else
            b = nextBoundary(base, b, c, size);
        if (b == c) {
            // A match must also end at a boundary, never half-way into a character.
            if (!loneLead || c + needle.size() == size) return c;
            b += (isLead(base[b]) && b + 1 < size) ? 2 : 1;
        }
        // Otherwise the candidate began at a trail byte: go on from the next character.
    }
    return npos;
}

}  // namespace

size_t find(std::string_view hay, std::string_view needle, size_t from) {
    if (from > hay.size()) return npos;
    if (needle.empty()) return from;
    return nextMatch(hay.data(), hay.size(), from, needle, endsWithLoneLead(needle));
}

size_t findFromPosition(std::string_view hay, std::string_view needle, long long n) {
    if (n < 1) n = 1;
    if (static_cast<unsigned long long>(n) > hay.size()) return npos;
    size_t i = 0;
    size_t target = static_cast<size_t>(n - 1);
    while (i < target) i = nextChar(hay, i);
    if (i > hay.size()) return npos;
    return find(hay, needle, i);
}

size_t count(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return 0;
    const bool loneLead = endsWithLoneLead(needle);
    size_t n = 0;
    // (a match ends at a boundary, where the next search begins)
    for (size_t at = nextMatch(hay.data(), hay.size(), 0, needle, loneLead); at != npos;
         at = nextMatch(hay.data(), hay.size(), at + needle.size(), needle, loneLead))
        ++n;
    return n;
}

std::string replaceAll(std::string_view hay, std::string_view needle, std::string_view repl) {
    if (needle.empty()) return std::string(hay);
    const bool loneLead = endsWithLoneLead(needle);
    size_t at = nextMatch(hay.data(), hay.size(), 0, needle, loneLead);
    if (at == npos) return std::string(hay);
    std::string out;
    out.reserve(repl.size() > needle.size() ? hay.size() + hay.size() / 8 : hay.size());
    size_t done = 0;
    while (at != npos) {
        out.append(hay.data() + done, at - done);
        out.append(repl);
        done = at + needle.size();
        at = nextMatch(hay.data(), hay.size(), done, needle, loneLead);
    }
    out.append(hay.data() + done, hay.size() - done);
    return out;
}

std::string replaceNth(std::string_view hay, std::string_view needle, std::string_view repl,
                       long long k) {
    if (k < 1) return std::string(hay);
    if (needle.empty()) return std::string(repl) + std::string(hay);
    size_t at = find(hay, needle, 0);
    for (long long n = 1; at != npos && n < k; ++n) at = find(hay, needle, at + needle.size());
    if (at == npos) return std::string(hay);
    std::string out;
    out.reserve(hay.size() + repl.size());
    out.append(hay.substr(0, at));
    out.append(repl);
    out.append(hay.substr(at + needle.size()));
    return out;
}

std::vector<std::string_view> splitViews(std::string_view text, std::string_view delim) {
    std::vector<std::string_view> out;
    if (delim.empty()) {
        for (size_t i = 0; i < text.size();) {
            size_t n = charLenAt(text, i);
            out.push_back(text.substr(i, n));
            i += n;
        }
        return out;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t at = find(text, delim, start);
        if (at == npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, at - start));
        start = at + delim.size();
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view delim) {
    std::vector<std::string> out;
    for (std::string_view piece : splitViews(text, delim)) out.emplace_back(piece);
    return out;
}

// ---------------------------------------------------------------- numbers

std::optional<int32_t> readPlainInt(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) return std::nullopt;
    long long v = 0;
    for (; i < n; ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * base + d;
        if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(v);
}

long long truncCount(long double v) {
    constexpr long double kLimit = static_cast<long double>(1LL << 62);
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return 1LL << 62;
    if (v <= -kLimit) return -(1LL << 62);
    return static_cast<long long>(v);  // truncates toward zero
}

// ---------------------------------------------------------------- mappings

namespace {

// The CP932 bytes of one Unicode code point, or empty when it has no form there.
std::string cp932Of(char32_t u) {
    std::string utf8;
    if (u < 0x80) {
        utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
        utf8 += static_cast<char>(0xC0 | (u >> 6));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (u >> 12));
        utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
    std::string out;
    if (!fromUtf8Strict(utf8, out) || out.empty()) return {};
    return out;
}

// The double-byte code of one code point, 0 when it has no double-byte form.
unsigned code2Of(char32_t u) {
    std::string b = cp932Of(u);
    return b.size() == 2 && isLead(b[0]) ? code16(b.data()) : 0;
}

// Every table is built once, from Unicode ranges through the CP932 converter,
// so the pairs follow the code page instead of a hand-typed list.
struct Tables {
    std::vector<uint16_t> half;  // double-byte code -> (b1 << 8 | b2), b2 0 when one byte
    std::vector<uint16_t> hira, kata, upper, lower;  // double-byte code -> code, 0 none
    uint16_t full[256] = {};                         // single byte -> double-byte code
    uint16_t voiced[256] = {};                       // half-width kana -> voiced kana
    uint16_t semi[256] = {};                         // half-width kana -> semi-voiced kana

    Tables() : half(65536), hira(65536), kata(65536), upper(65536), lower(65536) {
        // ASCII and the space: U+FF01..U+FF5E are the full-width forms of 0x21..0x7E.
        for (unsigned b = 0x21; b <= 0x7E; ++b) {
            unsigned f = code2Of(0xFF01 + (b - 0x21));
            if (!f) continue;
            full[b] = static_cast<uint16_t>(f);
            half[f] = static_cast<uint16_t>(b << 8);
        }
        full[0x20] = static_cast<uint16_t>(code2Of(0x3000));
        half[full[0x20]] = 0x20 << 8;
        // The quotes become the typographic ones; "\" (the yen sign of this code
        // page) becomes the full-width yen, and both yen forms come back as "\".
        const struct {
            unsigned char b;
            char32_t u;
        } quotes[] = {{'"', 0x201D}, {'\'', 0x2019}, {'\\', 0xFFE5}};
        for (auto q : quotes) {
            unsigned f = code2Of(q.u);
            full[q.b] = static_cast<uint16_t>(f);
            half[f] = static_cast<uint16_t>(q.b << 8);
        }
        half[code2Of(0x2018)] = '`' << 8;
        half[0] = 0;

        // Half-width katakana and marks: 0xA1..0xDF in code order.
        static const char kKana[] =
            "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
            "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
        static_assert(sizeof(kKana) == 63 * 2 + 1, "one full-width character per half-width one");
        for (unsigned b = 0xA1; b <= 0xDF; ++b) {
            unsigned f = code16(kKana + (b - 0xA1) * 2);
            full[b] = static_cast<uint16_t>(f);
            half[f] = static_cast<uint16_t>(b << 8);
        }
        // Voiced and semi-voiced kana follow their base letter in the katakana
        // block (カ U+30AB, ガ U+30AC; ハ, バ, パ), and ヴ is U+30F4 beside ウ.
        auto addMark = [&](const char* bases, int step, unsigned char mark, uint16_t* table) {
            for (const char* p = bases; *p; p += 2) {
                unsigned baseCode = code16(p);
                unsigned hb = half[baseCode] >> 8;
                std::string u8 = toUtf8(std::string_view(p, 2));
                // decode the base's code point (three UTF-8 bytes) and step it
                char32_t u = ((u8[0] & 0x0F) << 12) | ((u8[1] & 0x3F) << 6) | (u8[2] & 0x3F);
                unsigned f = code2Of(u + step);
                if (!f || !hb) continue;
                table[hb] = static_cast<uint16_t>(f);
                half[f] = static_cast<uint16_t>(hb << 8 | mark);
            }
        };
        addMark("カキクケコサシスセソタチツテトハヒフヘホ", 1, 0xDE, voiced);
        addMark("ハヒフヘホ", 2, 0xDF, semi);
        {
            unsigned vu = code2Of(0x30F4);             // ヴ
            unsigned hb = half[code2Of(0x30A6)] >> 8;  // ｳ
            if (vu && hb) {
                voiced[hb] = static_cast<uint16_t>(vu);
                half[vu] = static_cast<uint16_t>(hb << 8 | 0xDE);
            }
        }

        // Hiragana and katakana: U+3041..U+3096 and U+30A1..U+30F6, plus the
        // iteration marks ゝゞ and ヽヾ; pairs that have both forms here are mapped.
        auto pairKana = [&](char32_t h, char32_t k) {
            unsigned hc = code2Of(h), kc = code2Of(k);
            if (!hc || !kc) return;
            kata[hc] = static_cast<uint16_t>(kc);
            hira[kc] = static_cast<uint16_t>(hc);
        };
        for (char32_t u = 0x3041; u <= 0x3096; ++u) pairKana(u, u + 0x60);
        pairKana(0x309D, 0x30FD);
        pairKana(0x309E, 0x30FE);

        // Letters with case: full-width Latin, Greek, Cyrillic and the Roman numerals.
        auto pairCase = [&](char32_t up, char32_t low) {
            unsigned uc = code2Of(up), lc = code2Of(low);
            if (!uc || !lc) return;
            lower[uc] = static_cast<uint16_t>(lc);
            upper[lc] = static_cast<uint16_t>(uc);
        };
        for (char32_t u = 0xFF21; u <= 0xFF3A; ++u) pairCase(u, u + 0x20);
        for (char32_t u = 0x0391; u <= 0x03A9; ++u) pairCase(u, u + 0x20);
        for (char32_t u = 0x0410; u <= 0x042F; ++u) pairCase(u, u + 0x20);
        pairCase(0x0401, 0x0451);
        for (char32_t u = 0x2160; u <= 0x216F; ++u) pairCase(u, u + 0x10);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

void putCode(std::string& out, unsigned code) {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

// Maps double-byte characters through a table and keeps every other byte;
// single bytes go through `single` when given.
template <class Single>
std::string mapDouble(std::string_view s, const std::vector<uint16_t>& table, Single single) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = charLenAt(s, i);
        if (n == 2) {
            unsigned c = code16(s.data() + i);
            if (unsigned m = table[c])
                putCode(out, m);
            else
                out.append(s.data() + i, 2);
        } else {
            out += single(static_cast<unsigned char>(s[i]));
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string halfOfCode(unsigned code) {
    uint16_t h = tables().half[code & 0xFFFF];
    std::string out;
    if (!h) return out;
    out += static_cast<char>(h >> 8);
    if (h & 0xFF) out += static_cast<char>(h & 0xFF);
    return out;
}

unsigned fullOfByte(unsigned char b) {
    return tables().full[b];
}

std::string toHalfWidth(std::string_view s) {
    const Tables& t = tables();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = charLenAt(s, i);
        uint16_t h = n == 2 ? t.half[code16(s.data() + i)] : 0;
        if (h) {
            out += static_cast<char>(h >> 8);
            if (h & 0xFF) out += static_cast<char>(h & 0xFF);
        } else {
            out.append(s.data() + i, n);
        }
        i += n;
    }
    return out;
}

std::string toFullWidth(std::string_view s) {
    const Tables& t = tables();
    std::string out;
    out.reserve(s.size() * 2);
    for (size_t i = 0; i < s.size();) {
        size_t n = charLenAt(s, i);
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (n == 2 || !t.full[b]) {
            out.append(s.data() + i, n);
            i += n;
            continue;
        }
        // A kana followed by a voiced or semi-voiced mark combines when it can.
        unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (next == 0xDE && t.voiced[b]) {
            putCode(out, t.voiced[b]);
            i += 2;
        } else if (next == 0xDF && t.semi[b]) {
            putCode(out, t.semi[b]);
            i += 2;
        } else {
            putCode(out, t.full[b]);
            i += 1;
        }
    }
    return out;
}

std::string toHiragana(std::string_view s) {
    return mapDouble(s, tables().hira, [](unsigned char b) { return static_cast<char>(b); });
}

std::string toKatakana(std::string_view s) {
    return mapDouble(s, tables().kata, [](unsigned char b) { return static_cast<char>(b); });
}

std::string toUpper(std::string_view s) {
    return mapDouble(s, tables().upper, [](unsigned char b) {
        return static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    });
}

std::string toLower(std::string_view s) {
    return mapDouble(s, tables().lower, [](unsigned char b) {
        return static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
    });
}

// ---------------------------------------------------------------- paths

std::string expandRelative(std::string_view rel, std::string_view base, std::string_view sep) {
    if (sep.empty()) return std::string(rel);
    // "scheme://host/…" (or a doubled separator where the first one is) is already absolute.
    size_t first = find(rel, sep, 0);
    if (first != npos && first + sep.size() < rel.size() &&
        rel.substr(first + sep.size(), sep.size()) == sep)
        return std::string(rel);
    std::vector<std::string> b = split(base, sep);
    std::vector<std::string> r = split(rel, sep);
    size_t k = 0;
    while (k < r.size() && (r[k] == "." || r[k] == "..")) {
        if (r[k] == ".." && !b.empty()) b.pop_back();
        ++k;
    }
    std::string out;
    for (auto& c : b) {
        out += c;
        out += sep;
    }
    for (; k < r.size(); ++k) {
        out += r[k];
        out += sep;
    }
    if (!out.empty()) out.resize(out.size() - sep.size());
    return out;
}

}  // namespace pola::jstr
