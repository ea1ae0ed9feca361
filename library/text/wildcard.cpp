// The wildcard matcher.
//
// A pattern compiles to a list of elements. Between two asterisks the elements
// are deterministic: from a given subject position they either fail or end at
// one position. An asterisk takes the first position from which the rest of the
// pattern matches, and is never retried. Trying every position for every
// asterisk (the rest again containing asterisks) would take time growing with
// the power of the number of asterisks, so whether the rest matches from each
// position is worked out once per asterisk, from the last asterisk back to the
// first, and the match itself then runs straight through: time and memory stay
// proportional to the subject's length times the pattern's. Looking ahead
// leaves no trace: captures, and the place where a capture starts, come from
// the straight run alone.
#include "library/text/wildcard.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/errors.h"
#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola::wildcard {

namespace {

const char* const kBackslashInBracket =
    "ワイルドカードの[ ]中で\\記号を使うときは、\\t,\\nしか許されていません。";
const char* const kWildcardAfterRepeat =
    "ワイルドカード[*...]に続けてワイルドカードを書くことは出来ません。";

enum class Kind : uint8_t { Char, Question, Asterisk, Number, Bracket, Open, Close };

enum Mode : uint8_t { kClass = 0, kZeroOrMore = 1, kOneOrMore = 2, kAlternatives = 3 };

uint32_t codeOf(std::string_view ch) {
    return ch.size() == 2 ? code16(ch.data()) : static_cast<unsigned char>(ch[0]);
}

}  // namespace

struct Pattern::Element {
    Kind kind = Kind::Char;
    std::string text;  // a literal character
    // a bracket
    bool negate = false;
    Mode mode = kClass;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<std::string> alternatives;
    // a repetition bracket: the literal character its run stops before (none
    // when empty), or another wildcard after it, which is an error when reached
    std::string stopBefore;
    bool followedByWildcard = false;

    bool inClass(uint32_t code) const {
        bool in = false;
        for (const auto& r : ranges)
            if (code >= r.first && code <= r.second) {
                in = true;
                break;
            }
        return in != negate;
    }
};

namespace {

using Element = Pattern::Element;

Element literal(std::string_view ch) {
    Element e;
    e.text.assign(ch);
    return e;
}

Element of(Kind k) {
    Element e;
    e.kind = k;
    return e;
}

// Reads the bracket that starts behind "[" at p[i]; returns where reading goes on.
size_t compileBracket(std::string_view p, size_t i, Element& e) {
    e.kind = Kind::Bracket;
    if (i < p.size() && p[i] == '!') {
        e.negate = true;
        ++i;
    }
    if (i < p.size()) {
        if (p[i] == '*')
            e.mode = kZeroOrMore;
        else if (p[i] == '+')
            e.mode = kOneOrMore;
        else if (p[i] == '=')
            e.mode = kAlternatives;
        if (e.mode != kClass) ++i;
    }
    if (e.mode == kAlternatives) {
        size_t start = i;
        while (i < p.size() && p[i] != ']') i = jstr::nextChar(p, i);
        std::string_view body = p.substr(start, i - start);
        size_t from = 0;
        for (size_t k = 0; k <= body.size();) {
            if (k == body.size() || body[k] == '|') {
                e.alternatives.emplace_back(body.substr(from, k - from));
                from = ++k;
                continue;
            }
            k = jstr::nextChar(body, k);
        }
        // Longest first; alternatives of the same length are tried last written first.
        std::reverse(e.alternatives.begin(), e.alternatives.end());
        std::stable_sort(
            e.alternatives.begin(), e.alternatives.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        return i < p.size() ? i + 1 : i;
    }
    while (i < p.size() && p[i] != ']') {
        size_t n = jstr::charLenAt(p, i);
        std::string_view ch = p.substr(i, n);
        i += n;
        // "-" makes a range unless the bracket (or the pattern) ends right after it
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            ++i;
            size_t m = jstr::charLenAt(p, i);
            uint32_t c = codeOf(ch), d = codeOf(p.substr(i, m));
            i += m;
            e.ranges.emplace_back(std::min(c, d), std::max(c, d));
        } else if (ch == "\\") {
            if (i < p.size() && p[i] == 'n')
                e.ranges.emplace_back(10, 13);
            else if (i < p.size() && p[i] == 't')
                e.ranges.emplace_back(9, 9);
            else
                throw WildcardError(kBackslashInBracket);
            ++i;
        } else {
            uint32_t c = codeOf(ch);
            e.ranges.emplace_back(c, c);
        }
    }
    return i < p.size() ? i + 1 : i;
}

// ---------------------------------------------------------------- the subject

// The subject read a character at a time, only as far as the match looks:
// character k is bytes at[k] .. at[k+1].
class Subject {
  public:
    explicit Subject(std::string_view text) : s(text), complete_(text.empty()) {}

