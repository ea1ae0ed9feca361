/*
 * Converts Japanese text among Shift-JIS, EUC-JP and JIS (ISO-2022-JP) and guesses which of them a
 * byte string uses. Around that it adds the byte codecs the runtime needs: UTF-8 and UTF-16LE
 * through iconv and the core helpers, Base64, encoded words in mail headers, cutting a message
 * from a mailbox, little-endian number fields, and MD5, CRC-16 and CRC-32. The three Japanese
 * encodings meet in JIS X 0208 row/cell pairs: sjisToJisPair and jisToSjisPair map Shift-JIS to
 * pairs and back, and EUC is a pair with each top bit set. JIS output goes through JisWriter into
 * the growing Out buffer. Input that fits no form becomes '?' or the geta mark instead of failing.
 */
#include "library/text/codec.h"

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/iconv.h"
#include "core/sjis.h"

namespace pola::codec {

namespace {

using u8 = unsigned char;

constexpr char kEsc = 0x1B;
// The escapes our JIS output uses: into JIS X 0208 and back to the Roman set.
constexpr std::string_view kToDouble = "\x1B$B";
constexpr std::string_view kToSingle = "\x1B(J";
// The geta mark 〓, written for a double-byte character outside JIS X 0208.
constexpr unsigned kGetaJis = 0x222E;

inline bool inRange(unsigned c, unsigned lo, unsigned hi) {
    return c >= lo && c <= hi;
}
// The trail bytes a Shift-JIS lead may take; 0x7F is excluded.
inline bool sjisTrail(unsigned c) {
    return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFC);
}
inline bool halfKana(unsigned c) {
    return inRange(c, 0xA1, 0xDF);
}
inline bool eucByte(unsigned c) {
    return inRange(c, 0xA1, 0xFE);
}
inline bool jisByte(unsigned c) {
    return inRange(c, 0x21, 0x7E);
}

// JIS X 0208 row/cell bytes of a Shift-JIS pair (lead 0x81-0x9F or 0xE0-0xEF).
inline unsigned sjisToJisPair(unsigned s1, unsigned s2) {
    // For 0x88 0x9F: j1 = (0x88 − 0x81) * 2 + 0x21 = 0x2F; the trail is 0x9F or more, so j1
    // becomes 0x30 and j2 = 0x9F − 0x7E = 0x21, giving 0x3021.
    unsigned j1 = (s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1) * 2 + 0x21;
    unsigned j2;
    // Each lead covers two rows: trails of 0x9F up are the even row, lower trails the odd one,
    // where 0x20 instead of 0x1F is taken above 0x7F to skip that byte.
    if (s2 >= 0x9F) {
        ++j1;
        j2 = s2 - 0x7E;
    } else {
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    return (j1 << 8) | j2;
}

// The Shift-JIS pair of JIS X 0208 row/cell bytes (each 0x21-0x7E).
inline unsigned jisToSjisPair(unsigned j1, unsigned j2) {
    // Two rows share a lead, and leads past 0x9F skip 0xA0-0xDF by adding 0x40; 0x3021 gives s1 =
    // 7 + 0x81 = 0x88 and, row 0x30 being even, s2 = 0x21 + 0x7E = 0x9F.
    unsigned s1 = ((j1 - 0x21) >> 1) + 0x81;
    if (s1 > 0x9F) s1 += 0x40;
    unsigned s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
    return (s1 << 8) | s2;
}

// Full-width JIS X 0208 forms of the half-width katakana and marks 0xA1-0xDF.
constexpr std::array<uint16_t, 63> kHalfToFull = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};

// The full-width form of half-width kana k, combined with a following voiced
// (0xDE) or semi-voiced (0xDF) mark when such a character exists; *used tells
// whether the mark was taken.
unsigned fullKana(unsigned k, int mark, bool* used) {
    // k must be 0xA1-0xDF, the table being indexed from 0xA1; a combined form is taken as the code
    // one (voiced) or two (semi-voiced) after the table's, except that 0xB3 has its own.
    unsigned base = kHalfToFull[k - 0xA1];
    *used = false;
    if (mark == 0xDE) {
        if (k == 0xB3) {  // ｳﾞ
            *used = true;
            return 0x2574;
        }
        if (inRange(k, 0xB6, 0xC4) || inRange(k, 0xCA, 0xCE)) {
            *used = true;
            return base + 1;
        }
    } else if (mark == 0xDF && inRange(k, 0xCA, 0xCE)) {
        *used = true;
        return base + 2;
    }
    return base;
}

// An output buffer written through a pointer; it grows when a step needs more room.
class Out {
  public:
    // The 16 spare bytes keep buf_ non-empty, so data() always points into it.
    explicit Out(size_t guess) : buf_(guess + 16, '\0') { reset(0); }
    void put(char c) {
        room(1);
        *p_++ = c;
    }
    void put(std::string_view v) {
        room(v.size());
        std::memcpy(p_, v.data(), v.size());
        p_ += v.size();
    }
    void pair(unsigned v) {
        room(2);
        p_[0] = static_cast<char>(v >> 8);
        p_[1] = static_cast<char>(v & 0xFF);
        p_ += 2;
    }
    // Leaves buf_ moved from, so this is the last call on an Out.
    std::string take() {
        buf_.resize(p_ - buf_.data());
        return std::move(buf_);
    }

