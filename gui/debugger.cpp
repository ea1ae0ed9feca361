/*
 * Builds what the debug window shows from the script's state and carries out the window's choices
 * and the error window's choices. refresh reads the current line, source, run-control kinds and
 * both word lists from DebugScript. refill then turns the kept word lists into rows under the
 * level filter and the system, parts and locals switches, and each of the four filter setters
 * calls refill again. show refreshes, hands itself to the backend's debug window as its DebugView,
 * and clears all it read once the window returns. log feeds ValueLog and shows each full batch in
 * the memo dialog.
 */
#include "gui/debugger.h"

#include <iterator>

#include "core/sjis.h"
#include "core/words.h"

namespace pola {

// A negative kind, a kind past the table's eleven entries, or the null slot at 9 gets the
// catch-all name: 10 has its own entry, while 9 and 11 both fall through.
std::string runKindName(int kind) {
    // by kind number; 9 (ループ) has no name of its own
    static const char* const kNames[] = {"もし、ならば", "もし、違えば", "繰り返す", "回",
                                         "呼ぶ",         "イベント",     "反復",     "不明",
                                         "条件分岐",     nullptr,        "ここから"};
    if (kind < 0 || kind >= static_cast<int>(std::size(kNames)) || !kNames[kind]) return "その他";
    return kNames[kind];
}

// Takes an optional sign and one to nine digits after trimming, so std::stoi stays within int. For
// example " +42 " gives 42 and "-7" gives -7, while "4a", a lone "-" or an empty text gives -1,
// the same as a typed "-1".
int levelOfFilter(std::string_view filter) {
    std::string_view t = trimBlanksView(filter);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (i == t.size() || t.size() - i > 9) return -1;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return -1;
    int v = std::stoi(std::string(t.substr(i)));
    // t is non-empty here because an empty text returned above, and t[0] is the sign only when one
    // was skipped.
    return t[0] == '-' ? -v : v;
}

// ---------------------------------------------------------------- the log

ValueLog::Batch ValueLog::add(std::string_view key, std::string_view value, long long batch) {
    Line* line = nullptr;
    // Keys are unique because a line is added only when none matches, so this finds at most one.
    for (Line& l : lines_)
        if (l.key == key) line = &l;
    if (!line) {
        lines_.push_back(Line{std::string(key), 0, batch, {}});
        line = &lines_.back();
    }
    // The latest call's batch size replaces the line's earlier one.
    line->batch = batch;
    ++line->count;
    line->values.emplace_back(value);
    Batch out;
    // (a batch made smaller than what is collected shows what is there)
    if (line->count < batch) return out;
    // With batch 3, the values a, b and c give "\r\n(1)=a\r\n(2)=b\r\n(3)=c" on the third call,
    // and the line then starts counting from zero.
    out.due = true;
    out.caption = "ログ - \"" + line->key + "\"";
    for (size_t i = 0; i < line->values.size(); ++i)
        out.text += "\r\n(" + std::to_string(i + 1) + ")=" + line->values[i];
    line->values.clear();
    line->count = 0;
    return out;
}

// ---------------------------------------------------------------- the window

void Debugger::refresh() {
    line_ = script_.currentLine();
    source_ = "0:\r\n" + script_.sourceText();
    runControl_.clear();
    std::vector<uint8_t> kinds = script_.runControlKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        runControl_.push_back(std::to_string(i + 1) + ":" + runKindName(kinds[i]));
    globals_ = script_.globalWords();
    localWords_ = script_.localWords();
    // a level filter left empty shows every level only while system variables
    // are asked for
    if (levelFilter_.empty() && !system_) levelFilter_ = "0";
    refill();
}

// Rebuilds rows_ from the words kept by the last refresh, globals first and then locals when they
// are shown; localRows_ marks where the locals begin. The selection is reset to the first row and
// then moved by any standing search.
void Debugger::refill() {
    rows_.clear();
    bool filtered = !levelFilter_.empty();
    int least = levelOfFilter(levelFilter_);
    auto take = [&](const std::vector<DebugWord>& words) {
        for (const DebugWord& w : words) {
            if (w.kind != kVariable && w.kind != kPart && w.kind != kHashWord) continue;
            // "それ" is listed whatever the level filter and the parts switch say, as long as it is
            // a variable, part or hash.
            if (w.name != "それ") {
                // With filter "2", a level-1 word is dropped; an unreadable filter gives least -1,
                // so only words below -1 are dropped.
                if (filtered && w.level < least) continue;
                if (w.kind == kPart && !parts_) continue;
            }
            rows_.push_back(DebugRow{w.name, w.value, w.type, w.level});
        }
    };
    take(globals_);
    // When locals are hidden this equals rows_.size(), so the local range that selectWord searches
    // is empty.
    localRows_ = rows_.size();
    if (locals_) take(localWords_);
    selected_ = rows_.empty() ? -1 : 0;
    if (!search_.empty()) search(search_);
}

void Debugger::select(int row) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) selected_ = row;
}

