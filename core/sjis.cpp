#include "core/sjis.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace pola {

size_t charCount(std::string_view s) {
    size_t n = 0;
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        p += charLen(p, e);
        ++n;
    }
    return n;
}

namespace {

// One iconv descriptor per direction, reset before every use.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // Converts; on an invalid sequence calls onBad(offset) which returns the substitute
    // and the number of input bytes to skip. Returns false if onBad asks to stop.
    template <class OnBad>
    bool run(std::string_view in, std::string& out, OnBad onBad) {
        std::lock_guard<std::mutex> lock(mu_);
        out.clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        std::array<char, 4096> buf;
        while (left > 0) {
            char* dst = buf.data();
            size_t room = buf.size();
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf.data(), dst - buf.data());
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL (truncated sequence at the end)
                size_t skip = 0;
                std::string sub;
                if (!onBad(static_cast<size_t>(src - in.data()), sub, skip)) return false;
                out += sub;
                if (skip > left) skip = left;
                src += skip;
                left -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buf.data();
        size_t room = buf.size();
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf.data(), dst - buf.data());
        return true;
    }

  private:
    iconv_t cd_;
    std::mutex mu_;
};

Converter& toU8() {
    static Converter c("UTF-8", "CP932");
    return c;
}
Converter& fromU8() {
    static Converter c("CP932", "UTF-8");
    return c;
}

}  // namespace

std::string toUtf8(std::string_view s) {
    // Plain ASCII needs no conversion.
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(s);
    std::string out;
    toU8().run(s, out, [&](size_t at, std::string& sub, size_t& skip) {
        sub = "\xEF\xBF\xBD";
        skip = charLen(s.data() + at, s.data() + s.size());
        return true;
    });
    return out;
}

std::string fromUtf8(std::string_view s) {
    std::string out;
    fromU8().run(s, out, [&](size_t, std::string& sub, size_t& skip) {
        // one substitute for the bad byte; what follows is read again
        sub = "?";
        skip = 1;
        return true;
    });
    return out;
}

bool fromUtf8Strict(std::string_view s, std::string& out, size_t* badOffset) {
    return fromU8().run(s, out, [&](size_t at, std::string&, size_t&) {
        if (badOffset) *badOffset = at;
        return false;
    });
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
