// The table model and the table algorithms: the width kept as rows change,
// random tables written by us and read by Python's csv module (and the other
// way round), and the sorts and statistics compared with Python on the
// dictionary files of mecab-ipadic (real Japanese data, converted to Shift-JIS).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/csvdb.h"
#include "core/sjis.h"
#include "library/text/collate.h"
#include "library/text/table_ops.h"
#include "tests/unit/oracle.h"
#include "tests/unit/random_text.h"

using namespace pola;

namespace {

using oracle::hex;

// Rows as lines of hexadecimal cells joined by "|" (the form the oracle prints).
// Each row shows `width` cells (its own count when width is 0).
std::string dump(const TCsvDb& t, size_t width) {
    std::string out;
    for (size_t r = 0; r < t.rowCount(); ++r) {
        const size_t n = width ? width : t.rowWidth(r);
        // Cells are joined with a bar before every cell but the first, so a row of three cells
        // shows two bars. A row with no cells becomes an empty line, which still holds that row's
        // place.
        for (size_t c = 0; c < n; ++c) out += (c ? "|" : "") + hex(t.cellView(r, c));
        out += '\n';
    }
    return out;
}

// Trailing empty cells dropped from every dumped row: a comma that ends a line
// adds no cell when the system reads a table, where Python's reader adds one.
std::string withoutTrailingEmpties(const std::string& d) {
    std::string out;
    std::istringstream in(d);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '|') line.pop_back();
        out += line + '\n';
    }
    return out;
}

// A new directory made for one test and removed with the whole tree when it goes out of scope. The
// path is left empty when the directory could not be made, so every test checks it before using
// it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the directory's name into the pattern in place, so the pattern has to be
        // a writable array and not a literal.
        char t[] = "/tmp/polante-tables-XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string runPython(const std::string& args) {
    // Python's error output is folded into the returned text, so a failing script shows up as a
    // mismatch in the comparison.
    return oracle::commandOutput("python3 " + args + " 2>&1");
}

bool havePython() {
    // The shell's command -v exits with 0 only when python3 is found on the PATH.
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

// The script takes its mode from the first argument and the folder from the second. "read" prints
// each row of ours.csv as hex cells. "write" builds 400 seeded random rows with cells trimmed of
// blanks and line breaks and no row of one empty cell, writes them to py.csv and prints them.
// "ipadic" converts EUC-JP dictionary rows that have a CP932 form, appends each row's number as
// its last cell, writes data.csv, then prints four row orders and one line of statistics.
const char* const kOracle = R"PY(
import csv, math, os, random, statistics, sys

def hexrow(row):
    return '|'.join(c.encode('cp932').hex() for c in row)

mode, folder = sys.argv[1], sys.argv[2]
if mode == 'read':
    with open(os.path.join(folder, 'ours.csv'), newline='', encoding='cp932') as f:
        for row in csv.reader(f):
            print(hexrow(row))
elif mode == 'write':
    rnd = random.Random(int(sys.argv[3]))
    alphabet = ['a', 'Z', '0', ' ', ',', '"', '\r\n', '\n', '\r', 'ID', '\u8868', '\u30bd',
                '\u80fd', '\u3042', '\uff71', 'x"y']
    rows = []
    for i in range(400):
        row = []
        for k in range(rnd.randint(1, 6)):
            row.append(''.join(rnd.choice(alphabet) for _ in range(rnd.randint(0, 8))).strip(' \r\n'))
        if row == ['']:
            row = ['e']
        rows.append(row)
    with open(os.path.join(folder, 'py.csv'), 'w', newline='', encoding='cp932') as f:
        csv.writer(f, lineterminator='\r\n').writerows(rows)
    for row in rows:
        print(hexrow(row))
elif mode == 'ipadic':
    rows = []
    for name in sys.argv[3:]:
        with open(name, newline='', encoding='euc-jp') as f:
            for row in csv.reader(f):
                try:
                    # the cells as the Shift-JIS table holds them
                    row = [c.encode('cp932').decode('cp932') for c in row]
                except UnicodeEncodeError:
                    continue
                rows.append(row + [str(len(rows))])
    with open(os.path.join(folder, 'data.csv'), 'w', newline='', encoding='cp932') as f:
        csv.writer(f, lineterminator='\r\n').writerows(rows)
    def order(key, reverse_ties=False):
        seq = list(reversed(rows)) if reverse_ties else rows
        return ' '.join(r[-1] for r in sorted(seq, key=key))
    lower = lambda s: ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in s)
    print(order(lambda r: r[0].encode('cp932')))
    print(order(lambda r: float(r[3])))
    print(order(lambda r: float(r[1])))
    print(order(lambda r: lower(r[11] if len(r) > 12 else ''), True))
    costs = [float(r[3]) for r in rows]
    print(len(rows), repr(math.fsum(costs)), repr(statistics.fmean(costs)),
          repr(statistics.pvariance(costs)), repr(statistics.stdev(costs)),
          repr(max(costs)), repr(min(costs)))
)PY";

