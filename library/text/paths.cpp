// The path module: code page 932 paths to and from the file system's UTF-8
// names, separators, cutting names, resolving relative paths.
#include "library/text/paths.h"

#include <vector>

#include "core/iconv.h"
#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola::paths {

namespace {

constexpr size_t npos = std::string_view::npos;

// True for an empty name too; a name with no byte at 0x80 or above and no "\" reads the same in
// code page 932 and UTF-8, so fromSystem can return it unchanged.
bool allPlainAscii(std::string_view s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\\') return false;
    return true;
}

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Digits are prepended from the lowest nibble, and zeros pad up to minDigits: 0xE9 gives "E9", 5
// with minDigits 2 gives "05", and 0x1F600 gives "1F600".
std::string hex(unsigned long v, int minDigits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    while (v || static_cast<int>(s.size()) < minDigits) {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    }
    return s;
}

// Callers pass only code points up to 0x10FFFF that are not surrogates; for example 0x1F600
// becomes F0 9F 98 80.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at s[i] (0 when it is not one) and its code point.
size_t utf8Sequence(std::string_view s, size_t i, unsigned long& cp) {
    unsigned char c = s[i];
    size_t len;
    unsigned long min;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 are rejected here, and min later rejects overlong
    // forms, e.g. E0 80 80 decodes to 0, which is below 0x800.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char t = s[i + k];
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Code page 932 to UTF-8, false (nothing written) when some byte has no counterpart.
bool strictToUtf8(std::string_view s, std::string& out) {
    // One converter is built on first use and reused by every call; success needs both that it was
    // not stopped and that it reports ok.
    static Iconv conv("UTF-8", "CP932");
    out = conv.run(s, "", [](size_t) { return Iconv::kStop; });
    return !conv.stopped() && conv.ok();
}

// An escape "%[hex]" or "%[xHH]" at s[i] (which is "%"): its length and what it
// stands for on disk; 0 when the text there is no escape of ours.
size_t readEscape(std::string_view s, size_t i, std::string& piece) {
    // An escape needs at least four bytes from i ("%[", one digit, "]"), so s[i + 2] can be read
    // safely below.
    if (i + 3 >= s.size() || s[i + 1] != '[') return 0;
    size_t k = i + 2;
    bool rawByte = s[k] == 'x';
    if (rawByte) ++k;
    unsigned long v = 0;
    size_t digits = 0;
    // Up to six digits are read, enough for 10FFFF; a seventh digit leaves k on a digit instead of
    // "]", so "%[1234567]" stays literal text.
    while (k < s.size() && hexValue(s[k]) >= 0 && digits < 6) {
        v = v * 16 + static_cast<unsigned long>(hexValue(s[k]));
        ++k, ++digits;
    }
    if (k >= s.size() || s[k] != ']' || digits == 0) return 0;
    piece.clear();
    if (rawByte) {
        // "%[x41]" is not an escape and passes through as typed, while "%[xE9]" yields the single
        // byte 0xE9.
        if (digits != 2 || v < 0x80) return 0;  // only what UTF-8 cannot hold comes as a byte
        piece += static_cast<char>(v);
    } else {
        // a character that code page 932 holds is written as itself, so an
        // escape of one (but "%" and "\") is a plain text
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        // Only "%[25]" and "%[5C]" escape ASCII, matching the only two ASCII escapes fromSystem
        // writes.
        if (v < 0x80 && v != '%' && v != '\\') return 0;
        appendUtf8(piece, v);
    }
    // The length consumed includes the "]": "%[xE9]" gives 6.
    return k + 1 - i;
}

}  // namespace

std::string toSystem(std::string_view path) {
    std::string out;
    // Extra room is reserved because a double-byte character usually takes three bytes in UTF-8.
    out.reserve(path.size() + path.size() / 2);
    const char* base = path.data();
    const char* e = base + path.size();
    const char* p = base;
    std::string piece;
    while (p < e) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0) return {};  // the system would read a shorter name
        if (c < 0x80) {
            // Only a "\" that begins a character reaches this branch; a 0x5C trail byte is
            // consumed inside the run below.
            if (c == '\\') {
                out += '/';
            } else if (c == '%') {
                size_t n = readEscape(path, static_cast<size_t>(p - base), piece);
                if (n) {
                    out += piece;
                    p += n;
                    continue;
                }
                out += '%';
            } else {
                out += static_cast<char>(c);
            }
            ++p;
            continue;
        }
        // a run of characters beyond ASCII, converted at once
        const char* runStart = p;
        while (p < e && static_cast<unsigned char>(*p) >= 0x80) p += charLenStrict(p, e);
        std::string_view run(runStart, static_cast<size_t>(p - runStart));
        if (strictToUtf8(run, piece)) {
            out += piece;
            continue;
        }
        // some byte has no counterpart: it goes to the disk as it is
        for (const char* q = runStart; q < p;) {
            size_t n = charLenStrict(q, p);
            if (strictToUtf8(std::string_view(q, n), piece))
                out += piece;
            else
                out.append(q, n);
            q += n;
        }
    }
    return out;
}

