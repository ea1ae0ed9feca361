#include "core/pair_lines.h"

#include <cstring>

#include "core/sjis.h"

namespace pola::pairs {

namespace {

// Whether every line ends with CR LF: the text is empty or ends with CR LF,
// does not begin with LF, and a byte is a CR exactly when the next is an LF.
// (Checked without a branch, so the loop runs many bytes at a time.)
bool linesEndCrLf(std::string_view text) {
    const size_t n = text.size();
    if (n == 0) return true;
    if (n < 2 || text[n - 2] != '\r' || text[n - 1] != '\n' || text[0] == '\n') return false;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char odd = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        odd |= static_cast<unsigned char>((s[i] == '\r') ^ (s[i + 1] == '\n'));
    return odd == 0;
}

// Whether a line can be the key's at all: the key holds no "=" (the text
// before a line's first "=" never does), no line break and no NUL.
bool lineKey(std::string_view key) {
    for (char ch : key)
        if (ch == '=' || ch == '\r' || ch == '\n' || ch == '\0') return false;
    return true;
}

// Where the key's first line begins in text (which ends at its first NUL),
// or npos: the first "key=" that begins a line.
size_t keyLine(std::string_view text, std::string_view key) {
    if (!lineKey(key)) return std::string_view::npos;
    std::string needle(key);
    needle += '=';
    const char* base = text.data();
    size_t from = 0;
    while (from + needle.size() <= text.size()) {
        const void* hit = ::memmem(base + from, text.size() - from, needle.data(), needle.size());
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (at == 0 || base[at - 1] == '\r' || base[at - 1] == '\n') return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// Where the line that begins at `at` ends (its line break, or the text's end).
size_t lineEnd(std::string_view text, size_t at) {
    const size_t j = lineBreakAt(text, at);
    return j == std::string_view::npos ? text.size() : j;
}

}  // namespace

bool valueOf(std::string_view text, std::string_view key, std::string_view& value) {
    text = untilNul(text);
    const size_t at = keyLine(text, key);
    if (at == std::string_view::npos) return false;
    const size_t from = at + key.size() + 1;
    value = text.substr(from, lineEnd(text, from) - from);
    return true;
}

bool setValue(std::string_view text, std::string_view key, std::string_view value,
              std::string& out) {
    const std::string_view whole = untilNul(text);
    const size_t at = keyLine(whole, key);
    const auto addLine = [&] {
        out.append(key);
        out += '=';
        out.append(value);
        out += "\r\n";
    };
    out.clear();
    if (whole.size() == text.size() && linesEndCrLf(whole)) {
        // (already written so: only the key's line changes)
        if (at == std::string_view::npos) {
            if (!value.empty()) addLine();
            return false;
        }
        const size_t end = lineEnd(whole, at + key.size() + 1);
        out.reserve(whole.size() + value.size() + key.size() + 3);
        out.append(whole.substr(0, at));
        if (!value.empty()) addLine();
        out.append(whole.substr(end + 2));
        return true;
    }
    out.reserve(whole.size() + key.size() + value.size() + 3);
    eachLine(whole, [&](std::string_view line) {
        if (static_cast<size_t>(line.data() - whole.data()) == at) {
            if (!value.empty()) addLine();
        } else {
            out.append(line);
            out += "\r\n";
        }
    });
    if (at == std::string_view::npos && !value.empty()) addLine();
    return true;
}

std::string keys(std::string_view text) {
    std::string out;
    eachLine(untilNul(text), [&](std::string_view line) {
        out.append(line.substr(0, line.find('=')));
        out += "\r\n";
    });
    return out;
}

}  // namespace pola::pairs
