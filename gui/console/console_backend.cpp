#include "gui/console/console_backend.h"

#include <unistd.h>

#include "core/sjis.h"
#include "gui/dialog_answers.h"
#include "gui/part_record.h"

namespace pola {

void ConsoleBackend::writeLine(std::FILE* f, std::string_view text) {
    // CR LF inside a message becomes a line feed
    std::string s;
    s.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        s += text[i];
    }
    std::string u = toUtf8(s);
    u += '\n';
    std::fwrite(u.data(), 1, u.size(), f);
    std::fflush(f);
}

void ConsoleBackend::say(std::string_view message) {
    writeLine(out_, message);
}

bool ConsoleBackend::readLine(std::string& line) {
    std::string utf8;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, in_)) {
        utf8 += buf;
        if (!utf8.empty() && utf8.back() == '\n') break;
    }
    if (utf8.empty()) return false;
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
    line = fromUtf8(utf8);
    return true;
}

// The prompt, then what an empty line gives (the initial text) in brackets.
bool ConsoleBackend::ask(std::string_view prompt, std::string_view initial, std::string& answer) {
    std::string shown(prompt);
    if (!initial.empty()) shown += " [" + std::string(initial) + "]";
    writeLine(err_, shown);
    if (!readLine(answer)) return false;
    if (answer.empty()) answer = initial;
    return true;
}

bool ConsoleBackend::askYesNo(std::string_view question) {
    writeLine(err_, std::string(question) + " (y/n)");
    std::string line;
    while (readLine(line)) {
        int a = readYesNo(line, false);
        if (a >= 0) return a == 1;
        writeLine(err_, "y か n で答えてください。");
    }
    return false;  // the end of input says no
}

// The question, then the buttons numbered from 1; the answer is a number or a
// button's text.
int ConsoleBackend::chooseButton(std::string_view question,
                                 std::span<const std::string_view> buttons) {
    std::string shown(question);
    for (size_t i = 0; i < buttons.size(); ++i)
        shown += (i ? " " : "\r\n") + std::to_string(i + 1) + ":" + std::string(buttons[i]);
    writeLine(err_, shown);
    std::string line;
    while (readLine(line)) {
        std::string a = trimBlanks(line);
        for (size_t i = 0; i < buttons.size(); ++i)
            if (a == std::to_string(i + 1) || a == buttons[i]) return static_cast<int>(i);
        writeLine(err_, "番号で答えてください。");
    }
    return -1;  // the end of input closes the window
}

int ConsoleBackend::askYesNoCancel(std::string_view question) {
    writeLine(err_, std::string(question) + " (y/n/c)");
    std::string line;
    while (readLine(line)) {
        int a = readYesNo(line, true);
        if (a >= 0) return a;
        writeLine(err_, "y か n か c で答えてください。");
    }
    return 2;  // the end of input cancels
}

// The message, then the items numbered from 1, one a line; the answer is a
// number or an item's text (or, where typed text is taken, any text; an empty
// line takes the initial text).
bool ConsoleBackend::chooseFromList(std::string_view message, std::span<const std::string> items,
                                    std::string_view initial, bool typed, std::string& answer) {
    std::string shown(message);
    for (size_t i = 0; i < items.size(); ++i)
        shown += "\r\n" + std::to_string(i + 1) + ":" + items[i];
    if (typed && !initial.empty()) shown += "\r\n[" + std::string(initial) + "]";
    writeLine(err_, shown);
    std::vector<std::string> list(items.begin(), items.end());
    std::string line;
    while (readLine(line)) {
        int i = pickItem(line, list);
        if (i >= 0) {
            answer = list[static_cast<size_t>(i)];
            return true;
        }
        if (typed) {
            answer = line.empty() ? std::string(initial) : line;
            return true;
        }
        writeLine(err_, "番号で答えてください。");
    }
    return false;
}

bool ConsoleBackend::readLines(std::string& text) {
    std::string line, out;
    bool first = true;
    while (readLine(line)) {
        if (line == ".") {
            text = std::move(out);
            return true;
        }
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return false;
}

// The text as it is, then the new text up to a line holding a single ".".
bool ConsoleBackend::editMemo(std::string& text) {
    std::string shown = text;
    if (!shown.empty()) shown += "\r\n";
    writeLine(err_, shown + "（新しい内容を入力し、「.」だけの行で終えてください）");
    return readLines(text);
}

// The rows as key=value lines, then lines of key=value that change them, up
// to a line holding a single ".".
bool ConsoleBackend::editItems(DialogForm& form) {
    std::string shown = form.keyTitle + "=" + form.valueTitle;
    for (const DialogItem& item : form.items) shown += "\r\n" + item.key + "=" + item.value;
    writeLine(err_,
              shown + "\r\n（変える項目を「項目=値」で入力し、「.」だけの行で終えてください）");
    std::string line;
    while (readLine(line)) {
        if (line == ".") return true;
        if (!setFormValue(form, line))
            writeLine(err_, "「項目=値」で、ある項目を入力してください。");
    }
    return false;
}

bool ConsoleBackend::chooseColour(long long& colour) {
    writeLine(err_, "色を入力してください（数値か #RRGGBB）。");
    std::string line;
    while (readLine(line)) {
        if (auto c = readColour(line)) {
            colour = *c;
            return true;
        }
        writeLine(err_, "色は数値か #RRGGBB で答えてください。");
    }
    return false;
}

// A font name, or a description "name|styles|size".
bool ConsoleBackend::chooseFont(FontChoice& font) {
    writeLine(err_, "フォント名を入力してください。 [" + describeFont(font) + "]");
    std::string line;
    if (!readLine(line)) return false;
    if (!trimBlanksView(line).empty()) font = readFont(line, font.size);
    return true;
}

bool ConsoleBackend::readPath(std::string_view prompt, std::string_view initial,
                              std::string& path) {
    std::string shown(prompt);
    if (!initial.empty()) shown += " [" + std::string(initial) + "]";
    writeLine(err_, shown);
    std::string line;
    if (!readLine(line)) return false;
    line = trimBlanks(line);
    if (line.empty()) line = initial;
    if (line.empty()) return false;
    if (line[0] != '/' && line[0] != '\\') {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) {
            std::string cwd = fromUtf8(buf);
            if (cwd.back() != '/') cwd += '/';
            line = cwd + line;
        }
    }
    path = std::move(line);
    return true;
}

