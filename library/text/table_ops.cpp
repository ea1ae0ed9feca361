/*
 * Provides line-array helpers, simple statistics and operations on TCsvDb tables. The array
 * helpers join lines with CR LF, sort, shuffle, and insert or delete one line. The table
 * operations cover reversing, column statistics, sorting by one column, step-by-step searching,
 * picking rows by a key, selecting rows by a condition text, and reshaping columns. Unparsable
 * numbers count as 0 throughout through numberOf, and checkGrowth limits how many empty cells a
 * command may add before any row is padded. TableSearch keeps one table, borrowed or owned, across
 * calls: start must come before findNext, and both findRest and running out of rows let the table
 * go. selectWhere normalises the condition text, and ConditionReader then turns it into one truth
 * value per row.
 */
#include "library/text/table_ops.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "core/preprocess.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/collate.h"
#include "library/text/datetime.h"
#include "library/text/jstring.h"
#include "library/text/wildcard.h"

namespace pola::tables {

namespace {

// Thrown by moveColumn when either column index lies outside the table's width.
[[noreturn]] void rangeError() {
    throw PlainError("範囲チェックエラー");
}

// The most empty cells a command may add to a table (each costs a string's
// room); beyond it the system's memory error rather than an exhausted machine.
constexpr uint64_t kMaxNewCells = uint64_t{1} << 26;

// Thrown by checkGrowth, and by withLine when the requested line index is beyond the table index
// limit.
[[noreturn]] void outOfMemory() {
    throw PlainError("メモリが足りません");
}

// Rows padded from width `from` to width `to` may be built.
void checkGrowth(uint64_t rows, uint64_t from, uint64_t to) {
    // A target width past kMaxIndex + 1 would need a column index the table cannot hold.
    if (to > TCsvDb::kMaxIndex + 1) outOfMemory();
    // For example, 1000 rows grown from 10 to 100000 cells add 99,990,000 cells, which is over the
    // 2^26 (67,108,864) limit, so the call fails before anything is resized.
    if (to > from && rows * (to - from) > kMaxNewCells) outOfMemory();
}

// ASCII letters made lower case, whole characters only (a trail byte may be a letter).
std::string lowerLetters(std::string_view s) {
    std::string out(s);
    const char* e = out.data() + out.size();
    // Steps by whole characters through charLen, so only single-byte characters are lowered and a
    // trail byte that falls in 'A'..'Z' stays as it is.
    for (char* p = out.data(); p < e;) {
        size_t n = charLen(p, e);
        if (n == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        p += n;
    }
    return out;
}

long double numberOf(std::string_view s) {
    // toNumber gives NaN for text that is not a number, and such text becomes 0, so empty or wordy
    // cells sort and sum as 0.
    long double v = toNumber(s);
    return std::isnan(v) ? 0 : v;
}

bool blankRow(const TCsvDb::Row& row) {
    // A missing row counts as blank, as does a row whose cells are all blanks once trimmed.
    if (!row) return true;
    for (const std::string& c : *row)
        if (!trimBlanksView(c).empty()) return false;
    return true;
}

void dropTrailingBlankCells(TCsvDb::Row& row) {
    if (!row) return;
    while (!row->empty() && trimBlanksView(row->back()).empty()) row->pop_back();
}

// Orders the data rows [from, rows.size()) by keys[i - from], stable.
template <typename Key, typename Less>
void sortRowsBy(std::vector<TCsvDb::Row>& rows, size_t from, const std::vector<Key>& keys,
                Less less) {
    // Sorts a permutation of key indexes instead of the rows, so each key stays paired with its
    // row. Callers must supply exactly rows.size() - from keys.
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(keys[a], keys[b]); });
    std::vector<TCsvDb::Row> sorted;
    sorted.reserve(order.size());
    // Every row is moved out into sorted before any row is moved back, so no row is read after its
    // slot has been overwritten.
    for (size_t i : order) sorted.push_back(std::move(rows[from + i]));
    std::move(sorted.begin(), sorted.end(), rows.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

// Matches the picking key against cells: as a wildcard pattern when it holds
// "*", "?" or "[", else as text occurring in the cell (at a character boundary).
class PickMatcher {
  public:
    // With patterns false, the key is always matched as text, which lets fuzzy apply its own rule
    // in which "[" is not special.
    explicit PickMatcher(std::string_view key, bool patterns = true)
        : key_(key), wild_(patterns && isPickPattern(key)) {
        if (wild_) pattern_.emplace(key);
    }
    // The matcher of 表曖昧検索: "*" and "?" make a pattern.
    static PickMatcher fuzzy(std::string_view key) {
        PickMatcher m(key, false);
        if (key.find_first_of("*?") != std::string_view::npos) {
            m.wild_ = true;
            m.pattern_.emplace(key);
        }
        return m;
    }
    bool operator()(std::string_view text) const {
        // The pattern must cover the whole text, whereas a plain key may occur anywhere in it.
        if (wild_) return pattern_->wholeMatch(text);
        return jstr::find(text, key_) != jstr::npos;
    }

  private:
    std::string key_;
    bool wild_;
    std::optional<wildcard::Pattern> pattern_;
};

// ---------------------------------------------------------------- arrays

std::string arrayText(const std::vector<std::string>& lines) {
    // Each line adds two bytes for its CR LF. The total is checked before reserving, so an
    // oversized result fails before any allocation.
    size_t bytes = 0;
    for (const std::string& l : lines) bytes += l.size() + 2;
    jstr::checkSize(bytes);
    std::string out;
    out.reserve(bytes);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void sortCollated(std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    keys.reserve(lines.size());
    // Each collation key is computed once per line rather than once per comparison. The stable
    // sort keeps lines with equal keys in their input order.
    for (const std::string& l : lines) keys.push_back(collate::sortKey(l));
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (size_t i : order) sorted.push_back(std::move(lines[i]));
    lines = std::move(sorted);
}

void sortNumeric(std::vector<std::string>& lines) {
    std::vector<std::pair<long double, size_t>> keys;
    keys.reserve(lines.size());
    // Each value is paired with its line's index so the lines can be moved into the sorted order
    // afterwards. Unparsable lines sort as 0.
    for (size_t i = 0; i < lines.size(); ++i) keys.emplace_back(numberOf(lines[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (auto& k : keys) sorted.push_back(std::move(lines[k.second]));
    lines = std::move(sorted);
}

void shuffle(std::vector<std::string>& lines, TRandom& random) {
    if (lines.empty()) return;
    // below takes an int32_t, so the range is capped at INT32_MAX.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(lines.size(), INT32_MAX));
    // Makes size + 1 random swaps, for example 4 swaps for 3 lines. A pair with a == b leaves the
    // lines unchanged.
    for (size_t k = 0; k <= lines.size(); ++k) {
        const int32_t a = random.below(n);
        const int32_t b = random.below(n);
        std::swap(lines[static_cast<size_t>(a)], lines[static_cast<size_t>(b)]);
    }
}

namespace {

// Whether every line of the text is already followed by CR LF, the last one
// too (an empty text has no line): then it is what joining its lines gives.
// The pairs are compared without branches, so the loop goes many bytes at a time.
bool endedByCrLf(std::string_view s) {
    const size_t n = s.size();
    if (n == 0) return true;
    // A leading LF has no byte before it to pair with, so the loop would miss it. The final two
    // bytes must be CR LF because the loop only checks each byte against the byte that follows it.
    if (n < 2 || s[0] == '\n' || s[n - 2] != '\r' || s[n - 1] != '\n') return false;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    unsigned bad = 0;
    // Each pair gives 1 when a CR is not followed by LF or an LF is not preceded by CR. For
    // "a\nb\r\n", the pair ('a', '\n') gives 0 ^ 1, so the result is false.
    for (size_t i = 0; i + 1 < n; ++i) bad |= (b[i] == '\r') ^ (b[i + 1] == '\n');
    return bad == 0;
}

// The text's lines appended, each followed by CR LF.
void appendLines(std::string_view text, std::string& out) {
    // Text that already has the joined form is copied as one block.
    if (endedByCrLf(text)) {
        out.append(text);
        return;
    }
    // lines already ended by CR LF are copied in runs as they stand
    const char* run = text.data();
    const char* runEnd = run;
    eachLine(text, [&](std::string_view line) {
        // Turns the line into its end offset within the text. afterLineBreak then gives the offset
        // just past that line's break.
        const size_t end = static_cast<size_t>(line.data() - text.data()) + line.size();
        const char* next = text.data() + afterLineBreak(text, end);
        if (next - (text.data() + end) == 2) {  // (ended by CR LF: the run goes on)
            runEnd = next;
            return;
        }
        // Copies the pending run, then the line with a fresh CR LF, and the next run starts after
        // the old break. For "a\nb\r\n", this gives "a\r\n", and "b\r\n" is copied at the end as a
        // run.
        out.append(run, static_cast<size_t>(runEnd - run));
        out += line;
        out += "\r\n";
        run = runEnd = next;
    });
    out.append(run, static_cast<size_t>(runEnd - run));
}

// Where line i begins and how many lines come before it: i, or the line
// count when the text has fewer lines (then the text's size).
size_t lineStart(std::string_view text, unsigned long long i, unsigned long long& before) {
    size_t at = 0;
    // Skips one line per step. A last line without a break ends the walk at the text's size. For
    // "a\r\nb" and i = 5, the walk stops at offset 4 with before = 2.
    for (before = 0; before < i && at < text.size(); ++before) {
        size_t j = lineBreakAt(text, at);
        at = afterLineBreak(text, j == std::string_view::npos ? text.size() : j);
    }
    return at;
}

}  // namespace

bool withLine(std::string_view text, long long i, std::string_view line, std::string& out) {
    text = untilNul(text);
    // A negative index fails and leaves out as it was.
    if (i < 0) return false;
    const auto at = static_cast<unsigned long long>(i);
    unsigned long long before = 0;
    const size_t start = lineStart(text, at, before);
    if (start == text.size() && at > TCsvDb::kMaxIndex) outOfMemory();
    // When the text has fewer lines, empty lines fill the gap. For "a\r\nb" and i = 4, before is
    // 2, so two CR LF pairs come after "b\r\n" and then the new line.
    const size_t blanks = start == text.size() ? static_cast<size_t>(at - before) : 0;
    jstr::checkSize(text.size() + blanks * 2 + line.size() + 2);
    out.clear();
    // Two spare bytes allow for the last line of the prefix gaining a CR LF.
    out.reserve(text.size() + blanks * 2 + line.size() + 4);
    appendLines(text.substr(0, start), out);
    for (size_t k = 0; k < blanks; ++k) out += "\r\n";
    out += line;
    out += "\r\n";
    appendLines(text.substr(start), out);
    // Lines ended by a bare break grow by one byte each when joined, so the actual size is checked
    // again.
    jstr::checkSize(out.size());
    return true;
}

bool withoutLine(std::string_view text, long long i, std::string& out) {
    text = untilNul(text);
    if (i < 0) return false;
    unsigned long long before = 0;
    const size_t start = lineStart(text, static_cast<unsigned long long>(i), before);
    // An index at or past the line count fails.
    if (start == text.size()) return false;
    const size_t end = lineBreakAt(text, start);
    // next is the offset just past line i and its break. The lines on both sides are rejoined with
    // CR LF.
    const size_t next = afterLineBreak(text, end == std::string_view::npos ? text.size() : end);
    out.clear();
    out.reserve(text.size() + 2);
    appendLines(text.substr(0, start), out);
    appendLines(text.substr(next), out);
    jstr::checkSize(out.size());
    return true;
}

std::vector<double> statValues(std::string_view text) {
    std::vector<double> out;
    for (const std::string& line : splitLines(text)) {
        // Full-width digits are folded to half width before trimming and reading the number. Blank
        // lines are skipped, and other non-numeric lines count as 0.
        std::string half = jstr::toHalfWidth(line);
        std::string_view v = trimBlanksView(half);
        if (v.empty()) continue;
        out.push_back(static_cast<double>(numberOf(v)));
    }
    // Text with no values gives the single value 0, so the result always has at least one value.
    if (out.empty()) out.push_back(0);
    return out;
}

long double sum(const std::vector<double>& v) {
    long double s = 0;
    for (double x : v) s += x;
    return s;
}

long double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : sum(v) / static_cast<long double>(v.size());
}

namespace {
long double squaredDeviations(const std::vector<double>& v) {
    const long double m = mean(v);
    long double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return s;
}
}  // namespace

// Divides by n (population variance), while standardDeviation divides by n - 1.
long double variance(const std::vector<double>& v) {
    return v.empty() ? 0 : squaredDeviations(v) / static_cast<long double>(v.size());
}

long double standardDeviation(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    // For {1, 3}: the mean is 2, the squared deviations total 2, and the result is sqrt(2 / 1) ≈
    // 1.414, while the variance is 2 / 2 = 1. Fewer than two values give 0.
    return std::sqrt(squaredDeviations(v) / static_cast<long double>(v.size() - 1));
}

long double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

long double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// ---------------------------------------------------------------- tables

void reverseRows(TCsvDb& t, bool keepHeader) {
    auto& rows = t.rows();
    // The first row stays in place only when it is a header and the caller asked to keep it.
    // Clamping to the row count lets an empty table pass.
    const size_t from = std::min(rows.size(), (keepHeader && t.header) ? size_t{1} : size_t{0});
    std::reverse(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end());
}

long double columnStat(const TCsvDb& t, bool header, size_t col, ColumnStat what) {
    const size_t first = header ? 1 : 0, n = t.rowCount();
    switch (what) {
        // Empty cells count as 0 here. For "-5" and "", the result is max(-5, 0) = 0.
        case ColumnStat::Max: {
            long double v = numberOf(t.cellView(first, col));
            for (size_t r = first + 1; r < n; ++r) v = std::max(v, numberOf(t.cellView(r, col)));
            return v;
        }
        case ColumnStat::Min: {
            // an empty first cell counts (as 0); later empty cells do not
            long double v = numberOf(t.cellView(first, col));
            for (size_t r = first + 1; r < n; ++r) {
                std::string_view c = t.cellView(r, col);
                if (!c.empty()) v = std::min(v, numberOf(c));
            }
            return v;
        }
        case ColumnStat::Sum:
        case ColumnStat::Mean: {
            long double s = 0;
            for (size_t r = first; r < n; ++r) s += numberOf(t.cellView(r, col));
            if (what == ColumnStat::Sum) return s;
            // Divides by every data row, empty cells included. With no data rows, the result is 0.
            return n > first ? s / static_cast<long double>(n - first) : 0;
        }
    }
    // Reached only by a value outside the enum's listed cases.
    return 0;
}

void trimEmptyRows(TCsvDb& t) {
    auto& rows = t.rows();
    size_t b = 0, e = rows.size();
    while (b < e && blankRow(rows[b])) ++b;
    while (e > b && blankRow(rows[e - 1])) --e;
    // The tail is erased first so that b still indexes the same row. Erasing the head first would
    // shift e.
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(e), rows.end());
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(b));
}

void sortTable(TCsvDb& t, size_t col, SortKey key) {
    // Blank rows are removed at both ends. Trailing blank cells are dropped only from the first
    // and last remaining rows.
    trimEmptyRows(t);
    auto& rows = t.rows();
    if (!rows.empty()) {
        dropTrailingBlankCells(rows.front());
        dropTrailingBlankCells(rows.back());
    }
    const size_t from = firstDataRow(t);
    // With fewer than two data rows, there is nothing to order. A header row before from never
    // moves.
    if (rows.size() <= from + 1) return;
    const size_t n = rows.size() - from;
    auto cellOf = [&](size_t i) -> std::string_view {
        const auto& row = rows[from + i];
        // A missing row or a row too short for col gives an empty key.
        return row && col < row->size() ? std::string_view((*row)[col]) : std::string_view();
    };
    switch (key) {
        case SortKey::Bytes: {
            std::vector<std::string_view> keys(n);
            for (size_t i = 0; i < n; ++i) keys[i] = cellOf(i);
            // the views point into the rows, which sortRowsBy only moves after sorting
            sortRowsBy(rows, from, keys, std::less<>());
            break;
        }
        case SortKey::Number: {
            std::vector<long double> keys(n);
            for (size_t i = 0; i < n; ++i) keys[i] = numberOf(cellOf(i));
            sortRowsBy(rows, from, keys, std::less<>());
            break;
        }
        case SortKey::Date: {
            std::vector<int64_t> keys(n);
            for (size_t i = 0; i < n; ++i) {
                int64_t ms = 0;
                // A cell that is not a date sorts as 0 ms, together with any cell that parses to
                // that instant.
                if (!parseDateTimeMs(cellOf(i), ms)) ms = 0;
                keys[i] = ms;
            }
            sortRowsBy(rows, from, keys, std::less<>());
            break;
        }
        case SortKey::Dictionary: {
            // equal rows come out last first: the rows are reversed before a stable sort
            std::reverse(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end());
            std::vector<std::string> keys(n);
            // code point order is the byte order of UTF-8
            for (size_t i = 0; i < n; ++i) keys[i] = toUtf8(lowerLetters(cellOf(i)));
            sortRowsBy(rows, from, keys, std::less<>());
            break;
        }
    }
}

// ---------------------------------------------------------------- searching

TableSearch::TableSearch() = default;

TableSearch::~TableSearch() {
    // Also drops the loan, so TableLoan::current never keeps pointing at a destroyed search.
    clear();
}

void TableSearch::start(const TCsvDb& table, bool header, std::string_view key, long long column,
                        bool exact) {
    // Drops any earlier table, loan and stored results before the new search begins.
    clear();
    startOn(table, header, key, column, exact);
    // The loan's callback runs findRest, which gathers every remaining match and then lets the
    // table go. Making this loan current replaces any loan registered before it.
    loan_ = TableLoan{table_, this, [](void* s) { static_cast<TableSearch*>(s)->findRest(); }};
    TableLoan::current = &loan_;
}

void TableSearch::start(std::unique_ptr<TCsvDb> table, bool header, std::string_view key,
                        long long column, bool exact) {
    clear();
    owned_ = std::move(table);
    // An owned table needs no loan because nothing else can change it during the search.
    startOn(*owned_, header, key, column, exact);
}

void TableSearch::startOn(const TCsvDb& table, bool header, std::string_view key, long long column,
                        bool exact) {
    table_ = &table;
    // The scan begins past the header row when there is one. A negative column means that every
    // cell of a row is searched.
    row_ = header ? 1 : 0;
    key_.assign(key);
    whole_ = column < 0;
    col_ = whole_ ? 0 : static_cast<size_t>(column);
    exact_ = exact;
    // (a table with no rows matches nothing: its key is not read as a pattern)
    if (!exact && table.rowCount() > 0)
        fuzzy_ = std::make_unique<PickMatcher>(PickMatcher::fuzzy(key));
}

bool TableSearch::matches(size_t r) const {
    const TCsvDb& t = *table_;
    // Fuzzy matching reads either the whole row's text or the one cell.
    if (!exact_) return whole_ ? (*fuzzy_)(t.rowText(r)) : (*fuzzy_)(t.cellView(r, col_));
    if (!whole_) return t.cellView(r, col_) == key_;
    const auto& row = t.rows()[r];
    // An exact whole-row search needs one cell equal to the key. A missing row never matches.
    return row && std::find(row->begin(), row->end(), key_) != row->end();
}

long long TableSearch::findNext() {
    // Rows already gathered by findRest are returned first, in order.
    if (next_ < found_.size()) return static_cast<long long>(found_[next_++]);
    if (!table_) return -1;
    // row_ is advanced past each hit, so the next call resumes after it.
    for (const size_t n = table_->rowCount(); row_ < n; ++row_)
        if (matches(row_)) return static_cast<long long>(row_++);
    // At the end, the table is let go. Later calls then return -1 because table_ is null.
    letTableGo();
    return -1;
}

void TableSearch::findRest() {
    if (!table_) return;
    // Results already returned are dropped, and new hits go after the ones still pending.
    found_.erase(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    for (const size_t n = table_->rowCount(); row_ < n; ++row_)
        if (matches(row_)) found_.push_back(row_);
    letTableGo();
}

void TableSearch::letTableGo() {
    // Clears the global pointer only if it still points at this search's loan, so another search's
    // loan is left as it is.
    if (TableLoan::current == &loan_) TableLoan::current = nullptr;
    loan_ = TableLoan{};
    table_ = nullptr;
    fuzzy_.reset();
    owned_.reset();
}

void TableSearch::clear() {
    letTableGo();
    found_.clear();
    next_ = 0;
}

// ---------------------------------------------------------------- picking

bool isPickPattern(std::string_view key) {
    return key.find_first_of("*?[") != std::string_view::npos;
}

std::vector<std::string> pickLines(std::string_view text, bool header, std::string_view key) {
    std::vector<std::string> lines = splitLines(text);
    PickMatcher match(key);
    std::vector<std::string> out;
    // The first line is skipped as a header. Matching lines are moved into the result.
    for (size_t i = header ? 1 : 0; i < lines.size(); ++i)
        if (match(lines[i])) out.push_back(std::move(lines[i]));
    return out;
}

namespace {
template <typename Match>
TCsvDb pickBy(const TCsvDb& t, long long col, Match match) {
    TCsvDb out;
    out.header = t.header;
    const size_t first = firstDataRow(t);
    // Rows before the first data row are always copied. A negative column copies only those rows.
    for (size_t r = 0; r < first && r < t.rowCount(); ++r) out.appendRow(t.rows()[r]);
    if (col < 0) return out;
    const size_t c = static_cast<size_t>(col);
    for (size_t r = first; r < t.rowCount(); ++r)
        if (match(t.cellView(r, c))) out.appendRow(t.rows()[r]);
    return out;
}
}  // namespace

TCsvDb pickRows(const TCsvDb& t, long long col, std::string_view key) {
    PickMatcher match(key);
    return pickBy(t, col, [&](std::string_view cell) { return match(cell); });
}

TCsvDb pickExact(const TCsvDb& t, size_t col, std::string_view key) {
    // A key containing "*", "?" or "[" must match the whole cell as a pattern. Any other key must
    // equal the cell exactly.
    if (isPickPattern(key)) {
        wildcard::Pattern pattern(key);
        return pickBy(t, static_cast<long long>(col),
                      [&](std::string_view cell) { return pattern.wholeMatch(cell); });
    }
    return pickBy(t, static_cast<long long>(col),
                  [&](std::string_view cell) { return cell == key; });
}

// ---------------------------------------------------------------- conditions

namespace {

// Limits how deeply nested parentheses may recurse in ConditionReader::evaluate.
constexpr int kMaxGroupDepth = 1000;

// "?" is any one character (or nothing at the end of the text), "*" any run;
// ASCII letters match either case. Both texts are whole characters.
bool conditionPatternMatch(std::string_view text, std::string_view pattern) {
    const std::string t = lowerLetters(text), p = lowerLetters(pattern);
    size_t i = 0, j = 0, star = jstr::npos, mark = 0;
    // star is the pattern index just after the last "*", and mark is the text position where that
    // star's current match ends. On a mismatch, the star takes one more character and matching
    // retries from there. For "abc" and "a*c": "b" fails against "c", so mark moves to 2 and then
    // "c" matches.
    while (i < t.size()) {
        if (j < p.size() && p[j] == '*') {
            star = ++j;
            mark = i;
            continue;
        }
        if (j < p.size()) {
            const size_t tn = jstr::charLenAt(t, i), pn = jstr::charLenAt(p, j);
            // "?" consumes one whole text character. A literal character must have the same byte
            // length and the same bytes.
            if (p[j] == '?' || (tn == pn && t.compare(i, tn, p, j, pn) == 0)) {
                i += tn;
                j += pn;
                continue;
            }
        }
        if (star == jstr::npos) return false;
        mark += jstr::charLenAt(t, mark);
        i = mark;
        j = star;
    }
    while (j < p.size() && (p[j] == '*' || p[j] == '?')) ++j;
    return j == p.size();
}

enum class Op { Eq, Ne, Gt, Ge, Lt, Le };

Op operatorOf(std::string_view s) {
    if (s == "=" || s == "==") return Op::Eq;
    // Both orders of the two-character operators are accepted.
    if (s == "<>" || s == "><") return Op::Ne;
    if (s == ">") return Op::Gt;
    if (s == ">=" || s == "=>") return Op::Ge;
    if (s == "<") return Op::Lt;
    if (s == "<=" || s == "=<") return Op::Le;
    throw ConditionError("演算子の指定エラー。");
}

template <typename T>
bool compare(Op op, const T& a, const T& b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Gt:
            return a > b;
        case Op::Ge:
            return a >= b;
        case Op::Lt:
            return a < b;
        case Op::Le:
            return a <= b;
    }
    return false;
}

bool startsWith(std::string_view s, size_t i, std::string_view w) {
    // Callers keep i within s, so compare never throws.
    return s.compare(i, w.size(), w) == 0;
}

class ConditionReader {
  public:
    explicit ConditionReader(const TCsvDb& t) : t_(t), n_(t.rowCount()) {}

    // One truth value per row.
    std::vector<char> evaluate(std::string_view text, int depth = 0) {
        if (depth > kMaxGroupDepth) throw ConditionError("条件の括弧が深すぎます。");
        std::vector<char> result(n_, 0);
        struct Pending {
            std::vector<char> left;
            bool isAnd;
        };
        // Pending entries are combined from the last one back, so connectives group to the right
        // with no precedence. "A AND B OR C" reads as A AND (B OR C).
        std::vector<Pending> pending;  // "A AND rest": rest is read on, then combined
        size_t i = 0;
        while (true) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            if (i >= text.size()) break;
            if (text[i] == '(') {
                const size_t close = matchingParen(text, i);
                // The text inside the parentheses is evaluated on its own at one level deeper,
                // then combined into the current term with OR.
                orInto(result, evaluate(text.substr(i + 1, close - i - 1), depth + 1));
                i = close + 1;
            } else if (startsWith(text, i, "AND ") || startsWith(text, i, "and ")) {
                // A connective is recognised only in all-upper or all-lower case and only when
                // followed by a space.
                pending.push_back({std::move(result), true});
                result.assign(n_, 0);
                i += 4;
            } else if (startsWith(text, i, "OR ") || startsWith(text, i, "or ")) {
                pending.push_back({std::move(result), false});
                result.assign(n_, 0);
                i += 3;
            } else {
                orInto(result, comparison(text, i));
            }
        }
        for (size_t k = pending.size(); k-- > 0;) {
            const std::vector<char>& left = pending[k].left;
            for (size_t r = 0; r < n_; ++r)
                result[r] = pending[k].isAnd ? (left[r] && result[r]) : (left[r] || result[r]);
        }
        return result;
    }

  private:
    const TCsvDb& t_;
    size_t n_;

    static void orInto(std::vector<char>& into, const std::vector<char>& v) {
        for (size_t r = 0; r < into.size(); ++r) into[r] = into[r] || v[r];
    }

    // The ")" that closes the "(" at open; quoted parentheses do not count.
    static size_t matchingParen(std::string_view s, size_t open) {
        int level = 0;
        // Steps by whole characters, so a trail byte equal to "(" or ")" is never counted. Inside
        // double quotes, a backslash also skips the character after it.
        for (size_t i = open; i < s.size();) {
            const char c = s[i];
            if (c == '"' || c == '\'') {
                for (i += 1; i < s.size() && s[i] != c;) {
                    if (c == '"' && s[i] == '\\' && i + 1 < s.size()) i += 1;
                    i = jstr::nextChar(s, i);
                }
                if (i < s.size()) ++i;
                continue;
            }
            if (c == '(') ++level;
            if (c == ')' && --level == 0) return i;
            i = jstr::nextChar(s, i);
        }
        throw ConditionError("\")\"が対応していません。");
    }

    // A field name, an operator and a value, read from i on (i moves past them).
    std::vector<char> comparison(std::string_view s, size_t& i) {
        size_t opAt = s.find_first_of("<=>", i);  // never a trail byte
        if (opAt == std::string_view::npos) opAt = s.size();
        const std::string field(trimBlanksView(s.substr(i, opAt - i)));
        size_t k = opAt;
        while (k < s.size() && (s[k] == '<' || s[k] == '=' || s[k] == '>')) ++k;
        // The operator is the run of "<", "=" and ">" characters after the field name. Any other
        // run throws ConditionError.
        const Op op = operatorOf(s.substr(opAt, k - opAt));
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r' || s[k] == '\n')) ++k;
        const size_t valueAt = k;
        // A value ends at the first blank, whether it is quoted or not.
        while (k < s.size() && s[k] != ' ' && s[k] != '\t' && s[k] != '\r' && s[k] != '\n')
            k = jstr::nextChar(s, k);
        const std::string_view value = s.substr(valueAt, k - valueAt);
        i = k;
        return compareField(fieldIndex(field), op, value);
    }

    size_t fieldIndex(const std::string& field) const {
        // Field names are read from row 0. The first name equal to the field gives the column.
        if (n_ > 0 && t_.rows()[0]) {
            const auto& names = *t_.rows()[0];
            auto at = std::find(names.begin(), names.end(), field);
            if (at != names.end()) return static_cast<size_t>(at - names.begin());
        }
        throw ConditionError("フィールド名\"" + field + "\"が見つかりません。");
    }

    std::vector<char> compareField(size_t col, Op op, std::string_view value) const {
        std::vector<char> out(n_, 0);
        // Row 0 always passes. Missing rows always fail.
        if (n_ > 0) out[0] = 1;
        auto each = [&](auto test) {
            for (size_t r = 1; r < n_; ++r)
                if (t_.rows()[r]) out[r] = test(t_.cellView(r, col));
        };
        if (!value.empty() && (value[0] == '"' || value[0] == '`')) {
            // quoted: a pattern for (in)equality, byte order for the rest
            const size_t last = value.size() - charsLastLen(value);
            const std::string pattern =
                jstr::toHalfWidth(last > 1 ? value.substr(1, last - 1) : std::string_view());
            each([&](std::string_view cell) {
                const std::string half = jstr::toHalfWidth(cell);
                // Equality and inequality use wildcard matching that ignores ASCII case. Other
                // operators compare the half-width bytes.
                if (op == Op::Eq) return conditionPatternMatch(half, pattern);
                if (op == Op::Ne) return !conditionPatternMatch(half, pattern);
                return compare(op, std::string_view(half), std::string_view(pattern));
            });
        } else if (!value.empty() && value[0] == '#') {
            int64_t when = 0;
            // A value after "#" that is not a date leaves every data row false. Cells that are not
            // dates never match.
            if (!parseDateTimeMs(value.substr(1), when)) return out;
            each([&](std::string_view cell) {
                int64_t ms = 0;
                return parseDateTimeMs(cell, ms) && compare(op, ms, when);
            });
        } else {
            // Unparsable values and cells, including empty ones, compare as 0.
            const long double want = numberOf(value);
            each([&](std::string_view cell) { return compare(op, numberOf(cell), want); });
        }
        return out;
    }

    // The byte length of a text's last character.
    static size_t charsLastLen(std::string_view s) {
        size_t i = 0, last = 0;
        while (i < s.size()) {
            last = jstr::charLenAt(s, i);
            i += last;
        }
        return last;
    }
};

}  // namespace

TCsvDb selectWhere(std::string_view tableText, std::string_view condition) {
    std::string cond = foldHalf(condition);
    // Commas act as blanks between comparisons. The Japanese connectives followed by a space
    // become OR and AND.
    cond = jstr::replaceAll(cond, ",", " ");
    cond = jstr::replaceAll(cond, "または ", "OR ");
    cond = jstr::replaceAll(cond, "かつ ", "AND ");
    TCsvDb t;
    t.header = true;
    t.readCsv(foldHalf(tableText));
    std::vector<char> keep = ConditionReader(t).evaluate(cond);
    TCsvDb out;
    out.header = true;
    for (size_t r = 0; r < t.rowCount(); ++r)
        if (keep[r]) out.appendRow(std::move(t.rows()[r]));
    return out;
}

// ---------------------------------------------------------------- reshaping

void insertColumn(TCsvDb& t, size_t c) {
    checkGrowth(t.rowCount(), t.colCount(), uint64_t{c} + 1);
    for (auto& row : t.rows()) {
        if (!row) continue;
        // A short row is padded to c cells so the new empty cell lands at index c. For a 2-cell
        // row and c = 4, the row ends with 5 cells.
        if (row->size() < c) row->resize(c);
        row->insert(row->begin() + static_cast<std::ptrdiff_t>(c), std::string());
    }
}

void deleteColumn(TCsvDb& t, size_t c) {
    for (auto& row : t.rows())
        if (row && c < row->size()) row->erase(row->begin() + static_cast<std::ptrdiff_t>(c));
}

std::string copyColumn(const TCsvDb& t, size_t c) {
    std::string out;
    for (size_t r = 0; r < t.rowCount(); ++r) {
        // Every row, including the header, gives one line. A missing cell gives an empty line.
        out += t.cellView(r, c);
        out += "\r\n";
    }
    return out;
}

void pasteColumn(TCsvDb& t, size_t c, const std::vector<std::string>& lines) {
    const size_t n = std::max(t.rowCount(), lines.size());
    checkGrowth(n, t.colCount(), uint64_t{c} + 1);
    auto& rows = t.rows();
    // The table gains empty rows until it has as many rows as there are lines. Rows beyond the
    // last line get an empty cell.
    if (rows.size() < n) rows.resize(n, TCsvDb::Row(std::in_place));
    for (size_t r = 0; r < n; ++r) {
        auto& row = rows[r];
        if (!row) continue;
        if (row->size() < c) row->resize(c);
        row->insert(row->begin() + static_cast<std::ptrdiff_t>(c),
                    r < lines.size() ? lines[r] : std::string());
    }
}

void moveColumn(TCsvDb& t, long long from, long long to) {
    const size_t width = t.colCount();
    // Both indexes must lie within the table's widest row.
    if (from < 0 || to < 0 || static_cast<unsigned long long>(from) >= width ||
        static_cast<unsigned long long>(to) >= width)
        rangeError();
    const size_t f = static_cast<size_t>(from), d = static_cast<size_t>(to);
    for (auto& row : t.rows()) {
        if (!row) continue;
        // Short rows are padded so that both indexes exist.
        if (row->size() <= std::max(f, d)) row->resize(std::max(f, d) + 1);
        std::string cell = std::move((*row)[f]);
        row->erase(row->begin() + static_cast<std::ptrdiff_t>(f));
        // The cell is erased first and then inserted, so [a, b, c, d] moved from 0 to 2 gives [b,
        // c, a, d].
        row->insert(row->begin() + static_cast<std::ptrdiff_t>(d), std::move(cell));
    }
}

void replaceInColumn(TCsvDb& t, size_t c, std::string_view search, std::string_view replacement) {
    checkGrowth(t.rowCount(), t.colCount(), uint64_t{c} + 1);
    for (size_t r = 0; r < t.rowCount(); ++r)
        t.setCell(r, c, jstr::replaceAll(t.cellView(r, c), search, replacement));
}

void removeDuplicates(TCsvDb& t, long long c) {
    auto& rows = t.rows();
    const size_t first = std::min(firstDataRow(t), rows.size());
    std::unordered_set<std::string, StringHash, std::equal_to<>> seen;
    size_t kept = first;
    for (size_t r = first; r < rows.size(); ++r) {
        // A negative column keys on the whole row's text. The first row with each key is kept and
        // later rows with that key are dropped, so keys x, y, x, z keep x, y, z.
        std::string key =
            c < 0 ? t.rowOwnText(r) : std::string(t.cellView(r, static_cast<size_t>(c)));
        if (!seen.insert(std::move(key)).second) continue;
        // Kept rows are compacted in place, and the tail is cut afterwards. Header rows are not
        // touched.
        if (kept != r) rows[kept] = std::move(rows[r]);
        ++kept;
    }
    rows.resize(kept);
}

TCsvDb transpose(const TCsvDb& t) {
    const size_t cols = t.colCount(), n = t.rowCount();
    // The result has cols rows of n cells each, so the check bounds cols × n new cells.
    checkGrowth(cols, 0, n);
    TCsvDb out;
    for (size_t i = 0; i < cols; ++i) {
        std::vector<std::string> row(n);
        for (size_t j = 0; j < n; ++j) row[j] = t.cellView(j, i);
        out.appendRow(std::move(row));
    }
    // Blank rows at both ends of the result are removed.
    trimEmptyRows(out);
    return out;
}

void joinByKey(TCsvDb& first, size_t c1, const TCsvDb& second, size_t c2) {
    // The width is read before any cell is added, so every joined cell starts at the same column.
    // For width 3 and a second-table row [k, p, q] with c2 = 0, p and q go to columns 3 and 4.
    const size_t w = first.colCount();
    auto joinRow = [&](size_t into, size_t from) {
        const size_t n = second.rowWidth(from);
        size_t at = w;
        for (size_t k = 0; k < n; ++k)
            if (k != c2) first.setCell(into, at++, std::string(second.cellView(from, k)));
    };
    // When first has a header, row 0 of second is joined to it.
    if (first.header && second.rowCount() > 0) joinRow(0, 0);
    // the first row of second that holds each key
    std::unordered_map<std::string_view, size_t, StringHash> where;
    where.reserve(second.rowCount());
    // emplace keeps the first row of second for each key. The views point into second, which is
    // not changed here.
    for (size_t r = 0; r < second.rowCount(); ++r) where.emplace(second.cellView(r, c2), r);
    for (size_t r = firstDataRow(first); r < first.rowCount(); ++r) {
        auto hit = where.find(first.cellView(r, c1));
        // Row 0 of second is never matched to a data row.
        if (hit != where.end() && hit->second > 0) joinRow(r, hit->second);
    }
}

}  // namespace pola::tables
