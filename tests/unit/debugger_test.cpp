// The debugger without a window: the table of words and its filter, the
// search, the list of running constructs, the choices of the debug and error
// windows and the log of "ログる", over a scripted stand-in for the
// interpreter and the console backend (its window reads standard input).
#include "gui/debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "gui/console/console_backend.h"

using namespace pola;

namespace {

struct FakeScript : DebugScript {
    int line = 3;
    std::vector<uint8_t> kinds;
    std::vector<DebugWord> globals, locals;
    bool stepping = false;
    int ended = 0;
    std::vector<int> editorLines;
    int currentLine() override { return line; }
    std::string sourceText() override { return "a\r\nb\r\nc\r\n"; }
    std::vector<uint8_t> runControlKinds() override { return kinds; }
    std::vector<DebugWord> globalWords() override { return globals; }
    std::vector<DebugWord> localWords() override { return locals; }
    void setStepMode(bool on) override { stepping = on; }
    void endRun() override { ++ended; }
    void showLineInEditor(int l) override { editorLines.push_back(l); }
};

// The console backend over files: what standard input holds is given, what
// standard error shows can be read back.
struct Console {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::FILE* in = std::tmpfile();
    ConsoleBackend backend{out, err, in};
    explicit Console(const std::string& input = {}) {
        std::fwrite(input.data(), 1, input.size(), in);
        std::rewind(in);
    }
    ~Console() {
        std::fclose(out);
        std::fclose(err);
        std::fclose(in);
    }
    std::string errText() {
        std::fflush(err);
        std::rewind(err);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) s.append(buf, n);
        return s;
    }
};

DebugWord word(std::string name, std::string value, int level, uint8_t kind = 3) {
    return DebugWord{std::move(name), std::move(value), "s", level, kind};
}

std::vector<std::string> names(const DebugView& v) {
    std::vector<std::string> out;
    for (const DebugRow& r : v.rows()) out.push_back(r.name);
    return out;
}

FakeScript sample() {
    FakeScript s;
    s.globals = {word("それ", "x", -1), word("エラー行", "0", -1), word("abc", "1", 0),
                 word("abd", "2", 1),   word("label", "", 0, 2),   word("ボタン1", "", 0, 4),
                 word("h", "k=v", 0, 6)};
    s.locals = {word("local", "9", 2)};
    return s;
}

}  // namespace

TEST(Debugger, TheLevelFilterAndTheCheckBoxesChooseTheRows) {
    FakeScript s = sample();
    Console con;
    Debugger d(s, con.backend);
    d.refresh();
    DebugView& v = d.view();
    // level 0 and up: no system variables but それ, no parts, no labels; the locals too
    EXPECT_EQ(v.levelFilter(), "0");
    EXPECT_EQ(names(v), (std::vector<std::string>{"それ", "abc", "abd", "h", "local"}));
    EXPECT_EQ(v.selected(), 0);
    v.showSystem(true);
    EXPECT_EQ(v.levelFilter(), "");
    ASSERT_EQ(names(v).size(), 6u);
    EXPECT_EQ(v.rows()[1].name, "エラー行");
    EXPECT_EQ(v.rows()[1].level, -1);
    // a refresh keeps what the user asked for
    d.refresh();
    EXPECT_EQ(v.levelFilter(), "");
    v.showSystem(false);
    EXPECT_EQ(v.levelFilter(), "0");
    v.showParts(true);
    v.showLocals(false);
    EXPECT_EQ(names(v), (std::vector<std::string>{"それ", "abc", "abd", "ボタン1", "h"}));
    // それ stays whatever the level; a filter that is no number counts as -1
    v.setLevelFilter("5");
    EXPECT_EQ(names(v), (std::vector<std::string>{"それ"}));
    v.setLevelFilter("x");
    EXPECT_EQ(names(v).size(), 6u);
    EXPECT_EQ(levelOfFilter(" 12 "), 12);
    EXPECT_EQ(levelOfFilter("-3"), -3);
    EXPECT_EQ(levelOfFilter("1.5"), -1);
    EXPECT_EQ(levelOfFilter("99999999999"), -1);
}