  private:
    std::string buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    // Grows to at least double, so repeated puts stay cheap; the pointers are rebuilt from the
    // offset because resize may move the buffer.
    void room(size_t k) {
        if (static_cast<size_t>(end_ - p_) >= k) return;
        size_t used = p_ - buf_.data();
        buf_.resize(std::max(buf_.size() * 2, used + k));
        reset(used);
    }
    void reset(size_t used) {
        p_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }
};

// Writes JIS text: double-byte pairs inside ESC $ B … ESC ( J, everything else outside.
class JisWriter {
  public:
    explicit JisWriter(Out& out) : out_(out) {}
    // An escape is written only when the mode changes, so a run of pairs shares one ESC $ B.
    void pair(unsigned jis) {
        if (!dbl_) {
            out_.put(kToDouble);
            dbl_ = true;
        }
        out_.pair(jis);
    }
    void single(char c) {
        if (dbl_) {
            out_.put(kToSingle);
            dbl_ = false;
        }
        out_.put(c);
    }
    // Must be called after the last piece so the text closes in the Roman set.
    void finish() {
        if (dbl_) out_.put(kToSingle);
        dbl_ = false;
    }

  private:
    Out& out_;
    bool dbl_ = false;
};

// Reads JIS text and hands each piece to the sink: sink.ascii(byte),
// sink.jis(pair) for a JIS X 0208 character, sink.kana(byte 0xA1-0xDF),
// sink.other() for a double-byte character of another set.
template <class Sink>
void readJis(std::string_view s, Sink& sink) {
    enum { kAscii, kKanji, kKana, kOtherSet } mode = kAscii;
    const u8* p = reinterpret_cast<const u8*>(s.data());
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = p[i];
        // An escape is read only when two more bytes follow; a short escape at the end passes
        // through as ASCII bytes.
        if (c == static_cast<u8>(kEsc) && i + 2 < n) {
            unsigned a = p[i + 1], b = p[i + 2];
            if (a == '$') {
                // A four-byte ESC $ ( x or ESC $ ) x; when the fourth byte is missing only three
                // are skipped.
                if (b == '(' || b == ')') {  // a four-byte designation (JIS X 0212 and others)
                    mode = kOtherSet;
                    i += (i + 3 < n) ? 4 : 3;
                } else {
                    // ESC $ B and ESC $ @ both select JIS X 0208; any other ESC $ x selects a set
                    // whose characters reach the sink as other().
                    mode = (b == 'B' || b == '@') ? kKanji : kOtherSet;
                    i += 3;
                }
                continue;
            }
            if (a == '(') {
                mode = (b == 'I') ? kKana : kAscii;
                i += 3;
                continue;
            }
        }
        if (mode == kKanji || mode == kOtherSet) {
            // In a double-byte mode, a byte that does not pair with a following 0x21-0x7E byte (a
            // control, a space, a lone last byte) passes as ASCII without leaving the mode.
            if (jisByte(c) && i + 1 < n && jisByte(p[i + 1])) {
                if (mode == kKanji)
                    sink.jis((c << 8) | p[i + 1]);
                else
                    sink.other();
                i += 2;
                continue;
            }
        } else if (mode == kKana && inRange(c, 0x21, 0x5F)) {
            // Kana mode carries 7-bit bytes 0x21-0x5F; setting the top bit gives the 0xA1-0xDF
            // byte.
            sink.kana(c | 0x80);
            ++i;
            continue;
        }
        sink.ascii(c);
        ++i;
    }
}

}  // namespace