void Debugger::setLevelFilter(std::string_view text) {
    levelFilter_.assign(text);
    refill();
}

// Turning system on clears the filter so that every level shows. Turning it off restores "0" only
// over an empty filter, so a typed filter survives.
void Debugger::showSystem(bool on) {
    system_ = on;
    if (on)
        levelFilter_.clear();
    else if (levelFilter_.empty())
        levelFilter_ = "0";
    refill();
}

void Debugger::showParts(bool on) {
    parts_ = on;
    refill();
}

void Debugger::showLocals(bool on) {
    locals_ = on;
    refill();
}

void Debugger::search(std::string_view text) {
    search_.assign(text);
    // Matching is by prefix of the trimmed text, and the first matching row wins; no match leaves
    // the selection where it was, and an all-blank text matches row 0.
    std::string_view want = trimBlanksView(text);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name.compare(0, want.size(), want) == 0) {
            selected_ = static_cast<int>(i);
            return;
        }
}

bool Debugger::selectWord(std::string_view name) {
    auto last = [&](const std::vector<DebugWord>& words) -> const DebugWord* {
        // Searches from the end, because later entries belong to inner scopes.
        for (size_t i = words.size(); i-- > 0;)
            if (words[i].name == name) return &words[i];
        return nullptr;
    };
    // (a local word hides a global one of its name: the innermost is the one)
    const DebugWord* local = last(localWords_);
    const DebugWord* w = local ? local : last(globals_);
    auto listedRow = [&]() {
        // Only the rows of the word's own scope are searched: local rows from localRows_ to the
        // end, global rows before it.
        size_t from = local ? localRows_ : 0, to = local ? rows_.size() : localRows_;
        for (size_t i = to; i-- > from;)
            if (rows_[i].name == name) return static_cast<int>(i);
        return -1;
    };
    if (!w || (w->kind != kVariable && w->kind != kPart && w->kind != kHashWord)) return false;
    if (listedRow() < 0) {
        // the filter is widened just enough for the word to show
        if (local) locals_ = true;
        if (w->kind == kPart) parts_ = true;
        // With filter "3", a level-1 word sets the filter to "1"; a level -2 word turns system on
        // and clears the filter.
        if (!levelFilter_.empty() && w->level < levelOfFilter(levelFilter_)) {
            if (w->level < 0) {
                system_ = true;
                levelFilter_.clear();
            } else {
                levelFilter_ = std::to_string(w->level);
            }
        }
        refill();
    }
    // The row is looked up again because refill rebuilt rows_.
    int row = listedRow();
    if (row < 0) return false;
    selected_ = row;
    return true;
}

void Debugger::showRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Dialogs& d = backend_.dialogs();
    DialogLook look;
    look.title = rows_[row].name;
    d.setLook(look);
    // The memo edits a copy, so nothing typed there changes the row.
    std::string text = rows_[row].value;
    d.editMemo(text);
}

void Debugger::syncEditor() {
    script_.showLineInEditor(line_ + 1);
}

void Debugger::dismiss() {
    if (showing_) backend_.debugWindow().dismiss();
}

bool Debugger::show(std::string_view word) {
    // (an editor's "pause" may arrive while the window is up: it is up already)
    if (showing_) return false;
    showing_ = true;
    refresh();
    if (!word.empty()) selectWord(word);
    DebugChoice choice;
    try {
        choice = backend_.debugWindow().show(*this);
    } catch (...) {
        showing_ = false;
        throw;
    }
    showing_ = false;
    // a closed window lets go of what it showed
    rows_.clear();
    globals_.clear();
    localWords_.clear();
    source_.clear();
    runControl_.clear();
    selected_ = -1;
    // Stop and Closed leave step mode as it was; only Continue and Step change it.
    switch (choice) {
        case DebugChoice::Continue:
            script_.setStepMode(false);
            break;
        case DebugChoice::Step:
            script_.setStepMode(true);
            break;
        case DebugChoice::Stop:
            return true;
        case DebugChoice::Closed:
            break;
    }
    return false;
}

bool Debugger::afterErrorWindow(ErrorChoice choice) {
    if (choice == ErrorChoice::End) return false;
    // Debug followed by Stop in the debug window gives false, so the run ends.
    if (choice == ErrorChoice::Debug) return !show();
    return true;
}

bool Debugger::log(std::string_view key, std::string_view value, long long batch) {
    ValueLog::Batch b = log_.add(key, value, batch);
    if (!b.due) return true;
    Dialogs& d = backend_.dialogs();
    DialogLook look;
    look.title = b.caption;
    d.setLook(look);
    std::string text = b.text;
    // the user emptying the memo asks for the debug window
    if (d.editMemo(text) && text.empty()) return !show();
    return true;
}

}  // namespace pola
