// The m//, s///, tr/// and split layer over the regular-expression engine.
//
// The engine reads the text with its Shift_JIS encoding, so matches begin and
// end only between characters. A lead byte that ends the text has no second
// byte: the engine is shown the text without it (and told that the text goes
// on, so $ and \z do not match in front of it), and the byte is kept as text
// that no pattern matches.
//
// Repeated matching (s///g and split) follows one rule for empty matches: an
// empty match may not stand where the previous one ended if that one was empty
// too (for split: where the current piece starts); the engine is then asked for
// a non-empty match at that place, and failing that, the search goes on from
// the next character.
#include "library/text/perlre.h"

#include <oniguruma.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola::perlre {

namespace {

// Bounds that stop a pattern from backtracking without end: retries at one
// starting place, retries in one whole search (at least a few per byte of the
// text), and entries of the engine's backtracking stack (about 32 bytes each).
constexpr unsigned long kRetriesPerMatch = 10'000'000;
constexpr unsigned long kRetriesPerSearch = 50'000'000;
constexpr unsigned long kRetriesPerByte = 64;
constexpr unsigned int kStackEntries = 4'000'000;

const char* const kUnclosed = "パターンの終わりを示す区切り記号がありません。";
const char* const kNoSecondPart = "置換後の文字列を始める区切り記号がありません。";
const char* const kNotSubstitution =
    "置換は「s/パターン/置換後の文字列/オプション」の形で書きます。";
const char* const kNotTranslation = "入換は「tr/検索文字/置換文字/オプション」の形で書きます。";
const char* const kTooComplex =
    "パターンの照合に手間がかかりすぎるため中断しました。パターンを見直してください。";

[[noreturn]] void badFlag(std::string_view flag) {
    throw RegexError("「" + std::string(flag) + "」は使えないオプションです。");
}

[[noreturn]] void badRange(std::string_view from, std::string_view to) {
    throw RegexError("範囲「" + std::string(from) + "-" + std::string(to) + "」は順序が逆です。");
}

// ---------------------------------------------------------------- the command text

bool isDelimiter(char c) {
    auto u = static_cast<unsigned char>(c);
    bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    return u >= 0x21 && u <= 0x7E && !alnum && u != '\\';
}

char closerOf(char open) {
    switch (open) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        case '<':
            return '>';
        default:
            return open;
    }
}