// ---------------------------------------------------------------- detection

int detect(std::string_view text) {
    const u8* p = reinterpret_cast<const u8*>(text.data());
    size_t n = text.size();
    if (n == 0) return kUndecided;
    // Only the first 512 bytes, and never the last, are checked for binary: a byte below 0x08 or
    // 0xFF.
    size_t head = n - 1 < 512 ? n - 1 : 512;
    for (size_t i = 0; i < head; ++i)
        if (p[i] < 0x08 || p[i] == 0xFF) return kBinary;
    int code = kUndecided;
    size_t i = 0;
    // The last byte is never the first byte of a step.
    while ((code == kUndecided || code == kEucOrSjis) && i + 1 < n) {
        unsigned a = p[i], b = p[i + 1];
        if (a < 0x08 || a == 0xFF) {
            code = kBinary;
        } else if (a == 0x1B) {
            // ESC $ B means new JIS and ESC $ @ old JIS; other escapes are stepped over undecided.
            if (b == '$') {
                if (i + 2 < n) {
                    if (p[i + 2] == 'B') code = kJisNew;
                    if (p[i + 2] == '@') code = kJisOld;
                }
                i += 3;
            } else {
                i += 2;
            }
            continue;
        } else if (inRange(a, 0x81, 0x8D) || inRange(a, 0x8F, 0x9F)) {
            code = kSjis;
        } else if (a == 0x8E) {
            if (inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xA0) || inRange(b, 0xE0, 0xFC))
                code = kSjis;
            else if (halfKana(b))
                code = kEucOrSjis;
            i += 2;
            continue;
        } else if (inRange(a, 0xA1, 0xDF)) {
            i += 2;
            if (inRange(b, 0xF0, 0xFE)) {
                code = kEuc;
            } else if (halfKana(b)) {
                code = kEucOrSjis;
            } else if (inRange(b, 0xE0, 0xEF)) {
                code = kEucOrSjis;
                // Reads on through bytes of 0x40 and up until one settles it: 0x81-0x8D or
                // 0x8F-0x9C Shift-JIS, 0xFD or 0xFE EUC.
                while (i < n && p[i] >= 0x40 && code == kEucOrSjis) {
                    unsigned c = p[i];
                    if (inRange(c, 0x81, 0x8D) || inRange(c, 0x8F, 0x9C))
                        code = kSjis;
                    else if (c == 0xFD || c == 0xFE)
                        code = kEuc;
                    ++i;
                }
            } else if (b < 0xA0) {
                code = kSjis;
            }
            continue;
        } else if (inRange(a, 0xE0, 0xEF)) {
            // A lead of 0xE0-0xEF: a trail up to 0xA0 means Shift-JIS, 0xFD or 0xFE EUC, 0xA1-0xFC
            // stays open.
            if (inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xA0))
                code = kSjis;
            else if (b == 0xFD || b == 0xFE)
                code = kEuc;
            else if (inRange(b, 0xA1, 0xFC))
                code = kEucOrSjis;
            i += 2;
            continue;
        } else if (inRange(a, 0xF0, 0xFE)) {
            code = kEuc;
        }
        ++i;
    }
    return code;
}

