#include "core/csvdb.h"

#include "core/sjis.h"

namespace pola {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = n;
        out.emplace_back(text.substr(i, j - i));
        if (j < n) j += (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return out;
}

void TCsvDb::readCsv(std::string_view text) {
    rows_.clear();
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        std::vector<std::string> cells;
        // one row
        while (p < e && *p != '\r' && *p != '\n') {
            while (p < e && *p == ' ') ++p;
            bool quoted = false;
            if (p < e && *p == '"') {
                quoted = true;
                ++p;
            }
            std::string field;
            bool endedAtComma = false;
            while (p < e) {
                char c = *p;
                if (!quoted && (c == ',' || c == '\r' || c == '\n')) {
                    if (c == ',') {
                        ++p;
                        endedAtComma = true;
                    }
                    break;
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
                        if (p < e && *p == ',') {
                            ++p;
                            endedAtComma = true;
                        }
                        break;
                    }
                    field += c;
                    ++p;
                    continue;
                }
                size_t n = charLen(p, e);
                field.append(p, n);
                p += n;
            }
            cells.push_back(trimBlanks(field));
            (void)endedAtComma;
        }
        if (cells.empty()) cells.emplace_back();
        rows_.emplace_back(std::move(cells));
        if (p < e && (*p == ',' || *p == '\r')) ++p;
        if (p < e && *p == '\n') ++p;
    }
}

size_t TCsvDb::colCount() const {
    size_t m = 0;
    for (auto& r : rows_)
        if (r && r->size() > m) m = r->size();
    return m;
}

std::string TCsvDb::cell(size_t r, size_t c) const {
    if (r >= rows_.size() || !rows_[r] || c >= rows_[r]->size()) return {};
    return (*rows_[r])[c];
}

void TCsvDb::setCell(size_t r, size_t c, std::string value) {
    size_t nul = value.find('\0');
    if (nul != std::string::npos) value.resize(nul);
    if (rows_.size() <= r) rows_.resize(r + 1);
    if (!rows_[r]) rows_[r].emplace();
    if (rows_[r]->size() <= c) rows_[r]->resize(c + 1);
    (*rows_[r])[c] = std::move(value);
}

std::string TCsvDb::quoteCell(std::string_view cell) {
    bool need = cell.find_first_of("\",\r\n") != std::string_view::npos;
    // "ID" counts only as two whole characters, never across a trail byte
    const char* p = cell.data();
    const char* e = p + cell.size();
    for (; !need && p < e; p += charLen(p, e))
        if (*p == 'I' && p + 1 < e && p[1] == 'D') need = true;
    if (!need) return std::string(cell);
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string TCsvDb::joinRow(const Row& row, size_t cols, char sep, bool quote) const {
    std::string out;
    if (!row) return out;
    for (size_t c = 0; c < cols; ++c) {
        if (c) out += sep;
        if (c < row->size()) out += quote ? quoteCell((*row)[c]) : (*row)[c];
    }
    return out;
}

std::string TCsvDb::writeCsv() const {
    std::string out;
    size_t cols = colCount();
    for (auto& r : rows_) {
        out += joinRow(r, cols, ',', true);
        out += "\r\n";
    }
    return out;
}

std::string TCsvDb::rowText(size_t r) const {
    if (r >= rows_.size()) return {};
    return joinRow(rows_[r], colCount(), ',', true);
}

void TCsvDb::setRowText(size_t r, std::string_view text) {
    TCsvDb one;
    one.readCsv(text);
    if (rows_.size() <= r) rows_.resize(r + 1);
    if (one.rows_.empty())
        rows_[r] = std::vector<std::string>{std::string()};
    else
        rows_[r] = std::move(one.rows_[0]);
}

void TCsvDb::readTsv(std::string_view text) {
    rows_.clear();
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
                    if (a < line.size()) cells.emplace_back(line.substr(a));
                    break;
                }
                cells.emplace_back(line.substr(a, t - a));
                a = t + 1;
            }
            rows_.emplace_back(std::move(cells));
        }
        if (j == std::string_view::npos) break;
        i = j + 2;
    }
}

std::string TCsvDb::writeTsv() const {
    std::string out;
    size_t cols = colCount();
    for (auto& r : rows_) {
        out += joinRow(r, cols, '\t', false);
        out += "\r\n";
    }
    return out;
}

}  // namespace pola
