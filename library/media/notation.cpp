/*
 * Parses and builds the text forms of drawing arguments: colour texts and channel values become
 * colour numbers, point and rectangle texts become value texts, pen and brush names become
 * indices, and font settings become a FontSetting. It also lays out text for output by expanding
 * tabs, capping printed length and splitting lines. Scans step one whole character at a time with
 * charLen, so a double-byte character is never split.
 */
#include "library/media/notation.h"

#include <algorithm>
#include <cmath>

#include "core/sjis.h"
#include "core/words.h"
#include "library/text/jstring.h"

namespace pola::media {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One "RR" pair of a "#RRGGBB" text; missing or not hexadecimal: 0.
uint32_t hexPair(std::string_view s, size_t at) {
    if (at + 2 > s.size()) return 0;
    int hi = hexDigit(s[at]), lo = hexDigit(s[at + 1]);
    if (hi < 0 || lo < 0) return 0;
    return static_cast<uint32_t>(hi * 16 + lo);
}

// A whole number, decimal or hexadecimal after "$" (surrounding blanks allowed).
std::optional<long long> wholeNumber(std::string_view s) {
    s = trimBlanksView(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    // At most 15 digits keep v inside long long even in base 16, where 15 digits use 60 bits. For
    // example "$FF" gives 255 and " -12 " gives -12.
    if (s.empty() || s.size() > 15) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        int d = hexDigit(c);
        // A digit at or above the base rejects the text, so "1A" fails in decimal while "$1A"
        // gives 26.
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + d;
    }
    return negative ? -v : v;
}

}  // namespace

uint32_t colourFromText(std::string_view text) {
    if (!text.empty() && text[0] == '#')
        return hexPair(text, 1) | hexPair(text, 3) << 8 | hexPair(text, 5) << 16;
    auto n = wholeNumber(text);
    // A negative number wraps before the mask, so "-1" becomes 0xFFFFFF, which is white.
    return n ? static_cast<uint32_t>(*n) & 0xFFFFFF : 0;
}

std::optional<uint32_t> rgbColour(long long red, long long green, long long blue) {
    if (red < 0 || green < 0 || blue < 0) return std::nullopt;
    // Channels above 255 wrap instead of saturating; for example a red of 300 keeps 44.
    return static_cast<uint32_t>((red & 255) | (green & 255) << 8 | (blue & 255) << 16);
}

std::optional<uint32_t> cmykColour(long long cyan, long long magenta, long long yellow,
                                   long long black) {
    for (long long v : {cyan, magenta, yellow, black})
        if (v < 0 || v > 255) return std::nullopt;
    auto channel = [&](long long ink) {
        long long sum = ink + black;
        // For example cyan 100 with black 50 gives 105, while cyan 200 with black 100 sums to 300
        // and gives 0.
        return static_cast<uint32_t>(sum >= 255 ? 0 : 255 - sum);
    };
    return channel(cyan) | channel(magenta) << 8 | channel(yellow) << 16;
}