std::string oracleScript(const TempDir& d) {
    std::string path = d.path + "/oracle.py";
    // The script is written again for each call and in binary, so its text reaches Python
    // unchanged.
    std::ofstream(path, std::ios::binary) << kOracle;
    return path;
}

std::string readFile(const std::string& path) {
    // Binary mode hands the reader the file's exact bytes, CR LF included.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Fewer than `most` pieces drawn at random, where a rare piece drawn is kept
// only one time in oneIn (a text with a quote in it is read another way).
std::string textWithRare(std::mt19937& rnd, const std::vector<std::string>& pieces, size_t most,
                         const std::vector<std::string>& rare, unsigned oneIn) {
    std::string s;
    // The count is drawn below most: with 20, from 0 to 19 pieces. The extra draw for a rare piece
    // comes only when that piece is picked, so the rare pieces also shift the random sequence that
    // follows.
    for (size_t k = rnd() % most; k > 0; --k) {
        const std::string& p = pieces[rnd() % pieces.size()];
        // A common piece is always appended. A rare one is appended only when a further draw is a
        // multiple of oneIn, so with oneIn 8 a drawn quote is kept about one time in eight.
        if (std::find(rare.begin(), rare.end(), p) == rare.end() || rnd() % oneIn == 0) s += p;
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- the model

TEST(TableModel, WidthFollowsTheRows) {
    TCsvDb t;
    // The final CR LF ends the row "c" without starting a third one: two rows, of two cells and
    // one cell.
    t.readCsv("a,b\r\nc\r\n");
    EXPECT_EQ(t.colCount(), 2u);
    // Writing cell (3, 4) adds rows 2 and 3 and gives row 3 five cells, so the width becomes 5 and
    // the row count 4.
    t.setCell(3, 4, "x");
    EXPECT_EQ(t.colCount(), 5u);
    EXPECT_EQ(t.rowCount(), 4u);
    t.setRowText(3, "y");  // the widest row narrows
    EXPECT_EQ(t.colCount(), 2u);
    t.setRowText(0, "p,q,r");
    EXPECT_EQ(t.colCount(), 3u);
    // rows() gives the row objects themselves, so a row can be resized without the table being
    // told, and the width must still come out right.
    t.rows()[0]->resize(1);  // changed in place: measured again
    EXPECT_EQ(t.colCount(), 1u);
    t.appendRow(std::vector<std::string>{"1", "2", "3", "4"});
    EXPECT_EQ(t.colCount(), 4u);
    // Each row is written with as many cells as the widest row, padded with empty cells. Row 2,
    // which was never written, comes out as an empty line.
    EXPECT_EQ(t.writeCsv(), "p,,,\r\nc,,,\r\n\r\ny,,,\r\n1,2,3,4\r\n");
    // random changes: the kept width is always the widest row's
    std::mt19937 rnd(7);
    // Two steps in three write one cell. The third replaces a whole row with a line of commas.
    // Rows and columns stay small, so rows grow, narrow and appear often.
    for (int i = 0; i < 2000; ++i) {
        size_t r = rnd() % 12, c = rnd() % 9;
        if (rnd() % 3)
            t.setCell(r, c, "v");
        else
            t.setRowText(r, std::string(c, ','));
        size_t widest = 0;
        // A row the table holds as null counts as width 0.
        for (auto& row : t.rows()) widest = std::max(widest, row ? row->size() : 0);
        ASSERT_EQ(t.colCount(), widest) << "step " << i;
    }
}

TEST(TableModel, HugeIndexesAreAMemoryError) {
    TCsvDb t;
    // Both calls ask for about 2^40 cells or rows. Each must throw and leave the table with no
    // rows at all.
    EXPECT_THROW(t.setCell(0, size_t{1} << 40, "x"), std::exception);
    EXPECT_THROW(t.setRowText(size_t{1} << 40, "x"), std::exception);
    EXPECT_EQ(t.rowCount(), 0u);
    // one very wide row over many short ones would write far too much
    TCsvDb w;
    // One row of 2,000,001 cells, with 999 one-cell rows under it. Padding every row to that width
    // would make about 1000 × 2,000,000 commas, some 2 GB, so writeCsv must throw instead.
    w.setCell(0, 2'000'000, "x");
    for (size_t r = 1; r < 1000; ++r) w.setCell(r, 0, "y");
    EXPECT_THROW(w.writeCsv(), std::exception);
}

TEST(TableModel, ReadingRules) {
    // Each case gives a text and the cells read from it. An empty text reads as no rows and "" is
    // expected, while "\r\n\r\n" reads as two empty rows and gives "/".
    struct Case {
        std::string_view text;
        const char* cells;  // rows by "/", cells by "|"
    } cases[] = {
        {"a, \"b,c\" ,\"d\"\"e\"", "a|b,c|d\"e"},
        {"\"x\"  ,y", "x|y"},
        {"a,b,", "a|b"},
        {"a,,b", "a||b"},
        {"", ""},
        {"\r\n\r\n", "/"},
        {"a\rb\nc\r\nd", "a/b/c/d"},
        {"p\"q,r", "p\"q|r"},
        {"\"open", "open"},
        {"\"a\"b\",c", "a\"b|c"},
        {"\x95\"x,y", "\x95\"x|y"},            // a lead byte takes the quote with it
        {"a,\x82", "a|\x82"},                  // a lead byte at the very end stands alone
        {" \t a \t ,b", "a|b"},                // blanks trimmed from both ends
        {std::string_view("a\0b,c", 5), "a"},  // NUL ends the text
    };
    for (const Case& k : cases) {
        TCsvDb t;
        // CR, LF and CR LF each end a row. An unclosed quote runs to the end of the text.
        t.readCsv(k.text);
        std::string got;
        for (size_t r = 0; r < t.rowCount(); ++r) {
            if (r) got += '/';
            for (size_t c = 0; c < t.rowWidth(r); ++c) got += (c ? "|" : "") + t.cell(r, c);
        }
        EXPECT_EQ(got, k.cells) << k.text;
    }
}

// rowsIn counts a text's rows without building cells, and it must agree with a full read over
// 20000 random texts. Every fourth round allows up to 79 pieces instead of 19, for longer texts.
TEST(TableModel, RowsCountedWithoutReadingCells) {
    // quotes are rare here, so most texts take the count without reading
    const std::vector<std::string> pieces = {"a",
                                             ",",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "\r\n",
                                             "表",
                                             " ",
                                             "\x82",
                                             "\x95",
                                             "b",
                                             "\"",
                                             std::string(1, '\0')};
    std::mt19937 rnd(5);
    for (int round = 0; round < 20000; ++round) {
        // Quotes are kept only one time in eight.
        const std::string s = textWithRare(rnd, pieces, round % 4 == 0 ? 80 : 20, {"\""}, 8);
        TCsvDb t;
        t.readCsv(s);
        ASSERT_EQ(TCsvDb::rowsIn(s), t.rowCount()) << "round " << round;
    }
}

// A row read from the text without reading the rows, against reading them all.
TEST(TableModel, PlainRowsAgreeWithReadingTheWholeTable) {
    // plainRow either refuses a row, returning false, or gives that row's text straight from the
    // whole text. When it answers, the text must equal the row that a full read gives.
    const std::vector<std::string> pieces = {"a",
                                             "ID",
                                             " ",
                                             "\t",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "表",
                                             "\x82",
                                             "7",
                                             ",",
                                             "\"",
                                             std::string(1, '\0')};
    std::mt19937 rnd(15);
    size_t plain = 0;
    for (int round = 0; round < 20000; ++round) {
        // Commas and quotes are both rare here, kept one time in six, so most texts are plain.
        const std::string s = textWithRare(rnd, pieces, 24, {",", "\""}, 6);
        TCsvDb t;
        t.readCsv(s);
        // Indexes up to two past the last row are asked too. Any answer plainRow gives for them
        // must still match rowText.
        for (size_t r = 0; r <= t.rowCount() + 1; ++r) {
            std::string_view row;
            if (!TCsvDb::plainRow(s, r, row)) continue;
            ++plain;
            ASSERT_EQ(std::string(row), t.rowText(r)) << "round " << round << ", row " << r;
        }
    }
    // More answers than rounds: the test cannot pass just by plainRow refusing every row.
    EXPECT_GT(plain, 20000u);  // (most texts are plain ones)
}

// A table read from a text and then given longer and longer versions of that text through readMore
// must hold the same cells, width and row views as a fresh read of the whole text. Pieces can
// leave a quote open, or a CR and its LF, across the cut.
TEST(TableModel, ReadingMoreOfAGrowingTextGivesTheRowsOfReadingItWhole) {
    // pieces that end rows, open and close quotes, and cut CR LF in two
    const std::vector<std::string> pieces = {"a",    ",", "\r", "\n", "\r\n", "\"",
                                             "\"\"", " ", "表", "1",  "\x82", std::string(1, '\0')};
    std::mt19937 rnd(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        TCsvDb grown;
        // The table starts from an empty read, so readMore is used from the very first piece.
        grown.readCsv(text);
        for (int step = 0; step < 12; ++step) {
            text += randomPieces(rnd, pieces, 6);
            // While the table has only been read from text, readFromText stays true.
            ASSERT_TRUE(grown.readFromText());
            grown.readMore(text);
            TCsvDb whole;
            whole.readCsv(text);
            ASSERT_EQ(dump(grown, 0), dump(whole, 0)) << "round " << round << " step " << step;
            ASSERT_EQ(grown.colCount(), whole.colCount()) << "round " << round;
            for (size_t r = 0; r < whole.rowCount(); ++r) {
                std::string_view a, b;
                // rowView returns a flag and a view, and both must agree between the two tables.
                ASSERT_EQ(grown.rowView(r, a), whole.rowView(r, b)) << "round " << round;
                ASSERT_EQ(a, b) << "round " << round;
            }
        }
        // After a cell is written, the table no longer counts as read from text.
        grown.setCell(0, 0, "x");
        EXPECT_FALSE(grown.readFromText());
    }
}

// ---------------------------------------------------------------- Python's csv module

TEST(TableOracle, OurTablesReadInPython) {
    if (!havePython()) GTEST_SKIP() << "python3 is missing";
    TempDir d;
    ASSERT_FALSE(d.path.empty());
    const std::vector<std::string> alphabet = {"a",  "Z",  "0",  " ",  ",",  "\"", "\r\n", "\n",
                                               "\r", "ID", "表", "ソ", "能", "あ", "\xB1", "x\"y"};
    // A fixed seed gives the same 500 rows on every run, so a failure can be repeated.
    std::mt19937 rnd(20240601);
    TCsvDb t;
    for (size_t r = 0; r < 500; ++r) {
        const size_t width = 1 + rnd() % 6;
        for (size_t c = 0; c < width; ++c) {
            std::string cell;
            // Up to eight alphabet pieces per cell, among them commas, quotes and every form of
            // line break, so the writer has to quote.
            for (size_t k = rnd() % 9; k > 0; --k) cell += alphabet[rnd() % alphabet.size()];
            t.setCell(r, c, cell);
        }
    }
    std::ofstream(d.path + "/ours.csv", std::ios::binary) << t.writeCsv();
    std::string python = runPython(oracleScript(d) + " read " + d.path);
    // Every written row is padded to the table's width, so Python reads colCount cells from each
    // row, and the dump shows that many.
    EXPECT_EQ(python, dump(t, t.colCount()));
}

TEST(TableOracle, PythonTablesReadByUs) {
    if (!havePython()) GTEST_SKIP() << "python3 is missing";
    TempDir d;
    ASSERT_FALSE(d.path.empty());
    // Each seed gives a different random table from Python. It is read once, then written and read
    // again, and must give the same cells.
    for (int seed : {1, 2, 3}) {
        std::string python =
            runPython(oracleScript(d) + " write " + d.path + " " + std::to_string(seed));
        TCsvDb t;
        t.readCsv(readFile(d.path + "/py.csv"));
        EXPECT_EQ(withoutTrailingEmpties(dump(t, 0)), withoutTrailingEmpties(python))
            << "seed " << seed;
        // and what we write of it reads back the same
        TCsvDb again;
        again.readCsv(t.writeCsv());
        EXPECT_EQ(withoutTrailingEmpties(dump(again, 0)), withoutTrailingEmpties(dump(t, 0)));
    }
}

TEST(TableOracle, SortsAndStatisticsOnIpadic) {
    if (!havePython()) GTEST_SKIP() << "python3 is missing";
    const std::string dic = "/usr/share/mecab/dic/ipadic/";
    std::string files;
    for (const char* f : {"Adverb.csv", "Noun.adjv.csv", "Suffix.csv", "Symbol.csv"}) {
        // All four dictionary files must be readable, or the test is skipped as a whole.
        if (access((dic + f).c_str(), R_OK) != 0) GTEST_SKIP() << "mecab-ipadic is missing";
        files += " " + dic + f;
    }
    TempDir d;
    ASSERT_FALSE(d.path.empty());
    // Python writes data.csv and prints the lines the test reads below, in the order it prints
    // them.
    std::istringstream python(runPython(oracleScript(d) + " ipadic " + d.path + files));
    TCsvDb data;
    data.readCsv(readFile(d.path + "/data.csv"));
    // Fewer rows than this would mean the data did not arrive.
    ASSERT_GT(data.rowCount(), 5000u);

    // Sorts a copy of the table and lists each row's last cell, the row number Python appended.
    // The result is compared with Python's stable sort, so rows with equal keys must keep their
    // order.
    auto order = [&](size_t col, tables::SortKey key) {
        TCsvDb t = data;
        tables::sortTable(t, col, key);
        std::string out;
        for (size_t r = 0; r < t.rowCount(); ++r)
            out += (r ? " " : "") + t.cell(r, t.rowWidth(r) - 1);
        return out;
    };
    std::string want;
    std::getline(python, want);
    EXPECT_EQ(order(0, tables::SortKey::Bytes), want) << "byte order of the words";
    std::getline(python, want);
    EXPECT_EQ(order(3, tables::SortKey::Number), want) << "costs";
    std::getline(python, want);
    EXPECT_EQ(order(1, tables::SortKey::Number), want) << "left ids";
    std::getline(python, want);
    // Python sorted reversed rows for this line, so rows with equal readings are expected with the
    // later row first.
    EXPECT_EQ(order(11, tables::SortKey::Dictionary), want) << "readings, dictionary order";

    size_t n = 0;
    double sum = 0, mean = 0, var = 0, sd = 0, max = 0, min = 0;
    // The count comes first, then sum, mean, population variance, sample deviation, max and min.
    // Python prints floats with repr, which reads back as the same double.
    python >> n >> sum >> mean >> var >> sd >> max >> min;
    ASSERT_EQ(n, data.rowCount());
    std::string costs;
    // The costs column is joined into a CR LF array text, the form statValues reads.
    for (size_t r = 0; r < n; ++r) costs += data.cell(r, 3) + "\r\n";
    std::vector<double> v = tables::statValues(costs);
    auto near = [](long double got, double want) {
        // A relative error of 1e-9, or an absolute one when the expected value is below 1. For an
        // expected 5000, a difference up to 5e-6 passes.
        return std::fabs(static_cast<double>(got) - want) <= 1e-9 * std::max(1.0, std::fabs(want));
    };
    EXPECT_TRUE(near(tables::sum(v), sum));
    EXPECT_TRUE(near(tables::mean(v), mean));
    // tables::variance is held to Python's pvariance, the population variance, and
    // standardDeviation to stdev, the sample deviation.
    EXPECT_TRUE(near(tables::variance(v), var));
    EXPECT_TRUE(near(tables::standardDeviation(v), sd));
    EXPECT_TRUE(near(tables::maximum(v), max));
    EXPECT_TRUE(near(tables::minimum(v), min));
    // The same figures, taken from column 3 of the table itself rather than from an array.
    EXPECT_TRUE(near(tables::columnStat(data, data.header, 3, tables::ColumnStat::Sum), sum));
    EXPECT_TRUE(near(tables::columnStat(data, data.header, 3, tables::ColumnStat::Mean), mean));
    EXPECT_TRUE(near(tables::columnStat(data, data.header, 3, tables::ColumnStat::Max), max));
    EXPECT_TRUE(near(tables::columnStat(data, data.header, 3, tables::ColumnStat::Min), min));
}

// ---------------------------------------------------------------- algorithms

// A line taken out of an array read line by line, against splitting it into
// lines, erasing one and joining them again.
// Arrays for the line commands: half of them with any line breaks, half with
// lines mostly ended by CR LF already (copied as they stand).
std::string randomArray(std::mt19937& rnd, int round) {
    static const std::vector<std::string> any = {"a",  "\r",   "\n", "\r\n",
                                                 "表", "\x82", ",",  std::string(1, '\0')};
    static const std::vector<std::string> ended = {"a\r\n", "表,\r\n", "\r\n", "\x82\r\n",
                                                   "b",     "a\r\n",   "\r\n", "\n"};
    // Odd rounds take the pieces that end lines with CR LF, even rounds take any pieces, up to 30
    // of them.
    return randomPieces(rnd, round % 2 ? ended : any, 30);
}

TEST(TableOps, LineTakenOutAgreesWithSplittingAndJoining) {
    std::mt19937 rnd(14);
    for (int round = 0; round < 5000; ++round) {
        const std::string s = randomArray(rnd, round);
        std::vector<std::string> lines = splitLines(s);
        // Indexes from -1 to one past the last line are tried. Only an index inside the array may
        // succeed.
        for (long long i = -1; i <= static_cast<long long>(lines.size()); ++i) {
            // out starts with text in it, so a result added to that text instead of replacing it
            // would fail the comparison.
            std::string out = "left over";
            const bool inside = i >= 0 && i < static_cast<long long>(lines.size());
            ASSERT_EQ(tables::withoutLine(s, i, out), inside)
                << "round " << round << ", line " << i;
            if (!inside) continue;
            std::vector<std::string> rest = lines;
            rest.erase(rest.begin() + i);
            ASSERT_EQ(out, tables::arrayText(rest)) << "round " << round << ", line " << i;
        }
    }
}

// A line put into an array read line by line, against splitting it into
// lines, inserting the line (or growing the lines to it) and joining them.
TEST(TableOps, LinePutInAgreesWithSplittingAndJoining) {
    // The line that is put in may itself hold CR or LF.
    const std::vector<std::string> pieces = {"a", "\r", "\n", "表"};
    std::mt19937 rnd(15);
    for (int round = 0; round < 3000; ++round) {
        const std::string s = randomArray(rnd, round);
        const std::string line = randomPieces(rnd, pieces, 3);
        const std::vector<std::string> lines = splitLines(s);
        for (long long i = -1; i <= static_cast<long long>(lines.size()) + 2; ++i) {
            std::string out = "left over";
            ASSERT_EQ(tables::withLine(s, i, line, out), i >= 0) << "round " << round;
            if (i < 0) continue;
            std::vector<std::string> want = lines;
            if (i < static_cast<long long>(want.size()))
                want.insert(want.begin() + i, line);
            else
                want.resize(static_cast<size_t>(i) + 1), want.back() = line;
            ASSERT_EQ(out, tables::arrayText(want)) << "round " << round << ", line " << i;
        }
    }
}

TEST(TableOps, CollationIgnoresCase) {
    std::vector<std::string> lines = {"b", "Ｂ", "B", "a", "ア", "A", "c", "あ"};
    tables::sortCollated(lines);
    // letters first; width and kana only between texts of the same letters
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "A", "b", "B", "Ｂ", "c", "あ", "ア"}));
    // Keys that differ only in case compare equal.
    EXPECT_EQ(collate::sortKey("Abc"), collate::sortKey("aBC"));
    EXPECT_LT(collate::sortKey("abc"), collate::sortKey("abd"));
}