    // Whether the subject has a character k.
    bool has(int64_t k) {
        while (!complete_ && static_cast<int64_t>(at_.size()) <= k + 1) {
            size_t next = jstr::nextChar(s, at_.back());
            at_.push_back(next);
            complete_ = next >= s.size();
        }
        return k >= 0 && k + 1 < static_cast<int64_t>(at_.size());
    }
    // The number of characters.
    int64_t count() {
        while (!complete_) has(static_cast<int64_t>(at_.size()));
        return static_cast<int64_t>(at_.size()) - 1;
    }
    // Character k (which must exist).
    std::string_view ch(int64_t k) const {
        auto i = static_cast<size_t>(k);
        return s.substr(at_[i], at_[i + 1] - at_[i]);
    }
    // Byte offset of position k (positions past the end stand at the end).
    size_t offset(int64_t k) { return has(k) ? at_[static_cast<size_t>(k)] : s.size(); }

    const std::string_view s;

  private:
    std::vector<size_t> at_{0};
    bool complete_;
};

// Results of running elements from a position: a position, or one of these.
constexpr int64_t kFail = -1;
constexpr int64_t kError = -2;

struct Captures {
    std::vector<std::string> list;
    int64_t highest = -1;
    int64_t start = 0;
};

// For one asterisk that has to look ahead: for every position k of the
// subject, the first position k' >= k from which the rest of the pattern
// matches or raises an error (-1 when there is none), and which of the two.
struct Table {
    std::vector<int32_t> next;
    std::vector<uint8_t> raises;
};

class Matcher {
  public:
    Matcher(const std::vector<Element>& el, std::string_view text)
        : el_(el), sub_(text), m_(el.size()) {
        nextAsterisk_.assign(m_ + 1, m_);
        for (size_t j = m_; j-- > 0;)
            nextAsterisk_[j] = el_[j].kind == Kind::Asterisk ? j : nextAsterisk_[j + 1];
    }

    // Runs the pattern from the start of the subject; the end position or kFail.
    int64_t run(Captures& cap) {
        int64_t k = 0;
        size_t j = 0;
        while (j < m_) {
            size_t a = nextAsterisk_[j];
            k = segment(j, a, k, &cap);
            if (k == kError) throw WildcardError(kWildcardAfterRepeat);
            if (k == kFail || a == m_) return k;
            j = a + 1;
            if (lastAsterisk(a)) return sub_.count();
            if (closingAsterisk(a)) {
                k = sub_.count();
                close(cap, k);
                continue;
            }
            int64_t at = lookAhead(a, k);
            if (at == kError) throw WildcardError(kWildcardAfterRepeat);
            if (at == kFail) return kFail;
            k = at;
        }
        return k;
    }

    Subject& subject() { return sub_; }

  private:
    bool lastAsterisk(size_t a) const { return a + 1 == m_; }
    // the only element after it is ")"
    bool closingAsterisk(size_t a) const { return a + 2 == m_ && el_[a + 1].kind == Kind::Close; }

    void close(Captures& cap, int64_t a) {
        if (a <= cap.highest) return;
        cap.highest = a;
        size_t from = sub_.offset(cap.start), to = sub_.offset(a);
        cap.list.emplace_back(from < to ? sub_.s.substr(from, to - from) : std::string_view());
    }

    bool takes(const Element& e, int64_t p) {
        if (!sub_.has(p)) return false;
        std::string_view ch = sub_.ch(p);
        return e.inClass(codeOf(ch)) && ch != e.stopBefore;
    }

    // Where the run of a repetition bracket that starts at k stops.
    int64_t runEnd(size_t j, int64_t k) {
        if (!sub_.has(k)) return k;
        if (j < stops_.size() && !stops_[j].empty()) return stops_[j][static_cast<size_t>(k)];
        while (takes(el_[j], k)) ++k;
        return k;
    }

