// The array and table commands. Each reads its text arguments into a fresh
// array or table, lets library/text/table_ops.h do the work, and leaves the
// result in それ; only the table search keeps a state between commands.
// Every array or table result is marked as text, also where a command only
// changes a list (行挿入, 表列挿入, …): a call such as 行挿入(…)を、表示 then
// reads it as text whatever それ held before.
#include <memory>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/csvdb.h"
#include "core/errors.h"
#include "core/words.h"
#include "library/text/datetime.h"
#include "library/text/jstring.h"
#include "library/text/table_ops.h"

namespace pola {

namespace {

// The header flag: 表フィールド名 holds exactly "1" (オン).
bool headerFlag(CommandCall& c) {
    return c.systemVariable("表フィールド名") == "1";
}

TCsvDb readTable(CommandCall& c, size_t i, bool header) {
    std::string holder;
    TCsvDb t;
    t.header = header;
    t.readCsv(c.textView(i, holder));
    return t;
}

// Argument i's table to read: a variable's table view (read from its text
// once and kept until the value changes, so a command asked again and again
// of the same table does not read it again), else the text read into `read`.
const TCsvDb& tableToRead(CommandCall& c, size_t i, TCsvDb& read) {
    if (THashNode* w = c.variable(i)) return w->tableForReading();
    read = readTable(c, i, false);
    return read;
}

std::vector<std::string> readLines(CommandCall& c, size_t i) {
    std::string holder;
    return splitLines(c.textView(i, holder));
}

// A column or row as a plain integer (-1 when it is none).
long long plainIndex(CommandCall& c, size_t i) {
    return jstr::plainInt(c.text(i), -1);
}

// The column of the commands that refuse a negative one.
size_t requiredColumn(CommandCall& c, size_t i) {
    long long col = plainIndex(c, i);
    if (col < 0) c.argumentError();
    return static_cast<size_t>(col);
}

// ---------------------------------------------------------------- arrays

void cmdCount(CommandCall& c) {
    // a variable's table view is its text read as a table already
    THashNode* w = c.variable(0);
    std::string held;
    const TCsvDb* view = w ? w->shownTable() : nullptr;
    size_t rows;
    if (view) {
        rows = view->rowCount();
    } else {
        // (without a quote, a row is a line)
        const std::string_view text = c.textView(0, held);
        if (!c.keptLineCount(0, text, rows)) rows = TCsvDb::rowsIn(text);
    }
    c.setInteger(static_cast<long long>(rows) - (headerFlag(c) ? 1 : 0));
}

void cmdColumnCount(CommandCall& c) {
    TCsvDb read;
    c.setInteger(static_cast<long long>(tableToRead(c, 0, read).colCount()));
}

void cmdSort(CommandCall& c) {
    std::vector<std::string> lines = readLines(c, 0);
    tables::sortCollated(lines);
    c.setText(tables::arrayText(lines));
}

void cmdNumericSort(CommandCall& c) {
    std::vector<std::string> lines = readLines(c, 0);
    tables::sortNumeric(lines);
    c.setText(tables::arrayText(lines));
}

void cmdShuffle(CommandCall& c) {
    std::vector<std::string> lines = readLines(c, 0);
    tables::shuffle(lines, programRandom());
    c.setText(tables::arrayText(lines));
}

// The array, the row, the line ("?の,?行目へ,?を").
void cmdInsertLine(CommandCall& c) {
    const long long i = c.integer(1);
    std::string held, line = c.text(2), out;
    if (tables::withLine(c.textView(0, held), i, line, out)) c.setText(std::move(out));
}

void cmdDeleteLine(CommandCall& c) {
    const long long i = c.integer(1);
    std::string held, out;
    if (tables::withoutLine(c.textView(0, held), i, out)) c.setText(std::move(out));
}

void cmdReverse(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    tables::reverseRows(t, false);
    c.setText(t.writeCsv());
}

void cmdTableReverse(CommandCall& c) {
    TCsvDb t = readTable(c, 0, headerFlag(c));
    tables::reverseRows(t, true);
    c.setText(t.writeCsv());
}

std::vector<double> statValues(CommandCall& c) {
    std::string holder;
    return tables::statValues(c.textView(0, holder));
}

void cmdSum(CommandCall& c) {
    c.setNumber(tables::sum(statValues(c)));
}
void cmdMean(CommandCall& c) {
    c.setNumber(tables::mean(statValues(c)));
}
void cmdVariance(CommandCall& c) {
    c.setNumber(tables::variance(statValues(c)));
}
void cmdStdev(CommandCall& c) {
    c.setNumber(tables::standardDeviation(statValues(c)));
}
void cmdMax(CommandCall& c) {
    c.setNumber(tables::maximum(statValues(c)));
}
void cmdMin(CommandCall& c) {
    c.setNumber(tables::minimum(statValues(c)));
}

// ---------------------------------------------------------------- column statistics

void columnStat(CommandCall& c, tables::ColumnStat what) {
    const bool header = headerFlag(c);
    size_t col = requiredColumn(c, 1);
    TCsvDb read;
    // (taken last: working out the other arguments may change it)
    c.setNumber(tables::columnStat(tableToRead(c, 0, read), header, col, what));
}

void cmdColumnMax(CommandCall& c) {
    columnStat(c, tables::ColumnStat::Max);
}
void cmdColumnMin(CommandCall& c) {
    columnStat(c, tables::ColumnStat::Min);
}
void cmdColumnSum(CommandCall& c) {
    columnStat(c, tables::ColumnStat::Sum);
}
void cmdColumnMean(CommandCall& c) {
    columnStat(c, tables::ColumnStat::Mean);
}

// ---------------------------------------------------------------- sorting tables

void sortTable(CommandCall& c, tables::SortKey key) {
    TCsvDb t = readTable(c, 0, headerFlag(c));
    size_t col = requiredColumn(c, 1);
    tables::sortTable(t, col, key);
    c.setText(t.writeCsv());
}

void cmdTableSort(CommandCall& c) {
    sortTable(c, tables::SortKey::Bytes);
}
void cmdTableNumericSort(CommandCall& c) {
    sortTable(c, tables::SortKey::Number);
}
void cmdTableDateSort(CommandCall& c) {
    sortTable(c, tables::SortKey::Date);
}
void cmdTableDictionarySort(CommandCall& c) {
    sortTable(c, tables::SortKey::Dictionary);
}

// ---------------------------------------------------------------- searching

// The state of the last 表検索 or 表曖昧検索 (the interpreter runs on one thread).
tables::TableSearch& searchState() {
    thread_local tables::TableSearch state;
    return state;
}

// The table, the column, the key ("?の,?列目から,?を").
// A variable's table is read once and kept as its table view until it changes
// (taken last: working out the other arguments may change it).
void startSearch(CommandCall& c, bool exact) {
    long long col = plainIndex(c, 1);
    std::string key = c.text(2);
    const bool header = headerFlag(c);
    THashNode* w = c.variable(0);
    if (w)
        searchState().start(w->tableForReading(), header, key, col, exact);
    else
        searchState().start(std::make_unique<TCsvDb>(readTable(c, 0, false)), header, key, col,
                            exact);
    c.setInteger(searchState().findNext());
}

void cmdFind(CommandCall& c) {
    startSearch(c, true);
}
void cmdFuzzyFind(CommandCall& c) {
    startSearch(c, false);
}
void cmdFindNext(CommandCall& c) {
    c.setInteger(searchState().findNext());
}
void cmdFindClear(CommandCall&) {
    searchState().clear();
}

// ---------------------------------------------------------------- picking

void cmdPick(CommandCall& c) {
    if (THashNode* it = c.find("それ")) it->typeMark = "s";
    const bool header = headerFlag(c);
    std::string table = c.text(0);
    long long col = plainIndex(c, 1);
    std::string key = c.text(2);
    if (col == -1) return c.setText(tables::arrayText(tables::pickLines(table, header, key)));
    if (key.empty()) return;
    TCsvDb t;
    t.header = header;
    t.readCsv(table);
    c.setText(tables::pickRows(t, col, key).writeCsv());
}

void cmdPickExact(CommandCall& c) {
    const bool header = headerFlag(c);
    THashNode* w = c.variable(0);
    TCsvDb t;
    if (const TCsvDb* view = w ? w->shownTable() : nullptr) {
        t = *view;
        t.header = header;
    } else {
        t = readTable(c, 0, header);
    }
    long long col = c.integer(1);
    std::string key = trimBlanks(c.text(2));
    if (col < 0) c.argumentError("列の指定は、0以上を指定する必要があります。");
    TCsvDb picked = tables::pickExact(t, static_cast<size_t>(col), key);
    c.setText(picked.writeCsv());
    // それ carries the result as a table view as well
    if (THashNode* it = c.find("それ"))
        it->setTableView(std::make_unique<TCsvDb>(std::move(picked)));
}

// The table, the condition ("?を,?で").
void cmdSelect(CommandCall& c) {
    std::string table = c.text(0);
    std::string condition = c.text(1);
    try {
        c.setText(tables::selectWhere(table, condition).writeCsv());
    } catch (const tables::ConditionError& e) {
        raise(std::string("CSVデータベースの解析エラー。") + e.what());
    }
}

// ---------------------------------------------------------------- reshaping

void cmdInsertColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long col = c.integer(1);
    if (col < 0) return;
    tables::insertColumn(t, static_cast<size_t>(col));
    c.setText(t.writeCsv());
}

void cmdDeleteColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long col = c.integer(1);
    if (col < 0) return;
    tables::deleteColumn(t, static_cast<size_t>(col));
    c.setText(t.writeCsv());
}

void cmdCopyColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long col = c.integer(1);
    if (col < 0) return;
    c.setText(tables::copyColumn(t, static_cast<size_t>(col)));
}

// The table, the column, the array ("?の,?列目に,?を").
void cmdPasteColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long col = c.integer(1);
    std::vector<std::string> lines = readLines(c, 2);
    if (col < 0) return;
    tables::pasteColumn(t, static_cast<size_t>(col), lines);
    c.setText(t.writeCsv());
}

// The table, from, to ("?の,?列目と,?列目を").
void cmdMoveColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long from = c.integer(1);
    long long to = c.integer(2);
    tables::moveColumn(t, from, to);
    c.setText(t.writeCsv());
}

// The table, the column, the search, the replacement ("?の,?列目にある,?を,?に").
void cmdReplaceInColumn(CommandCall& c) {
    TCsvDb t = readTable(c, 0, false);
    long long col = c.integer(1);
    std::string search = c.text(2);
    std::string replacement = c.text(3);
    if (col < 0) return;
    tables::replaceInColumn(t, static_cast<size_t>(col), search, replacement);
    c.setText(t.writeCsv());
}

void cmdRemoveDuplicates(CommandCall& c) {
    TCsvDb t = readTable(c, 0, headerFlag(c));
    tables::removeDuplicates(t, c.integer(1));
    c.setText(t.writeCsv());
}

