// The Japanese string commands: measuring, searching, cutting, padding,
// converting and testing Shift-JIS text. Every search and cut goes through the
// shared text layer, so nothing ever matches or splits inside a character.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/command.h"
#include "core/csvdb.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/jstring.h"

namespace pola {

namespace {

using jstr::npos;

// ---------------------------------------------------------------- helpers

// A count or position argument.
long long countArg(CommandCall& c, size_t i) {
    // Every count-taking command (LEFT, RIGHT, the drops, the cut-ends, 単置換, the paddings and 行揃え)
    // converts its number through jstr::truncCount here, so all of them treat fractions and
    // out-of-range values the same way.
    return jstr::truncCount(c.number(i));
}

// A variable argument: it may name a variable. When it does, its value is the
// input and the remainder may be written back into it (c.writeBack).
struct VarArg {
    // Set when the argument names a variable; when it is null, held carries the evaluated text
    // instead.
    THashNode* var = nullptr;
    std::string held;  // (the text, when it is no variable's)
    // (the variable's own text, not a copy: read it before anything is written back)
    std::string_view value() const {
        return var ? std::string_view(var->getValue()) : std::string_view(held);
    }
};

// The variable is looked up first, and the argument is evaluated as text only when it names none,
// so a variable's text is never copied here.
VarArg varArg(CommandCall& c, size_t i) {
    VarArg a;
    a.var = c.variable(i);
    if (!a.var) a.held = c.text(i);
    return a;
}

// ---------------------------------------------------------------- measuring and searching

void cmdLen(CommandCall& c) {
    std::string held;
    std::string_view s = c.textView(0, held);
    // When untilNul leaves a shorter view, the characters are counted over that shorter view with
    // charCount instead of asking the call.
    const std::string_view counted = jstr::untilNul(s);
    // (a long text a variable holds keeps where its characters begin, or how
    // many it had before it grew)
    c.setInteger(static_cast<long long>(counted.size() == s.size() ? c.charCount(0, s)
                                                                   : charCount(counted)));
}

void cmdLenB(CommandCall& c) {
    std::string held;
    // Counts every byte of the view as it stands; unlike 文字数 the text is not first passed through
    // jstr::untilNul.
    c.setInteger(static_cast<long long>(c.textView(0, held).size()));
}

void cmdLineCount(CommandCall& c) {
    THashNode* w = c.variable(0);
    // A variable that shows a table answers with that table's row count, and its text is never
    // read.
    if (const TCsvDb* view = w ? w->shownTable() : nullptr) {
        c.setInteger(static_cast<long long>(view->rowCount()));
        return;
    }
    std::string held;
    const std::string_view text = c.textView(0, held);
    size_t lines;
    // A line count the call has kept for this text is used as is; only without one are the lines
    // counted over the untilNul view.
    if (!c.keptLineCount(0, text, lines)) lines = lineCount(jstr::untilNul(text));
    c.setInteger(static_cast<long long>(lines));
}

void cmdCharPos(CommandCall& c) {
    std::string needle = c.text(1);
    std::string held;
    std::string_view text = c.textView(0, held);  // (nothing runs while it is read)
    long long r = 0;
    // A needle longer than the text, or an empty text, answers 0. A hit becomes a 1-based
    // character position: in "あいう", searching "い" finds byte 2, charsBefore gives 1, and the reply
    // is 2.
    if (text.size() >= needle.size() && !text.empty()) {
        size_t at = jstr::find(text, needle, 0);
        if (at != npos) r = static_cast<long long>(jstr::charsBefore(text, at)) + 1;
    }
    c.setInteger(r);
}

void cmdBytePos(CommandCall& c) {
    std::string needle = c.text(1);
    std::string held;
    std::string_view text = c.textView(0, held);  // (nothing runs while it is read)
    long long r = 0;
    // Unlike 何文字目, an empty needle also answers 0 here. The reply counts bytes, so it is one more
    // than the byte offset where the match was found.
    if (!text.empty() && !needle.empty() && text.size() >= needle.size()) {
        size_t at = jstr::findFromPosition(text, needle, 1);
        if (at != npos) r = static_cast<long long>(at) + 1;
    }
    c.setInteger(r);
}

void cmdOccurrences(CommandCall& c) {
    std::string word = c.text(1);
    std::string held;
    std::string_view text = c.textView(0, held);  // (nothing runs while it is read)
    c.setInteger(static_cast<long long>(jstr::count(text, word)));
}

void cmdCompare(CommandCall& c) {
    std::string b = c.text(1);
    // The texts are compared byte for byte, so a full-width letter never equals its half-width
    // form.
    std::string a = c.text(0);
    c.setTruth(a == b);
}

// ---------------------------------------------------------------- cutting

void cmdLeft(CommandCall& c) {
    long long n = countArg(c, 1);
    std::string held;
    std::string_view s = c.textView(0, held);  // (nothing runs while it is read)
    // charSlice takes positions from 1, so this keeps the first n characters: "あいう" with 2 gives
    // "あい".
    c.setText(n <= 0 ? std::string() : std::string(jstr::charSlice(s, 1, n)));
}

void cmdRight(CommandCall& c) {
    long long n = countArg(c, 1);
    std::string held;
    std::string_view s = c.textView(0, held);  // (nothing runs while it is read)
    if (n <= 0) return c.setText({});
    // lastCharsStart gives the byte offset where the last n characters begin; for "abあ" and n 2
    // that is 1, leaving "bあ".
    c.setText(std::string(s.substr(lastCharsStart(s, static_cast<size_t>(n)))));
}

void cmdMid(CommandCall& c) {
    // Position and length go through plainInt (0 when not a plain integer) rather than countArg,
    // and reach charSlice unchanged, so charSlice decides what a position below 1 or a length of 0
    // means. The call's kept character marks let it skip recounting.
    long long n = jstr::plainInt(c.text(2), 0);
    long long p = jstr::plainInt(c.text(1), 0);
    std::string held;
    std::string_view s = c.textView(0, held);  // (nothing runs while it is read)
    c.setText(std::string(jstr::charSlice(s, p, n, c.charMarks(0, s))));
}

void cmdMidB(CommandCall& c) {
    long long n = jstr::plainInt(c.text(2), 0);
    long long p = jstr::plainInt(c.text(1), 0);
    std::string held;
    std::string_view s = c.textView(0, held);  // (nothing runs while it is read)
    // Positions and lengths here are bytes, not characters. A position below 1 starts at the first
    // byte.
    if (p < 1) p = 1;
    // A negative length, or a start past the last byte, gives an empty text; otherwise substr
    // clips the length to what remains, so "abcdef", 5, 10 gives "ef".
    if (n < 0 || static_cast<unsigned long long>(p - 1) >= s.size()) return c.setText({});
    c.setText(std::string(s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n))));
}

