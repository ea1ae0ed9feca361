#include "core/preprocess.h"

#include <array>
#include <cstring>

#include "core/errors.h"
#include "core/sjis.h"

namespace pola {

namespace {

// Every full-width form that folds has lead byte 0x81 or 0x82: the table holds
// those two rows only (a table of all 65536 codes cost every start-up half a
// megabyte of fresh memory).
constexpr unsigned kFoldFirst = 0x8100, kFoldEnd = 0x8300;

// dbl is indexed by a two-byte code minus kFoldFirst and sgl by a single byte; a null entry means
// the character has no folded form.
struct FoldTable {
    std::array<const char*, kFoldEnd - kFoldFirst> dbl{};
    std::array<const char*, 256> sgl{};
    FoldTable() {
        static const char* const pairs[][2] = {
            {"！", "!"}, {"”", "\""}, {"＃", "#"},  {"＄", "$"},  {"％", "%"},  {"＆", "&"},
            {"’", "'"},  {"※", "'"},  {"（", "("},  {"）", ")"},  {"＝", "="},  {"－", "-"},
            {"＾", "^"}, {"～", "~"}, {"￥", "\\"}, {"｜", "|"},  {"｛", "{"},  {"｝", "}"},
            {"＠", "@"}, {"；", ";"}, {"：", ":"},  {"＋", "+"},  {"＊", "*"},  {"／", "/"},
            {"‘", "`"},  {"×", "*"},  {"÷", "/"},   {"？", "?"},  {"＿", "_"},  {"＜", "<"},
            {"＞", ">"}, {"≠", "<>"}, {"≦", "<="},  {"≧", ">="},  {"，", ","},  {"．", "."},
            {"　", " "}, {"、", ","}, {"。", ";"},  {"「", "\""}, {"」", "\""}, {"『", "`"},
            {"』", "`"},
        };
        for (auto& pr : pairs) {
            const char* from = pr[0];
            // Only keys of exactly two bytes go into dbl, so a pair whose key is any other length
            // is left out of the table.
            if (std::strlen(from) == 2) dbl[code16(from) - kFoldFirst] = pr[1];
        }
        static const char* const letters[] = {"ａ", "Ａ", "０"};
        static const char* const lowers = "abcdefghijklmnopqrstuvwxyz";
        static const char* const uppers = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static const char* const digits = "0123456789";
        // Static so the one-character strings that dbl points at outlive the constructor; 62 is 26
        // lower-case letters, 26 upper-case letters and 10 digits.
        static std::array<std::array<char, 2>, 62> single{};
        int k = 0;
        // Maps count consecutive codes starting at first's code onto the ASCII run, so the code
        // after "Ａ" folds to "B".
        auto fill = [&](const char* first, const char* ascii, int count) {
            unsigned base = code16(first);
            for (int i = 0; i < count; ++i) {
                single[k] = {ascii[i], 0};
                dbl[base + i - kFoldFirst] = single[k].data();
                ++k;
            }
        };
        fill(letters[0], lowers, 26);
        fill(letters[1], uppers, 26);
        fill(letters[2], digits, 10);
        sgl[0xA2] = "\"";  // half-width corner brackets
        sgl[0xA3] = "\"";
    }
};

const FoldTable& foldTable() {
    static FoldTable t;
    return t;
}

}  // namespace

// len is always set to the character's length, even when nothing folds; the empty view means the
// caller should keep the raw bytes.
std::string_view foldChar(const char* p, const char* end, size_t* len) {
    const auto& t = foldTable();
    size_t n = charLen(p, end);  // (a lead byte before a line break stands alone)
    *len = n;
    const char* r = nullptr;
    if (n == 2) {
        const unsigned c = code16(p);
        if (c >= kFoldFirst && c < kFoldEnd) r = t.dbl[c - kFoldFirst];
    } else {
        r = t.sgl[static_cast<unsigned char>(*p)];
    }
    return r ? std::string_view(r) : std::string_view();
}

// A fold may change the length: "≠" (two bytes) becomes "<>", and "ａｂ" (four bytes) becomes "ab".
std::string foldHalf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        size_t n;
        std::string_view f = foldChar(p, e, &n);
        if (f.empty())
            out.append(p, n);
        else
            out.append(f);
        p += n;
    }
    return out;
}

// These bytes end a word in readWord; bytes of a double-byte character are never tested here.
bool isDelimiter(unsigned char c) {
    switch (c) {
        case '\t':
        case '\r':
        case ' ':
        case '!':
        case '"':
        case '#':
        case '%':
        case '&':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '/':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '\\':
        case '^':
        case '`':
        case 0xA4:
            return true;
        default:
            return false;
    }
}

