// What the table commands do to arrays (lines of text) and tables (TCsvDb):
// sorting, searching, picking, filtering by a condition, reshaping and
// statistics. Nothing here sees a command or the interpreter.
//
// Rows and columns are numbered from 0. With the table's header flag set, row
// 0 holds the field names and takes no part in sorting, searching or totals.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/csvdb.h"

namespace pola {
class TRandom;
}

namespace pola::tables {

// ---------------------------------------------------------------- arrays

// Every line followed by CR LF, the last one too.
std::string arrayText(const std::vector<std::string>& lines);

// Lines in the Japanese collation order, case ignored; equal lines keep their order.
void sortCollated(std::vector<std::string>& lines);
// Lines by numeric value (the general numeric reading); equal values keep their order.
void sortNumeric(std::vector<std::string>& lines);
// n + 1 swaps of two lines picked at random (n lines).
void shuffle(std::vector<std::string>& lines, TRandom& random);
// The array's text with the line put before line i, or, past the end, at
// line i after empty lines; its lines joined as arrayText joins them (read
// line by line, none copied apart). False (nothing done) for i < 0.
bool withLine(std::string_view text, long long i, std::string_view line, std::string& out);
// The array's text without line i, its lines joined as arrayText joins them
// (read line by line, none copied apart). False unless 0 <= i < the line count.
bool withoutLine(std::string_view text, long long i, std::string& out);

// The values of an array for its statistics: every line made half-width and
// trimmed, empty lines dropped, each read as a number; the single value 0 when
// no line remains.
std::vector<double> statValues(std::string_view text);
long double sum(const std::vector<double>& v);
long double mean(const std::vector<double>& v);
// Sum of squared deviations divided by n.
long double variance(const std::vector<double>& v);
// Square root of the sum of squared deviations divided by n - 1; 0 for a single
// value (one value has no spread).
long double standardDeviation(const std::vector<double>& v);
long double maximum(const std::vector<double>& v);
long double minimum(const std::vector<double>& v);

// ---------------------------------------------------------------- tables

// The first row that holds data: 1 with the header flag, else 0.
inline size_t firstDataRow(const TCsvDb& t) {
    return t.header ? 1 : 0;
}

// Rows reversed; with keepHeader and the header flag set, row 0 stays first.
void reverseRows(TCsvDb& t, bool keepHeader);

enum class ColumnStat { Max, Min, Sum, Mean };
// A statistic over the data rows' cells in a column, read as numbers (with the
// header flag, row 0 is not data; it is given apart, as a word's table view
// holds none).
long double columnStat(const TCsvDb& t, bool header, size_t col, ColumnStat what);

enum class SortKey {
    Bytes,       // byte order of the cell texts
    Number,      // the cells' numeric values
    Date,        // the cells read as dates and times (0 when they are none)
    Dictionary,  // ASCII letters lower case, then the order of the characters' code points;
                 // equal rows come out in the reverse of their order
};
// Empty rows at both ends removed, trailing blank cells of the first and last
// remaining rows removed, then the data rows sorted ascending by the column
// (stable: equal rows keep their order, except as said for Dictionary).
void sortTable(TCsvDb& t, size_t col, SortKey key);
// Empty rows (absent, or all cells blank) removed from both ends.
void trimEmptyRows(TCsvDb& t);

// The state of 表検索 and its follow-ups: one search at a time. Rows are gone
// through as matches are asked for; the table searched stays as it was when
// the search started (a word's table view is lent, and its holder settles the
// loan before changing it: the matches left are then found at once).
class PickMatcher;
struct TableSearch {
    TableSearch();
    TableSearch(const TableSearch&) = delete;
    TableSearch& operator=(const TableSearch&) = delete;
    ~TableSearch();
    // column -1: every cell (exact) or the whole row; header: row 0 is not data.
    // The table is lent (it must outlive the search or settle it) or handed over.
    void start(const TCsvDb& table, bool header, std::string_view key, long long column,
               bool exact);
    void start(std::unique_ptr<TCsvDb> table, bool header, std::string_view key,
               long long column, bool exact);
    // The next matching row's index, or -1 (then every later call gives -1 too).
    long long findNext();
    void clear();
    // Every match left found now: the table is no longer needed.
    void findRest();

  private:
    std::vector<size_t> found_;  // matches found by findRest, in order
    size_t next_ = 0;            // the next of them to give
    // the rows not gone through yet: from row_ of table_
    const TCsvDb* table_ = nullptr;
    std::unique_ptr<TCsvDb> owned_;
    size_t row_ = 0;
    std::string key_;
    size_t col_ = 0;
    bool whole_ = false, exact_ = true;
    std::unique_ptr<PickMatcher> fuzzy_;  // the matcher of a search that is not exact
    TableLoan loan_;
    void startOn(const TCsvDb& table, bool header, std::string_view key, long long column,
               bool exact);
    bool matches(size_t r) const;
    void letTableGo();
};

// Whether a key is a wildcard pattern for picking: it holds "*", "?" or "[".
bool isPickPattern(std::string_view key);

// The data lines of an array (from line 1 with header) that match the key:
// a wildcard match when isPickPattern, else the key occurring in the line.
std::vector<std::string> pickLines(std::string_view text, bool header, std::string_view key);
// The header row (with the flag) and the data rows whose cell in the column
// matches the key as pickLines says. A negative column picks no data row.
TCsvDb pickRows(const TCsvDb& t, long long col, std::string_view key);
// The header row (with the flag) and the data rows whose cell in the column
// equals the key, or matches it as a wildcard pattern when isPickPattern.
TCsvDb pickExact(const TCsvDb& t, size_t col, std::string_view key);

// A condition that cannot be read or names a field the table lacks (the
// message is the user's).
class ConditionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The rows of a table (row 0 holds the field names and always stays) that
// satisfy a condition such as 「価格>=100 AND 種類=`果物`」. Both texts are
// read after folding full-width ASCII to half-width.
TCsvDb selectWhere(std::string_view tableText, std::string_view condition);

// ---------------------------------------------------------------- reshaping

// An empty cell at column c of every present row (short rows padded first).
void insertColumn(TCsvDb& t, size_t c);
// The cell at column c removed from every row that has it.
void deleteColumn(TCsvDb& t, size_t c);
// The cell at column c of every row, each followed by CR LF, unquoted.
std::string copyColumn(const TCsvDb& t, size_t c);
// The lines become a new column c: line r goes into row r (short rows padded
// first); lines beyond the last row become rows of their own.
void pasteColumn(TCsvDb& t, size_t c, const std::vector<std::string>& lines);
// In every present row the cell at `from` is taken out and put back at `to`
// (short rows are padded to the table's width first). Both must lie below the
// table's column count, else the system's range error.
void moveColumn(TCsvDb& t, long long from, long long to);
// Every occurrence of search in column c replaced, in every row, the header too.
void replaceInColumn(TCsvDb& t, size_t c, std::string_view search, std::string_view replacement);
// Later data rows whose key equals an earlier one's removed; the key is the
// cell at c, or for c < 0 the row written with its own cells.
void removeDuplicates(TCsvDb& t, long long c);
// Rows become columns; empty rows at both ends of the result are removed.
TCsvDb transpose(const TCsvDb& t);
// The second table's rows joined to the first's by key: for each data row of
// first, the first row of second whose cell c2 equals its cell c1 gives its
// other cells, written after first's columns; a match in row 0 of second is
// never used. With the header flag, second's field names are joined too.
void joinByKey(TCsvDb& first, size_t c1, const TCsvDb& second, size_t c2);

}  // namespace pola::tables
