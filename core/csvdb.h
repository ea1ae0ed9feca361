// The table model behind comma-separated text: rows of cells. Used for element
// access on variables (A#1, A#1#2) and by the table commands.
//
// A row is absent (it reads and writes as an empty line) or a list of cells; a
// cell never holds a NUL byte. The table keeps the width of its widest row as
// rows change, so the column count (asked on every element read) costs nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pola {

class TCsvDb {
  public:
    using Row = std::optional<std::vector<std::string>>;  // absent rows read as empty lines

    // The largest row or column index a cell may be written at; beyond it the
    // write fails with the system's memory error instead of exhausting memory.
    static constexpr size_t kMaxIndex = size_t{1} << 24;

    void readCsv(std::string_view text);
    // Whether the rows are still those readCsv read from a text (nothing changed since).
    bool readFromText() const { return readSize_ != kNotRead; }
    // The rows of text, which is the text readCsv last read with more added
    // after it: only the last row is read again (what was added may continue
    // it), and what follows it. Needs readFromText().
    void readMore(std::string_view text);
    // The number of rows readCsv(text) makes, without making them.
    static size_t rowsIn(std::string_view text);
    // Row r of text as readCsv then rowText give it, found without making the
    // rows, for a text of one cell per line (no quote, no comma) whose row r
    // is written plainly; false for any other text.
    static bool plainRow(std::string_view text, size_t r, std::string_view& out);
    std::string writeCsv() const;
    void readTsv(std::string_view text);
    std::string writeTsv() const;

    size_t rowCount() const { return rows_.size(); }
    size_t colCount() const {
        if (!widthKnown_) measure();
        return width_;
    }
    // The number of cells row r holds (0 for an absent row or one beyond the end).
    size_t rowWidth(size_t r) const { return r < rows_.size() && rows_[r] ? rows_[r]->size() : 0; }
    std::string cell(size_t r, size_t c) const;
    // The cell without a copy (empty where cell() gives the empty string).
    std::string_view cellView(size_t r, size_t c) const;
    void setCell(size_t r, size_t c, std::string value);
    // Row r written as one line of the table (no line break), padded to the column count.
    std::string rowText(size_t r) const;
    // Row r's text without a copy, when that is a cell as it is held (the row of
    // a list) or nothing (an absent row); false when the row must be written.
    bool rowView(size_t r, std::string_view& out) const;
    // Row r written with only the cells it holds.
    std::string rowOwnText(size_t r) const;
    // Replaces row r by the cells read from text (rows are created as needed).
    void setRowText(size_t r, std::string_view text);
    void clear() {
        readSize_ = kNotRead;
        rows_.clear();
        width_ = 0;
        widthKnown_ = true;
        quotesKnown_ = true;
        noQuotes_ = true;
    }
    void appendRow(Row row) {
        readSize_ = kNotRead;
        noteWidth(row ? row->size() : 0);
        if (row) noteCells(*row);
        rows_.push_back(std::move(row));
    }
    // The rows to change in place: the width is measured again when next asked.
    std::vector<Row>& rows() {
        readSize_ = kNotRead;
        widthKnown_ = false;
        quotesKnown_ = false;
        return rows_;
    }
    const std::vector<Row>& rows() const { return rows_; }
    bool header = false;

    static std::string quoteCell(std::string_view cell);
    // The cell as quoteCell writes it, appended to out.
    static void appendCell(std::string& out, std::string_view cell);
    // Whether a cell must be written in double quotes.
    static bool needsQuotes(std::string_view cell);

  private:
    static constexpr size_t kNotRead = ~size_t{0};
    std::vector<Row> rows_;
    // The size of the text readCsv read, while the rows are still that
    // reading's, and where its last row began.
    size_t readSize_ = kNotRead;
    size_t lastRowAt_ = 0;
    // readCsv's reading: the rows from `from` in text appended.
    void readRows(std::string_view text, size_t from);
    mutable size_t width_ = 0;  // the widest row's cell count, when known
    mutable bool widthKnown_ = true;
    // Whether no cell is written in quotes, so each cell's text is the cell
    // (false also where it is not known which, after a cell was replaced); when
    // not known, it is found out on the next row read through rowView.
    mutable bool quotesKnown_ = true;
    mutable bool noQuotes_ = true;
    void measure() const;
    void noteCell(std::string_view cell) {
        if (quotesKnown_ && noQuotes_ && needsQuotes(cell)) noQuotes_ = false;
    }
    void noteCells(const std::vector<std::string>& cells) {
        for (const std::string& c : cells) noteCell(c);
    }
    void noteWidth(size_t w) {
        if (widthKnown_ && w > width_) width_ = w;
    }
    void appendRowText(std::string& out, const Row& row, size_t cols, char sep, bool quote) const;
    std::string writeRows(char sep, bool quote) const;
};

// A table lent to a reader that goes through its rows later, one at a time (a
// search that gives its matches as they are asked for). One loan at a time:
// the table's holder settles it before the table changes or goes, and the
// reader then takes what it still needs from the rows as they were lent.
struct TableLoan {
    const TCsvDb* table = nullptr;
    void* reader = nullptr;
    void (*settle)(void* reader) = nullptr;
    static inline thread_local TableLoan* current = nullptr;
    static void settleIfLent(const TCsvDb* t) {
        if (t && current && current->table == t) [[unlikely]]
            current->settle(current->reader);
    }
};

// A word's table view, owned: read as it is, changed only through forChange();
// a change, a new view and the view's end settle a loan of it first.
class TableHolder {
  public:
    TableHolder() = default;
    TableHolder(const TableHolder&) = delete;
    TableHolder& operator=(const TableHolder&) = delete;
    TableHolder(TableHolder&& o) noexcept : p_(std::move(o.p_)) {}
    TableHolder& operator=(TableHolder&& o) noexcept {
        if (this != &o) {
            TableLoan::settleIfLent(p_.get());
            p_ = std::move(o.p_);
        }
        return *this;
    }
    TableHolder& operator=(std::unique_ptr<TCsvDb> p) noexcept {
        TableLoan::settleIfLent(p_.get());
        p_ = std::move(p);
        return *this;
    }
    ~TableHolder() { TableLoan::settleIfLent(p_.get()); }
    void reset() noexcept {
        if (!p_) return;
        TableLoan::settleIfLent(p_.get());
        p_.reset();
    }
    explicit operator bool() const { return p_ != nullptr; }
    const TCsvDb* get() const { return p_.get(); }
    const TCsvDb& operator*() const { return *p_; }
    const TCsvDb* operator->() const { return p_.get(); }
    // The view to change in place.
    TCsvDb& forChange() {
        TableLoan::settleIfLent(p_.get());
        return *p_;
    }

  private:
    std::unique_ptr<TCsvDb> p_;
};

// Array text: lines split at CR, LF or CR LF; a final line break opens no further line.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace pola
