/*
 * Turns script texts in code page 932 into what the dialogs use, and dialog answers back into
 * text: choice lists, fitted message text, yes/no and item answers, key=value forms, file filters,
 * fonts, colours, folder names and rectangles. Separators are found through findChar and splitAt,
 * which step by whole characters with charLen. That way the second byte of a double-byte character
 * never counts as a bar, "=" or ",". readWhole is the shared integer reader: it trims, takes an
 * optional plus sign, and accepts nothing left over.
 */
#include "gui/dialog_answers.h"

#include <algorithm>
#include <charconv>

#include "core/sjis.h"

namespace pola {

namespace {

// Where the character ch stands in s from byte from, walking whole characters
// (a bar may be the second half of a double-byte character).
size_t findChar(std::string_view s, char ch, size_t from = 0) {
    const char* end = s.data() + s.size();
    // from must be the start of a character, or the walk falls out of step with the characters.
    for (size_t i = from; i < s.size(); i += charLen(s.data() + i, end))
        if (s[i] == ch) return i;
    return std::string_view::npos;
}

// Lines split at CR, LF or CR LF; a final break opens no further line.
std::vector<std::string> splitLines(std::string_view s) {
    // "a\r\nb\n\nc\r" gives "a", "b", "", "c"; an empty text gives no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n') continue;
        lines.emplace_back(s.substr(start, i - start));
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < s.size()) lines.emplace_back(s.substr(start));
    return lines;
}

// Always gives at least one part, and unlike splitLines a trailing separator gives a last empty
// part: "" gives {""} and "a|" gives {"a", ""}.
std::vector<std::string> splitAt(std::string_view s, char ch) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = findChar(s, ch, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

bool readWhole(std::string_view s, long long& n) {
    s = trimBlanksView(s);
    // std::from_chars takes a leading "-" but not "+", so the plus is dropped first; a number out
    // of range makes ec non-zero and the read fails.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::vector<std::string> splitChoices(std::string_view text) {
    // the full-width bar (0x81 0x62) counts as a plain one
    std::string s;
    s.reserve(text.size());
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < text.size();) {
        size_t len = charLen(text.data() + i, end);
        if (len == 2 && text[i] == '\x81' && text[i + 1] == '\x62')
            s += '\n';
        else if (len == 1 && text[i] == '|')
            s += '\n';
        else
            s.append(text.substr(i, len));
        i += len;
    }
    // Bars become line breaks so that splitLines treats both alike: "a|b|" gives {"a", "b"}, and
    // "a|\nb" gives {"a", "", "b"}.
    return splitLines(s);
}

std::vector<std::string> buttonChoices(std::string_view text) {
    std::vector<std::string> lines = splitLines(trimBlanksView(text));
    // Of 60 lines, only the first 50 are kept.
    if (lines.size() > kMostButtons) lines.resize(kMostButtons);
    return lines;
}

std::string shownMessage(std::string_view text, long long tabWidth) {
    const size_t tab = static_cast<size_t>(std::clamp<long long>(tabWidth, 1, 256));
    size_t kept = text.size();
    if (kept > kLongestMessage) {
        kept = 0;
        while (kept < kLongestMessage) {
            const size_t len = charLen(text.data() + kept, text.data() + text.size());
            // A double-byte character that would cross the limit is dropped whole, so kept may end
            // at 4094.
            if (kept + len > kLongestMessage) break;
            kept += len;
        }
    }
    std::string out;
    out.reserve(kept + 8);
    size_t column = 0;
    const char* p = text.data();
    const char* e = p + kept;
    while (p < e) {
        const char ch = *p;
        if (ch == '\r' || ch == '\n') {
            ++p;
            // CR LF and LF CR each make one break, while CR CR makes two.
            if (p < e && (*p == '\r' || *p == '\n') && *p != ch) ++p;
            out += "\r\n";
            column = 0;
        } else if (ch == '\t') {
            ++p;
            // Columns count bytes, so a double-byte character counts as 2. With width 8, a tab at
            // column 3 adds 5 spaces, and a tab at column 8 adds a full 8.
            const size_t spaces = tab - column % tab;
            out.append(spaces, ' ');
            column += spaces;
        } else {
            const size_t len = charLen(p, e);
            out.append(p, len);
            p += len;
            column += len;
        }
    }
    if (kept < text.size()) out += "...";
    return out;
}

std::string fittedMessage(std::string_view text, int lineHeight, int maxHeight) {
    if (lineHeight <= 0) return std::string(text);
    size_t lines = 1;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
        ++lines;
    // The product is taken in long long so that a large line count cannot overflow int.
    if (static_cast<long long>(lines) * lineHeight <= maxHeight) return std::string(text);
    // A negative maxHeight fits no line, which leaves only "...". Five lines of height 20 with
    // maxHeight 70 need 100, so 3 lines are kept.
    const long long fit = std::max(0, maxHeight) / lineHeight;
    std::string out;
    size_t from = 0;
    for (long long i = 0; i < fit; ++i) {
        // Since lines exceeds fit, at least fit CR LFs exist, so this never comes back as npos
        // inside the loop.
        const size_t end = text.find("\r\n", from);
        out.append(text.substr(from, end - from));
        out += "\r\n";
        from = end + 2;
    }
    return out + "...";
}

int readYesNo(std::string_view line, bool withCancel) {
    // (letters are lowered only in plain ASCII: the second byte of a
    // character may look like a capital letter)
    std::string a = trimBlanks(line);
    bool ascii = true;
    for (char ch : a) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) a = lowerAscii(std::move(a));
    if (a == "y" || a == "yes" || a == "1" || a == "はい") return 1;
    if (a == "n" || a == "no" || a == "0" || a == "いいえ") return 0;
    if (withCancel && (a == "c" || a == "cancel" || a == "2" || a == "キャンセル")) return 2;
    return -1;
}