// Reads a part that starts behind its opening delimiter at s[i] into out; returns
// the place behind the closing delimiter. A backslash before a delimiter is
// dropped; any other backslash stays with the character it escapes. Bracketing
// delimiters nest.
size_t readPart(std::string_view s, size_t i, char open, std::string& out) {
    char close = closerOf(open);
    int depth = 0;
    while (i < s.size()) {
        size_t n = jstr::charLenAt(s, i);
        char c = s[i];
        if (n == 1 && c == '\\' && i + 1 < s.size()) {
            size_t m = jstr::charLenAt(s, i + 1);
            if (m == 1 && (s[i + 1] == open || s[i + 1] == close))
                out += s[i + 1];
            else
                out.append(s.substr(i, 1 + m));
            i += 1 + m;
            continue;
        }
        if (n == 1 && c == close && depth == 0) return i + 1;
        if (n == 1 && open != close) {
            if (c == open)
                ++depth;
            else if (c == close)
                --depth;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    throw RegexError(kUnclosed);
}

struct Command {
    std::string pattern;
    std::string replacement;
    std::string flags;
};

// A command whose name takes `nameLength` bytes and whose delimiter follows it.
Command parseCommand(std::string_view s, size_t nameLength, bool twoParts,
                     std::string_view allowed) {
    Command c;
    char open = s[nameLength];
    size_t i = readPart(s, nameLength + 1, open, c.pattern);
    if (twoParts) {
        if (closerOf(open) != open) {
            // s{…}{…}: the second part has brackets (or a delimiter) of its own
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
                ++i;
            if (i == s.size() || !isDelimiter(s[i])) throw RegexError(kNoSecondPart);
            open = s[i++];
        }
        i = readPart(s, i, open, c.replacement);
    }
    for (size_t k = i; k < s.size(); k = jstr::nextChar(s, k)) {
        std::string_view f = s.substr(k, jstr::charLenAt(s, k));
        if (f.size() != 1 || allowed.find(f[0]) == std::string_view::npos) badFlag(f);
    }
    c.flags.assign(s.substr(i));
    return c;
}

bool hasFlag(const Command& c, char f) {
    return c.flags.find(f) != std::string::npos;
}

OnigOptionType optionsOf(const Command& c) {
    OnigOptionType o = ONIG_OPTION_CAPTURE_GROUP;
    if (hasFlag(c, 'i')) o |= ONIG_OPTION_IGNORECASE;
    if (hasFlag(c, 'm')) o |= ONIG_OPTION_NEGATE_SINGLELINE;
    if (hasFlag(c, 's')) o |= ONIG_OPTION_MULTILINE;  // (the engine's name for "." taking "\n")
    if (hasFlag(c, 'x')) o |= ONIG_OPTION_EXTEND;
    return o;
}

// ---------------------------------------------------------------- the engine

void startEngine() {
    static const bool started = [] {
        OnigEncoding use[] = {ONIG_ENCODING_SJIS};
        onig_initialize(use, 1);
        return true;
    }();
    (void)started;
}

[[noreturn]] void engineFailed(int code, OnigErrorInfo* info = nullptr) {
    if (code == ONIGERR_MEMORY) throw std::bad_alloc();
    if (code == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || code == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER ||
        code == ONIGERR_MATCH_STACK_LIMIT_OVER)
        throw RegexError(kTooComplex);
    OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
    int n = info ? onig_error_code_to_str(buf, code, info) : onig_error_code_to_str(buf, code);
    throw RegexError(std::string(reinterpret_cast<const char*>(buf), n > 0 ? size_t(n) : 0));
}

regex_t* compile(std::string_view pattern, OnigOptionType options) {
    startEngine();
    regex_t* reg = nullptr;
    OnigErrorInfo info;
    auto p = reinterpret_cast<const OnigUChar*>(pattern.data());
    int r = onig_new(&reg, p, p + pattern.size(), options, ONIG_ENCODING_SJIS, ONIG_SYNTAX_PERL_NG,
                     &info);
    if (r != ONIG_NORMAL) engineFailed(r, &info);
    return reg;
}

// Compiled patterns by their text and options: a script applies the same few
// patterns line after line, and compiling costs far more than a search.
using Compiled = std::shared_ptr<regex_t>;
Compiled compiledPattern(std::string_view pattern, OnigOptionType options) {
    thread_local std::unordered_map<std::string, Compiled> kept;
    std::string key(pattern);
    key.append(reinterpret_cast<const char*>(&options), sizeof options);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    Compiled made(compile(pattern, options), onig_free);
    if (kept.size() >= 64) kept.clear();
    kept.emplace(std::move(key), made);
    return made;
}

// A compiled pattern searching one text.
class Searcher {
  public:
    Searcher(std::string_view pattern, OnigOptionType options, std::string_view text)
        : pattern_(pattern), options_(options), text_(text) {
        reg_ = compiledPattern(pattern, options);
        region_ = onig_region_new();
        param_ = onig_new_match_param();
        if (!region_ || !param_) {
            release();
            throw std::bad_alloc();
        }
        onig_set_retry_limit_in_match_of_match_param(param_, kRetriesPerMatch);
        onig_set_retry_limit_in_search_of_match_param(
            param_, std::max<unsigned long>(kRetriesPerSearch, kRetriesPerByte * text.size()));
        onig_set_match_stack_limit_size_of_match_param(param_, kStackEntries);
        // a lead byte at the very end stays out of the engine's sight
        size_t last = 0;
        for (size_t i = 0; i < text.size(); i = jstr::nextChar(text, i)) last = i;
        visible_ = text.size();
        if (!text.empty() && jstr::charLenAt(text, last) == 1 && isLead(text[last])) {
            visible_ = last;
            searchOptions_ = ONIG_OPTION_NOTEOL | ONIG_OPTION_NOT_END_STRING;
        }
    }
    ~Searcher() { release(); }
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;

    size_t groups() const { return static_cast<size_t>(onig_number_of_captures(reg_.get())); }
    size_t visibleEnd() const { return visible_; }

    // The next match at or after `from`; a match starting at `noEmptyAt` must not be empty.
    bool next(size_t from, size_t noEmptyAt) {
        if (from > visible_ || !search(from)) return false;
        if (begin(0) != noEmptyAt || end(0) != noEmptyAt) return true;
        if (nonEmptyAt(noEmptyAt)) return true;
        if (noEmptyAt >= visible_) return false;
        return search(noEmptyAt + jstr::charLenAt(text_, noEmptyAt));
    }

    bool took(size_t g) const { return region_->beg[g] >= 0; }
    size_t begin(size_t g) const { return static_cast<size_t>(region_->beg[g]); }
    size_t end(size_t g) const { return static_cast<size_t>(region_->end[g]); }
    std::string_view group(size_t g) const {
        if (g >= static_cast<size_t>(region_->num_regs) || !took(g)) return {};
        return text_.substr(begin(g), end(g) - begin(g));
    }

  private:
    const OnigUChar* at(size_t i) const {
        return reinterpret_cast<const OnigUChar*>(text_.data()) + i;
    }

    bool search(size_t from) {
        int r = onig_search_with_param(reg_.get(), at(0), at(visible_), at(from), at(visible_),
                                       region_, searchOptions_, param_);
        if (r == ONIG_MISMATCH) return false;
        if (r < 0) engineFailed(r);
        return true;
    }

    // A non-empty match that starts exactly at i.
    bool nonEmptyAt(size_t i) {
        if (!notEmpty_)
            notEmpty_ = compiledPattern(pattern_, options_ | ONIG_OPTION_FIND_NOT_EMPTY);
        int r = onig_match_with_param(notEmpty_.get(), at(0), at(visible_), at(i), region_,
                                      searchOptions_, param_);
        if (r == ONIG_MISMATCH) return false;
        if (r < 0) engineFailed(r);
        return r > 0;
    }

    void release() {
        if (region_) onig_region_free(region_, 1);
        if (param_) onig_free_match_param(param_);
        region_ = nullptr;
        param_ = nullptr;
        reg_ = notEmpty_ = nullptr;
    }

    std::string pattern_;
    OnigOptionType options_;
    std::string_view text_;
    size_t visible_ = 0;
    OnigOptionType searchOptions_ = ONIG_OPTION_NONE;
    Compiled reg_;
    Compiled notEmpty_;
    OnigRegion* region_ = nullptr;
    OnigMatchParam* param_ = nullptr;
};

// The pattern and options of an m-command or a plain pattern.
Command patternOf(std::string_view pattern) {
    if (isMatchCommand(pattern)) return parseCommand(pattern, 1, false, "imsxgo");
    Command c;
    c.pattern.assign(pattern);
    return c;
}

// ---------------------------------------------------------------- replacements

struct Piece {
    enum Kind : uint8_t { Text, Group, Before, After, Upper, Lower, End, FirstUpper, FirstLower };
    Kind kind = Text;
    std::string text;
    size_t group = 0;
};

void addText(std::vector<Piece>& out, std::string_view s) {
    if (out.empty() || out.back().kind != Piece::Text) out.push_back(Piece{});
    out.back().text.append(s);
}

// The replacement of s///, read into literal text, group references and case changes.
std::vector<Piece> readReplacement(std::string_view r) {
    std::vector<Piece> out;
    auto mark = [&](Piece::Kind k, size_t g = 0) {
        Piece p;
        p.kind = k;
        p.group = g;
        out.push_back(std::move(p));
    };
    auto digitAt = [&](size_t i) { return i < r.size() && r[i] >= '0' && r[i] <= '9'; };
    auto number = [&](size_t& i) {
        size_t g = 0;
        while (digitAt(i)) g = std::min<size_t>(g * 10 + size_t(r[i++] - '0'), 1'000'000);
        return g;
    };
    for (size_t i = 0; i < r.size();) {
        size_t n = jstr::charLenAt(r, i);
        char c = r[i];
        if (n == 1 && c == '$' && i + 1 < r.size()) {
            char d = r[i + 1];
            if (digitAt(i + 1)) {
                ++i;
                mark(Piece::Group, number(i));
                continue;
            }
            if (d == '{' && digitAt(i + 2)) {
                size_t k = i + 2;
                size_t g = number(k);
                if (k < r.size() && r[k] == '}') {
                    mark(Piece::Group, g);
                    i = k + 1;
                    continue;
                }
            }
            if (d == '&' || d == '`' || d == '\'') {
                mark(d == '&' ? Piece::Group : d == '`' ? Piece::Before : Piece::After);
                i += 2;
                continue;
            }
        }
        if (n == 1 && c == '\\' && i + 1 < r.size()) {
            size_t m = jstr::charLenAt(r, i + 1);
            char d = m == 1 ? r[i + 1] : '\0';
            i += 1 + m;
            switch (d) {
                case 'n':
                    addText(out, "\n");
                    continue;
                case 'r':
                    addText(out, "\r");
                    continue;
                case 't':
                    addText(out, "\t");
                    continue;
                case 'f':
                    addText(out, "\f");
                    continue;
                case 'e':
                    addText(out, "\x1B");
                    continue;
                case 'a':
                    addText(out, "\a");
                    continue;
                case '0':
                    addText(out, std::string_view("\0", 1));
                    continue;
                case 'U':
                    mark(Piece::Upper);
                    continue;
                case 'L':
                    mark(Piece::Lower);
                    continue;
                case 'E':
                    mark(Piece::End);
                    continue;
                case 'u':
                    mark(Piece::FirstUpper);
                    continue;
                case 'l':
                    mark(Piece::FirstLower);
                    continue;
                default:
                    if (d >= '1' && d <= '9') {
                        --i;
                        mark(Piece::Group, number(i));
                        continue;
                    }
                    addText(out, r.substr(i - m, m));  // the escaped character itself
                    continue;
            }
        }
        addText(out, r.substr(i, n));
        i += n;
    }
    return out;
}

// Writes one replacement for the searcher's current match.
void expand(const std::vector<Piece>& pieces, const Searcher& m, std::string_view text,
            std::string& out) {
    enum { Keep, Up, Down } mode = Keep;
    enum { None, FirstUp, FirstDown } first = None;
    auto put = [&](std::string_view s) {
        if (mode == Keep && first == None) {
            out.append(s);
            return;
        }
        for (size_t i = 0; i < s.size();) {
            size_t n = jstr::charLenAt(s, i);
            std::string ch(s.substr(i, n));
            if (mode == Up) ch = jstr::toUpper(ch);
            if (mode == Down) ch = jstr::toLower(ch);
            if (first == FirstUp) ch = jstr::toUpper(ch);
            if (first == FirstDown) ch = jstr::toLower(ch);
            first = None;
            out += ch;
            i += n;
        }
    };
    for (const Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Text:
                put(p.text);
                break;
            case Piece::Group:
                put(m.group(p.group));
                break;
            case Piece::Before:
                put(text.substr(0, m.begin(0)));
                break;
            case Piece::After:
                put(text.substr(m.end(0)));
                break;
            case Piece::Upper:
                mode = Up;
                break;
            case Piece::Lower:
                mode = Down;
                break;
            case Piece::End:
                mode = Keep;
                break;
            case Piece::FirstUpper:
                first = FirstUp;
                break;
            case Piece::FirstLower:
                first = FirstDown;
                break;
        }
    }
}

// ---------------------------------------------------------------- translation lists

// Characters in code order: the single bytes that are not lead bytes, then
// every lead byte with every byte that may follow it. A range covers the
// characters between its ends in this order, so ァ-ン skips the code 83 7F
// that is no character.
bool isCharacterCode(uint32_t code) {
    if (code < 0x100) return !isLead(static_cast<unsigned char>(code));
    return code <= 0xFFFF && isLead(static_cast<unsigned char>(code >> 8)) &&
           isTrail(static_cast<unsigned char>(code & 0xFF));
}

constexpr uint32_t kSingles = 256 - 60;
constexpr uint32_t kTrails = 0xFC - 0x40 + 1 - 1;  // 0x40-0xFC without 0x7F
constexpr uint32_t kLeads = 60;

uint32_t leadsBelow(uint32_t b) {
    b = std::min<uint32_t>(b, 0x100);
    uint32_t n = 0;
    if (b > 0x81) n += std::min<uint32_t>(b, 0xA0) - 0x81;
    if (b > 0xE0) n += std::min<uint32_t>(b, 0xFD) - 0xE0;
    return n;
}

uint32_t trailsBelow(uint32_t b) {
    if (b <= 0x40) return 0;
    if (b <= 0x7F) return b - 0x40;
    return std::min<uint32_t>(b, 0xFD) - 0x41;
}

// Number of characters whose code is below `code`.
uint32_t rankOf(uint32_t code) {
    if (code < 0x100) return code - leadsBelow(code);
    uint32_t hi = code >> 8, lo = code & 0xFF;
    if (hi > 0xFF) return kSingles + kLeads * kTrails;
    uint32_t r = kSingles + leadsBelow(hi) * kTrails;
    if (isLead(static_cast<unsigned char>(hi))) r += trailsBelow(lo);
    return r;
}

// The character of a rank (below the number of all characters).
uint32_t codeOfRank(uint32_t r) {
    if (r < kSingles) {
        uint32_t b = r;
        while (rankOf(b) < r || isLead(static_cast<unsigned char>(b))) ++b;
        return b;
    }
    r -= kSingles;
    uint32_t leadIndex = r / kTrails, t = r % kTrails;
    uint32_t lead = leadIndex < 31 ? 0x81 + leadIndex : 0xE0 + (leadIndex - 31);
    uint32_t trail = t < 0x3F ? 0x40 + t : 0x41 + t;
    return lead << 8 | trail;
}

uint32_t codeOf(std::string_view ch) {
    return ch.size() == 2 ? code16(ch.data()) : static_cast<unsigned char>(ch[0]);
}

std::string textOf(uint32_t code) {
    std::string s;
    if (code > 0xFF) s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

struct CharList {
    struct Item {
        uint32_t low, high;
        bool range;
        uint32_t size() const { return range ? rankOf(high + 1) - rankOf(low) : 1; }
        bool has(uint32_t c) const {
            return range ? c >= low && c <= high && isCharacterCode(c) : c == low;
        }
    };
    std::vector<Item> items;
    uint64_t size = 0;

    // Where c first stands in the list (-1: nowhere).
    int64_t indexOf(uint32_t c) const {
        uint64_t base = 0;
        for (const Item& it : items) {
            if (it.has(c)) return int64_t(base + (it.range ? rankOf(c) - rankOf(it.low) : 0));
            base += it.size();
        }
        return -1;
    }
    uint32_t at(uint64_t i) const {
        for (const Item& it : items) {
            if (i < it.size()) return it.range ? codeOfRank(rankOf(it.low) + uint32_t(i)) : it.low;
            i -= it.size();
        }
        return 0;
    }
    // Listed characters (counted once each) whose code is below c.
    uint64_t listedBelow(uint32_t c) const {
        std::vector<std::pair<uint32_t, uint32_t>> spans;  // ranks [from, to)
        for (const Item& it : items) {
            if (it.range)
                spans.emplace_back(rankOf(it.low), rankOf(it.high + 1));
            else if (isCharacterCode(it.low))
                spans.emplace_back(rankOf(it.low), rankOf(it.low) + 1);
        }
        std::sort(spans.begin(), spans.end());
        uint64_t n = 0;
        uint32_t limit = rankOf(c), reached = 0;
        for (auto [from, to] : spans) {
            from = std::max(from, reached);
            to = std::min(to, limit);
            if (from < to) n += to - from;
            reached = std::max(reached, to);
        }
        return n;
    }
};

// A translation list: characters, ranges "a-z", and the escapes \n \r \t \f \e
// \a \0 \\ \- (any other escaped character stands for itself).
CharList readList(std::string_view s) {
    struct Token {
        std::string ch;
        bool dash;  // an unescaped "-"
    };
    std::vector<Token> tokens;
    for (size_t i = 0; i < s.size();) {
        size_t n = jstr::charLenAt(s, i);
        if (n == 1 && s[i] == '\\' && i + 1 < s.size()) {
            size_t m = jstr::charLenAt(s, i + 1);
            std::string ch(s.substr(i + 1, m));
            if (m == 1) {
                switch (ch[0]) {
                    case 'n':
                        ch = "\n";
                        break;
                    case 'r':
                        ch = "\r";
                        break;
                    case 't':
                        ch = "\t";
                        break;
                    case 'f':
                        ch = "\f";
                        break;
                    case 'e':
                        ch = "\x1B";
                        break;
                    case 'a':
                        ch = "\a";
                        break;
                    case '0':
                        ch.assign(1, '\0');
                        break;
                }
            }
            tokens.push_back({ch, false});
            i += 1 + m;
            continue;
        }
        tokens.push_back({std::string(s.substr(i, n)), n == 1 && s[i] == '-'});
        i += n;
    }
    CharList list;
    for (size_t k = 0; k < tokens.size(); ++k) {
        uint32_t c = codeOf(tokens[k].ch);
        if (k + 2 < tokens.size() && tokens[k + 1].dash) {
            uint32_t d = codeOf(tokens[k + 2].ch);
            if (d < c) badRange(tokens[k].ch, tokens[k + 2].ch);
            list.items.push_back({c, d, true});
            k += 2;
        } else {
            list.items.push_back({c, c, false});
        }
        list.size += list.items.back().size();
    }
    return list;
}

}  // namespace

// ---------------------------------------------------------------- the commands

bool isMatchCommand(std::string_view pattern) {
    return pattern.size() >= 2 && pattern[0] == 'm' && isDelimiter(pattern[1]);
}

MatchResult match(std::string_view text, std::string_view pattern) {
    Command c = patternOf(pattern);
    Searcher s(c.pattern, optionsOf(c), text);
    MatchResult r;
    r.groupCount = s.groups();
    if (!s.next(0, std::string_view::npos)) return r;
    r.matched = true;
    for (size_t g = 0; g <= r.groupCount; ++g) r.groups.emplace_back(s.group(g));
    return r;
}

SubstResult substitute(std::string_view text, std::string_view command) {
    if (command.size() < 2 || command[0] != 's' || !isDelimiter(command[1]))
        throw RegexError(kNotSubstitution);
    Command c = parseCommand(command, 1, true, "imsxgor");
    Searcher s(c.pattern, optionsOf(c), text);
    std::vector<Piece> pieces = readReplacement(c.replacement);
    bool global = hasFlag(c, 'g');
    SubstResult r;
    r.groupCount = s.groups();
    size_t copied = 0, from = 0, noEmptyAt = std::string_view::npos;
    while (s.next(from, noEmptyAt)) {
        size_t b = s.begin(0), e = s.end(0);
        r.output.append(text.substr(copied, b - copied));
        expand(pieces, s, text, r.output);
        jstr::checkSize(r.output.size());
        copied = e;
        ++r.substitutions;
        if (!global) break;
        from = e;
        noEmptyAt = b == e ? e : std::string_view::npos;
    }
    if (r.substitutions == 0) {
        r.output.assign(text);
        return r;
    }
    r.output.append(text.substr(copied));
    return r;
}

TransResult translate(std::string_view text, std::string_view command) {
    if (command.size() < 3 || command.substr(0, 2) != "tr" || !isDelimiter(command[2]))
        throw RegexError(kNotTranslation);
    Command c = parseCommand(command, 2, true, "cdsr");
    CharList from = readList(c.pattern), to = readList(c.replacement);
    bool complement = hasFlag(c, 'c'), remove = hasFlag(c, 'd'), squeeze = hasFlag(c, 's');
    // what a character becomes: -1 kept as it is (not listed), -2 deleted, else a code
    std::unordered_map<uint32_t, int64_t> memo;
    auto fate = [&](uint32_t code) -> int64_t {
        auto hit = memo.find(code);
        if (hit != memo.end()) return hit->second;
        int64_t index = from.indexOf(code);
        if (complement) index = index >= 0 ? -1 : int64_t(rankOf(code) - from.listedBelow(code));
        int64_t result;
        if (index < 0)
            result = -1;
        else if (uint64_t(index) < to.size)
            result = to.at(uint64_t(index));
        else if (remove)
            result = -2;
        else if (to.size == 0)
            result = code;  // an empty replacement list repeats the search list
        else
            result = to.at(to.size - 1);
        if (memo.size() < 65536) memo.emplace(code, result);
        return result;
    };
    TransResult r;
    r.output.reserve(text.size());
    int64_t lastPut = -1;  // the translated character written last (-1: something else was)
    for (size_t i = 0; i < text.size();) {
        size_t n = jstr::charLenAt(text, i);
        std::string_view ch = text.substr(i, n);
        i += n;
        int64_t f = fate(codeOf(ch));
        if (f == -1) {
            r.output.append(ch);
            lastPut = -1;
            continue;
        }
        ++r.count;
        if (f == -2 || (squeeze && f == lastPut)) continue;
        r.output += textOf(uint32_t(f));
        lastPut = f;
    }
    return r;
}

std::vector<std::string> split(std::string_view text, std::string_view pattern, size_t limit) {
    Command c = patternOf(pattern);
    OnigOptionType options = optionsOf(c);
    // a pattern of "^" alone cuts at every line
    if (c.pattern == "^") options |= ONIG_OPTION_NEGATE_SINGLELINE;
    Searcher s(c.pattern, options, text);
    size_t groups = s.groups();
    std::vector<std::string> out;
    size_t at = 0, left = limit;
    while (at < s.visibleEnd() && (limit == 0 || --left > 0)) {
        if (!s.next(at, at)) break;
        out.emplace_back(text.substr(at, s.begin(0) - at));
        for (size_t g = 1; g <= groups; ++g) out.emplace_back(s.group(g));
        at = s.end(0);
    }
    if (at < text.size() || (!out.empty() && limit != 0))
        out.emplace_back(text.substr(at));
    else if (limit == 0)
        while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

}  // namespace pola::perlre
