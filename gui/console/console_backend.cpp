#include "gui/console/console_backend.h"

#include "core/sjis.h"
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
        std::string a = lowerAscii(trimBlanks(line));
        if (a == "y" || a == "yes" || a == "1" || a == "はい") return true;
        if (a == "n" || a == "no" || a == "0" || a == "いいえ") return false;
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

void ConsoleBackend::messageBox(std::string_view text, std::string_view) {
    writeLine(out_, text);
}

ErrorChoice ConsoleBackend::errorWindow(std::string_view log) {
    std::string_view t = log;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    writeLine(err_, t);
    return ErrorChoice::End;
}

void ConsoleBackend::display(std::string_view text) {
    writeLine(out_, text);
}

std::unique_ptr<PartPeer> ConsoleBackend::create(int, std::string_view, PartPeer*,
                                                 std::function<void(int)>) {
    return std::make_unique<PartRecord>();
}

}  // namespace pola