void cmdDropLeft(CommandCall& c) {
    long long n = countArg(c, 1);
    std::string s = c.text(0);
    if (n <= 0) return c.setText(s);
    long long len = static_cast<long long>(charCount(s));
    // Keeps what follows the first n characters: "あいう" with 1 becomes charSlice(s, 2, 2), which is
    // "いう".
    c.setText(std::string(jstr::charSlice(s, n + 1, len - n)));
}

void cmdDropRight(CommandCall& c) {
    long long n = countArg(c, 1);
    std::string s = c.text(0);
    if (n <= 0) return c.setText(s);
    // Cutting at the start of the last n characters removes them: "abあ" with 1 leaves "ab".
    s.resize(lastCharsStart(s, static_cast<size_t>(n)));
    c.setText(std::move(s));
}

void cutEnd(CommandCall& c, bool left) {
    long long n = countArg(c, 1);
    const VarArg a = varArg(c, 0);
    // A count of 0 or less, or an argument whose raw text is empty, gives an empty result and
    // writes nothing back.
    if (n <= 0 || c.raw(0).empty()) return c.setText({});
    const std::string_view s = a.value();
    // (the rest is what follows the characters taken, or what is before them)
    const size_t b = left ? skipChars(s, static_cast<size_t>(n))
                          : lastCharsStart(s, static_cast<size_t>(n));
    // For "あいう" and n 1, taking from the left gives b 2, "あ" returned and "いう" kept; from the
    // right, b 4, "う" returned and "あい" kept. Both pieces are copied before writeBack, since s
    // views the variable's own text.
    std::string taken(left ? s.substr(0, b) : s.substr(b));
    std::string rest(left ? s.substr(b) : s.substr(0, b));
    c.setText(std::move(taken));
    c.writeBack(0, std::move(rest));
}

void cmdCutLeft(CommandCall& c) {
    cutEnd(c, true);
}
void cmdCutRight(CommandCall& c) {
    cutEnd(c, false);
}

void cmdCutUntil(CommandCall& c) {
    std::string delim = c.text(1);
    // An empty delimiter returns an empty text and leaves argument 0 untouched.
    if (delim.empty()) return c.setText({});
    const VarArg a = varArg(c, 0);
    const std::string_view s = a.value();
    // An empty literal argument is an argument error; an empty variable is not, and simply comes
    // back empty.
    if (!a.var && s.empty()) c.argumentError();
    size_t at = jstr::find(s, delim, 0);
    // Without the delimiter, the whole text is returned and the variable is emptied.
    if (at == npos) {
        c.setText(std::string(s));
        c.writeBack(0, {});
        return;
    }
    // The delimiter itself is dropped: "a,b,c" with "," returns "a" and leaves "b,c" in the
    // variable.
    std::string rest(s.substr(at + delim.size()));
    c.setText(std::string(s.substr(0, at)));
    c.writeBack(0, std::move(rest));
}