namespace {

// Whether the text is valid UTF-8; *wide tells whether it holds a character of
// three or more bytes, *high whether it holds any non-ASCII byte.
bool scanUtf8(std::string_view s, bool* high, bool* wide) {
    *high = *wide = false;
    // Validity is checked only when a byte of 0x80 or more exists; pure ASCII counts as valid with
    // *high false.
    for (unsigned char c : s)
        if (c >= 0x80) {
            *high = true;
            break;
        }
    if (!*high) return true;
    if (!isValidUtf8(s)) return false;
    // In valid UTF-8, a byte of 0xE0 or more starts a character of three or more bytes.
    for (unsigned char c : s)
        if (c >= 0xE0) {
            *wide = true;
            break;
        }
    return true;
}

bool utf8Reading(std::string_view s, int code) {
    if (code == kBinary) return false;
    bool high, wide;
    if (!scanUtf8(s, &high, &wide) || !high) return false;
    // UTF-8 holding only two-byte characters is taken as UTF-8 only when the Japanese guess was
    // definite Shift-JIS or EUC.
    return wide || code == kEuc || code == kSjis;
}

}  // namespace

bool readsAsUtf8(std::string_view s) {
    return utf8Reading(s, detect(s));
}

// Only "EUC" and "JIS", in any case, are recognised; any other name means Shift-JIS.
int codeOfName(std::string_view name) {
    std::string up;
    for (char c : name) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (up == "EUC") return kEuc;
    if (up == "JIS") return kJisNew;
    return kSjis;
}

// ---------------------------------------------------------------- Shift-JIS, EUC-JP, JIS

std::string sjisToEuc(std::string_view s) {
    const u8* p = reinterpret_cast<const u8*>(s.data());
    size_t n = s.size();
    Out out(n + n / 8);
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        if (c < 0x80) {
            out.put(static_cast<char>(c));
            ++i;
        } else if (halfKana(c)) {
            out.put('\x8E');
            out.put(static_cast<char>(c));
            ++i;
        } else if (isLead(static_cast<u8>(c)) && i + 1 < n && sjisTrail(p[i + 1])) {
            // Leads above 0xEF have no JIS X 0208 pair and become the geta mark; EUC is the JIS
            // pair with both top bits set.
            unsigned j = c <= 0xEF ? sjisToJisPair(c, p[i + 1]) : kGetaJis;
            out.pair(j | 0x8080);
            i += 2;
        } else {
            // A stray byte, or a lead without a valid trail, becomes '?' and only that one byte is
            // consumed.
            out.put('?');
            ++i;
        }
    }
    return out.take();
}

std::string eucToSjis(std::string_view s) {
    const u8* p = reinterpret_cast<const u8*>(s.data());
    size_t n = s.size();
    Out out(n);
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        // Bytes up to 0x80, and 0xFF, pass unchanged.
        if (c <= 0x80 || c == 0xFF) {
            out.put(static_cast<char>(c));
            ++i;
        } else if (c == 0x8E && i + 1 < n && halfKana(p[i + 1])) {
            out.put(static_cast<char>(p[i + 1]));
            i += 2;
        } else if (c == 0x8F && i + 2 < n && eucByte(p[i + 1]) && eucByte(p[i + 2])) {
            out.pair(jisToSjisPair(kGetaJis >> 8, kGetaJis & 0xFF));  // JIS X 0212
            i += 3;
        } else if (eucByte(c) && i + 1 < n && eucByte(p[i + 1])) {
            // Clearing the top bits gives the JIS pair.
            out.pair(jisToSjisPair(c & 0x7F, p[i + 1] & 0x7F));
            i += 2;
        } else {
            out.put('?');
            ++i;
        }
    }
    return out.take();
}

