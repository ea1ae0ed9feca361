#include "core/sjis.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/iconv.h"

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

size_t charCount(std::string_view s) {
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* e = p + s.size();
    while (p < e) {
        // eight ASCII bytes at once
        if (e - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                p += 8;
                n += 8;
                continue;
            }
        }
        p += kLead.width[*p];
        ++n;
    }
    // a lead byte at the very end stands alone: it was counted as one character
    // whose second byte lies beyond the text
    return n;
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

bool isValidUtf8(std::string_view s) {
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
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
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
