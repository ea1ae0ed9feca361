/*
 * Emulates window messages on a script's parts. parseMessageText reads the script's
 * "number,wParam,lParam" text into a MessageText. send then switches on the message number and
 * checks the target's family. It reads or changes the part only through MessageTarget, and passes
 * text in and out through lParamText. clipped limits copied text to whole characters.
 */
#include "gui/window_messages.h"

#include <algorithm>
#include <vector>

#include "core/sjis.h"
#include "library/text/jstring.h"

namespace pola::winmsg {

namespace {

long long wholeNumber(std::string_view piece) {
    auto v = jstr::readPlainInt(trimBlanksView(piece));
    return v ? *v : 0;
}

// Only the character after an optional sign is checked: "$FF", "-3" and "+$1" are numbers, while
// "x1" and an empty text are not.
bool writtenAsNumber(std::string_view t) {
    size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    return i < t.size() && (t[i] == '$' || (t[i] >= '0' && t[i] <= '9'));
}

// A list's or combo's cursor moved: the index, or -1 when it is out of range
// (-1 itself clears the cursor).
long long moveCursor(MessageTarget& t, long long index) {
    // -1 clears the cursor; any other index out of range leaves the cursor as it is, and -1 is
    // returned either way.
    if (index == -1) {
        t.setCursor(-1);
        return -1;
    }
    if (index < 0 || index >= t.itemCount()) return -1;
    t.setCursor(index);
    return index;
}

}  // namespace

MessageText parseMessageText(std::string_view text) {
    // Folding to half-width first means a full-width comma also splits the text.
    std::string half = jstr::toHalfWidth(text);
    std::vector<std::string> pieces;
    size_t at = 0;
    while (true) {
        size_t comma = half.find(',', at);
        // With npos, substr takes the rest of the text. The loop always pushes at least one piece,
        // so pieces[0] exists even for an empty text.
        pieces.push_back(half.substr(at, comma == std::string::npos ? comma : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    MessageText m;
    m.message = wholeNumber(pieces[0]);
    if (pieces.size() > 1) m.wParam = wholeNumber(pieces[1]);
    if (pieces.size() > 2) {
        // (a third "," and what follows belongs to lParam)
        std::string rest = pieces[2];
        // Later pieces are joined again with their commas, so "12,0,a,b" gives the lParam text
        // "a,b".
        for (size_t i = 3; i < pieces.size(); ++i) rest += "," + pieces[i];
        std::string_view l = trimBlanksView(rest);
        // An empty lParam leaves lParam 0 and variable empty.
        if (writtenAsNumber(l))
            m.lParam = wholeNumber(l);
        else
            m.variable = std::string(l);
    }
    return m;
}

// Steps one whole character at a time and stops before a character that would pass the limit. With
// "aあ", a limit of 3 keeps all 3 bytes and a limit of 2 keeps only "a".
std::string clipped(std::string_view text, long long limit) {
    if (limit <= 0) return {};
    size_t end = 0;
    while (end < text.size()) {
        size_t len = isLead(text[end]) && end + 1 < text.size() ? 2 : 1;
        if (static_cast<long long>(end + len) > limit) break;
        end += len;
    }
    return std::string(text.substr(0, end));
}

long long send(const MessageText& m, MessageTarget& t, std::string& lParamText, bool& wrote) {
    using F = MessageTarget::Family;
    // wrote is cleared first, so it is false on every path that writes nothing.
    wrote = false;
    const F f = t.family();
    const bool hasText = f == F::Edit || f == F::Combo || f == F::Form || f == F::Caption;
    const bool byVariable = !m.variable.empty();
    switch (m.message) {
        case kSetText:
            if (!hasText) return 0;
            // (a number stands for no text only when it is 0: other addresses mean nothing here)
            if (!byVariable && m.lParam != 0) return 0;
            t.setText(byVariable ? lParamText : std::string());
            return 1;
        case kGetText: {
            if (!hasText || !byVariable || m.wParam <= 0) return 0;
            // wParam counts room for a terminator, so at most wParam - 1 bytes are copied; wParam
            // 1 writes an empty text.
            lParamText = clipped(t.text(), m.wParam - 1);
            wrote = true;
            return static_cast<long long>(lParamText.size());
        }
        case kGetTextLength:
            return hasText ? static_cast<long long>(t.text().size()) : 0;
        case kClose:
            if (f == F::Form) t.close();
            return 0;
        case kGetSel: {
            if (f != F::Edit && f != F::Combo) return 0;
            long long start = 0, length = 0;
            t.selection(start, length);
            long long end = start + length;
            if (byVariable) {
                lParamText = std::to_string(end);
                wrote = true;
            }
            // Start goes in the low 16 bits and end in the high: start 2 and end 5 give 2 + 5 *
            // 65536 = 327682.
            return (start & 0xFFFF) + (end & 0xFFFF) * 65536;
        }
        case kSetSel: {
            if (f != F::Edit && f != F::Combo) return 0;
            // wParam -1 collapses the selection to its start.
            if (m.wParam == -1) {
                long long start = 0, length = 0;
                t.selection(start, length);
                t.select(start, 0);
                return 1;
            }
            long long all = static_cast<long long>(charCount(t.text()));
            long long from = std::clamp(m.wParam, 0LL, all);
            // Both ends are clamped to the character count, and reversed ends are swapped. A
            // negative lParam or a variable means the end of the text. On 10 characters, wParam 5
            // and lParam 2 give select(2, 3).
            long long to = m.lParam < 0 || byVariable ? all : std::clamp(m.lParam, 0LL, all);
            if (to < from) std::swap(from, to);
            t.select(from, to - from);
            return 1;
        }
        case kReplaceSel:
            if (f != F::Edit && f != F::Combo) return 0;
            t.replaceSelection(byVariable ? lParamText : std::string());
            return 0;
        case kListGetCount:
            return f == F::List ? t.itemCount() : 0;
        case kListGetCursor:
            return f == F::List ? t.cursor() : 0;
        case kListSetCursor:
            return f == F::List ? moveCursor(t, m.wParam) : 0;
        case kComboGetCount:
            return f == F::Combo ? t.itemCount() : 0;
        case kComboGetCursor:
            return f == F::Combo ? t.cursor() : 0;
        case kComboSetCursor:
            return f == F::Combo ? moveCursor(t, m.wParam) : 0;
        default:
            return 0;
    }
}

}  // namespace pola::winmsg
