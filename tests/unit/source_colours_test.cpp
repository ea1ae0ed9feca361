// The source editor's colours: lines of script read as the preprocessor
// reads texts and comments, with numbers, labels and keywords; and the map
// from CP932 offsets to the editor's UTF-8 ones.
#include "gui/source_colours.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

using namespace pola;
using namespace pola::colours;

namespace {

// The text with each coloured run marked <X:…> (C comment, T text, E
// embedded, N number, L label, K keyword); plain text as it is.
std::string marked(std::string_view text, const std::vector<colours::Run>& runs) {
    static const char kLetters[] = "-CTENLK";
    std::string out;
    size_t at = 0;
    for (const colours::Run& r : runs) {
        EXPECT_EQ(r.start, at) << "runs leave a gap";
        std::string_view part = text.substr(r.start, r.length);
        if (r.colour == Colour::Plain)
            out += part;
        else
            out += std::string("<") + kLetters[int(r.colour)] + ":" + std::string(part) + ">";
        at = r.start + r.length;
    }
    EXPECT_EQ(at, text.size()) << "runs end early";
    return out;
}

std::string coloured(std::string_view text) {
    LineState state;
    return marked(text, colour(text, state));
}

TEST(SourceColours, Lines) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        // texts: every form of bracket, embedded expressions in the expanded ones
        {"「こんにちは」と、言う", "<T:「こんにちは」>と、言う"},
        {"「A={A+1}です」", "<T:「A=><E:{A+1}><T:です」>"},
        {"｢{X}｣と\"{Y}\"", "<T:｢><E:{X}><T:｣>と<T:\"><E:{Y}><T:\">"},
        {"『{A}』と`a``b`c", "<T:『{A}』>と<T:`a``b`>c"},
        {"「a\\」b」c", "<T:「a\\」b」>c"},
        {"@@#あ\"い#だ", "<T:@@#あ\"い#>だ"},
        // ソ and 表 end in the byte of "\": no escape, no comment
        {"「ソ」X=表/2", "<T:「ソ」>X=表/<N:2>"},
        // comments, half- and full-width, and what a text hides
        {"A=10※コメント", "A=<N:10><C:※コメント>"},
        {"'一行 // x", "<C:'一行 // x>"},
        {"B=2 ／／注", "B=<N:2> <C:／／注>"},
        {"{説明}A", "<C:{説明}>A"},
        {"「※ではない」 'だがこれは", "<T:「※ではない」> <C:'だがこれは>"},
        // numbers: half- and full-width, fractions, hexadecimal; not the digits of a name
        {"A=１２．５+$FF+ボタン1+変数2", "A=<N:１２．５>+<N:$FF>+ボタン1+変数2"},
        {"Xは3.", "Xは<N:3>."},
        // labels
        {"*ラベル ※説明", "<L:*ラベル ><C:※説明>"},
        {"　●関数(Aを)", "　<L:●関数(Aを)>"},
        // the words of control flow, not the same characters inside other words
        {"もしAが1ならば", "<K:もし>Aが<N:1><K:ならば>"},
        {"10回の間、抜ける", "<N:10>回の<K:間>、<K:抜ける>"},
        {"時間=間隔", "時間=間隔"},
        {"違えば続ける。戻る", "<K:違えば続ける>。<K:戻る>"},
        {"1から5まで反復", "<N:1>から<N:5>まで<K:反復>"},
    };
    for (const Case& c : cases) EXPECT_EQ(coloured(c.line), c.expected) << toUtf8(c.line);
}

// Texts and comments go on over line breaks; each line starts where the last
// one ended, as an editor colours one line at a time.
TEST(SourceColours, StateCarriesOverLines) {
    struct Case {
        std::vector<const char*> lines;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {{"A=「一", "二」+1"}, {"A=<T:「一>", "<T:二」>+<N:1>"}},
        {{"「{A", "}」と"}, {"<T:「><E:{A>", "<E:}><T:」>と"}},
        {{"/* 始め", "*関数でない */ C=3"}, {"<C:/* 始め>", "<C:*関数でない */> C=<N:3>"}},
        {{"{一", "二}3"}, {"<C:{一>", "<C:二}><N:3>"}},
        {{"@@あ一", "二あ4"}, {"<T:@@あ一>", "<T:二あ><N:4>"}},
    };
    for (const Case& c : cases) {
        LineState state;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // (the state as an editor keeps it: one number a line)
            state = LineState::unpack(state.pack());
            EXPECT_EQ(marked(c.lines[i], colour(c.lines[i], state)), c.expected[i])
                << toUtf8(c.lines[i]);
        }
        EXPECT_EQ(state, LineState()) << "a closed text or comment leaves nothing open";
    }
    // the same two lines at once: the line break between them is plain
    LineState state;
    std::string both = "A=「一\r\n二」+1";
    EXPECT_EQ(marked(both, colour(both, state)), "A=<T:「一>\r\n<T:二」>+<N:1>");
}

// The editor's offsets: each character of CP932 and its UTF-8 form, one for
// one; a run's bytes map to the same characters.
TEST(SourceColours, Utf8Offsets) {
    std::string sjis = "aあ表b";  // 表 ends in 5C
    std::string utf8 = toUtf8(sjis);
    std::vector<size_t> map = utf8Offsets(sjis, utf8);
    ASSERT_EQ(map, (std::vector<size_t>{0, 1, 1, 4, 4, 7, 8}));
    // a run of a line, in the UTF-8 text
    std::string line = "「表示」と、言う※注";
    std::string u = toUtf8(line);
    map = utf8Offsets(line, u);
    LineState state;
    for (const colours::Run& r : colour(line, state)) {
        std::string want = toUtf8(line.substr(r.start, r.length));
        EXPECT_EQ(u.substr(map[r.start], map[r.start + r.length] - map[r.start]), want);
    }
    // characters with no CP932 form became "?": still one for one
    std::string emoji =
        "a\xF0\x9F\x98\x80"
        "b";
    std::string back = fromUtf8(emoji);
    EXPECT_EQ(utf8Offsets(back, emoji), (std::vector<size_t>{0, 1, 5, 6}));
    // texts that are not the same characters
    EXPECT_TRUE(utf8Offsets("ab", "abc").empty());
    EXPECT_TRUE(utf8Offsets("abc", "ab").empty());
}

}  // namespace
