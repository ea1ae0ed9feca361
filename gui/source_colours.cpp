/*
 * Colours CP932 script text byte by byte. A Lexer walks the text one character at a time and
 * switches on the shared LineState. While a comment or a text is open, it consumes characters
 * until the matching close. Otherwise, outside() recognises openers, line comments, label lines,
 * numbers and keywords. Every step goes through add, which extends or appends a run and advances
 * the position, so runs follow the text in order. The LineState is the caller's own, held by
 * reference, so what is open at the end carries into the next call. fold reduces half- and
 * full-width marks to one ASCII character so each test compares a single char. utf8Offsets maps
 * CP932 byte offsets onto the same text in UTF-8.
 */
#include "gui/source_colours.h"

#include <algorithm>
#include <array>

#include "core/sjis.h"

namespace pola::colours {

namespace {

// The half-width forms of the characters the colours look at (the marks of
// texts and comments, digits, letters for hexadecimal numbers), as the
// preprocessor folds them.
struct Folds {
    // Indexed by the two-byte code minus 0x8100; an entry of 0 means the character has no folded
    // form.
    std::array<char, 0x200> row{};  // codes 0x8100 to 0x82FF
    Folds() {
        static const std::pair<const char*, char> pairs[] = {
            {"”", '"'},  {"「", '"'}, {"」", '"'}, {"『", '`'},  {"』", '`'},
            {"‘", '`'},  {"’", '\''}, {"※", '\''}, {"／", '/'},  {"÷", '/'},
            {"＊", '*'}, {"×", '*'},  {"＠", '@'}, {"￥", '\\'}, {"｛", '{'},
            {"｝", '}'}, {"＄", '$'}, {"．", '.'}, {"　", ' '},
        };
        for (const auto& [from, to] : pairs) row[code16(from) - 0x8100] = to;
        // Full-width digits and letters have consecutive codes, so one base plus i fills each
        // range: ０ plus 3 gets '3'.
        for (int i = 0; i < 10; ++i) row[code16("０") - 0x8100 + i] = char('0' + i);
        for (int i = 0; i < 26; ++i) {
            row[code16("Ａ") - 0x8100 + i] = char('A' + i);
            row[code16("ａ") - 0x8100 + i] = char('a' + i);
        }
    }
};

// The folded form of the character at p (n bytes); 0 when it is none of those.
char fold(const char* p, size_t n) {
    // Static, so the table is built once, on the first call.
    static const Folds folds;
    if (n == 1) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) return static_cast<char>(c);
        return c == 0xA2 || c == 0xA3 ? '"' : 0;  // (half-width corner brackets)
    }
    unsigned code = code16(p);
    // Codes outside 0x8100 to 0x82FF fold to 0, like unlisted ones inside it.
    return code >= 0x8100 && code < 0x8300 ? folds.row[code - 0x8100] : 0;
}

bool isDigit(char f) {
    return f >= '0' && f <= '9';
}
bool isHexDigit(char f) {
    return isDigit(f) || (f >= 'a' && f <= 'f') || (f >= 'A' && f <= 'F');
}

// What a character is to the words around it.
enum class Kind { Break, Hiragana, Alnum, Word };

// The order of the tests matters: the Word range 0x8152 to 0x815B lies inside the Break range
// 0x8140 to 0x81FC, so it is tested first.
Kind kindOf(const char* p, size_t n) {
    if (n == 1) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            return Kind::Alnum;
        return c >= 0xA6 && c <= 0xDF ? Kind::Word : Kind::Break;  // (half-width kana)
    }
    unsigned code = code16(p);
    if (code >= 0x824F && code <= 0x829A) return Kind::Alnum;     // full-width digits, letters
    if (code >= 0x829F && code <= 0x82F1) return Kind::Hiragana;  // (particles are)
    if (code >= 0x8152 && code <= 0x815B) return Kind::Word;      // 々, ー and the like
    if (code >= 0x8140 && code <= 0x81FC) return Kind::Break;     // punctuation, symbols
    return Kind::Word;                                            // kanji, katakana, …
}

// The words of control flow, and whether they start and end in hiragana
// (a kanji at either end must not stand inside a longer word: 時間, 間隔).
struct Keyword {
    std::string_view text;
    bool kanaStart, kanaEnd;
};
// When a flag is false, the keyword is rejected if a Word character stands on that side. 間 has
// both flags false, so in 時間 the 時 before it makes 間 plain text.
const Keyword kKeywords[] = {
    {"もし", true, true},      {"ならば", true, true},  {"違えば", false, true},
    {"繰り返す", false, true}, {"繰返す", false, true}, {"反復", false, false},
    {"間", false, false},      {"抜ける", false, true}, {"続ける", false, true},
    {"戻る", false, true},
};

class Lexer {
  public:
    Lexer(std::string_view text, LineState& state) : s_(text), state_(state) {}