// Sixty rows with keys from 0 to 14 in t and from 0 to 19 in u, so repeats and keys with no match
// both happen. Both tables are checked against plain nested loops.
TEST(TableOps, DuplicatesAndJoinsKeepTheFirstOccurrence) {
    // against the plain quadratic reading of both, on random small keys
    std::mt19937 rnd(11);
    for (int round = 0; round < 50; ++round) {
        TCsvDb t, u;
        for (size_t r = 0; r < 60; ++r) {
            t.setCell(r, 0, std::to_string(rnd() % 15));
            t.setCell(r, 1, std::to_string(r));
            u.setCell(r, 0, std::to_string(rnd() % 20));
            u.setCell(r, 1, "u" + std::to_string(r));
        }
        TCsvDb dedup = t;
        tables::removeDuplicates(dedup, 0);
        std::vector<std::string> want;
        for (size_t r = 0; r < t.rowCount(); ++r) {
            bool seen = false;
            // A row is expected to survive only if no earlier row has the same key, which keeps
            // the first of each key in the original order.
            for (size_t s = 0; s < r; ++s) seen = seen || t.cell(s, 0) == t.cell(r, 0);
            if (!seen) want.push_back(t.rowText(r));
        }
        ASSERT_EQ(dedup.rowCount(), want.size());
        for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(dedup.rowText(r), want[r]);

        TCsvDb joined = t;
        // The join adds u's second column as the third column of t, row for row.
        tables::joinByKey(joined, 0, u, 0);
        for (size_t r = 0; r < t.rowCount(); ++r) {
            size_t hit = u.rowCount();
            for (size_t s = 0; s < u.rowCount() && hit == u.rowCount(); ++s)
                if (u.cell(s, 0) == t.cell(r, 0)) hit = s;
            std::string expect = hit > 0 && hit < u.rowCount() ? u.cell(hit, 1) : "";
            EXPECT_EQ(joined.cell(r, 2), expect) << "row " << r;
        }
    }
}

