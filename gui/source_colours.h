// The colours of a script in the source editor: which bytes are comments,
// texts (and the expressions a text embeds), numbers, label lines and the
// words of control flow.
//
// Strings and comments are read as the preprocessor reads them (the same
// marks in half- and full-width forms, texts and comments across lines), so
// what shows as a comment is what a run drops. Numbers and words are a
// reader's guess: digits that end a name (ボタン1, 変数2) belong to the name,
// and 間 inside 時間 is no keyword.
//
// Texts here are CP932, like every value; the editor control holds UTF-8, and
// utf8Offsets maps one to the other. Nothing here sees the toolkit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pola::colours {

enum class Colour : uint8_t {
    Plain,
    Comment,   // ※ ' // to the line's end, /* */, { } outside texts
    Text,      // 「」 ｢｣ "" (expanded), 『』 `` (raw), @@X…X
    Embedded,  // {…} inside an expanded text
    Number,    // 12, １２, 3.5, $FF
    Label,     // a line beginning with * or ●
    Keyword,  // もし, ならば, 違えば, 繰り返す, 反復, 間, 抜ける, 続ける, 戻る
};
constexpr int kColours = 7;

struct Run {
    size_t start = 0, length = 0;
    Colour colour = Colour::Plain;
};

// What is open where a line ends (and so where the next begins).
struct LineState {
    enum Open : uint8_t { None, Text, Raw, Delimited, Brace, Block };
    Open open = None;
    bool embedded = false;   // in a text's {…}
    uint16_t delimiter = 0;  // a delimited text's closing character (its one or two bytes)

    // As one number (an editor keeps one per line) and back.
    int pack() const { return int(open) | (embedded ? 8 : 0) | int(delimiter) << 4; }
    static LineState unpack(int n) {
        LineState s;
        s.open = Open(n & 7);
        s.embedded = (n & 8) != 0;
        s.delimiter = uint16_t((unsigned(n) >> 4) & 0xFFFF);
        return s;
    }
    bool operator==(const LineState&) const = default;
};

// The runs of a text of whole lines (CR, LF or CR LF between them) that
// begins in state; state becomes what is open where the text ends. The runs
// cover every byte in order, each of one colour, neighbours of one colour
// joined.
std::vector<Run> colour(std::string_view text, LineState& state);

// Where each byte offset of a CP932 text falls in the same text as UTF-8
// (size + 1 entries: the end too; a trail byte maps where its character
// starts). Empty when the two are not the same characters one for one.
std::vector<size_t> utf8Offsets(std::string_view cp932, std::string_view utf8);

}  // namespace pola::colours