std::string sjisToJis(std::string_view s) {
    const u8* p = reinterpret_cast<const u8*>(s.data());
    size_t n = s.size();
    Out out(n + n / 4 + 8);
    JisWriter w(out);
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        if (c < 0x80) {
            w.single(static_cast<char>(c));
            ++i;
        } else if (halfKana(c)) {
            bool used;
            // Each half-width kana becomes its full-width form, taking a following mark byte along
            // when they combine; -1 at the end means no mark.
            w.pair(fullKana(c, i + 1 < n ? p[i + 1] : -1, &used));
            i += used ? 2 : 1;
        } else if (isLead(static_cast<u8>(c)) && i + 1 < n && sjisTrail(p[i + 1])) {
            w.pair(c <= 0xEF ? sjisToJisPair(c, p[i + 1]) : kGetaJis);
            i += 2;
        } else {
            w.single('?');
            ++i;
        }
    }
    w.finish();
    return out.take();
}

std::string eucToJis(std::string_view s) {
    const u8* p = reinterpret_cast<const u8*>(s.data());
    size_t n = s.size();
    Out out(n + n / 4 + 8);
    JisWriter w(out);
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        if (c < 0x80) {
            w.single(static_cast<char>(c));
            ++i;
        } else if (c == 0x8E && i + 1 < n && halfKana(p[i + 1])) {
            // In EUC a mark is itself a 0x8E pair, so a combined character consumes four bytes.
            int mark = (i + 3 < n && p[i + 2] == 0x8E) ? p[i + 3] : -1;
            bool used;
            w.pair(fullKana(p[i + 1], mark, &used));
            i += used ? 4 : 2;
        } else if (c == 0x8F && i + 2 < n && eucByte(p[i + 1]) && eucByte(p[i + 2])) {
            w.pair(kGetaJis);
            i += 3;
        } else if (eucByte(c) && i + 1 < n && eucByte(p[i + 1])) {
            w.pair(((c & 0x7F) << 8) | (p[i + 1] & 0x7F));
            i += 2;
        } else {
            w.single('?');
            ++i;
        }
    }
    w.finish();
    return out.take();
}

std::string jisToSjis(std::string_view s) {
    struct Sink {
        Out out;
        void ascii(unsigned c) { out.put(static_cast<char>(c)); }
        void jis(unsigned j) { out.pair(jisToSjisPair(j >> 8, j & 0xFF)); }
        // Kana-mode bytes are written as single bytes, which in Shift-JIS are the half-width kana.
        void kana(unsigned c) { out.put(static_cast<char>(c)); }
        void other() { out.pair(jisToSjisPair(kGetaJis >> 8, kGetaJis & 0xFF)); }
    } sink{Out(s.size())};
    readJis(s, sink);
    return sink.out.take();
}

std::string jisToEuc(std::string_view s) {
    struct Sink {
        Out out;
        void ascii(unsigned c) {
            if (halfKana(c)) out.put('\x8E');  // an eight-bit katakana byte
            out.put(static_cast<char>(c));
        }
        void jis(unsigned j) { out.pair(j | 0x8080); }
        void kana(unsigned c) {
            out.put('\x8E');
            out.put(static_cast<char>(c));
        }
        void other() { out.pair(kGetaJis | 0x8080); }
    } sink{Out(s.size())};
    readJis(s, sink);
    return sink.out.take();
}

std::string convert(std::string_view s, int from, int to) {
    // Old and new JIS are read alike and written with ESC $ B.
    if (from == kJisOld) from = kJisNew;
    if (to == kJisOld) to = kJisNew;
    if (from == to) return std::string(s);
    switch (from) {
        case kSjis:
            if (to == kEuc) return sjisToEuc(s);
            if (to == kJisNew) return sjisToJis(s);
            break;
        case kEuc:
            if (to == kSjis) return eucToSjis(s);
            if (to == kJisNew) return eucToJis(s);
            break;
        case kJisNew:
            if (to == kSjis) return jisToSjis(s);
            if (to == kEuc) return jisToEuc(s);
            break;
        default:
            break;
    }
    // Any pair not handled above, such as an unknown code, returns the text unchanged.
    return std::string(s);
}

