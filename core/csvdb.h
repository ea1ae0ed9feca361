// The table model behind comma-separated text: rows of cells. Used for element
// access on variables (A#1, A#1#2) and by the table commands.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pola {

class TCsvDb {
  public:
    using Row = std::optional<std::vector<std::string>>;  // absent rows read as empty lines

    void readCsv(std::string_view text);
    std::string writeCsv() const;
    void readTsv(std::string_view text);
    std::string writeTsv() const;

    size_t rowCount() const { return rows_.size(); }
    size_t colCount() const;
    std::string cell(size_t r, size_t c) const;
    void setCell(size_t r, size_t c, std::string value);
    // Row r written as one line of the table (no line break), padded to the column count.
    std::string rowText(size_t r) const;
    // Replaces row r by the cells read from text (rows are created as needed).
    void setRowText(size_t r, std::string_view text);
    std::vector<Row>& rows() { return rows_; }
    const std::vector<Row>& rows() const { return rows_; }
    bool header = false;

    static std::string quoteCell(std::string_view cell);

  private:
    std::vector<Row> rows_;
    std::string joinRow(const Row& row, size_t cols, char sep, bool quote) const;
};

// Array text: lines split at CR, LF or CR LF; a final line break opens no further line.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace pola