std::vector<std::string> coordinateTexts(std::string_view text) {
    std::string_view s = trimBlanksView(text);
    // Backquotes go first, so "`(1,2)`" reaches the parenthesis check as "(1,2)".
    if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = trimBlanksView(s.substr(1, s.size() - 2));
    // "(…)" with nothing but blanks after the matching ")" is what it holds
    if (!s.empty() && s[0] == '(') {
        int depth = 0;
        size_t close = std::string_view::npos;
        for (size_t i = 0; i < s.size(); i += charLen(s.data() + i, s.data() + s.size())) {
            if (s[i] == '(') ++depth;
            else if (s[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        // The outer parentheses are dropped only when they enclose the whole text; "(1,2)+(3,4)"
        // keeps them because "+(3,4)" follows the match.
        if (close != std::string_view::npos && trimBlanksView(s.substr(close + 1)).empty())
            s = s.substr(1, close - 1);
    }
    std::vector<std::string> values;
    // "()" and blank texts give no values, while "," gives two empty values.
    if (trimBlanksView(s).empty()) return values;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); i += charLen(s.data() + i, s.data() + s.size())) {
        if (s[i] == '(') ++depth;
        else if (s[i] == ')') --depth;
        else if (s[i] == ',' && depth <= 0) {
            values.push_back(trimBlanks(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    values.push_back(trimBlanks(s.substr(start)));
    return values;
}

std::vector<std::string> pointListLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : textLines(trimBlanksView(text)))
        if (!trimBlanksView(line).empty()) lines.emplace_back(line);
    return lines;
}

int penStyleIndex(std::string_view name) {
    static const char* const kNames[] = {"実線", "破線", "点線", "点破線", "点々破線", "透明"};
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i]) return i;
    return 0;
}

int brushStyleIndex(std::string_view name) {
    static const char* const kNames[] = {"べた",     "透明",     "横線",   "縦線",
                                         "左斜め線", "右斜め線", "十字線", "斜め十字線"};
    for (int i = 0; i < 8; ++i)
        if (name == kNames[i]) return i;
    return 0;
}

std::string fontKey(std::string_view name) {
    // The text is upper-cased before widening, so half-width and full-width letters of either case
    // give the same key.
    return jstr::replaceAll(jstr::toFullWidth(jstr::toUpper(name)), "　", "");
}

namespace {

// Blanks of both widths off both ends, after full-width spaces became spaces.
std::string fieldText(std::string_view field) {
    return trimBlanks(jstr::replaceAll(field, "　", " "));
}

}  // namespace

FontSetting parseFontSetting(std::string_view setting, std::string_view sizeText) {
    // After upper-casing and widening, a half-width "|" reads as the full-width bar, so one search
    // finds both forms.
    std::string s = jstr::toFullWidth(jstr::toUpper(setting));
    std::string_view rest = s;
    auto cut = [&rest]() {
        size_t bar = jstr::find(rest, "｜");
        std::string_view field = rest.substr(0, bar);
        // The full-width bar is two bytes in CP932, which is why the cut skips two. The third
        // field takes everything left, including any further bars.
        rest = bar == jstr::npos ? std::string_view() : rest.substr(bar + 2);
        return field;
    };
    FontSetting font;
    font.name = fieldText(cut());
    std::string style = fieldText(cut());
    std::string_view sizeField = rest;
    if (!style.empty()) {
        auto has = [&style](std::initializer_list<const char*> words) {
            for (const char* w : words)
                if (jstr::find(style, w) != jstr::npos) return true;
            return false;
        };
        font.bold = has({"ボールド", "太字"});
        font.italic = has({"イタリック", "傾斜", "斜体"});
        font.underline = has({"罫線", "下線", "アンダーライン"});
    }
    long long size = 0;
    if (!trimBlanksView(fieldText(sizeField)).empty()) {
        // The size field is narrowed back to half width so that toNumber reads full-width digits.
        // For example "２４" becomes 24.
        long double v = toNumber(jstr::toHalfWidth(fieldText(sizeField)));
        size = std::isfinite(static_cast<double>(v)) ? jstr::truncCount(v) : 0;
    }
    // A size field of "0", a negative one or a non-finite one falls back to sizeText, and then to
    // 12. A size of 2000 is clamped to 1000.
    if (size <= 0) size = jstr::plainInt(sizeText, 12);
    if (size <= 0) size = 12;
    font.points = static_cast<int>(std::min<long long>(size, kMaxFontPoints));
    return font;
}

std::string expandTabs(std::string_view text, int width) {
    width = std::min(width, kMaxTabWidth);
    std::string out;
    out.reserve(text.size() + 16);
    long long column = 0;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            column = 0;
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\t') {
            // For example, with width 4 at column 1 the tab adds 3 spaces and the next column is
            // 4.
            long long spaces = width < 1 ? 1 : width - column % width;
            out.append(static_cast<size_t>(spaces), ' ');
            column += spaces;
            ++i;
        } else {
            size_t n = charLen(text.data() + i, text.data() + text.size());
            out.append(text.substr(i, n));
            // Column counts width in display cells, not bytes: a two-byte character takes two
            // columns, so tab stops line up on screen.
            column += n == 2 ? 2 : 1;
            i += n;
        }
    }
    return out;
}

std::string printedText(std::string_view text, int tabWidth) {
    if (text.size() <= kMaxPrinted) return expandTabs(text, tabWidth);
    size_t end = 0;
    while (end < text.size()) {
        size_t n = charLen(text.data() + end, text.data() + text.size());
        // The cut stops before a character that would cross kMaxPrinted, so a double-byte
        // character never loses its second byte; the cut text keeps its tabs unexpanded.
        if (end + n > kMaxPrinted) break;
        end += n;
    }
    return std::string(text.substr(0, end));
}

std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF is consumed as one break. For example "a\n\nb" gives "a", "" and "b", and "a\n"
        // gives only "a".
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

int lineHeightOf(int characterHeight) {
    // The integer division truncates; for example 10 gives 12, 15 gives 18 and 7 gives 8.
    return static_cast<int>(characterHeight * 12 / 10);
}

}  // namespace pola::media