std::string fromSystem(std::string_view name) {
    bool escapes = name.find("%[") != npos;
    if (!escapes && allPlainAscii(name)) return std::string(name);
    std::string out;
    // The whole-name conversion is kept only if converting back gives the same bytes; otherwise
    // each character is decided on its own below.
    if (!escapes && name.find('\\') == npos && fromUtf8Strict(name, out) && toUtf8(out) == name)
        return out;
    out.clear();
    std::string piece;
    for (size_t i = 0; i < name.size();) {
        unsigned char c = name[i];
        if (c < 0x80) {
            // Text that would read as an escape is protected: disk "a%[41]" becomes "a%[25][41]",
            // and toSystem turns that back into "a%[41]".
            if (c == '\\')
                out += "%[5C]";
            else if (c == '%' && i + 1 < name.size() && name[i + 1] == '[')
                out += "%[25]";
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned long cp = 0;
        size_t len = utf8Sequence(name, i, cp);
        // Each byte that starts no valid sequence is escaped alone; such bytes are all 0x80 or
        // above, which is what readEscape requires for "%[xHH]".
        if (len == 0) {
            out += "%[x" + hex(c, 2) + "]";
            ++i;
            continue;
        }
        std::string_view ch = name.substr(i, len);
        // kept only when it comes back as the same character
        if (fromUtf8Strict(ch, piece) && !(piece.size() == 1 && piece[0] == '\\') &&
            toUtf8(piece) == ch)
            out += piece;
        else
            out += "%[" + hex(cp, 2) + "]";
        i += len;
    }
    return out;
}

std::string withSlashes(std::string_view path) {
    std::string out(path);
    const char* b = out.data();
    const char* e = b + out.size();
    // The path is walked by whole characters, so only a "\" that begins a character changes;
    // writing into out's own buffer does not move it.
    for (const char* p = b; p < e; p += charLen(p, e))
        if (*p == '\\') out[static_cast<size_t>(p - b)] = '/';
    return out;
}

size_t lastSeparator(std::string_view path, bool colonToo) {
    size_t cut = npos;
    const char* b = path.data();
    const char* e = b + path.size();
    for (const char* p = b; p < e; p += charLen(p, e))
        if (*p == '/' || *p == '\\' || (colonToo && *p == ':')) cut = static_cast<size_t>(p - b);
    return cut;
}

bool endsWithSeparator(std::string_view path) {
    if (path.empty()) return false;
    size_t last = lastSeparator(path, false);
    // "a/" is true, while "表" is false even though its last byte is 0x5C.
    return last != npos && last + 1 == path.size();
}

std::string asFolder(std::string_view path) {
    std::string out = withSlashes(path);
    // The check comes after slash conversion, so a path ending in 表 still receives a "/".
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

bool isAbsolute(std::string_view path) {
    // Only the first byte is checked, and it can never be a trail byte; "C:/x" does not count as
    // absolute.
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::string folderPart(std::string_view path) {
    size_t cut = lastSeparator(path, true);
    // The separators are kept as written: "a\b.txt" gives "a\".
    return cut == npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string namePart(std::string_view path) {
    size_t cut = lastSeparator(path, true);
    return std::string(cut == npos ? path : path.substr(cut + 1));
}

namespace {
// Where the extension's dot stands in path (npos: no extension).
size_t extensionDot(std::string_view path) {
    size_t cut = lastSeparator(path, true);
    size_t from = cut == npos ? 0 : cut + 1;
    size_t dot = npos;
    const char* b = path.data();
    const char* e = b + path.size();
    // The search starts after the last separator, so "a.b/c" has no extension and "x.tar.gz" gives
    // ".gz".
    for (const char* p = b + from; p < e; p += charLen(p, e))
        if (*p == '.') dot = static_cast<size_t>(p - b);
    return dot;
}
}  // namespace

std::string extensionPart(std::string_view path) {
    size_t dot = extensionDot(path);
    return dot == npos ? std::string() : std::string(path.substr(dot));
}

std::string withExtension(std::string_view path, std::string_view ext) {
    size_t dot = extensionDot(path);
    // ext is expected to carry its dot: "a/b.txt" with ".bak" gives "a/b.bak", and "a/b" gives the
    // same.
    std::string out(dot == npos ? path : path.substr(0, dot));
    out += ext;
    return out;
}

void splitPattern(std::string_view pattern, std::string& folder, std::string& mask) {
    // Unlike folderPart, ":" does not cut here; "dir\*.txt" gives folder "dir/" and mask "*.txt",
    // and an empty pattern gives "" and "*".
    size_t cut = lastSeparator(pattern, false);
    if (cut == npos) {
        folder.clear();
        mask.assign(pattern);
    } else {
        folder = withSlashes(pattern.substr(0, cut + 1));
        mask.assign(pattern.substr(cut + 1));
    }
    if (mask.empty()) mask = "*";
}

std::string absolute(std::string_view relative, std::string_view base) {
    std::string rel = withSlashes(relative);
    if (isAbsolute(rel)) return rel;
    std::string b = withSlashes(base);
    // ".." never climbs above the root: the leading "/" of an absolute base stays
    std::string root = isAbsolute(b) ? "/" : "";
    size_t first = rel.find('/');
    // A path whose first "/" is doubled is returned without resolving it against the base.
    if (first != std::string::npos && rel.compare(first, 2, "//") == 0) return rel;  // "s://h/…"
    return root + jstr::expandRelative(rel, b.substr(root.size()), "/");
}

}  // namespace pola::paths