void cmdCutEscaped(CommandCall& c) {
    std::string esc = c.text(2);
    std::string delim = c.text(1);
    // The escape must be exactly one byte, since the loop compares it against single-byte
    // characters only.
    if (esc.size() != 1) c.argumentError("判別文字は \\などの半角１文字で指定。");
    if (delim.empty()) return c.setText({});
    const VarArg a = varArg(c, 0);
    const std::string_view s = a.value();
    if (!a.var && s.empty()) c.argumentError();
    std::string out;
    size_t i = 0;
    // The scan moves whole characters at a time, so the delimiter is only tried at character
    // starts. For `a\,b,c` with "," and "\", the escaped comma is kept along with its escape,
    // giving `a\,b`, and "c" stays in the variable.
    while (i < s.size()) {
        if (s.compare(i, delim.size(), delim) == 0) {
            i += delim.size();
            break;
        }
        size_t n = jstr::charLenAt(s, i);
        // An escape as the very last byte has nothing after it to protect and is copied as an
        // ordinary character.
        if (n == 1 && s[i] == esc[0] && i + 1 < s.size()) {
            // the escape protects the whole character after it
            size_t m = jstr::charLenAt(s, i + 1);
            out.append(s, i, 1 + m);
            i += 1 + m;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    // When the delimiter never appears, i reaches the end, so the whole text is returned and the
    // variable is emptied.
    std::string rest(s.substr(i));
    c.setText(std::move(out));
    c.writeBack(0, std::move(rest));
}

void cmdCutRange(CommandCall& c) {
    std::string endMark = c.text(2);
    std::string startMark = c.text(1);
    THashNode* w = c.variable(0);
    if (!w) c.argumentError("１番目の引数は、変数である必要があります。");
    // The result is cleared first, so a missing start mark returns an empty text and leaves the
    // variable as it was.
    c.setText({});
    std::string s = w->getValue();
    size_t a = jstr::find(s, startMark, 0);
    if (a == npos) return;
    size_t e = jstr::find(s, endMark, a);
    // The cut runs through the end mark, or to the end of the text when there is none. For
    // "x<b>y</b>z" with "<b>" and "</b>", a is 1, e is 5 and stop is 9: "<b>y</b>" is returned and
    // "xz" stays.
    size_t stop = e == npos ? s.size() : e + endMark.size();
    std::string rest = s.substr(0, a) + s.substr(stop);
    c.setText(s.substr(a, stop - a));
    c.writeBack(0, std::move(rest));
}

void cmdSplit(CommandCall& c) {
    std::string delim = c.text(1);
    std::string held;
    std::string_view s = c.textView(0, held);
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    // Each piece becomes a single CSV cell followed by CRLF, so the result is a one-column table
    // with one line per piece.
    for (std::string_view e : jstr::splitViews(s, delim)) {
        TCsvDb::appendCell(out, e);
        out += "\r\n";
    }
    c.setText(std::move(out));
}

void cmdParagraph(CommandCall& c) {
    // k is 1-based; a value that is not a plain integer becomes -1, which, like any k below 1,
    // yields an empty text.
    long long k = jstr::plainInt(c.text(1), -1);
    std::string s = c.text(0);
    c.setText({});
    if (k < 1) return;
    long long n = 0;
    size_t start = 0, i = 0;
    while (start < s.size()) {
        // find the end of this paragraph: a CR (LF) followed by another CR
        size_t stop = s.size(), body = s.size();
        // The scan moves by whole characters, so only a real CR can end a paragraph, never a trail
        // byte.
        for (i = start; i < s.size(); i = jstr::nextChar(s, i)) {
            if (s[i] != '\r') continue;
            size_t j = i + 1;
            if (j < s.size() && s[j] == '\n') ++j;
            // A paragraph ends at a CR, optionally followed by LF, that is followed by another CR,
            // i.e. a blank line. In "A\r\n\r\nB" the CR at 1 qualifies, stop skips the break run
            // to 5, and paragraph 1 is "A\r\n\r\n" while paragraph 2 is "B".
            if (j < s.size() && s[j] == '\r') {
                body = i;
                stop = i;
                while (stop < s.size() && (s[stop] == '\r' || s[stop] == '\n')) ++stop;
                break;
            }
        }
        if (++n == k) {
            // The paragraph is returned with the line breaks that end it; one with no text before
            // its break returns nothing.
            if (body > start) c.setText(s.substr(start, stop - start));
            return;
        }
        start = stop;
    }
}

void cmdRepeat(CommandCall& c) {
    long long n = jstr::plainInt(c.text(1), 0);
    std::string s = c.text(0);
    if (n <= 0 || s.empty()) return c.setText({});
    // The total size is checked in 64 bits before anything is reserved, so a huge count cannot
    // overflow the multiplication. For example, 3 bytes times 4 gives 12.
    jstr::checkSize(static_cast<uint64_t>(s.size()) * static_cast<uint64_t>(n));
    std::string out;
    out.reserve(s.size() * n);
    for (long long k = 0; k < n; ++k) out += s;
    c.setText(std::move(out));
}

void cmdReserve(CommandCall& c) {
    long double n = c.number(1);
    std::string name = c.raw(0);
    // The raw argument is taken as the variable's name; a name in backquotes is evaluated first,
    // and its value becomes the name.
    if (!name.empty() && name.front() == '`') name = c.evaluate(name);  // `名前`
    if (name.empty()) c.argumentError();
    THashNode* w = c.find(name);
    if (!w) w = c.newVariable(name);
    if (w->kind != kVariable) c.argumentError();
    if (!(n >= 0)) c.argumentError();  // (a size below zero, or none)
    if (n > static_cast<long double>(jstr::kMaxTextBytes)) throw PlainError("メモリが足りません");
    // The variable, created if it is missing, is given a text of n NUL bytes.
    c.assign(w, std::string(static_cast<size_t>(n), '\0'), ValueType::Text);
}

// ---------------------------------------------------------------- replacing

void cmdReplace(CommandCall& c) {
    std::string repl = c.text(2);
    std::string search = c.text(1);
    std::string held;
    std::string_view s = c.textView(0, held);  // (nothing runs while it is read)
    c.setText(jstr::replaceAll(s, search, repl));
}

void cmdReplaceNth(CommandCall& c) {
    std::string repl = c.text(3);
    std::string search = c.text(2);
    // The occurrence number goes through countArg; which occurrence it picks, and what an
    // out-of-range number does, is up to jstr::replaceNth.
    long long k = countArg(c, 1);
    std::string s = c.text(0);
    c.setText(jstr::replaceNth(s, search, repl, k));
}

bool isTrimChar(std::string_view s, size_t i, size_t n) {
    // A two-byte character counts as a blank only at code 0x8140. Among single bytes, only space,
    // tab, CR and LF do.
    if (n == 2) return code16(s.data() + i) == 0x8140;
    char c = s[i];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void cmdTrim(CommandCall& c) {
    std::string v = c.text(0);
    std::string_view s = trimBlanksView(v);
    size_t i = 0;
    while (i < s.size()) {
        size_t n = jstr::charLenAt(s, i);
        if (!isTrimChar(s, i, n)) break;
        i += n;
    }
    // After leading blanks are skipped, keep trails the end of the last non-blank character, so "
    // a b \r\n" gives "a b" with its inner blank kept.
    size_t start = i, keep = i;
    while (i < s.size()) {
        size_t n = jstr::charLenAt(s, i);
        if (!isTrimChar(s, i, n)) keep = i + n;
        i += n;
    }
    c.setText(std::string(s.substr(start, keep - start)));
}

void cmdDropOkurigana(CommandCall& c) {
    std::string s = c.text(0);
    std::string out;
    bool afterKanji = false;
    for (size_t i = 0; i < s.size();) {
        size_t n = jstr::charLenAt(s, i);
        // Single-byte characters are always copied and leave afterKanji unchanged, so a half-width
        // character between a kanji and hiragana does not protect the hiragana.
        if (n == 1) {
            out += s[i];
            i += 1;
            continue;
        }
        bool hira = jstr::isHiraganaCode(code16(s.data() + i));
        if (hira && afterKanji) {
            // the whole run of hiragana behind a non-hiragana character goes
            while (i < s.size() && jstr::charLenAt(s, i) == 2 &&
                   jstr::isHiraganaCode(code16(s.data() + i)))
                i += 2;
            afterKanji = false;
            continue;
        }
        if (!hira) afterKanji = true;
        out.append(s, i, 2);
        i += 2;
    }
    // If nothing at all survives, the original text is returned instead of an empty one. For
    // example, "書く" becomes "書".
    c.setText(out.empty() ? s : out);
}

// ---------------------------------------------------------------- formatting

// "1234567" -> "1,234,567" (digits only).
std::string groupThousands(std::string_view digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // (a comma before each group of three counted from the right)
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A number with thousands separators and `decimals` (0 or 2) places, rounded
// half away from zero after a first rounding to 4 places.
std::string currencyText(long double v, int decimals) {
    if (!std::isfinite(v)) return numToStr(v);
    bool neg = v < 0;
    long double a = std::fabs(v);
    std::string intPart, frac;
    // Below 9e14, a times 10000 stays under 9e18, which fits llroundl's long long result. Larger
    // values are rounded whole by printf.
    if (a < 9.0e14L) {
        // exact decimal rounding in units of 1/10000
        unsigned long long q = static_cast<unsigned long long>(std::llroundl(a * 10000.0L));
        unsigned long long unit = decimals == 2 ? 100 : 10000;
        // With 2 decimals, q is rounded to hundredths: 1234.565 gives q 12345650, and r becomes
        // 123457, written as "1,234.57". With 0 decimals, 2.5 gives (25000+5000)/10000 = 3.
        unsigned long long r = (q + unit / 2) / unit;
        if (decimals == 2) {
            intPart = std::to_string(r / 100);
            frac = std::to_string(r % 100);
            if (frac.size() < 2) frac.insert(0, 1, '0');
        } else {
            intPart = std::to_string(r);
        }
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0Lf", std::roundl(a));
        intPart = buf;
        if (decimals == 2) frac = "00";
    }
    std::string out = groupThousands(intPart);
    if (decimals == 2) out += "." + frac;
    // A result made only of zeros, commas and a point drops the minus sign, so -0.001 gives "0",
    // not "-0".
    bool zero = out.find_first_not_of("0,.") == npos;
    if (neg && !zero) out.insert(0, 1, '-');
    return out;
}

void cmdCurrency(CommandCall& c) {
    std::string v = c.text(0);
    // Two decimals are used exactly when the argument's text contains a point: "1000" gives
    // "1,000", while "1000.0" gives "1,000.00".
    c.setText(currencyText(toNumber(v), v.find('.') != npos ? 2 : 0));
}

// ---- 指定形式に変換: directives are read here, one by one; nothing from the
// script ever reaches printf as a format.

constexpr long kMaxField = 65536;  // widths and precisions above this are malformed

// Thrown for any malformed format, whether the grammar, an unknown type or a field too wide;
// cmdFormat turns it into a script error.
struct FormatError {};

std::string cFormat(const char* fmt, int prec, long double v) {
    // The first call only measures the output. The buffer gets room for the terminator, and that
    // terminator is trimmed off afterwards.
    int n = std::snprintf(nullptr, 0, fmt, prec, v);
    if (n < 0) throw FormatError{};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, prec, v);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string nonFinite(long double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// NaN gives 0, and values beyond about ±9.2e18 are clamped, so the cast below stays within long
// long. Anything else is truncated toward zero.
long long toInt64(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18L) return INT64_MAX;
    if (v <= -9.2e18L) return INT64_MIN;
    return static_cast<long long>(v);
}

std::string padDigits(std::string digits, long prec) {
    // The precision is a minimum digit count: "42" with 5 gives "00042". Precision 0 changes
    // nothing.
    if (prec > 0 && digits.size() < static_cast<size_t>(prec))
        digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
    return digits;
}

// "1.5E+03" -> "1.5E+003": the exponent has at least three digits.
std::string widenExponent(std::string s) {
    size_t e = s.find('E');
    // e+2 steps over the E and the exponent's sign; without room for a sign, the text is returned
    // unchanged.
    if (e == npos || e + 2 > s.size()) return s;
    size_t digits = s.size() - (e + 2);
    if (digits < 3) s.insert(e + 2, 3 - digits, '0');
    return s;
}

std::string fixedWithGroups(long double v, int prec) {
    std::string f = cFormat("%.*Lf", prec, v);
    // The sign is taken off before grouping, so groupThousands sees only digits. The fraction is
    // appended untouched, so -1234.5 with 2 places gives "-1,234.50".
    bool neg = !f.empty() && f[0] == '-';
    if (neg) f.erase(0, 1);
    size_t dot = f.find('.');
    std::string out = groupThousands(f.substr(0, dot));
    if (dot != npos) out += f.substr(dot);
    return neg ? "-" + out : out;
}

std::string formatDirective(char type, long prec, bool hasPrec, std::string_view value) {
    switch (type) {
        case 'd': {
            long long v = toInt64(toNumber(value));
            // The magnitude is computed as unsigned, so negating INT64_MIN cannot overflow; the
            // precision pads the digits and the minus sign goes outside them.
            unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                           : static_cast<unsigned long long>(v);
            std::string d = padDigits(std::to_string(mag), hasPrec ? prec : 0);
            return v < 0 ? "-" + d : d;
        }
        case 'u':
            // A negative value wraps modulo 2^64 on the way to unsigned, so -1 gives
            // 18446744073709551615.
            return padDigits(
                std::to_string(static_cast<unsigned long long>(toInt64(toNumber(value)))),
                hasPrec ? prec : 0);
        case 'x': {
            char buf[32];
            // Hexadecimal is written in upper case from the same wrapped 64-bit value, then
            // zero-padded to the precision.
            std::snprintf(buf, sizeof buf, "%llX",
                          static_cast<unsigned long long>(toInt64(toNumber(value))));
            return padDigits(buf, hasPrec ? prec : 0);
        }
        case 's': {
            if (!hasPrec || static_cast<size_t>(prec) >= value.size()) return std::string(value);
            // cut to at most prec bytes without splitting a character
            size_t i = 0;
            // The precision is a byte limit here: "あい" with .3 stops after "あ", because the next
            // character would end at byte 4.
            while (i < value.size() && i + jstr::charLenAt(value, i) <= static_cast<size_t>(prec))
                i = jstr::nextChar(value, i);
            return std::string(value.substr(0, i));
        }
        default:
            break;
    }
    long double v = toNumber(value);
    if (!std::isfinite(v)) return nonFinite(v);
    // Extended precision carries 18 significant digits; more would only show noise.
    int p = static_cast<int>(std::min<long>(prec, 18));
    switch (type) {
        case 'e':
            // The precision counts significant digits, at least one and 15 by default; %E wants
            // the digits after the point, hence the minus one.
            return widenExponent(cFormat("%.*LE", (hasPrec ? std::max(p, 1) : 15) - 1, v));
        case 'g':
            return cFormat("%.*LG", hasPrec ? std::max(p, 1) : 15, v);
        case 'f':
            return cFormat("%.*Lf", hasPrec ? p : 2, v);
        case 'n':
            return fixedWithGroups(v, hasPrec ? p : 2);
        case 'm': {
            // The yen: sign, currency mark, digits with separators, no decimals by default.
            std::string body = fixedWithGroups(std::fabs(v), hasPrec ? p : 0);
            // The sign goes before the mark, so -1234 gives "-\1,234".
            return (v < 0 ? "-\\" : "\\") + body;
        }
        default:
            throw FormatError{};
    }
}

std::string formatValue(std::string_view fmt, std::string_view value) {
    std::string out;
    long next = 0;
    size_t i = 0, n = fmt.size();
    // The limit is checked after each digit, so v never overflows however long the digit run is.
    auto readNum = [&](long& v) {
        bool any = false;
        v = 0;
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            v = v * 10 + (fmt[i] - '0');
            if (v > kMaxField) throw FormatError{};
            ++i;
            any = true;
        }
        return any;
    };
    while (i < n) {
        // Text outside directives is copied a whole character at a time, so no trail byte is ever
        // read as a '%'.
        if (fmt[i] != '%') {
            size_t len = jstr::charLenAt(fmt, i);
            out.append(fmt.substr(i, len));
            i += len;
            continue;
        }
        ++i;
        if (i >= n) throw FormatError{};
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        long index = next, width = 0, prec = 0, num = 0;
        bool left = false, hasPrec = false;
        // A leading number followed by ':' picks the argument index; otherwise it is the width. A
        // '-' for left alignment is accepted only when no width has been read yet.
        if (readNum(num)) {
            if (i < n && fmt[i] == ':') {
                index = num;
                ++i;
            } else {
                width = num;
            }
        }
        if (width == 0) {
            if (i < n && fmt[i] == '-') {
                left = true;
                ++i;
            }
            readNum(width);
        }
        if (i < n && fmt[i] == '.') {
            ++i;
            hasPrec = true;
            readNum(prec);
        }
        if (i >= n) throw FormatError{};
        char type = fmt[i++];
        // Type letters are folded to lower case, so %D and %d are the same.
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type + 0x20);
        if (std::string_view("duxefgnms").find(type) == npos) throw FormatError{};
        // There is one value: a directive that asks for another one fails.
        if (index != 0) throw FormatError{};
        next = index + 1;
        std::string body = formatDirective(type, prec, hasPrec, value);
        // Padding counts bytes: "%8.2f" with "3.14159" gives "3.14" with four spaces in front.
        if (body.size() < static_cast<size_t>(width)) {
            size_t pad = static_cast<size_t>(width) - body.size();
            if (left)
                body.append(pad, ' ');
            else
                body.insert(0, pad, ' ');
        }
        jstr::checkSize(out.size() + body.size());
        out += body;
    }
    return out;
}

void cmdFormat(CommandCall& c) {
    std::string fmt = c.text(1);
    std::string value = c.text(0);
    std::string out;
    try {
        out = formatValue(fmt, value);
    } catch (const FormatError&) {
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {c.name()}));
    }
    c.setText(std::move(out));
}