TEST(Debugger, SearchSelectsTheFirstNameBeginningWithTheTrimmedText) {
    FakeScript s = sample();
    Console con;
    Debugger d(s, con.backend);
    d.refresh();
    DebugView& v = d.view();
    v.search(" ab ");
    EXPECT_EQ(v.rows()[v.selected()].name, "abc");
    v.search("abd");
    EXPECT_EQ(v.rows()[v.selected()].name, "abd");
    v.search("zz");  // no match changes nothing
    EXPECT_EQ(v.rows()[v.selected()].name, "abd");
    // the search is applied again when the rows are refilled
    v.search("loc");
    v.showParts(true);
    EXPECT_EQ(v.rows()[v.selected()].name, "local");
}

TEST(Debugger, AWordAskedForIsSelectedWithTheFilterWidenedForIt) {
    struct Case {
        const char* name;
        const char* filter;  // set before the word is asked for
        bool localsOn;
        bool found;
        const char* value;  // of the selected row
        const char* filterAfter;
        bool parts, system, locals;
    } cases[] = {
        {"abd", "0", true, true, "2", "0", false, false, true},
        // a local hides the global of its name
        {"local", "0", true, true, "9", "0", false, false, true},
        {"local", "0", false, true, "9", "0", false, false, true},
        {"abd", "5", true, true, "2", "1", false, false, true},
        {"エラー行", "0", true, true, "0", "", false, true, true},
        {"ボタン1", "0", true, true, "", "0", true, false, true},
        {"h", "0", true, true, "k=v", "0", false, false, true},
        // a label is no row; a name nobody has changes nothing
        {"label", "0", true, false, "x", "0", false, false, true},
        {"nobody", "0", true, false, "x", "0", false, false, true},
    };
    for (const Case& k : cases) {
        FakeScript s = sample();
        s.globals.push_back(word("local", "global", 0));
        Console con;
        Debugger d(s, con.backend);
        d.refresh();
        DebugView& v = d.view();
        v.setLevelFilter(k.filter);
        v.showLocals(k.localsOn);
        EXPECT_EQ(d.selectWord(k.name), k.found) << k.name;
        ASSERT_GE(v.selected(), 0) << k.name;
        EXPECT_EQ(v.rows()[v.selected()].value, k.value) << k.name;
        if (k.found) {
            EXPECT_EQ(v.rows()[v.selected()].name, k.name);
        }
        EXPECT_EQ(v.levelFilter(), k.filterAfter) << k.name;
        EXPECT_EQ(v.partsShown(), k.parts) << k.name;
        EXPECT_EQ(v.systemShown(), k.system) << k.name;
        EXPECT_EQ(v.localsShown(), k.locals || k.found) << k.name;
    }
    // the console's screen marks the row asked for
    FakeScript s = sample();
    Console con("c\n");
    Debugger d(s, con.backend);
    EXPECT_FALSE(d.show("abd"));
    std::string err = con.errText();
    EXPECT_NE(err.find("\n* abd\t2\ts\t1"), std::string::npos) << err;
    EXPECT_NE(err.find("\n  abc\t1\ts\t0"), std::string::npos) << err;
}

TEST(Debugger, RunControlRecordsAreListedOutermostFirstByKind) {
    FakeScript s = sample();
    s.kinds = {3, 0, 9, 10, 4};
    Console con;
    Debugger d(s, con.backend);
    d.refresh();
    EXPECT_EQ(d.view().runControl(), (std::vector<std::string>{"1:回", "2:もし、ならば", "3:その他",
                                                               "4:ここから", "5:呼ぶ"}));
    EXPECT_EQ(d.view().source().substr(0, 5), "0:\r\na");
    EXPECT_EQ(d.view().line(), 3);
    d.view().syncEditor();
    EXPECT_EQ(s.editorLines, std::vector<int>{4});
}