bool ConsoleBackend::chooseOpenFiles(std::string_view filter, std::string_view initial,
                                     std::vector<std::string>& paths) {
    std::string path;
    if (!readPath("開くファイルを入力してください（" + std::string(filter) + "）。", initial, path))
        return false;
    paths.push_back(std::move(path));
    return true;
}

bool ConsoleBackend::chooseSaveFile(std::string_view filter, std::string_view initial,
                                    std::string_view, std::string& path) {
    return readPath("保存するファイルを入力してください（" + std::string(filter) + "）。", initial,
                    path);
}

bool ConsoleBackend::chooseFolder(std::string_view root, std::string& path) {
    std::string prompt = "フォルダを入力してください。";
    if (!root.empty()) prompt += "（" + std::string(root) + " の下）";
    return readPath(prompt, {}, path);
}

void ConsoleBackend::messageBox(std::string_view text, std::string_view) {
    writeLine(out_, text);
}

// The log on standard error; the run ends, unless it was started for
// debugging: then a line of standard input chooses (its end ends the run).
ErrorChoice ConsoleBackend::errorWindow(std::string_view log) {
    std::string_view t = log;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    writeLine(err_, t);
    if (!offerDebug_) return ErrorChoice::End;
    writeLine(err_, "実行中にエラーが発生しました。 c:実行を続ける d:デバッグする q:終了");
    std::string line;
    while (readLine(line)) {
        std::string a = trimBlanks(line);
        if (a == "c") return ErrorChoice::Continue;
        if (a == "d") return ErrorChoice::Debug;
        if (a == "q") return ErrorChoice::End;
        writeLine(err_, "c、d、q のどれかで答えてください。");
    }
    return ErrorChoice::End;
}

namespace {

// A value on one line of the screen: line breaks shown as "\\n", a long one cut.
std::string oneLine(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size() && out.size() < 200; ++i) {
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') continue;
        if (v[i] == '\r' || v[i] == '\n') {
            out += "\\n";
            continue;
        }
        out += v[i];
        if (isLead(v[i]) && i + 1 < v.size()) out += v[++i];
    }
    return out;
}

}  // namespace

DebugChoice ConsoleBackend::show(DebugView& view) {
    std::string screen = "デバッグダイアログ\r\n現在の実行行:" + std::to_string(view.line());
    // the current line itself (line n of the text shown is the program's line n)
    const std::string& text = view.source();
    size_t at = 0;
    for (int n = 0; n < view.line() && at != std::string::npos; ++n) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at != std::string::npos && at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        screen += "\r\n> " + text.substr(at, end == std::string::npos ? end : end - at);
    }
    screen += "\r\n実行制御：";
    for (const std::string& r : view.runControl()) screen += " " + r;
    // (the selected row is marked, as the window highlights it)
    screen += "\r\n変数（名前\t値\t型/説明\t宣言レベル）：";
    const std::vector<DebugRow>& rows = view.rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const DebugRow& r = rows[i];
        screen += (static_cast<int>(i) == view.selected() ? "\r\n* " : "\r\n  ") + r.name + "\t" +
                  oneLine(r.value) + "\t" + r.type + "\t" + std::to_string(r.level);
    }
    screen += "\r\nc:連続実行 s:一行毎に実行 q:実行中断";
    writeLine(err_, screen);
    std::string line;
    while (readLine(line)) {
        std::string a = trimBlanks(line);
        if (a == "c") return DebugChoice::Continue;
        if (a == "s" || a.empty()) return DebugChoice::Step;
        if (a == "q") return DebugChoice::Stop;
        writeLine(err_, "c、s、q のどれかで答えてください。");
    }
    return DebugChoice::Continue;  // the end of input runs on
}

void ConsoleBackend::display(std::string_view text) {
    writeLine(out_, text);
}

std::unique_ptr<PartPeer> ConsoleBackend::create(int, std::string_view, PartPeer*,
                                                 std::function<void(PartEvent&)> raise) {
    auto record = std::make_unique<PartRecord>();
    record->raise = std::move(raise);
    return record;
}

}  // namespace pola