void padLeft(CommandCall& c, char fill) {
    long long w = countArg(c, 1);
    std::string s = c.text(0);
    // The width counts bytes, and a text already that long is returned unchanged, never cut. For
    // example, "12" with 5 and '0' gives "00012".
    if (w > static_cast<long long>(s.size())) {
        jstr::checkSize(static_cast<uint64_t>(w));
        s.insert(0, static_cast<size_t>(w) - s.size(), fill);
    }
    c.setText(std::move(s));
}

void cmdAlignRight(CommandCall& c) {
    padLeft(c, ' ');
}
void cmdZeroFill(CommandCall& c) {
    padLeft(c, '0');
}

void cmdWrap(CommandCall& c) {
    long long w = countArg(c, 1);
    std::string s = c.text(0);
    if (w <= 0) return c.setText(s);
    // A tab advances the column by the system variable タブ文字の個数, with a negative value taken as 0.
    // The column count is capped at 2^62, so it cannot overflow.
    long long tab = jstr::truncCount(toNumber(c.systemVariable("タブ文字の個数")));
    if (tab < 0) tab = 0;
    const std::string forbidden = c.systemVariable("禁則処理の行頭禁止文字");
    std::string out;
    out.reserve(s.size() + s.size() / 8 + 2);
    long long col = 0;
    size_t i = 0;
    // Ends the line before the character at i; a character that may not begin
    // a line is pulled onto the end of this one. True when it was pulled.
    auto breakLine = [&]() {
        bool pulled = false;
        if (i < s.size() && !forbidden.empty()) {
            size_t n = jstr::charLenAt(s, i);
            // A character from 禁則処理の行頭禁止文字 that would start the new line is appended to the old
            // line instead, and the scan resumes after it.
            if (jstr::charInSet(forbidden, std::string_view(s).substr(i, n))) {
                out.append(s, i, n);
                i += n;
                pulled = true;
            }
        }
        out += "\r\n";
        col = 0;
        return pulled;
    };
    while (i < s.size()) {
        size_t n = jstr::charLenAt(s, i);
        char ch = s[i];
        if (n == 2) {
            // A line never breaks while empty, so a width below two still advances.
            if (col + 2 > w && col > 0 && breakLine()) continue;
            out.append(s, i, 2);
            i += 2;
            col += 2;
            continue;
        }
        // A single byte breaks once the line is full: with w 4, "abcde" gives "abcd\r\ne".
        if (col >= w && col > 0 && breakLine()) continue;
        if (ch == '\t') {
            out += ch;
            ++i;
            col = std::min(col + tab, 1LL << 62);
        } else if (ch == '\r' || ch == '\n') {
            ++i;
            // A second CR or LF right after the first is taken into the same break, so CRLF, LFCR
            // and two of the same each make one CRLF in the output.
            if (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
            breakLine();
        } else {
            out += ch;
            ++i;
            ++col;
        }
    }
    c.setText(std::move(out));
}

void cmdStripTags(CommandCall& c) {
    std::string v = c.text(0);
    std::string_view s = trimBlanksView(v);
    std::string out;
    bool inTag = false;
    for (size_t i = 0; i < s.size();) {
        size_t n = jstr::charLenAt(s, i);
        char ch = s[i];
        // Everything from a '<' through the next '>' is dropped, and a '>' outside a tag is
        // dropped too, so "a<b>c</b>>" gives "ac". An unclosed '<' drops the rest of the text.
        if (inTag) {
            if (ch == '>') inTag = false;
        } else if (ch == '<') {
            inTag = true;
        } else if (ch != '>') {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    c.setText(std::move(out));
}

// '/' counts as part of a name, so a closing tag's name comes out as "/NAME".
bool isTagNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == '_';
}

// The upper-cased name of the tag whose "<" is at i.
std::string tagNameAt(std::string_view s, size_t i) {
    size_t j = i + 1;
    while (j < s.size()) {
        size_t n = jstr::charLenAt(s, j);
        // Two-byte characters are kept in the name; the name ends at the first single byte outside
        // the name set, so "<td class=x>" gives "TD".
        if (n == 1 && !isTagNameByte(static_cast<unsigned char>(s[j]))) break;
        j += n;
    }
    return jstr::toUpper(s.substr(i + 1, j - i - 1));
}

// Behind the ">" that closes the tag at i (quoted strings skipped), or the end.
size_t tagEnd(std::string_view s, size_t i) {
    char quote = 0;
    for (size_t j = i + 1; j < s.size(); j = jstr::nextChar(s, j)) {
        char c = s[j];
        if (quote) {
            // A '>' inside single or double quotes does not close the tag, and an unclosed tag
            // runs to the end of the text.
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j + 1;
        }
    }
    return s.size();
}

// The next "<" at or after `from` at a character boundary.
size_t nextTagOpen(std::string_view s, size_t from) {
    return jstr::find(s, "<", from);
}

void cmdExtractTags(CommandCall& c) {
    std::string tagArg = c.text(1);
    std::string text = c.text(0);
    std::string name;
    // The tag argument is upper-cased and stripped of '<' and '>', so "td" and "<TD>" pick the
    // same tag, and names must match exactly.
    for (char ch : jstr::toUpper(tagArg))
        if (ch != '<' && ch != '>') name += ch;
    const std::string closing = "/" + name;
    std::string_view s = text;
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t open = nextTagOpen(s, pos);
        while (open != npos && tagNameAt(s, open) != name) open = nextTagOpen(s, open + 1);
        if (open == npos) break;
        size_t cur = tagEnd(s, open);
        int depth = 1;
        while (depth > 0 && cur < s.size()) {
            size_t t = nextTagOpen(s, cur);
            if (t == npos) {
                cur = s.size();
                break;
            }
            std::string tn = tagNameAt(s, t);
            cur = tagEnd(s, t);
            // Same-name tags nest and "/NAME" closes them, so "<b>x<b>y</b></b>" comes out as a
            // single piece. The search resumes after the piece, so inner same-name elements are
            // never emitted on their own.
            if (tn == name)
                ++depth;
            else if (tn == closing)
                --depth;
        }
        // Each piece runs from its '<' through the '>' that closes it, or to the end of the text
        // when unclosed, and is followed by CRLF.
        out.append(s.substr(open, cur - open));
        out += "\r\n";
        pos = cur;
    }
    c.setText(std::move(out));
}

void cmdTableTags(CommandCall& c) {
    std::string attrs = c.text(1);
    std::string text = c.text(0);
    TCsvDb db;
    db.readCsv(text);
    size_t cols = db.colCount();
    std::string out = "<TABLE " + attrs + ">\r\n";
    for (size_t r = 0; r < db.rowCount(); ++r) {
        out += "<TR>";
        // Every row is written with colCount() cells, and the text between the tags is the cell
        // value exactly as db.cell returns it.
        for (size_t k = 0; k < cols; ++k) out += "<TD>" + db.cell(r, k) + "</TD>";
        out += "</TR>\r\n";
    }
    out += "</TABLE>";
    c.setText(std::move(out));
}

void cmdExpandUrl(CommandCall& c) {
    std::string base = c.text(1);
    std::string rel = c.text(0);
    // The relative text is resolved against the base, using "/" as the separator.
    c.setText(jstr::expandRelative(rel, base, "/"));
}

// ---------------------------------------------------------------- conversions and tests

void cmdHalf(CommandCall& c) {
    // Each conversion hands argument 0 whole to the matching jstr function.
    c.setText(jstr::toHalfWidth(c.text(0)));
}
void cmdFull(CommandCall& c) {
    c.setText(jstr::toFullWidth(c.text(0)));
}
void cmdHiragana(CommandCall& c) {
    c.setText(jstr::toHiragana(c.text(0)));
}
void cmdKatakana(CommandCall& c) {
    c.setText(jstr::toKatakana(c.text(0)));
}
void cmdUpper(CommandCall& c) {
    c.setText(jstr::toUpper(c.text(0)));
}
void cmdLower(CommandCall& c) {
    c.setText(jstr::toLower(c.text(0)));
}

// The characters 英数半角変換 narrows.
constexpr const char* kAlnumWide =
    "０１２３４５６７８９ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫ"
    "Ｌ"
    "ＭＮＯＰＱＲＳＴＵＶＷＸＹＺ！”＃＄％＆’（）＝－￥［］｛｝＿／＞＜，．＠‘　";

void cmdAlnumHalf(CommandCall& c) {
    std::string s = c.text(0);
    std::string out;
    out.reserve(s.size() * 2);
    for (size_t i = 0; i < s.size();) {
        size_t n = jstr::charLenAt(s, i);
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (n == 2) {
            std::string_view ch(s.data() + i, 2);
            // A two-byte character is narrowed only when it is in kAlnumWide and halfOfCode gives
            // exactly one byte; otherwise it is kept as is.
            std::string h = jstr::charInSet(kAlnumWide, ch) ? jstr::halfOfCode(code16(ch.data()))
                                                            : std::string();
            out += h.size() == 1 ? h : std::string(ch);
        } else if (b >= 0xA0 && b <= 0xDF && jstr::fullOfByte(b)) {
            unsigned f = jstr::fullOfByte(b);
            out += static_cast<char>(f >> 8);
            out += static_cast<char>(f & 0xFF);
        } else {
            out += static_cast<char>(b);
        }
        i += n;
    }
    c.setText(std::move(out));
}

// The first character made half-width; its first byte, or 0 for an empty text.
unsigned char firstHalfByte(std::string_view s) {
    if (s.empty()) return 0;
    if (jstr::charLenAt(s, 0) == 1) return static_cast<unsigned char>(s[0]);
    std::string h = jstr::halfOfCode(code16(s.data()));
    return h.empty() ? static_cast<unsigned char>(s[0]) : static_cast<unsigned char>(h[0]);
}

void cmdIsUpper(CommandCall& c) {
    // Only the first character is tested. A two-byte character is tested through the first byte of
    // its half-width form when halfOfCode gives one.
    unsigned char b = firstHalfByte(c.text(0));
    c.setTruth(b >= 'A' && b <= 'Z');
}

void cmdIsDigit(CommandCall& c) {
    unsigned char b = firstHalfByte(c.text(0));
    c.setTruth(b >= '0' && b <= '9');
}

void cmdIsNumeric(CommandCall& c) {
    std::string s = c.text(0);
    // The first byte must be a digit, and the rest may only be digits, signs, points or E. So
    // "1e5" and "1-2" pass, while "-1" and "" do not.
    bool ok = !s.empty() && s[0] >= '0' && s[0] <= '9';
    for (size_t i = 1; ok && i < s.size(); ++i) {
        char ch = s[i];
        ok = (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'E' ||
             ch == 'e';
    }
    c.setTruth(ok);
}

void cmdIsWide(CommandCall& c) {
    std::string s = c.text(0);
    // Only the first byte is checked, through isLead.
    c.setTruth(!s.empty() && isLead(s[0]));
}

void cmdIsHiragana(CommandCall& c) {
    std::string s = c.text(0);
    // Only the first two bytes are read as a code, and a text shorter than two bytes is false.
    c.setTruth(s.size() >= 2 && jstr::isHiraganaCode(code16(s.data())));
}

void cmdIsKatakana(CommandCall& c) {
    std::string s = c.text(0);
    c.setTruth(s.size() >= 2 && jstr::isKatakanaCode(code16(s.data())));
}

void cmdChr(CommandCall& c) {
    long long code = jstr::plainInt(c.text(0), -1);
    // A value that is not a plain integer becomes -1 and is an argument error.
    if (code < 0) c.argumentError();
    if (code > 0xFFFF) throw PlainError("範囲チェックエラー");
    std::string out;
    // Codes above 0xFF come out as two bytes, high then low, so 0x1234 gives the bytes 0x12 and
    // 0x34. Code 0 gives a single NUL byte.
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    c.setText(std::move(out));
}

void cmdAsc(CommandCall& c) {
    std::string s = c.text(0);
    if (s.empty()) c.argumentError();
    // For a two-byte first character the reply is its 16-bit code; otherwise it is the first
    // byte's value, from 0 to 255.
    long long v = jstr::charLenAt(s, 0) == 2 ? code16(s.data()) : static_cast<unsigned char>(s[0]);
    c.setInteger(v);
}

// ---------------------------------------------------------------- the table

const CommandEntry kCommands[] = {
    {"文字数", cmdLen, kReadsValues},
    {"バイト数", cmdLenB, kReadsValues},
    {"行数", cmdLineCount},
    {"何文字目", cmdCharPos, kReadsValues},
    {"何バイト目", cmdBytePos, kReadsValues},
    {"出現回数", cmdOccurrences, kReadsValues},
    {"文比較", cmdCompare, kReadsValues},
    {"LEFT", cmdLeft, kReadsValues},
    {"RIGHT", cmdRight, kReadsValues},
    {"MID", cmdMid, kReadsValues},
    {"MIDB", cmdMidB, kReadsValues},
    {"左端削除", cmdDropLeft, kReadsValues},
    {"右端削除", cmdDropRight, kReadsValues},
    {"左端を切り取る", cmdCutLeft},
    {"右端を切り取る", cmdCutRight},
    {"切り取る", cmdCutUntil},
    {"範囲を切り取る", cmdCutRange},
    {"判別して切り取る", cmdCutEscaped},
    {"区切る", cmdSplit, kReadsValues},
    {"段落を切り出す", cmdParagraph, kReadsValues},
    {"リフレイン", cmdRepeat, kReadsValues},
    {"確保", cmdReserve},
    {"置換", cmdReplace, kReadsValues},
    {"単置換", cmdReplaceNth, kReadsValues},
    {"前後の空白削除", cmdTrim, kReadsValues},
    {"送り仮名削除", cmdDropOkurigana, kReadsValues},
    {"通貨形式に変換", cmdCurrency, kReadsValues},
    {"指定形式に変換", cmdFormat, kReadsValues},
    {"右寄せ", cmdAlignRight, kReadsValues},
    {"ゼロで埋める", cmdZeroFill, kReadsValues},
    {"行揃え", cmdWrap},
    {"タグ削除", cmdStripTags, kReadsValues},
    {"タグ切り出し", cmdExtractTags, kReadsValues},
    {"テーブルタグで囲む", cmdTableTags, kReadsValues},
    {"URL展開", cmdExpandUrl, kReadsValues},
    {"半角変換", cmdHalf, kReadsValues},
    {"全角変換", cmdFull, kReadsValues},
    {"英数半角変換", cmdAlnumHalf, kReadsValues},
    {"大文字変換", cmdUpper, kReadsValues},
    {"小文字変換", cmdLower, kReadsValues},
    {"ひらがな変換", cmdHiragana, kReadsValues},
    {"カタカナ変換", cmdKatakana, kReadsValues},
    {"大文字か", cmdIsUpper, kReadsValues},
    {"数字か", cmdIsDigit, kReadsValues},
    {"数列か", cmdIsNumeric, kReadsValues},
    {"全角か", cmdIsWide, kReadsValues},
    {"ひらがなか", cmdIsHiragana, kReadsValues},
    {"カタカナか", cmdIsKatakana, kReadsValues},
    {"文字", cmdChr, kReadsValues},
    {"キーコード", cmdAsc, kReadsValues},
};

}  // namespace

// The table is registered under "strings". The entries without kReadsValues include every command
// here that writes back into argument 0, plus those that look at the variable or raw argument
// itself (行数 and 確保).
extern const CommandFamily stringCommands{"strings", kCommands};

}  // namespace pola
