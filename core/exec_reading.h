// Small readings of program text that the executor's files share: where a
// word may begin, a literal that stands for itself, an integer in a value, the
// particle an argument ends with, and the start of an append chain.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/interp.h"
#include "core/preprocess.h"
#include "core/sjis.h"
#include "core/words.h"

namespace pola {

// Whether a plain word (a name, not a number, literal or group) can begin with ch.
inline bool startsWord(unsigned char ch) {
    return isLead(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

inline bool isDigitC(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Whether the text at the cursor begins with s.
inline bool textAt(const Cur& c, std::string_view s) {
    return static_cast<size_t>(c.stop - c.at) >= s.size() && std::string_view(c.at, s.size()) == s;
}

// Whether text writes a 32-bit whole number the way the number is written back
// ("0", "-12", not "012", "+3" or " 4"); out is the number.
inline bool plainInt32(std::string_view text, int32_t& out) {
    const bool minus = !text.empty() && text[0] == '-';
    const std::string_view d = text.substr(minus ? 1 : 0);
    if (d.empty() || d.size() > 10 || (d[0] == '0' && (d.size() > 1 || minus))) return false;
    long long n = 0;
    for (char ch : d) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    if (minus) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
    out = static_cast<int32_t>(n);
    return true;
}

// Whether text is one "…" holding no escape and no {…}; inner is its text.
inline bool plainLiteral(std::string_view text, std::string_view& inner) {
    if (text.size() < 2 || text.front() != '"') return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + 1;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    while (p < end) {
        const unsigned char ch = *p;
        if (ch < 0x80) {
            if (ch == '"' || ch == '\\' || ch == '{') break;
            ++p;
        } else if (isLead(ch) && p + 1 < end && isTrail(p[1])) {
            if (ch == 0x81 && (p[1] == 0x8F || p[1] == 0x6F)) break;  // "￥" and "｛"
            p += 2;
        } else {
            ++p;
        }
    }
    if (p + 1 != end || *p != '"') return false;
    inner = text.substr(1, text.size() - 2);
    return true;
}

// A name the reader takes whole: no operator, particle, mark or bracket.
inline bool plainName(std::string_view t) {
    if (t.empty() || t == "それ" || endsWithChar(t, "の")) return false;
    if (!startsWord(static_cast<unsigned char>(t[0]))) return false;
    const char* p = t.data();
    const char* e = p + t.size();
    while (p < e) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (isLead(ch)) {
            p += charLen(p, e);
            continue;
        }
        if (isDelimiter(ch) || isOperatorChar(ch) || isSpacing(ch) || ch == '(' || ch == ')' ||
            ch == '#' || ch == '"' || ch == '`' || ch == '@' || ch == '$' || ch == ';')
            return false;
        ++p;
    }
    return true;
}

// Whether a text is a number as numbers are written: an optional minus,
// digits and a fraction, and (when exponent) an exponent such as "E-6".
// Evaluating such a text gives it back.
inline bool numberText(std::string_view v, bool exponent) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
        return i > from;
    };
    if (i < v.size() && v[i] == '-') ++i;
    if (!digits()) return false;
    if (i < v.size() && v[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (exponent && i < v.size() && v[i] == 'E') {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
        if (!digits()) return false;
    }
    return i == v.size();
}

// Whether a text is digits only (at most 15 of them).
inline bool digitsOnly(std::string_view t) {
    if (t.empty() || t.size() > 15) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}

inline bool endsWithText(std::string_view t, std::string_view end) {
    return t.size() > end.size() && t.substr(t.size() - end.size()) == end;
}

// A line of a label's body, as preprocessing leaves it, that declares a local
// ("Nを,ローカル変数"): the name as written; false for any other line.
inline bool localDeclaration(std::string_view line, std::string_view& name) {
    static constexpr std::string_view kDeclare = "を,ローカル変数";
    if (!endsWithText(line, kDeclare)) return false;
    name = line.substr(0, line.size() - kDeclare.size());
    return true;
}

// A line that reads an argument into a word ("Nに,K番目の,引数得る"): the name as
// written and K (at most nine digits); false for any other line. The name ends
// where "に," first stands as whole characters.
inline bool argumentRead(std::string_view line, std::string_view& name, size_t& count) {
    static constexpr std::string_view kRead = "番目の,引数得る", kInto = "に,";
    if (!endsWithText(line, kRead)) return false;
    const std::string_view head = line.substr(0, line.size() - kRead.size());
    const char* p = head.data();
    const char* e = p + head.size();
    while (p < e &&
           std::string_view(p, static_cast<size_t>(e - p)).substr(0, kInto.size()) != kInto)
        p += charLen(p, e);
    if (p >= e) return false;
    const std::string_view digits(p + kInto.size(), static_cast<size_t>(e - p) - kInto.size());
    if (!digitsOnly(digits) || digits.size() > 9) return false;
    name = std::string_view(head.data(), static_cast<size_t>(p - head.data()));
    count = 0;
    for (char ch : digits) count = count * 10 + static_cast<size_t>(ch - '0');
    return true;
}

// Whether a word, by its normal form, is one of the loop words that end their
// sentence at once wherever they stand (繰り返す, 反復, ループ).
inline bool loopWord(std::string_view normal) {
    return normal == "繰返" || normal == "反復" || normal == "ループ";
}

// Whether "Nを、ローカル変数" declares the local N as it is written: the word
// "Nを" is read as a plain word, and the dictionary takes the name (one whose
// normal form is a command's is refused).
inline bool declaresLocal(Interp& in, std::string_view name) {
    if (!plainName(name)) return false;
    std::string word(name);
    word += "を";
    return !loopWord(normalise(word)) && !in.words.refusesLocal(in.words.symbol(name));
}

// Where an element target ("A#1#2") has its first "#" (npos: it has none).
inline size_t elementHashAt(std::string_view t) {
    const char* p = t.data();
    const char* e = p + t.size();
    for (const char* q = p; q < e; q += charLen(q, e))
        if (*q == '#') return static_cast<size_t>(q - p);
    return std::string_view::npos;
}

// An integer reading of a value: the number truncated, or fallback when it is
// not an integer text.
inline long long asIntegerOr(std::string_view v, long long fallback) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    size_t j = v.size();
    while (j > i && (v[j - 1] == ' ' || v[j - 1] == '\t')) --j;
    std::string_view t = v.substr(i, j - i);
    if (t.empty()) return fallback;
    size_t k = 0;
    if (t[0] == '-' || t[0] == '+') k = 1;
    if (k < t.size() && t[k] == '$') {
        long double d = toNumber(t.substr(k));
        if (t.substr(k + 1).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return fallback;
        return t[0] == '-' ? -static_cast<long long>(d) : static_cast<long long>(d);
    }
    if (k >= t.size()) return fallback;
    if (t.size() - k > 18) {
        for (size_t q = k; q < t.size(); ++q)
            if (!isDigitC(t[q])) return fallback;
        return fallback;
    }
    long long n = 0;
    for (size_t q = k; q < t.size(); ++q) {
        if (!isDigitC(t[q])) return fallback;
        n = n * 10 + (t[q] - '0');
    }
    return t[0] == '-' ? -n : n;
}

// The particle an entry ends with, among those an expected particle accepts.
inline size_t matchParticle(std::string_view entry, std::string_view expected) {
    if (endsWithChar(entry, expected)) return expected.size();
    // (the particles with stand-ins are all one character of two bytes)
    if (expected.size() != 2 || entry.size() < 2) return 0;
    static constexpr std::string_view to = "と", wo = "を", no = "の", ni = "に", he = "へ";
    std::string_view last = entry.substr(entry.size() - 2);
    auto alt = [&](std::string_view a) {
        return last == a && endsWithChar(entry, a) ? a.size() : 0;
    };
    if (expected == to) return alt(wo);
    if (expected == no) return alt(wo);
    if (expected == wo) {
        if (size_t n = alt(to)) return n;
        return alt(no);
    }
    if (expected == ni) return alt(he);
    if (expected == he) return alt(ni);
    return 0;
}

// The value's text of a member assignment, without the spacing around it.
inline std::string trimSpacing(const std::string& raw) {
    size_t b = 0;
    while (b < raw.size() && isSpacing(static_cast<unsigned char>(raw[b]))) ++b;
    // (the end is found walking whole characters: the half-width comma 0xA4 is
    // also the second byte of many double-byte characters, such as う)
    const char* const start = raw.data();
    const char* const stop = start + raw.size();
    size_t e = b;
    for (const char* p = start + b; p < stop;) {
        const size_t n = charLen(p, stop);
        if (n != 1 || !isSpacing(static_cast<unsigned char>(*p))) e = static_cast<size_t>(p - start) + n;
        p += n;
    }
    return raw.substr(b, e - b);
}

// "A=A&…" appends to A where it stands instead of copying it each time, so an
// array built line by line costs what its text costs. For chains of literals,
// numbers, variables, elements and calls (a piece that runs code is read with
// A watched: see THashNode::Watch).

// Whether the statement's rest begins "A &" for the target A (not "A &&");
// the cursor is left on the "&".
inline bool appendChainStart(Cur& c, const std::string& t) {
    skipSpacing(c);
    if (static_cast<size_t>(c.stop - c.at) <= t.size() || std::string_view(c.at, t.size()) != t)
        return false;
    c.at += t.size();
    skipSpacing(c);
    return c.peek() == '&' && c.ahead(1) != '&';
}

// Steps over the "&" before the next piece of an append chain: 1 at a piece,
// 0 at the end of the chain, -1 when the text goes on with anything else.
inline int nextAppendPiece(Cur& c) {
    skipSpacing(c);
    if (c.end()) return 0;
    if (c.peek() != '&' || c.ahead(1) == '&') return -1;
    ++c.at;
    skipSpacing(c);
    return 1;
}

// A parenthesised piece of an append chain whose calculation cannot run code:
// only numbers, operators and words (no call, element, member, literal or
// inner group). The words are given back: each must be a plain variable or
// unknown when the piece is calculated, or the chain is left to the general path.
inline bool plainGroupWords(std::string_view inside, std::vector<std::string>& words) {
    Cur c{inside.data(), inside.data() + inside.size()};
    while (true) {
        skipSpacing(c);
        if (c.end()) return true;
        if (atLiteral(c)) return false;
        const unsigned char ch = c.peek();
        if (ch == '(' || ch == ')' || ch == '#' || ch == '@' || ch == '{' || ch == '[' ||
            ch == '\\')
            return false;
        if (isOperatorChar(ch) || isDigitC(ch) || ch == '.' || ch == '$') {
            ++c.at;
            continue;
        }
        std::string w = readWord(c);
        if (w.empty() || endsWithChar(w, "の")) return false;
        words.push_back(std::move(w));
    }
}

// The indexes of an element read "W#i" or "W#i#j" (c just after the word): each
// a number, a word, or a group of plain values; the words in them go to words.
// False when an index could run code (a call) or is anything else.
inline bool plainElementIndexes(Cur& c, std::vector<std::string>& words) {
    for (int k = 0; k < 2; ++k) {
        Cur probe = c;
        skipBlanks(probe);
        if (probe.peek() != '#') break;
        c = probe;
        ++c.at;
        const unsigned char ch = c.peek();
        if (ch == '(') {
            if (!plainGroupWords(readGroup(c), words)) return false;
        } else if (isDigitC(ch)) {
            while (!c.end() && isDigitC(c.peek())) ++c.at;
        } else {
            std::string w = readWord(c);
            if (w.empty() || endsWithChar(w, "の") || c.peek() == '(') return false;
            words.push_back(std::move(w));
        }
    }
    return true;
}

}  // namespace pola
