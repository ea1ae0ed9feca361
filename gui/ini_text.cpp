/*
 * Splits text into lines and spots "[name]" heads by their trimmed, lower-cased name. section
 * collects the trimmed pairs under a matching head. withSection copies every other line with a CR
 * LF ending, drops each block whose head matches, and puts the new block where the first such head
 * stood.
 */
#include "gui/ini_text.h"

#include "core/sjis.h"

namespace pola::ini {

namespace {

// A line break is CR, LF or CR LF, so "a\r\nb\n" gives "a" and "b": a final break adds no empty
// line, but a blank line between breaks is kept.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

// The name of a "[section]" line (false: the line is no section's head).
bool head(std::string_view line, std::string& name) {
    line = trimBlanksView(line);
    // "[]" passes too, giving an empty name.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = lowerAscii(std::string(trimBlanksView(line.substr(1, line.size() - 2))));
    return true;
}

}  // namespace

Pairs section(std::string_view text, std::string_view name) {
    std::string want = lowerAscii(std::string(trimBlanksView(name))), current;
    bool inside = false;
    Pairs out;
    for (std::string_view line : linesOf(text)) {
        if (head(line, current)) {
            inside = current == want;
            continue;
        }
        if (!inside) continue;
        std::string_view t = trimBlanksView(line);
        size_t eq = t.find('=');
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
        if (t.empty() || t[0] == ';' || eq == std::string_view::npos) continue;
        out.emplace_back(std::string(trimBlanksView(t.substr(0, eq))),
                         std::string(trimBlanksView(t.substr(eq + 1))));
    }
    return out;
}

std::string withSection(std::string_view text, std::string_view name, const Pairs& pairs) {
    std::string want = lowerAscii(std::string(trimBlanksView(name))), current;
    std::string block = "[" + std::string(trimBlanksView(name)) + "]\r\n";
    for (auto& [k, v] : pairs) block += k + "=" + v + "\r\n";
    std::string out;
    bool inside = false, placed = false;
    for (std::string_view line : linesOf(text)) {
        if (head(line, current)) {
            inside = current == want;
            if (inside) {
                // A second head of the same section adds nothing, and its lines are dropped like
                // the first one's.
                if (placed) continue;
                out += block;
                placed = true;
                continue;
            }
        }
        if (inside) continue;
        out += line;
        out += "\r\n";
    }
    // With no matching head, the block goes after the last line.
    if (!placed) out += block;
    return out;
}

}  // namespace pola::ini