void cmdTranspose(CommandCall& c) {
    c.setText(tables::transpose(readTable(c, 0, false)).writeCsv());
}

// The first table, its key column, the second table, its key column
// ("?の,?列目と,?の,?列目で"). Any failure leaves the empty text.
void cmdJoin(CommandCall& c) {
    const bool header = headerFlag(c);
    TCsvDb first = readTable(c, 0, header);
    long long c1 = c.integer(1);
    TCsvDb second = readTable(c, 2, header);
    long long c2 = c.integer(3);
    std::string out;
    if (c1 >= 0 && c2 >= 0) {
        try {
            tables::joinByKey(first, static_cast<size_t>(c1), second, static_cast<size_t>(c2));
            out = first.writeCsv();
        } catch (const std::exception&) {
            out.clear();
        }
    }
    c.setText(std::move(out));
}

void cmdToTabs(CommandCall& c) {
    c.setText(readTable(c, 0, false).writeTsv());
}

void cmdToCommas(CommandCall& c) {
    std::string holder;
    TCsvDb t;
    t.readTsv(c.textView(0, holder));
    c.setText(t.writeCsv());
}

const CommandEntry kCommands[] = {
    {"要素数", cmdCount},
    {"ソート", cmdSort},
    {"数値ソート", cmdNumericSort},
    {"逆にする", cmdReverse},
    {"配列シャッフル", cmdShuffle},
    {"行挿入", cmdInsertLine},
    {"行削除", cmdDeleteLine},
    {"配列合計値", cmdSum},
    {"SUM", cmdSum},
    {"配列平均値", cmdMean},
    {"AVERAGE", cmdMean},
    {"配列分散値", cmdVariance},
    {"VAR", cmdVariance},
    {"標準偏差値", cmdStdev},
    {"STDEV", cmdStdev},
    {"配列最大値", cmdMax},
    {"配列最小値", cmdMin},
    {"表行数", cmdCount},
    {"表列数", cmdColumnCount},
    {"表ピックアップ", cmdPick},
    {"表完全一致ピックアップ", cmdPickExact},
    {"表条件抽出", cmdSelect},
    {"表検索", cmdFind},
    {"表曖昧検索", cmdFuzzyFind},
    {"表検索次の値", cmdFindNext},
    {"表検索クリア", cmdFindClear},
    {"表最大値", cmdColumnMax},
    {"表最小値", cmdColumnMin},
    {"表合計", cmdColumnSum},
    {"表平均値", cmdColumnMean},
    {"表ソート", cmdTableSort},
    {"表数値ソート", cmdTableNumericSort},
    {"表日付ソート", cmdTableDateSort},
    {"表辞書順ソート", cmdTableDictionarySort},
    {"表反転", cmdTableReverse},
    {"表列挿入", cmdInsertColumn},
    {"表列削除", cmdDeleteColumn},
    {"表列コピー", cmdCopyColumn},
    {"表列貼付け", cmdPasteColumn},
    {"表重複項目削除", cmdRemoveDuplicates},
    {"表キー合成", cmdJoin},
    {"表行列交換", cmdTranspose},
    {"表列指定置換", cmdReplaceInColumn},
    {"表列移動", cmdMoveColumn},
    {"タブ区切りに変換", cmdToTabs},
    {"カンマ区切りに変換", cmdToCommas},
};

}  // namespace

extern const CommandFamily tableCommands{"tables", kCommands};

}  // namespace pola