// Text that reads as UTF-8 goes to Shift-JIS first and then on to the target; text whose encoding
// is open, undecided or binary is returned as it is.
std::string convertDetected(std::string_view s, int target) {
    int code = detect(s);
    if (utf8Reading(s, code)) {
        std::string sjis = utf8ToSjis(s);
        return target == kSjis ? sjis : convert(sjis, kSjis, target);
    }
    if (code == kUndecided || code == kBinary || code == kEucOrSjis) return std::string(s);
    return convert(s, code, target);
}

// ---------------------------------------------------------------- UTF-8 and UTF-16

namespace {

Iconv& sjisToUtf16Conv() {
    // CP932 is the Windows form of Shift-JIS; each converter is built on first use and then
    // shared.
    static Iconv c("UTF-16LE", "CP932");
    return c;
}
Iconv& utf16ToSjisConv() {
    static Iconv c("CP932", "UTF-16LE");
    return c;
}

}  // namespace

bool utf8Available() {
    return utf8ConverterAvailable();
}

std::string sjisToUtf8(std::string_view s) {
    return toUtf8(s);
}

std::string utf8ToSjis(std::string_view s) {
    // A UTF-8 byte-order mark at the start is dropped.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return fromUtf8(s);
}

std::string sjisToUtf16le(std::string_view s) {
    // The callback gives the length of the character at an offset: a lead with a valid trail is
    // two bytes, anything else one.
    return sjisToUtf16Conv().run(s, "\xFD\xFF", [&](size_t at) -> size_t {
        return (isLead(s[at]) && at + 1 < s.size() && sjisTrail(static_cast<u8>(s[at + 1]))) ? 2
                                                                                             : 1;
    });
}

std::string utf16leToSjis(std::string_view s) {
    // A UTF-16LE byte-order mark at the start is dropped.
    if (s.substr(0, 2) == "\xFF\xFE") s.remove_prefix(2);
    // An unpaired surrogate or an unmappable character is one unit; a lone last byte is one byte.
    return utf16ToSjisConv().run(s, "?", [&](size_t at) -> size_t {
        if (at + 1 >= s.size()) return 1;
        unsigned u = static_cast<u8>(s[at]) | (static_cast<u8>(s[at + 1]) << 8);
        if (u >= 0xD800 && u <= 0xDBFF && at + 3 < s.size()) {
            unsigned v = static_cast<u8>(s[at + 2]) | (static_cast<u8>(s[at + 3]) << 8);
            if (v >= 0xDC00 && v <= 0xDFFF) return 4;
        }
        return 2;
    });
}

// ---------------------------------------------------------------- Base64

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct B64Table {
    std::array<int8_t, 256> v;
    // Every byte maps to -1 except the 64 alphabet characters, which map to their 6-bit values;
    // the table is built at compile time.
    constexpr B64Table() : v() {
        for (auto& x : v) x = -1;
        for (int i = 0; i < 64; ++i) v[static_cast<u8>(kB64[i])] = static_cast<int8_t>(i);
    }
};
constexpr B64Table kB64Values;

}  // namespace