    // The run ends of a repetition bracket from every position, worked out at once.
    void prepareStops(size_t j) {
        if (stops_.size() < m_) stops_.resize(m_);
        if (!stops_[j].empty()) return;
        int64_t n = sub_.count();
        std::vector<int32_t> s(static_cast<size_t>(n) + 1);
        s[static_cast<size_t>(n)] = static_cast<int32_t>(n);
        for (int64_t p = n; p-- > 0;)
            s[static_cast<size_t>(p)] =
                takes(el_[j], p) ? s[static_cast<size_t>(p) + 1] : static_cast<int32_t>(p);
        stops_[j] = std::move(s);
    }

    // One element at position k: the position after it, kFail or kError.
    int64_t step(size_t j, int64_t k, Captures* cap) {
        const Element& e = el_[j];
        switch (e.kind) {
            case Kind::Char:
                return sub_.has(k) && sub_.ch(k) == e.text ? k + 1 : kFail;
            case Kind::Question:
                return k + 1;
            case Kind::Number:
                return sub_.has(k) && sub_.ch(k)[0] >= '0' && sub_.ch(k)[0] <= '9' ? k + 1 : kFail;
            case Kind::Open:
                if (cap) cap->start = k;
                return k;
            case Kind::Close:
                if (cap) close(*cap, k);
                return k;
            case Kind::Asterisk:
                return kFail;  // (never inside a segment)
            case Kind::Bracket:
                break;
        }
        switch (e.mode) {
            case kClass:
                return sub_.has(k) && e.inClass(codeOf(sub_.ch(k))) ? k + 1 : kFail;
            case kZeroOrMore:
            case kOneOrMore: {
                if (e.followedByWildcard) return kError;
                int64_t end = runEnd(j, k);
                return e.mode == kOneOrMore && end == k ? kFail : end;
            }
            case kAlternatives:
                for (const std::string& alt : e.alternatives) {
                    int64_t p = k;
                    size_t i = 0;
                    while (i < alt.size() && sub_.has(p)) {
                        size_t n = jstr::charLenAt(alt, i);
                        if (sub_.ch(p) != std::string_view(alt).substr(i, n)) break;
                        i += n;
                        ++p;
                    }
                    if (i == alt.size()) return p;
                }
                return kFail;
        }
        return kFail;
    }

    // Elements [from, to), none of them an asterisk, from position k.
    int64_t segment(size_t from, size_t to, int64_t k, Captures* cap) {
        for (size_t j = from; j < to && k >= 0; ++j) k = step(j, k, cap);
        return k;
    }

    // Whether the pattern from element j (just behind an asterisk) matches from
    // position k: a position, kFail or kError (no captures are taken).
    int64_t rest(size_t j, int64_t k) {
        size_t a = nextAsterisk_[j];
        k = segment(j, a, k, nullptr);
        if (k < 0 || a == m_ || lastAsterisk(a) || closingAsterisk(a)) return k;
        return lookAhead(a, k);
    }

    // The first position at or after k from which the rest behind asterisk a
    // matches (kFail if none), or kError when the first such try raises.
    int64_t lookAhead(size_t a, int64_t k) {
        if (k > sub_.count()) return kFail;
        const Table& t = table(a);
        int32_t at = t.next[static_cast<size_t>(k)];
        if (at < 0) return kFail;
        return t.raises[static_cast<size_t>(at)] ? kError : at;
    }

    const Table& table(size_t a) {
        if (tables_.empty()) tables_.resize(m_);
        if (!tables_[a]) build(a);
        return *tables_[a];
    }