int pickItem(std::string_view line, const std::vector<std::string>& items) {
    long long n;
    // A number wins over text: the line "2" picks the second item even when an item reads "2". The
    // number is read trimmed, but a text must match exactly.
    if (readWhole(line, n) && n >= 1 && static_cast<unsigned long long>(n) <= items.size())
        return static_cast<int>(n - 1);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == line) return static_cast<int>(i);
    return -1;
}

DialogForm parseForm(std::string_view text) {
    DialogForm form;
    form.keyTitle = "項目";
    form.valueTitle = "値";
    std::vector<std::string> lines = splitLines(text);
    size_t first = 0;
    // ";名前" with no "=" names the key column and leaves the value column's title empty.
    if (!lines.empty() && !lines[0].empty() && lines[0][0] == ';') {
        std::string_view head = std::string_view(lines[0]).substr(1);
        size_t eq = findChar(head, '=');
        form.keyTitle = std::string(head.substr(0, eq));
        form.valueTitle = eq == std::string_view::npos ? "" : std::string(head.substr(eq + 1));
        first = 1;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        DialogItem item;
        size_t eq = findChar(line, '=');
        // A line without "=" becomes a key with an empty value; keys are kept untrimmed, while
        // values are trimmed.
        item.key = std::string(line.substr(0, eq));
        std::string_view v =
            eq == std::string_view::npos ? std::string_view{} : trimBlanksView(line.substr(eq + 1));
        std::string_view rest = v.size() >= 2 ? v.substr(2) : std::string_view{};
        if (v.starts_with("?(")) {
            item.editor = DialogItem::Editor::Choice;
            // "?(赤|青)青" gives the choices {赤, 青} and the value 青; without ")", the whole rest
            // becomes the choices and the value is empty.
            size_t close = findChar(rest, ')');
            item.choices = splitAt(rest.substr(0, close), '|');
            item.value = close == std::string_view::npos ? "" : std::string(rest.substr(close + 1));
        } else if (v.starts_with("?f")) {
            item.editor = DialogItem::Editor::File;
            item.filter = "全てのファイル(*.*)|*.*";
            // "?f(テキスト|*.txt)a.txt" gives the filter "テキスト|*.txt" and the value "a.txt"; without
            // parentheses, the default filter is kept and the whole rest is the value.
            size_t close = rest.starts_with("(") ? findChar(rest, ')') : std::string_view::npos;
            if (close != std::string_view::npos) {
                item.filter = std::string(rest.substr(1, close - 1));
                rest.remove_prefix(close + 1);
            }
            item.value = std::string(rest);
        } else if (v.starts_with("?c")) {
            item.editor = DialogItem::Editor::Colour;
            item.value = std::string(rest);
        } else if (v.starts_with("?s")) {
            item.editor = DialogItem::Editor::Japanese;
            item.value = std::string(rest);
        } else if (v.starts_with("?e")) {
            item.editor = DialogItem::Editor::Number;
            item.value = std::string(rest);
        } else {
            item.value = std::string(v);
        }
        form.items.push_back(std::move(item));
    }
    return form;
}

std::string formText(const DialogForm& form) {
    std::string out;
    for (const DialogItem& item : form.items) out += item.key + "=" + item.value + "\r\n";
    return out;
}