std::string base64Encode(std::string_view bytes) {
    const u8* p = reinterpret_cast<const u8*>(bytes.data());
    size_t n = bytes.size();
    std::string out;
    // Each 3 bytes give 4 characters; a tail of 1 or 2 bytes gives 2 or 3 plus padding, so "M"
    // (0x4D) gives indices 19 and 16, "TQ==".
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (n - i == 1) {
        unsigned v = p[i] << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned acc = 0;
    int count = 0;  // characters in the current group of four
    auto flush = [&] {
        // k characters hold 6k bits: k - 1 whole bytes (none for a single character)
        if (count >= 2) out += static_cast<char>(acc >> 16);
        if (count >= 3) out += static_cast<char>((acc >> 8) & 0xFF);
        acc = 0;
        count = 0;
    };
    for (unsigned char c : text) {
        int v = kB64Values.v[c];
        if (v < 0) {
            // '=' ends a group early; a '=' after a full group finds count 0 and writes nothing.
            if (c == '=') flush();
            continue;  // CR, LF and any other foreign character are passed over
        }
        // Each character fills the next 6 bits from the top of a 24-bit accumulator.
        acc |= static_cast<unsigned>(v) << (18 - 6 * count);
        if (++count == 4) {
            out += static_cast<char>(acc >> 16);
            out += static_cast<char>((acc >> 8) & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            count = 0;
        }
    }
    flush();
    return out;
}

// ---------------------------------------------------------------- mail headers

namespace {
constexpr std::string_view kWordStart = "=?ISO-2022-JP?B?";
}

// Each run of Shift-JIS double-byte characters becomes one encoded word holding its JIS form in
// Base64; single bytes, half-width kana included, are copied.
std::string mailHeaderEncode(std::string_view s) {
    std::string out;
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        if (isLead(s[i]) && i + 1 < n) {
            size_t j = i;
            while (j + 1 < n && isLead(s[j])) j += 2;
            out += kWordStart;
            out += base64Encode(sjisToJis(s.substr(i, j - i)));
            out += "?=";
            i = j;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string mailHeaderDecode(std::string_view header) {
    // Only ASCII letters are folded, so offsets in the folded copy match the header.
    std::string folded(header);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c -= 32;
    std::string joined;
    size_t pos = 0;
    for (;;) {
        // Only B-encoded words labelled ISO-2022-JP are found; any other encoded word is copied as
        // it stands.
        size_t m = folded.find(kWordStart, pos);
        if (m == std::string::npos) break;
        joined.append(header.substr(pos, m - pos));
        size_t b = m + kWordStart.size();
        size_t e = header.find("?=", b);
        if (e == std::string_view::npos) {  // an unfinished word: its start is dropped
            pos = b;
            continue;
        }
        joined += base64Decode(header.substr(b, e - b));
        // Each decoded word is closed with ESC ( J so a word ending in double-byte mode does not
        // swallow the text after it.
        joined += kToSingle;
        pos = e + 2;
    }
    joined.append(header.substr(pos));
    std::string sjis = convertDetected(joined, kSjis);
    // Whatever follows an unreadable byte (a stray escape, a half-width kana) is dropped.
    size_t n = sjis.size(), i = 0;
    while (i < n) {
        u8 c = sjis[i];
        // A lead byte with a byte after it is kept as a pair without its trail being checked.
        if (isLead(c) && i + 1 < n)
            i += 2;
        else if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E))
            ++i;
        else
            break;
    }
    sjis.resize(i);
    return sjis;
}

// Takes lines up to and including one of just ".", each ending in CRLF in the result even if the
// box's last line had none, and erases them from the box; without such a line the whole box is
// taken.
std::string mailboxCut(std::string& box) {
    std::string msg;
    size_t pos = 0, n = box.size();
    while (pos < n) {
        size_t e = box.find("\r\n", pos);
        size_t next = e == std::string::npos ? n : e + 2;
        if (e == std::string::npos) e = n;
        std::string_view line(box.data() + pos, e - pos);
        msg.append(line);
        msg += "\r\n";
        pos = next;
        if (line == ".") break;
    }
    box.erase(0, pos);
    return msg;
}

// ---------------------------------------------------------------- binary fields

int binaryWidth(std::string_view type) {
    // Names are matched exactly in upper case; an unknown one gives 0.
    if (type == "CHAR" || type == "BYTE") return 1;
    if (type == "WORD") return 2;
    if (type == "DWORD" || type == "INT") return 4;
    return 0;
}

// Reads width bytes from at, least significant first; the bytes must exist.
uint32_t readLittleEndian(std::string_view s, size_t at, int width) {
    uint32_t x = 0;
    for (int k = width - 1; k >= 0; --k) x = (x << 8) | static_cast<unsigned char>(s[at + k]);
    return x;
}

// The fraction is dropped toward zero; BYTE wraps modulo 256 (−1 gives 255), INT must fit 32-bit
// signed and is written in two's complement, and other types must fit 0 to 4294967295, keeping the
// low bytes their width allows (WORD 70000 gives 0x70 0x11).
bool numberBytes(std::string_view type, long double x, std::string& bytes) {
    if (!std::isfinite(x)) return false;
    long double t = std::trunc(x);
    uint32_t bits;
    if (type == "BYTE") {
        long double r = std::fmod(t, 256.0L);
        if (r < 0) r += 256;
        bits = static_cast<uint32_t>(r);
    } else if (type == "INT") {
        if (t < -2147483648.0L || t > 2147483647.0L) return false;
        bits = static_cast<uint32_t>(static_cast<int32_t>(t));
    } else {
        if (t < 0 || t > 4294967295.0L) return false;
        bits = static_cast<uint32_t>(t);
    }
    bytes.clear();
    const int width = binaryWidth(type);
    for (int k = 0; k < width; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
    return true;
}

// ---------------------------------------------------------------- digests

namespace {

// MD5, fed in pieces: update keeps a partial 64-byte block in buf_ and runs block() on each full
// one; finish pads and adds the length, after which the object is spent.
class Md5 {
  public:
    void update(const u8* p, size_t n) {
        total_ += n;
        if (fill_) {
            size_t k = std::min(n, size_t{64} - fill_);
            std::memcpy(buf_ + fill_, p, k);
            fill_ += k;
            p += k;
            n -= k;
            if (fill_ < 64) return;
            block(buf_);
            fill_ = 0;
        }
        for (; n >= 64; p += 64, n -= 64) block(p);
        std::memcpy(buf_, p, n);
        fill_ = n;
    }
    std::array<u8, 16> finish() {
        uint64_t bits = total_ * 8;
        static const u8 pad[64] = {0x80};
        // Padding brings the length to 56 mod 64, leaving 8 bytes for the length: fill_ 50 pads 6
        // bytes, fill_ 60 pads 60 into the next block.
        size_t padLen = fill_ < 56 ? 56 - fill_ : 120 - fill_;
        update(pad, padLen);
        u8 len[8];
        // The message length in bits, little-endian.
        for (int i = 0; i < 8; ++i) len[i] = static_cast<u8>(bits >> (8 * i));
        update(len, 8);
        std::array<u8, 16> d;
        // The digest is the four state words, each written little-endian.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) d[i * 4 + k] = static_cast<u8>(h_[i] >> (8 * k));
        return d;
    }

  private:
    uint32_t h_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    u8 buf_[64];
    size_t fill_ = 0;
    uint64_t total_ = 0;

    static uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

    void block(const u8* p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        // The block is read as sixteen little-endian words.
        for (int i = 0; i < 16; ++i)
            m[i] = p[i * 4] | (p[i * 4 + 1] << 8) | (p[i * 4 + 2] << 16) |
                   (static_cast<uint32_t>(p[i * 4 + 3]) << 24);
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) & 15;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) & 15;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) & 15;
            }
            uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + K[i] + m[g], R[i]);
            a = t;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
    }
};

struct Crc16Table {
    std::array<uint16_t, 256> t;
    constexpr Crc16Table() : t() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            // A reflected table for 0xA001; crc16 starts from 0 and applies no final xor.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[i] = static_cast<uint16_t>(c);
        }
    }
};
constexpr Crc16Table kCrc16;

}  // namespace

std::string md5Hex(std::string_view bytes) {
    Md5 m;
    m.update(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
    // The digest is written as lower-case hex, two characters per byte.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (u8 b : m.finish()) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

uint16_t crc16(std::string_view bytes) {
    unsigned c = 0;
    for (unsigned char b : bytes) c = (c >> 8) ^ kCrc16.t[(c ^ b) & 0xFF];
    return static_cast<uint16_t>(c);
}

uint32_t crc32(std::string_view bytes) {
    // zlib's crc32 takes a uInt length, so longer input is fed in chunks of UINT_MAX; the start
    // value comes from calling it with no data.
    uLong c = ::crc32(0L, Z_NULL, 0);
    const Bytef* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t n = bytes.size();
    while (n > 0) {
        uInt k = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
        c = ::crc32(c, p, k);
        p += k;
        n -= k;
    }
    return static_cast<uint32_t>(c);
}

}  // namespace pola::codec