    // Builds the tables of asterisk a and of every asterisk behind it (last first).
    void build(size_t a) {
        std::vector<size_t> pending;
        for (size_t j = a; j < m_; j = nextAsterisk_[j + 1]) {
            if (lastAsterisk(j) || closingAsterisk(j)) break;
            if (!tables_[j]) pending.push_back(j);
        }
        auto n = static_cast<size_t>(sub_.count());
        if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw PlainError("メモリが足りません");
        jstr::checkSize(static_cast<uint64_t>(pending.size()) * (n + 2) * 9);
        for (size_t i = pending.size(); i-- > 0;) {
            size_t at = pending[i];
            for (size_t j = at + 1; j < nextAsterisk_[at + 1]; ++j)
                if (el_[j].kind == Kind::Bracket &&
                    (el_[j].mode == kZeroOrMore || el_[j].mode == kOneOrMore) &&
                    !el_[j].followedByWildcard)
                    prepareStops(j);
            auto t = std::make_unique<Table>();
            t->next.assign(n + 2, -1);
            t->raises.assign(n + 1, 0);
            for (size_t k = n + 1; k-- > 0;) {
                int64_t r = rest(at + 1, static_cast<int64_t>(k));
                if (r == kFail) {
                    t->next[k] = t->next[k + 1];
                } else {
                    t->next[k] = static_cast<int32_t>(k);
                    t->raises[k] = r == kError;
                }
            }
            tables_[at] = std::move(t);
        }
    }

    const std::vector<Element>& el_;
    Subject sub_;
    size_t m_;
    std::vector<size_t> nextAsterisk_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::vector<int32_t>> stops_;
};

}  // namespace

// ---------------------------------------------------------------- the pattern

Pattern::Pattern(std::string_view p) {
    for (size_t i = 0; i < p.size();) {
        size_t n = jstr::charLenAt(p, i);
        if (n == 2) {
            elements_.push_back(literal(p.substr(i, 2)));
            i += 2;
            continue;
        }
        switch (p[i]) {
            case '#':
                elements_.push_back(of(Kind::Number));
                break;
            case '(':
                elements_.push_back(of(Kind::Open));
                break;
            case ')':
                elements_.push_back(of(Kind::Close));
                break;
            case '*':
                elements_.push_back(of(Kind::Asterisk));
                break;
            case '?':
                elements_.push_back(of(Kind::Question));
                break;
            case '\\': {
                if (i + 1 == p.size()) {
                    // a backslash that ends the pattern escapes nothing: it stands for itself
                    elements_.push_back(literal("\\"));
                    break;
                }
                size_t m = jstr::charLenAt(p, i + 1);
                std::string_view next = p.substr(i + 1, m);
                if (next == "n") {
                    elements_.push_back(literal("\r"));
                    elements_.push_back(literal("\n"));
                } else if (next == "t") {
                    elements_.push_back(literal("\t"));
                } else {
                    elements_.push_back(literal(next));
                }
                i += 1 + m;
                continue;
            }
            case '[': {
                Element e;
                i = compileBracket(p, i + 1, e);
                elements_.push_back(std::move(e));
                continue;
            }
            default:
                elements_.push_back(literal(p.substr(i, 1)));
        }
        ++i;
    }
    // what each repetition bracket's run stops before (one "(" or ")" is looked past)
    for (size_t j = 0; j < elements_.size(); ++j) {
        Element& e = elements_[j];
        if (e.kind != Kind::Bracket || (e.mode != kZeroOrMore && e.mode != kOneOrMore)) continue;
        size_t k = j + 1;
        if (k < elements_.size() &&
            (elements_[k].kind == Kind::Open || elements_[k].kind == Kind::Close))
            ++k;
        if (k >= elements_.size()) continue;
        if (elements_[k].kind == Kind::Char)
            e.stopBefore = elements_[k].text;
        else
            e.followedByWildcard = true;
    }
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

PrefixMatch Pattern::prefixMatch(std::string_view text) const {
    Matcher m(elements_, text);
    Captures cap;
    int64_t end = m.run(cap);
    PrefixMatch r;
    if (end == kFail) {
        r.rest.assign(text);
        return r;
    }
    size_t at = m.subject().offset(end);
    r.matched = true;
    r.matchedPart.assign(text.substr(0, at));
    r.rest.assign(text.substr(at));
    r.captures = std::move(cap.list);
    return r;
}

bool Pattern::wholeMatch(std::string_view text) const {
    Matcher m(elements_, text);
    Captures cap;
    int64_t end = m.run(cap);
    return end != kFail && end == m.subject().count();
}

bool wholeMatch(std::string_view text, std::string_view pattern) {
    return Pattern(pattern).wholeMatch(text);
}

PrefixMatch prefixMatch(std::string_view text, std::string_view pattern) {
    return Pattern(pattern).prefixMatch(text);
}

}  // namespace pola::wildcard