    std::vector<Run> run() {
        const size_t n = s_.size();
        while (i_ < n) {
            // A line break ends only the per-line flags; state_ is untouched, so texts and block
            // comments continue on the next line. The CR and LF of CR LF are added one byte at a
            // time and merge into one run.
            if (s_[i_] == '\r' || s_[i_] == '\n') {
                add(1, Colour::Plain);
                lineComment_ = label_ = false;
                lineStart_ = true;
                prev_ = Kind::Break;
                continue;
            }
            switch (state_.open) {
                case LineState::Block:
                    if (f(0) == '*' && f(1) == '/') {
                        state_.open = LineState::None;
                        add(len(0) + len(1), Colour::Comment);
                    } else {
                        add(len(0), Colour::Comment);
                    }
                    break;
                case LineState::Brace:
                    // A brace comment has no nesting: the first } closes it, and that } is
                    // coloured as comment too.
                    if (f(0) == '}') state_.open = LineState::None;
                    add(len(0), Colour::Comment);
                    break;
                case LineState::Text:
                    inText();
                    break;
                case LineState::Raw:
                    // Inside a raw text a doubled backquote stands for one backquote and does not
                    // close the text.
                    if (f(0) == '`' && f(1) == '`') {
                        add(len(0) + len(1), Colour::Text);  // (one backquote)
                    } else {
                        if (f(0) == '`') state_.open = LineState::None;
                        add(len(0), Colour::Text);
                    }
                    break;
                case LineState::Delimited:
                    if (f(0) == '\\' && more(1)) {
                        add(len(0) + len(1), Colour::Text);
                    } else {
                        // key folds the character, so the closing character may be in either
                        // width: after @@／ both / and ／ close the text.
                        bool closes = key(0) == state_.delimiter;
                        add(len(0), Colour::Text);
                        // The whole state is reset, the delimiter included.
                        if (closes) state_ = LineState();
                    }
                    break;
                case LineState::None:
                    outside();
                    break;
            }
        }
        // runs_ is moved out, so a Lexer gives its runs once.
        return std::move(runs_);
    }

  private:
    std::string_view s_;
    LineState& state_;
    size_t i_ = 0;
    std::vector<Run> runs_;
    bool lineStart_ = true;  // only blanks so far on this line
    bool lineComment_ = false;
    bool label_ = false;       // a label line
    Kind prev_ = Kind::Break;  // the character before, outside texts and comments

    // The character k characters ahead: its length, folded form, key.
    size_t at(int k) const {
        size_t p = i_;
        for (; k > 0 && p < s_.size(); --k) p += len(p);
        return p;
    }
    size_t len(size_t p) const { return charLen(s_.data() + p, s_.data() + s_.size()); }
    // Past the end the length is 0, so len(0) + len(1) on the last character is just len(0).
    size_t len(int k) const { return at(k) < s_.size() ? len(at(k)) : 0; }
    char f(int k) const {
        size_t p = at(k);
        return p < s_.size() ? fold(s_.data() + p, len(p)) : 0;
    }
    // (a character that is there, on this line)
    bool more(int k) const {
        size_t p = at(k);
        return p < s_.size() && s_[p] != '\r' && s_[p] != '\n';
    }
    uint16_t key(int k) const {
        size_t p = at(k);
        if (p >= s_.size()) return 0;
        if (char c = fold(s_.data() + p, len(p))) return static_cast<unsigned char>(c);
        return static_cast<uint16_t>(len(p) == 2 ? code16(s_.data() + p)
                                                 : static_cast<unsigned char>(s_[p]));
    }

    // The length is clamped to the bytes left. A run that continues a run of the same colour
    // ending at i_ lengthens that run instead of adding one.
    void add(size_t length, Colour c) {
        length = std::min(length, s_.size() - i_);
        if (!runs_.empty() && runs_.back().colour == c &&
            runs_.back().start + runs_.back().length == i_)
            runs_.back().length += length;
        else
            runs_.push_back({i_, length, c});
        i_ += length;
    }

    // Any mark that folds to '"' (", ”, 「 or 」) closes the text, even inside {…}, and clears
    // embedded. { opens an embedded part only when none is open, so embedded parts do not nest.
    void inText() {
        Colour c = state_.embedded ? Colour::Embedded : Colour::Text;
        char here = f(0);
        if (here == '"') {
            state_.open = LineState::None;
            state_.embedded = false;
            add(len(0), Colour::Text);
        } else if (here == '\\' && more(1)) {
            add(len(0) + len(1), c);
        } else if (here == '{' && !state_.embedded) {
            state_.embedded = true;
            add(len(0), Colour::Embedded);
        } else if (here == '}' && state_.embedded) {
            state_.embedded = false;
            add(len(0), Colour::Embedded);
        } else {
            add(len(0), c);
        }
    }

