// The debugger, apart from any window: what the debug window shows (the
// current line, the running constructs, the table of words with its filter
// and search), what its choices do, the error window's choices, and the log
// that "ログる" keeps and shows in batches. The program around the interpreter
// tells it what it needs through DebugScript; it never sees the interpreter.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"

namespace pola {

// A word as the debugger sees it.
struct DebugWord {
    std::string name, value, type;
    int level = 0;
    uint8_t kind = 0;  // the word's kind (variable 3, part 4, hash 6, …)
};

// What the debugger asks of the running script.
class DebugScript {
  public:
    virtual ~DebugScript() = default;
    virtual int currentLine() = 0;
    // the program's text (lines end in CR LF)
    virtual std::string sourceText() = 0;
    // the kinds of the records of the current run-control frame, outermost first
    virtual std::vector<uint8_t> runControlKinds() = 0;
    // the words of the global dictionary, then those of each local scope,
    // outermost first
    virtual std::vector<DebugWord> globalWords() = 0;
    virtual std::vector<DebugWord> localWords() = 0;
    // Stops at every line end (on) or runs on (off).
    virtual void setStepMode(bool on) = 0;
    // Ends the run: nothing more of the script runs; the main window closes
    // once the running statements have unwound.
    virtual void endRun() = 0;
    // Tells the editor to show a line ("row N"); nothing when no editor listens.
    virtual void showLineInEditor(int line) = 0;
};

// The text of a run-control record's kind in the debug window's list.
std::string runKindName(int kind);
// A level filter read as a number: an integer, or -1 for anything else.
int levelOfFilter(std::string_view filter);

// The log of "ログる": one line per key, the values collected since the last
// batch was shown, kept as they are (no separator inside a value can break a line).
class ValueLog {
  public:
    struct Line {
        std::string key;
        int count = 0;        // values collected since the last batch
        long long batch = 0;  // how many values make a batch
        std::vector<std::string> values;
    };
    // A batch due to be shown: the caption and the text of the memo.
    struct Batch {
        bool due = false;
        std::string caption, text;
    };
    // Adds a value under key; when batch values are collected, they are handed
    // back as one text ("\r\n(1)=…\r\n(2)=…") and the line starts again empty.
    Batch add(std::string_view key, std::string_view value, long long batch);
    const std::vector<Line>& lines() const { return lines_; }

  private:
    std::vector<Line> lines_;
};

class Debugger : private DebugView {
  public:
    Debugger(DebugScript& script, Backend& backend) : script_(script), backend_(backend) {}

    // Shows the debug window with the script's state now; its choice is done
    // (stepping on or off). Returns true when the user chose to stop: the
    // caller decides what stopping means where it stands. With a word's name,
    // the window opens with that word's row selected.
    bool show(std::string_view word = {});
    // Closes the debug window if it is shown, as if the user had closed it
    // (the run is ending: nothing more is chosen there).
    void dismiss();
    // After the error window: true when the run goes on, false when it ends
    // (the debugger may have been shown in between, and its stop ends too).
    bool afterErrorWindow(ErrorChoice choice);
    // "ログる": logs a value; a full batch is shown in the memo dialog, and an
    // empty memo opens the debug window (false: the user stopped there).
    bool log(std::string_view key, std::string_view value, long long batch);
    const ValueLog& valueLog() const { return log_; }
    // "改行で実行を止める": the debug window opens at every line end from now on.
    void stepLines() { script_.setStepMode(true); }
    // Ends the run (what the user's stop asks for where it ends the run).
    void endRun() { script_.endRun(); }

    // ---- the window's content (what DebugView gives the window), also for tests
    DebugView& view() { return *this; }
    // Reads the script's state again (as showing the window does).
    void refresh();
    // Selects the row of the word of that name (the innermost one the script
    // sees), widening the filter when the word is not listed; false when the
    // script has no such variable, part or hash.
    bool selectWord(std::string_view name);

  private:
    DebugScript& script_;
    Backend& backend_;
    ValueLog log_;
    int line_ = 0;
    std::string source_;
    std::vector<std::string> runControl_;
    // the words of the last refresh
    std::vector<DebugWord> globals_, localWords_;
    std::vector<DebugRow> rows_;
    size_t localRows_ = 0;  // where the rows of local words begin
    int selected_ = -1;
    std::string levelFilter_ = "0";
    bool system_ = false, parts_ = false, locals_ = true;
    std::string search_;
    bool showing_ = false;
    void refill();

    int line() const override { return line_; }
    const std::string& source() const override { return source_; }
    const std::vector<std::string>& runControl() const override { return runControl_; }
    const std::vector<DebugRow>& rows() const override { return rows_; }
    int selected() const override { return selected_; }
    void select(int row) override;
    const std::string& levelFilter() const override { return levelFilter_; }
    bool systemShown() const override { return system_; }
    bool partsShown() const override { return parts_; }
    bool localsShown() const override { return locals_; }
    void setLevelFilter(std::string_view text) override;
    void showSystem(bool on) override;
    void showParts(bool on) override;
    void showLocals(bool on) override;
    const std::string& searchText() const override { return search_; }
    void search(std::string_view text) override;
    void showRow(int row) override;
    void syncEditor() override;
};

}  // namespace pola