TEST(Debugger, TheWindowsChoicesStepContinueOrStop) {
    struct Case {
        const char* input;
        bool stop;
        bool stepping;  // (starts on)
    } cases[] = {{"s\n", false, true},
                 {"\n", false, true},
                 {"c\n", false, false},
                 {"", false, false},
                 {"x\nq\n", true, true}};
    for (const Case& k : cases) {
        FakeScript s = sample();
        s.stepping = true;
        Console con(k.input);
        Debugger d(s, con.backend);
        EXPECT_EQ(d.show(), k.stop) << k.input;
        EXPECT_EQ(s.stepping, k.stepping) << k.input;
        EXPECT_EQ(s.ended, 0);
    }
    // the screen names the line and the words (in UTF-8, as the console writes)
    FakeScript s = sample();
    Console con("c\n");
    Debugger d(s, con.backend);
    d.show();
    std::string err = con.errText();
    EXPECT_NE(err.find(toUtf8("現在の実行行:3")), std::string::npos) << err;
    EXPECT_NE(err.find("> c"), std::string::npos) << err;
}

TEST(Debugger, AfterTheErrorWindowTheRunGoesOnEndsOrDebugs) {
    FakeScript s = sample();
    Console con("c\nq\n");
    Debugger d(s, con.backend);
    EXPECT_TRUE(d.afterErrorWindow(ErrorChoice::Continue));
    EXPECT_FALSE(d.afterErrorWindow(ErrorChoice::End));
    EXPECT_TRUE(d.afterErrorWindow(ErrorChoice::Debug));   // c: go on
    EXPECT_FALSE(d.afterErrorWindow(ErrorChoice::Debug));  // q: stop
}

TEST(ValueLog, ValuesAreShownInBatchesPerKey) {
    ValueLog log;
    std::vector<std::string> shown;
    for (int i = 1; i <= 5; ++i) {
        ValueLog::Batch b = log.add("A", std::to_string(i), 2);
        if (b.due) shown.push_back(b.text);
        EXPECT_TRUE(!b.due || b.caption == "ログ - \"A\"");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"\r\n(1)=1\r\n(2)=2", "\r\n(1)=3\r\n(2)=4"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].count, 1);
    EXPECT_EQ(log.lines()[0].values, std::vector<std::string>{"5"});

    // two keys alternately keep their own lines; a value keeps ";" and line breaks
    ValueLog two;
    two.add("A", "a;1", 3);
    two.add("B", "b\r\n1", 3);
    two.add("A", "a;2", 3);
    two.add("B", "b2", 3);
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_EQ(two.lines()[0].values, (std::vector<std::string>{"a;1", "a;2"}));
    EXPECT_EQ(two.lines()[1].values, (std::vector<std::string>{"b\r\n1", "b2"}));
    EXPECT_EQ(two.add("B", "~改行_", 3).text, "\r\n(1)=b\r\n1\r\n(2)=b2\r\n(3)=~改行_");
    // a batch made smaller than what waits shows what waits
    EXPECT_EQ(two.add("A", "a3", 1).text, "\r\n(1)=a;1\r\n(2)=a;2\r\n(3)=a3");
}

TEST(ValueLog, AnEmptiedMemoOpensTheDebugWindow) {
    // the batch's memo emptied (".") and then "q" in the debug window: a stop
    FakeScript s = sample();
    Console con(".\nq\n");
    Debugger d(s, con.backend);
    EXPECT_TRUE(d.log("A", "1", 2));
    EXPECT_FALSE(d.log("A", "2", 2));
    EXPECT_NE(con.errText().find("(2)=2"), std::string::npos);
    // a memo left as it was goes on without the window
    Console kept("keep\n.\n");
    Debugger d2(s, kept.backend);
    EXPECT_TRUE(d2.log("A", "1", 1));
    EXPECT_EQ(kept.errText().find(toUtf8("デバッグダイアログ")), std::string::npos);
}
