#include "core/csvdb.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/errors.h"
#include "core/sjis.h"

namespace pola {

namespace {

// The largest text a table is written to; a wider or longer one is the
// system's memory error rather than an exhausted machine.
constexpr uint64_t kMaxTableText = uint64_t{1} << 30;

[[noreturn]] void outOfMemory() {
    throw PlainError("メモリが足りません");
}

// Bytes at which the comma-separated reader must look: the separators, the
// quote, and lead bytes (a character is always taken whole, even when the byte
// after its lead is a comma). None of the separators is ever a trail byte.
constexpr std::array<bool, 256> kCsvSpecial = [] {
    std::array<bool, 256> t{};
    t[','] = t['"'] = t['\r'] = t['\n'] = true;
    for (int b = 0x81; b <= 0x9F; ++b) t[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) t[b] = true;
    return t;
}();

// Bytes a cell written plainly may hold (see setRowText).
constexpr std::array<bool, 256> kPlainCellByte = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x80; ++b) t[b] = true;
    t[','] = t['"'] = false;
    return t;
}();

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    eachLine(untilNul(text), [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

// Rows are read one after another; a row ends at CR, LF or the end. A field
// may be quoted: then commas and line breaks belong to it, a doubled quote is
// one quote, and a quote ends it only where nothing but spaces stands before
// the next comma, line break or the end. Every field is trimmed of blanks.
void TCsvDb::readCsv(std::string_view text) {
    clear();
    readRows(text, 0);
    readSize_ = text.size();
    quotesKnown_ = false;  // (found out when first asked)
}

// The rows before the last are as they were: a row is read from where it
// begins on, and only the last one reached the text's end (an open quote, a
// closing quote before the end, a line break cut in two all lie in it).
void TCsvDb::readMore(std::string_view text) {
    if (text.size() == readSize_) return;
    const size_t widthBefore = widthKnown_ ? width_ : 0;
    bool lastWasWidest = false, lastQuoted = false;
    if (!rows_.empty()) {
        if (const Row& last = rows_.back()) {
            lastWasWidest = last->size() >= widthBefore;
            for (const std::string& c : *last) lastQuoted = lastQuoted || needsQuotes(c);
        }
        rows_.pop_back();
    }
    const size_t first = rows_.size();
    readRows(text, lastRowAt_);
    readSize_ = text.size();
    // the widest row and whether any cell is quoted, kept without measuring all rows
    size_t widest = 0;
    for (size_t r = first; r < rows_.size(); ++r) {
        widest = std::max(widest, rowWidth(r));
        if (rows_[r]) noteCells(*rows_[r]);
    }
    if (lastWasWidest && widest < widthBefore) widthKnown_ = false;
    if (lastQuoted && !noQuotes_) quotesKnown_ = false;
}

void TCsvDb::readRows(std::string_view text, size_t from) {
    text = untilNul(text);
    const char* p = text.data() + std::min(from, text.size());
    const char* e = text.data() + text.size();
    std::string field;
    size_t lastWidth = 4;
    lastRowAt_ = static_cast<size_t>(p - text.data());
    while (p < e) {
        lastRowAt_ = static_cast<size_t>(p - text.data());
        std::vector<std::string> cells;
        cells.reserve(lastWidth);
        while (p < e && *p != '\r' && *p != '\n') {
            while (p < e && *p == ' ') ++p;
            bool quoted = false;
            if (p < e && *p == '"') {
                quoted = true;
                ++p;
            }
            field.clear();
            while (p < e) {
                const char* run = p;
                while (p < e && !kCsvSpecial[static_cast<unsigned char>(*p)]) ++p;
                field.append(run, static_cast<size_t>(p - run));
                if (p >= e) break;
                const char c = *p;
                if (c == ',' || c == '\r' || c == '\n') {
                    if (!quoted) {
                        if (c == ',') ++p;
                        break;
                    }
                    field += c;
                    ++p;
                    continue;
                }
                if (c == '"') {
                    if (p + 1 < e && p[1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    const char* q = p + 1;
                    while (q < e && *q == ' ') ++q;
                    if (q >= e || *q == ',' || *q == '\r' || *q == '\n') {
                        p = q;
                        if (p < e && *p == ',') ++p;
                        break;
                    }
                    field += c;
                    ++p;
                    continue;
                }
                // a lead byte: the character is taken whole
                size_t n = charLen(p, e);
                field.append(p, n);
                p += n;
            }
            cells.emplace_back(trimBlanksView(field));
        }
        if (cells.empty()) cells.emplace_back();
        lastWidth = cells.size();
        noteWidth(cells.size());
        rows_.emplace_back(std::move(cells));
        if (p < e && (*p == ',' || *p == '\r')) ++p;
        if (p < e && *p == '\n') ++p;
    }
}

size_t TCsvDb::rowsIn(std::string_view text) {
    text = untilNul(text);
    if (text.empty()) return 0;  // (an empty view may have no bytes at all)
    if (std::memchr(text.data(), '"', text.size())) {
        // (a quoted field may hold line breaks: the rows are read as they are)
        TCsvDb t;
        t.readCsv(text);
        return t.rowCount();
    }
    // without quotes a row is a line (a character is never taken across a line break)
    return lineCount(text);
}

bool TCsvDb::plainRow(std::string_view text, size_t r, std::string_view& out) {
    text = untilNul(text);
    out = {};
    if (text.empty()) return true;
    if (std::memchr(text.data(), '"', text.size()) || std::memchr(text.data(), ',', text.size()))
        return false;
    // (without quotes or commas a row is a line, and its one cell the line trimmed)
    size_t k = 0;
    for (size_t i = 0; i < text.size(); ++k) {
        size_t j = lineBreakAt(text, i);
        if (j == std::string_view::npos) j = text.size();
        if (k == r) {
            out = trimBlanksView(text.substr(i, j - i));
            return !needsQuotes(out);
        }
        i = afterLineBreak(text, j);
    }
    return true;  // (past the last row: nothing)
}

void TCsvDb::measure() const {
    size_t m = 0;
    for (auto& r : rows_)
        if (r && r->size() > m) m = r->size();
    width_ = m;
    widthKnown_ = true;
}

std::string TCsvDb::cell(size_t r, size_t c) const {
    return std::string(cellView(r, c));
}

std::string_view TCsvDb::cellView(size_t r, size_t c) const {
    if (r >= rows_.size() || !rows_[r] || c >= rows_[r]->size()) return {};
    return (*rows_[r])[c];
}

void TCsvDb::setCell(size_t r, size_t c, std::string value) {
    if (r > kMaxIndex || c > kMaxIndex) outOfMemory();
    readSize_ = kNotRead;
    size_t nul = value.find('\0');
    if (nul != std::string::npos) value.resize(nul);
    if (rows_.size() <= r) rows_.resize(r + 1);
    if (!rows_[r]) rows_[r].emplace();
    if (rows_[r]->size() <= c) {
        rows_[r]->resize(c + 1);
        noteWidth(c + 1);
    }
    noteCell(value);
    (*rows_[r])[c] = std::move(value);
}

bool TCsvDb::needsQuotes(std::string_view cell) {
    const char* p = cell.data();
    const char* e = p + cell.size();
    while (p < e) {
        const char c = *p;
        if (c >= '0' && c <= '9') {  // (digits, the usual cell, need nothing)
            ++p;
            continue;
        }
        if (c == '"' || c == ',' || c == '\r' || c == '\n') return true;
        // "ID" counts only as two whole characters, never across a trail byte
        if (c == 'I' && p + 1 < e && p[1] == 'D') return true;
        p += charLen(p, e);
    }
    return false;
}

std::string TCsvDb::quoteCell(std::string_view cell) {
    std::string out;
    appendCell(out, cell);
    return out;
}

void TCsvDb::appendCell(std::string& out, std::string_view cell) {
    if (!needsQuotes(cell)) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void TCsvDb::appendRowText(std::string& out, const Row& row, size_t cols, char sep,
                           bool quote) const {
    if (!row) return;
    const size_t have = row->size();
    for (size_t c = 0; c < cols; ++c) {
        if (c) out += sep;
        if (c >= have) {
            // the padding of a short row: only separators remain
            out.append(cols - c - 1, sep);
            break;
        }
        const std::string& v = (*row)[c];
        if (quote && needsQuotes(v)) {
            out += '"';
            for (char ch : v) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        } else {
            out += v;
        }
    }
}

std::string TCsvDb::writeRows(char sep, bool quote) const {
    const size_t cols = colCount();
    uint64_t bytes = 0;
    for (auto& r : rows_) {
        bytes += 2;
        if (!r) continue;
        bytes += cols ? cols - 1 : 0;
        for (auto& v : *r) bytes += v.size() + 2;
        if (bytes > kMaxTableText) outOfMemory();
    }
    std::string out;
    out.reserve(static_cast<size_t>(bytes));
    for (auto& r : rows_) {
        appendRowText(out, r, cols, sep, quote);
        out += "\r\n";
    }
    return out;
}

std::string TCsvDb::writeCsv() const {
    return writeRows(',', true);
}

std::string TCsvDb::writeTsv() const {
    return writeRows('\t', false);
}

std::string TCsvDb::rowText(size_t r) const {
    std::string out;
    if (r >= rows_.size()) return out;
    const Row& row = rows_[r];
    // a row of one cell in a table of one column (a list): the cell as it is
    if (row && row->size() == 1 && colCount() == 1 && !needsQuotes(row->front())) return row->front();
    appendRowText(out, row, colCount(), ',', true);
    return out;
}

bool TCsvDb::rowView(size_t r, std::string_view& out) const {
    if (r >= rows_.size() || !rows_[r]) {
        out = {};
        return true;
    }
    const std::vector<std::string>& row = *rows_[r];
    if (row.size() != 1 || colCount() != 1) return false;
    if (!quotesKnown_) {
        noQuotes_ = std::none_of(rows_.begin(), rows_.end(), [](const Row& each) {
            return each && std::any_of(each->begin(), each->end(),
                                       [](const std::string& c) { return needsQuotes(c); });
        });
        quotesKnown_ = true;
    }
    if (!noQuotes_ && needsQuotes(row.front())) return false;
    out = row.front();
    return true;
}

std::string TCsvDb::rowOwnText(size_t r) const {
    std::string out;
    if (r < rows_.size()) appendRowText(out, rows_[r], rowWidth(r), ',', true);
    return out;
}

void TCsvDb::setRowText(size_t r, std::string_view text) {
    if (r > kMaxIndex) outOfMemory();
    readSize_ = kNotRead;
    // a text with nothing the reader would act on (no separator, quote, line
    // end, leading space or double-byte character) is one cell as it stands;
    // such a cell is written in quotes only for an "ID" in it
    bool plain = !text.empty() && text[0] != ' ';
    bool letterI = false;
    for (size_t i = 0; plain && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        plain = kPlainCellByte[c];
        letterI |= c == 'I';
    }
    if (rows_.size() <= r) rows_.resize(r + 1);
    const size_t before = rowWidth(r);
    if (plain) {
        Row& row = rows_[r];
        // (the text may view a cell of this table, even this row's)
        if (row && row->size() == 1)
            (*row)[0].assign(text);
        else
            row = std::vector<std::string>{std::string(text)};
        if (letterI) noteCell((*row)[0]);
    } else {
        TCsvDb one;
        one.readCsv(text);
        if (one.rows_.empty())
            rows_[r] = std::vector<std::string>{std::string()};
        else
            rows_[r] = std::move(one.rows_[0]);
        if (rows_[r]) noteCells(*rows_[r]);
    }
    const size_t after = rowWidth(r);
    if (after >= width_)
        noteWidth(after);
    else if (before == width_)
        widthKnown_ = false;  // the widest row may have narrowed
}

// Lines end at CR LF only (a lone CR or LF stays in its cell); cells end at
// tabs, with no quoting and no trimming. An empty line is an absent row.
void TCsvDb::readTsv(std::string_view text) {
    clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find("\r\n", i);
        std::string_view line =
            text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        if (line.empty()) {
            rows_.emplace_back();
        } else {
            std::vector<std::string> cells;
            size_t a = 0;
            while (true) {
                size_t t = line.find('\t', a);
                if (t == std::string_view::npos) {
                    if (a < line.size()) cells.emplace_back(untilNul(line.substr(a)));
                    break;
                }
                cells.emplace_back(untilNul(line.substr(a, t - a)));
                a = t + 1;
            }
            noteWidth(cells.size());
            rows_.emplace_back(std::move(cells));
        }
        if (j == std::string_view::npos) break;
        i = j + 2;
    }
    quotesKnown_ = false;
}

}  // namespace pola