bool isOperatorChar(unsigned char c) {
    switch (c) {
        case '!':
        case '%':
        case '&':
        case '*':
        case '+':
        case '-':
        case '/':
        case '<':
        case '=':
        case '>':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// p is clamped to end, so a mark beyond the text gives an empty excerpt; the result holds at most
// n bytes.
std::string excerpt(const char* p, const char* end, size_t n) {
    if (p > end) p = end;
    size_t len = static_cast<size_t>(end - p);
    return std::string(p, len < n ? len : n);
}

// ------------------------------------------------------------------ preprocess

std::string preprocess(std::string_view text) {
    std::string out;
    // Extra room for the line numbers added after each line break.
    out.reserve(text.size() + text.size() / 8 + 16);
    const char* p = text.data();
    const char* e = p + text.size();
    // Three kinds of string and three kinds of comment; each character is handled according to
    // which of these is open.
    bool inStr = false, inRaw = false, inDelim = false;
    bool inBrace = false, inLine = false, inBlock = false;
    std::string delim;
    int line = 1;
    // Where the last string or brace comment opened, and on which line, so an error at the end can
    // point there.
    const char* markPos = p;
    int markLine = 1;
    auto record = [&](const char* at) {
        markPos = at;
        markLine = line;
    };
    auto inString = [&] { return inStr || inRaw || inDelim; };
    auto inComment = [&] { return inBrace || inLine || inBlock; };

    while (p < e) {
        size_t n;
        std::string_view folded = foldChar(p, e, &n);
        std::string_view raw(p, n);
        // Outside strings the folded form is what counts; inside strings the
        // brackets still open and close in any of their forms.
        std::string_view f = folded.empty() ? raw : folded;
        const char* next = p + n;
        auto emitChar = [&] {
            if (inComment()) return;
            out.append(inString() ? raw : f);
        };

        // Only "\r" counts as a line break, with a following "\n" joined to it. Breaks inside
        // comments are still written, so numbering stays right. The number written is line before
        // it is incremented: the first break writes "\r\n1:" and the second "\r\n2:". A line
        // comment ends here; block and brace comments go on.
        if (raw == "\r") {
            if (next < e && *next == '\n') ++next;
            if (inString()) {
                out += "\r\n";
            } else {
                out += "\r\n";
                out += std::to_string(line);
                out += ':';
            }
            inLine = false;
            ++line;
            p = next;
            continue;
        }
        // 「 and 」 both fold to '"', so either one opens or closes a string, which is written as
        // '"'. Inside a raw or delimited string a quote is plain text.
        if (f == "\"" && !inComment() && !inRaw && !inDelim) {
            inStr = !inStr;
            out += '"';
            record(next);
            p = next;
            continue;
        }
        // The delimiter is compared with the folded character, so its full-width and half-width
        // forms both close the string.
        if (inDelim && !inComment() && f == delim) {
            inDelim = false;
            out += delim;
            p = next;
            continue;
        }
        // ※ folds to "'" too, so it also starts a line comment.
        if (f == "'" && !inString() && !inBrace) {
            inLine = true;
            p = next;
            continue;
        }
        if (f == "/" && !inString() && !inBrace) {
            size_t n2;
            std::string_view f2 = next < e ? foldChar(next, e, &n2) : std::string_view();
            if (next < e && f2.empty()) f2 = std::string_view(next, n2);
            if (next < e && f2 == "/") {
                inLine = true;
                p = next + n2;
                continue;
            }
            if (next < e && f2 == "*") {
                if (!inLine) inBlock = true;
                p = next + n2;
                continue;
            }
            emitChar();
            p = next;
            continue;
        }
        if (f == "*" && !inString() && !inBrace) {
            size_t n2;
            std::string_view f2 = next < e ? foldChar(next, e, &n2) : std::string_view();
            if (next < e && f2.empty()) f2 = std::string_view(next, n2);
            if (next < e && f2 == "/") {
                inBlock = false;
                p = next + n2;
                continue;
            }
            emitChar();
            p = next;
            continue;
        }
        // "@@" begins a delimited string whose delimiter is the next character, folded: "@@#abc#"
        // ends at the second "#".
        if (f == "@" && !inString() && !inComment()) {
            size_t n2;
            std::string_view f2 = next < e ? foldChar(next, e, &n2) : std::string_view();
            if (next < e && f2.empty()) f2 = std::string_view(next, n2);
            if (next < e && f2 == "@") {
                const char* d = next + n2;
                record(d);
                out += "@@";
                inDelim = true;
                if (d < e && *d != '\r') {
                    size_t n3;
                    std::string_view f3 = foldChar(d, e, &n3);
                    delim = f3.empty() ? std::string(d, n3) : std::string(f3);
                    out += delim;
                    record(d + n3);
                    p = d + n3;
                } else {
                    delim.clear();
                    p = d;
                }
                continue;
            }
            emitChar();
            p = next;
            continue;
        }
        // "￥" folds to "\\" and so matches here too. Inside a "…" or delimited string the
        // backslash and the character after it are copied raw, so an escaped quote or delimiter
        // does not close the string.
        if (f == "\\") {
            if (inComment()) {
                p = next;
                continue;
            }
            if ((inStr || inDelim) && next < e && *next != '\r') {
                size_t n2 = charLen(next, e);
                out.append(raw);
                out.append(next, n2);
                p = next + n2;
                continue;
            }
            emitChar();
            p = next;
            continue;
        }
        // 『 and 』 fold to '`'. Two backticks in a row are copied as they stand and change no
        // state, so inside a raw string they stand for one backtick, and readLiteral skips them
        // the same way.
        if (f == "`" && !inStr && !inDelim && !inComment()) {
            size_t n2 = 0;
            std::string_view f2;
            if (next < e) {
                f2 = foldChar(next, e, &n2);
                if (f2.empty()) f2 = std::string_view(next, n2);
            }
            if (next < e && f2 == "`") {
                out += "``";
                p = next + n2;
                continue;
            }
            inRaw = !inRaw;
            out += '`';
            record(next);
            p = next;
            continue;
        }
        // Brace comments do not nest: the first "}" closes one however many "{" came before it.
        if ((f == "{" || f == "}") && !inString() && !inLine && !inBlock) {
            if (f == "{" && !inBrace) {
                inBrace = true;
                record(next);
            } else if (f == "}") {
                inBrace = false;
            }
            p = next;
            continue;
        }
        emitChar();
        p = next;
    }

    // The message quotes the text from the last recorded opener and gives that opener's line, not
    // the end of the file.
    auto fail = [&](std::string msg) {
        msg += "『";
        msg += excerpt(markPos, e);
        msg += "』の近く";
        raiseAtLine(msg, markLine);
    };
    if (inBrace) fail("{ }が対応していません。");
    if (inStr) fail("「」または\"\"が対応していません。");
    if (inRaw) fail("『』または''''が対応していません。");
    if (inDelim) fail("@@" + delim + "..." + delim + "が対応していません。");
    return out;
}

// ------------------------------------------------------------------ scanning

void skipSpacing(Cur& c) {
    while (c.at < c.stop && isSpacing(static_cast<unsigned char>(*c.at))) ++c.at;
}

// Unlike skipSpacing, only space and tab are skipped, so the cursor never passes a line break.
void skipBlanks(Cur& c) {
    while (c.at < c.stop && (*c.at == ' ' || *c.at == '\t')) ++c.at;
}

// Double-byte characters always belong to the word; the result is empty when the cursor starts at
// a delimiter.
std::string readWord(Cur& c) {
    skipBlanks(c);
    const char* s = c.at;
    while (c.at < c.stop) {
        unsigned char ch = static_cast<unsigned char>(*c.at);
        if (isLead(ch)) {
            c.at += charLen(c.at, c.stop);
            continue;
        }
        if (isDelimiter(ch)) break;
        ++c.at;
    }
    return std::string(s, c.at);
}

static bool isDigit(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}
static bool isHex(unsigned char ch) {
    return isDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Reads an optional sign, then either a "$" hex number, given back in decimal ("$FF" gives "255"),
// or digits with an optional fraction. An exponent is read only after a fraction, so "1e5" gives
// "1", and a point needs a digit after it, so "3." gives "3".
std::string readNumber(Cur& c) {
    skipSpacing(c);
    std::string out;
    if (c.peek() == '+' || c.peek() == '-') out += static_cast<char>(*c.at++);
    if (c.peek() == '$') {
        ++c.at;
        unsigned long long v = 0;
        bool big = false;
        while (isHex(c.peek())) {
            unsigned char ch = c.peek();
            int d = isDigit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10;
            // Checked before the shift: once v uses more than 60 bits the next digit would
            // overflow, so a number with more than 16 significant hex digits gives "0".
            if (v >> 60) big = true;
            v = v * 16 + d;
            ++c.at;
        }
        out += big ? std::string("0") : std::to_string(v);
        return out;
    }
    while (isDigit(c.peek())) out += static_cast<char>(*c.at++);
    if (c.peek() == '.' && isDigit(c.ahead(1))) {
        out += static_cast<char>(*c.at++);
        while (isDigit(c.peek())) out += static_cast<char>(*c.at++);
        if (c.peek() == 'E' || c.peek() == 'e') {
            out += static_cast<char>(*c.at++);
            if (c.peek() == '+' || c.peek() == '-') out += static_cast<char>(*c.at++);
            while (isDigit(c.peek())) out += static_cast<char>(*c.at++);
        }
    }
    return out;
}

bool atLiteral(const Cur& c) {
    unsigned char ch = c.peek();
    return ch == '"' || ch == '`' || (ch == '@' && c.ahead(1) == '@');
}

// Returns the literal with its brackets and leaves c after it, or returns empty, having skipped
// only spacing, when no literal starts here. A nonzero limit caps how far the closing bracket is
// searched for; not finding it raises.
std::string readLiteral(Cur& c, size_t limit) {
    skipSpacing(c);
    if (!atLiteral(c)) return {};
    const char* s = c.at;
    const char* e = c.stop;
    if (limit && s + limit < e) e = s + limit;
    const char* p = s;
    if (*p == '"') {
        ++p;
        while (true) {
            if (p >= e) raise("対応するカッコ \" または 」 がありません。");
            if (*p == '\\') {
                ++p;
                if (p < e) p += charLenStrict(p, e);
                continue;
            }
            if (*p == '"') {
                ++p;
                break;
            }
            p += charLenStrict(p, e);
        }
    } else if (*p == '`') {
        ++p;
        while (true) {
            if (p >= e) raise("対応するカッコ ` または 』 がありません。");
            if (*p == '`') {
                if (p + 1 < e && p[1] == '`') {
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            p += charLen(p, e);
        }
    } else {
        // The delimiter is the single character after "@@"; a backslash or "￥" hides the character
        // after it from the search.
        p += 2;
        if (p >= e) raise("対応するカッコがありません。");
        size_t dl = charLen(p, e);
        std::string_view x(p, dl);
        p += dl;
        while (true) {
            if (p >= e) raise("対応するカッコ" + std::string(x) + "がありません。");
            size_t n = charLen(p, e);
            std::string_view ch(p, n);
            if (ch == "\\" || ch == "￥") {
                p += n;
                if (p < e) p += charLen(p, e);
                continue;
            }
            p += n;
            if (ch == x) break;
        }
    }
    c.at = p;
    return std::string(s, p);
}

// A leading "(" is optional; the text up to the matching ")" is returned without it, and c is left
// after it: "(a(b))c" gives "a(b)" with c at "c". Parentheses inside literals are not counted.
std::string readGroup(Cur& c) {
    skipSpacing(c);
    if (c.peek() == '(') ++c.at;
    const char* s = c.at;
    int depth = 1;
    while (c.at < c.stop) {
        unsigned char ch = c.peek();
        if (isLead(ch)) {
            c.at += charLen(c.at, c.stop);
            continue;
        }
        if (atLiteral(c)) {
            readLiteral(c);
            continue;
        }
        if (ch == '(') {
            // deeper nesting than any script needs would only make each level rescan the rest
            if (++depth > 5000) raise("括弧の入れ子が深すぎます。");
        } else if (ch == ')') {
            if (--depth == 0) {
                std::string r(s, c.at);
                ++c.at;
                return r;
            }
        }
        ++c.at;
    }
    raise("\")\"が対応していません。");
}

// Stops at the "\r" without crossing it.
void skipLine(Cur& c) {
    while (c.at < c.stop && *c.at != '\r') ++c.at;
}

// Skips breaks and blanks, then reads the "N:" that preprocess wrote: "\r\n12:x" gives 12 with c
// at "x". Without such a number it gives -1 and leaves c after the blanks. Accumulation stops once
// v reaches 100000000, so it cannot overflow.
int crossLineBreak(Cur& c) {
    while (c.at < c.stop && (*c.at == '\r' || *c.at == '\n' || *c.at == '\t' || *c.at == ' '))
        ++c.at;
    const char* s = c.at;
    int v = 0;
    bool any = false;
    while (c.at < c.stop && isDigit(c.peek())) {
        if (v < 100000000) v = v * 10 + (*c.at - '0');
        any = true;
        ++c.at;
    }
    if (any && c.peek() == ':') {
        ++c.at;
        return v;
    }
    c.at = s;
    return -1;
}

// Reads the number after the next line break without moving anything; -1 when no break comes
// before end or no "N:" follows it.
int lineAfter(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n') ++p;
    if (p >= end) return -1;
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    int v = 0;
    bool any = false;
    while (p < end && isDigit(static_cast<unsigned char>(*p))) {
        if (v < 100000000) v = v * 10 + (*p - '0');
        any = true;
        ++p;
    }
    if (!any || p >= end || *p != ':') return -1;
    return v;
}

}  // namespace pola