bool setFormValue(DialogForm& form, std::string_view line) {
    // The line is split at its first "=", the key must match exactly, and the first matching row
    // takes the untrimmed rest.
    size_t eq = findChar(line, '=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = line.substr(0, eq);
    for (DialogItem& item : form.items)
        if (item.key == key) {
            item.value = std::string(line.substr(eq + 1));
            return true;
        }
    return false;
}

std::string fileFilter(std::string_view type) {
    if (findChar(type, '|') != std::string_view::npos) return std::string(type);
    if (type.starts_with(".")) type.remove_prefix(1);
    std::string t(type);
    // "txt" and ".txt" both give "txt 形式(*.txt)|*.txt|全て(*.*)|*.*".
    return t + " 形式(*." + t + ")|*." + t + "|全て(*.*)|*.*";
}

std::string defaultExtension(std::string_view filter) {
    std::vector<std::string> fields = splitAt(filter, '|');
    if (fields.size() < 2) return {};
    std::string_view ext = fields[1];
    // "Text|*.txt|All|*.*" gives "txt", while a second field of "*.*" gives "*".
    if (ext.starts_with("*")) ext.remove_prefix(1);
    if (ext.starts_with(".")) ext.remove_prefix(1);
    return std::string(ext);
}

std::string describeFont(const FontChoice& font) {
    std::string styles;
    if (font.bold) styles += "太字";
    if (font.italic) styles += "傾斜";
    if (font.underline) styles += "下線";
    std::string out = font.name;
    if (!styles.empty()) out += "|" + styles;
    // Bold and italic at size 12 give "A|太字傾斜|12", size 12 alone gives "A||12", and no style at
    // size 0 gives just "A".
    if (font.size > 0) out += (styles.empty() ? "||" : "|") + std::to_string(font.size);
    return out;
}

FontChoice readFont(std::string_view text, int size) {
    FontChoice f;
    std::vector<std::string> fields = splitAt(trimBlanksView(text), '|');
    // splitAt always gives at least one field, so fields[0] exists even for an empty text.
    f.name = trimBlanks(fields[0]);
    f.size = size;
    if (fields.size() > 1) {
        std::string_view st = fields[1];
        f.bold = st.find("太字") != std::string_view::npos;
        f.italic = st.find("傾斜") != std::string_view::npos;
        f.underline = st.find("下線") != std::string_view::npos;
    }
    long long n;
    // The size field is taken only as a whole number from 1 to 9999; anything else keeps the size
    // passed in.
    if (fields.size() > 2 && readWhole(fields[2], n) && n > 0 && n < 10000)
        f.size = static_cast<int>(n);
    return f;
}

std::optional<long long> readColour(std::string_view text) {
    std::string_view s = trimBlanksView(text);
    long long n = 0;
    if (s.starts_with("#") || s.starts_with("$")) {
        std::string_view digits = s.substr(1);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, 16);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || n < 0 ||
            n > 0xFFFFFF)
            return std::nullopt;
        if (s[0] == '#')  // red, green, blue as written
            n = ((n & 0xFF) << 16) | (n & 0xFF00) | ((n >> 16) & 0xFF);
        return n;
    }
    if (!readWhole(s, n) || n < 0 || n > 0xFFFFFF) return std::nullopt;
    return n;
}

std::string withFolderEnd(std::string_view path) {
    std::string out(path);
    if (out.empty()) return out;
    if (out.back() == '/') return out;
    // a "\" that is not the second half of a character
    size_t last = 0;
    const char* end = path.data() + path.size();
    // last ends at the start of the final character, so a path whose last double-byte character
    // has a second byte equal to "\" still gets "/".
    for (size_t i = 0; i < path.size(); i += charLen(path.data() + i, end)) last = i;
    if (path[last] == '\\') return out;
    return out + "/";
}

bool readDialogRect(std::string_view text, DialogRect& rect, std::string& error) {
    // Zeroing first lets fewer values leave the rest at 0: "(10,20)" sets left 10 and top 20.
    rect = {};
    std::string_view s = trimBlanksView(text);
    if (s.empty()) return true;
    if (s.starts_with("(")) s.remove_prefix(1);
    if (s.ends_with(")")) s.remove_suffix(1);
    // "()" leaves an empty text that splits into one empty value, so it fails, whereas an empty
    // text succeeds.
    std::vector<std::string> values = splitAt(s, ',');
    if (values.size() > 4) {
        error = "座標の指定エラー。引数が多すぎます。\"" + std::string(text) + "\"";
        return false;
    }
    int* fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (size_t i = 0; i < values.size(); ++i) {
        long long n;
        // The bound of a million keeps the cast to int in range.
        if (!readWhole(values[i], n) || n < -1000000 || n > 1000000) {
            error = "座標の指定エラー。数値ではありません。\"" + values[i] + "\"";
            return false;
        }
        *fields[i] = static_cast<int>(n);
    }
    return true;
}

}  // namespace pola