TEST(TableOps, ConditionErrors) {
    const char* table = "a,b\r\n1,2\r\n";
    // The errors, in order: a column the table lacks, a run of operators, a name with no
    // comparison, an unclosed bracket. Each must raise ConditionError.
    EXPECT_THROW(tables::selectWhere(table, "c=1"), tables::ConditionError);
    EXPECT_THROW(tables::selectWhere(table, "a=<>=1"), tables::ConditionError);
    EXPECT_THROW(tables::selectWhere(table, "a"), tables::ConditionError);
    EXPECT_THROW(tables::selectWhere(table, "(a=1"), tables::ConditionError);
    // Five thousand nested brackets must also raise ConditionError.
    EXPECT_THROW(
        tables::selectWhere(table, std::string(5000, '(') + "a=1" + std::string(5000, ')')),
        tables::ConditionError);
    // a long chain of AND is read without going deeper
    std::string chain = "a=1";
    // 100,001 comparisons joined by AND, far past the bracket depth that fails above, so each AND
    // must not add a level of depth.
    for (int i = 0; i < 100000; ++i) chain += " AND a=1";
    EXPECT_EQ(tables::selectWhere(table, chain).rowCount(), 2u);
}

TEST(TableOps, RandomTextNeitherCrashesNorLosesCells) {
    // whole characters only: a lead byte without its trail cannot survive any writing
    const std::vector<std::string> pieces = {"a",
                                             "b",
                                             " ",
                                             ",",
                                             "\"",
                                             "\"\"",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "\t",
                                             "表",
                                             "ソ",
                                             "ID",
                                             "1",
                                             "-2.5",
                                             "2024/1/2",
                                             std::string(1, '\0'),
                                             "(",
                                             ")",
                                             "=",
                                             "<",
                                             "`",
                                             "*"};
    std::mt19937 rnd(99);
    auto text = [&](size_t most) { return randomPieces(rnd, pieces, most); };
    auto cells = [](const TCsvDb& t) { return withoutTrailingEmpties(dump(t, 0)); };
    // Random text is put through every table operation. Only the round trip below checks results;
    // every other step only has to finish, or throw where it is caught.
    for (int round = 0; round < 3000; ++round) {
        TCsvDb t;
        t.readCsv(text(40));
        // what is written reads back as the same cells
        TCsvDb back;
        back.readCsv(t.writeCsv());
        ASSERT_EQ(cells(back), cells(t)) << "round " << round;
        // (tab-separated text has no quoting: a line break in a cell makes a new row)
        TCsvDb tabs;
        // The tab-separated round trip is not compared, since it can split rows.
        tabs.readTsv(t.writeTsv());

        // The header flag is set at random, and the column is 0 to 3, often past a row's end.
        t.header = rnd() % 2;
        const size_t col = rnd() % 4;
        for (auto key : {tables::SortKey::Bytes, tables::SortKey::Number, tables::SortKey::Date,
                         tables::SortKey::Dictionary}) {
            TCsvDb s = t;
            tables::sortTable(s, col, key);
        }
        TCsvDb u = t;
        // col - 1 also passes -1 as a column.
        tables::removeDuplicates(u, static_cast<long long>(col) - 1);
        // The table is joined with its own earlier copy, on a random key column.
        tables::joinByKey(u, col, t, rnd() % 3);
        tables::insertColumn(u, col);
        tables::pasteColumn(u, col, splitLines(text(10)));
        try {
            tables::moveColumn(u, rnd() % 5, rnd() % 5);
        } catch (const std::exception&) {
        }
        (void)tables::transpose(u).writeCsv();
        try {
            (void)tables::pickRows(t, col, text(4));
        } catch (const std::exception&) {  // a malformed pattern
        }
        try {
            (void)tables::selectWhere(t.writeCsv(), text(12));
        } catch (const tables::ConditionError&) {
        }
        tables::TableSearch search;
        // The search runs from its start until findNext returns a negative value.
        search.start(t, t.header, text(3), static_cast<long long>(col) - 1, rnd() % 2);
        try {
            while (search.findNext() >= 0) {
            }
        } catch (const std::exception&) {
        }
    }
}