    void outside() {
        const char* p = s_.data() + i_;
        size_t n = len(0);
        char here = f(0);
        // lineStart_ is read before it is updated, so the first non-blank character still counts
        // as the line's start.
        bool atStart = lineStart_;
        if (here != ' ' && here != '\t') lineStart_ = false;
        if (lineComment_) return add(n, Colour::Comment);
        // prev_ becomes Break, and inText never changes it, so digits right after a closed text
        // are coloured as a number.
        auto open = [&](LineState::Open o, size_t length, Colour c) {
            state_.open = o;
            add(length, c);
            prev_ = Kind::Break;
        };
        switch (here) {
            case '"':
                state_.embedded = false;
                return open(LineState::Text, n, Colour::Text);
            case '`':
                // 『』 also folds to two backquotes: an empty raw text is consumed whole and nothing
                // stays open.
                if (f(1) == '`') {  // (an empty raw text)
                    add(n + len(1), Colour::Text);
                    prev_ = Kind::Break;
                    return;
                }
                return open(LineState::Raw, n, Colour::Text);
            case '\'':
                // ', ’ and ※ all fold to '\'' and start a line comment.
                lineComment_ = true;
                return add(n, Colour::Comment);
            case '/':
                if (f(1) == '/') {
                    lineComment_ = true;
                    return add(n + len(1), Colour::Comment);
                }
                if (f(1) == '*') return open(LineState::Block, n + len(1), Colour::Comment);
                break;
            case '{':
                return open(LineState::Brace, n, Colour::Comment);
            case '@':
                if (f(1) == '@') {
                    // @@ with nothing after it on the line is coloured as text and opens nothing.
                    if (!more(2)) return add(n + len(1), Colour::Text);
                    state_.delimiter = key(2);
                    return open(LineState::Delimited, n + len(1) + len(2), Colour::Text);
                }
                break;
            default:
                break;
        }
        // This test comes after the switch, so a line whose first character opens a comment or
        // text is not a label. ＊ and × fold to '*' as well.
        if (atStart && (here == '*' || std::string_view(p, n) == "●")) label_ = true;
        if (label_) {
            add(n, Colour::Label);
            return;
        }
        Kind before = prev_;
        // A number starts only after a Break or hiragana, so in ボタン1 the katakana before the 1
        // keeps it plain.
        bool startsWord = before == Kind::Break || before == Kind::Hiragana;
        if (startsWord && isDigit(here)) return number(false);
        if (startsWord && here == '$' && isHexDigit(f(1))) return number(true);
        for (const Keyword& k : kKeywords) {
            // Every keyword starts with a two-byte character; the first byte is compared before
            // the whole keyword.
            if (n != 2 || p[0] != k.text[0] || s_.compare(i_, k.text.size(), k.text) != 0)
                continue;
            if (!k.kanaStart && before == Kind::Word) continue;
            size_t after = i_ + k.text.size();
            if (!k.kanaEnd && after < s_.size() &&
                kindOf(s_.data() + after, len(after)) == Kind::Word)
                continue;
            // prev_ becomes the kind of the keyword's last two-byte character, so the next word
            // sees it as its neighbour.
            prev_ = kindOf(s_.data() + after - 2, 2);  // (its last character)
            return add(k.text.size(), Colour::Keyword);
        }
        prev_ = kindOf(p, n);
        add(n, Colour::Plain);
    }

    // Digits, a fraction after a point; or "$" and hexadecimal digits.
    void number(bool hex) {
        size_t start = i_;
        size_t length = 0;
        size_t p = i_;
        auto digitAt = [&](size_t q, bool h) {
            if (q >= s_.size()) return false;
            char c = fold(s_.data() + q, len(q));
            return h ? isHexDigit(c) : isDigit(c);
        };
        if (hex) p += len(p);
        while (digitAt(p, hex)) p += len(p);
        if (!hex && p < s_.size() && fold(s_.data() + p, len(p)) == '.' &&
            digitAt(p + len(p), false)) {
            p += len(p);
            while (digitAt(p, false)) p += len(p);
        }
        length = p - start;
        prev_ = Kind::Alnum;
        add(length, Colour::Number);
    }
};

}  // namespace

std::vector<Run> colour(std::string_view text, LineState& state) {
    return Lexer(text, state).run();
}

// Walks both texts in step, one character at a time, taking the UTF-8 length from the lead byte
// (any other byte counts as 1). For "aあ" (3 CP932 bytes, 4 UTF-8 bytes) the result is 0, 1, 1, 4.
std::vector<size_t> utf8Offsets(std::string_view cp932, std::string_view utf8) {
    std::vector<size_t> map(cp932.size() + 1, 0);
    size_t i = 0, j = 0;
    while (i < cp932.size()) {
        // The result is empty when the UTF-8 runs out first, or (below) when UTF-8 bytes are left
        // over.
        if (j >= utf8.size()) return {};
        size_t n = charLen(cp932.data() + i, cp932.data() + cp932.size());
        unsigned char u = static_cast<unsigned char>(utf8[j]);
        size_t m = u < 0x80             ? 1
                   : (u & 0xE0) == 0xC0 ? 2
                   : (u & 0xF0) == 0xE0 ? 3
                   : (u & 0xF8) == 0xF0 ? 4
                                        : 1;
        for (size_t k = 0; k < n; ++k) map[i + k] = j;
        i += n;
        j += m;
    }
    if (j != utf8.size()) return {};
    map[cp932.size()] = j;
    return map;
}

}  // namespace pola::colours
