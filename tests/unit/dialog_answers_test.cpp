// The texts of the dialogs: choices split without cutting a double-byte
// character, forms of named values, filters, font descriptions, colours and
// the dialogs' rectangle.
#include "gui/dialog_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pola;

using Lines = std::vector<std::string>;

// Both the ASCII bar and the full-width bar split choices, as do CR LF, CR alone and LF alone. A
// break at the very end adds no empty choice.
TEST(DialogAnswers, ChoicesSplitAtBarsAndLineBreaks) {
    EXPECT_EQ(splitChoices("A｜B|C"), (Lines{"A", "B", "C"}));
    EXPECT_EQ(splitChoices("A\r\nB\rC\nD\r\n"), (Lines{"A", "B", "C", "D"}));
    EXPECT_EQ(splitChoices(""), Lines{});
    // "ポ" ends in the byte of "|", "ソ" in that of "\": neither splits
    EXPECT_EQ(splitChoices("ポテト|ソース"), (Lines{"ポテト", "ソース"}));
    // an empty choice between two bars stays
    EXPECT_EQ(splitChoices("A||B"), (Lines{"A", "", "B"}));
}

TEST(DialogAnswers, ButtonsAreTrimmedLinesAtMostFifty) {
    // A text of only blanks and breaks gives no buttons, and the lines that remain come back
    // trimmed.
    EXPECT_EQ(buttonChoices("  \r\n"), Lines{});
    EXPECT_EQ(buttonChoices("\r\nはい\r\nいいえ\r\n"), (Lines{"はい", "いいえ"}));
    std::string sixty;
    for (int i = 1; i <= 60; ++i) sixty += std::to_string(i) + "\n";
    // Sixty lines keep only the first kMostButtons (50), so the last button kept is "50".
    Lines fifty = buttonChoices(sixty);
    ASSERT_EQ(fifty.size(), kMostButtons);
    EXPECT_EQ(fifty.back(), "50");
}

TEST(DialogAnswers, TypedAnswers) {
    struct Case {
        const char* line;
        bool withCancel;
        int answer;
    } cases[] = {{"Y", false, 1}, {" yes ", false, 1}, {"はい", false, 1},      {"1", true, 1},
                 {"N", false, 0}, {"いいえ", true, 0}, {"0", false, 0},         {"c", false, -1},
                 {"c", true, 2},  {"2", true, 2},      {"キャンセル", true, 2}, {"", true, -1}};
    // An answer that is not recognised gives -1. "c" is unrecognised without a cancel choice and
    // gives 2 with one.
    for (const Case& k : cases) EXPECT_EQ(readYesNo(k.line, k.withCancel), k.answer) << k.line;
    Lines items{"赤", "青", "10"};
    // A number picks by 1-based place: "2" is the second item, index 1.
    EXPECT_EQ(pickItem("2", items), 1);
    EXPECT_EQ(pickItem("青", items), 1);
    // Places outside 1..3, here 4 and 0, pick nothing.
    EXPECT_EQ(pickItem("4", items), -1);
    EXPECT_EQ(pickItem("0", items), -1);
    // a number picks by place before an item of that text
    EXPECT_EQ(pickItem("10", items), 2);
    // "3" is the third place, index 2. In contrast, "10" above has no tenth place and falls back
    // to the item whose text is "10".
    EXPECT_EQ(pickItem("3", items), 2);
}

TEST(DialogAnswers, FormsOfNamedValues) {
    // A first line starting with ";" supplies the two column titles and is no item, and the blank
    // line is skipped, which leaves 9 items. After "=", "?c" marks a colour, "?(a|b)v" a pick list
    // with initial value v, "?f(filter)" a file, "?e" a number and "?s" Japanese text.
    DialogForm f = parseForm(
        ";名前=内容\r\n色=?c255\r\n大きさ=?(大|中|小)中\r\n絵=?f(画像|*.png)a.png\r\n"
        "文書=?fb.txt\r\n数= ?e 12\r\n題=?s表\r\n\r\nただ=x=y\r\n鍵だけ\r\n選び=?(甲|乙\r\n");
    EXPECT_EQ(f.keyTitle, "名前");
    EXPECT_EQ(f.valueTitle, "内容");
    ASSERT_EQ(f.items.size(), 9u);
    using E = DialogItem::Editor;
    EXPECT_EQ(f.items[0].editor, E::Colour);
    EXPECT_EQ(f.items[0].value, "255");
    EXPECT_EQ(f.items[1].editor, E::Choice);
    EXPECT_EQ(f.items[1].choices, (Lines{"大", "中", "小"}));
    EXPECT_EQ(f.items[1].value, "中");
    EXPECT_EQ(f.items[2].filter, "画像|*.png");
    EXPECT_EQ(f.items[2].value, "a.png");
    // "?f" with no parenthesised filter falls back to the all-files filter.
    EXPECT_EQ(f.items[3].filter, "全てのファイル(*.*)|*.*");
    EXPECT_EQ(f.items[3].value, "b.txt");
    EXPECT_EQ(f.items[4].editor, E::Number);
    // The blank between "=" and "?e" is dropped, but the one after "?e" stays in the value.
    EXPECT_EQ(f.items[4].value, " 12");
    EXPECT_EQ(f.items[5].editor, E::Japanese);
    // split at the first "="
    EXPECT_EQ(f.items[6].key, "ただ");
    EXPECT_EQ(f.items[6].value, "x=y");
    EXPECT_EQ(f.items[7].key, "鍵だけ");
    EXPECT_EQ(f.items[7].value, "");
    // an unclosed pick list: all choices, no initial value
    EXPECT_EQ(f.items[8].choices, (Lines{"甲", "乙"}));
    EXPECT_EQ(f.items[8].value, "");

    DialogForm plain = parseForm("a=1");
    // Without a ";" title line, the key column is titled 項目.
    EXPECT_EQ(plain.keyTitle, "項目");
    // Setting a value needs a key already in the form and an "=". The split is at the first "=",
    // so the value of a becomes "2=3".
    EXPECT_TRUE(setFormValue(plain, "a=2=3"));
    EXPECT_FALSE(setFormValue(plain, "b=1"));
    EXPECT_FALSE(setFormValue(plain, "a"));
    EXPECT_EQ(formText(plain), "a=2=3\r\n");
}

TEST(DialogAnswers, FileFilters) {
    // A bare extension, with or without its dot, becomes a two-entry filter of that type plus all
    // files. A text that already holds a bar is kept as given.
    EXPECT_EQ(fileFilter("txt"), "txt 形式(*.txt)|*.txt|全て(*.*)|*.*");
    EXPECT_EQ(fileFilter(".csv"), "csv 形式(*.csv)|*.csv|全て(*.*)|*.*");
    EXPECT_EQ(fileFilter("画像|*.png;*.jpg"), "画像|*.png;*.jpg");
    EXPECT_EQ(defaultExtension("txt 形式(*.txt)|*.txt|全て(*.*)|*.*"), "txt");
    // The extension is what follows the first "*." of the pattern field, so a list of patterns
    // keeps the tail "png;*.jpg". A text with no pattern gives an empty extension.
    EXPECT_EQ(defaultExtension("画像|*.png;*.jpg"), "png;*.jpg");
    EXPECT_EQ(defaultExtension("全て"), "");
}

TEST(DialogAnswers, FontDescriptions) {
    struct Case {
        FontChoice font;
        const char* text;
    } cases[] = {
        {{"ゴシック", true, true, false, 12}, "ゴシック|太字傾斜|12"},
        {{"ゴシック", false, false, false, 12}, "ゴシック||12"},
        {{"明朝", false, false, true, 0}, "明朝|下線"},
        {{"明朝", false, false, false, 0}, "明朝"},
    };
    // The description is name|style|size. The size is left out when it is 0, and an empty style
    // still keeps its place between two bars when a size follows.
    for (const Case& k : cases) {
        EXPECT_EQ(describeFont(k.font), k.text);
        FontChoice back = readFont(k.text, 0);
        EXPECT_EQ(describeFont(back), k.text);
    }
    // The second argument to readFont is the size used when the text names none, so "等幅" becomes
    // size 9.
    EXPECT_EQ(describeFont(readFont("等幅", 9)), "等幅||9");
}

TEST(DialogAnswers, Colours) {
    EXPECT_EQ(readColour("255"), 255);
    // A "#" colour is written red, green, blue and comes back with the byte order reversed, so
    // #FF0000 becomes 0x0000FF. A "$" colour keeps its order.
    EXPECT_EQ(readColour("#FF0000"), 0x0000FF);
    EXPECT_EQ(readColour("#123456"), 0x563412);
    EXPECT_EQ(readColour("$123456"), 0x123456);
    // Empty, malformed, negative or above-0xFFFFFF texts give no value.
    for (const char* bad : {"", "#", "#GG0000", "-1", "16777216", "赤", "#1234567"})
        EXPECT_FALSE(readColour(bad).has_value()) << bad;
}

TEST(DialogAnswers, FolderEnds) {
    EXPECT_EQ(withFolderEnd("/tmp"), "/tmp/");
    EXPECT_EQ(withFolderEnd("/tmp/"), "/tmp/");
    EXPECT_EQ(withFolderEnd("C:\\data\\"), "C:\\data\\");
    // "ソ" ends in the byte of "\", which is no separator there
    EXPECT_EQ(withFolderEnd("/ソ"), "/ソ/");
    // An empty folder gets no separator.
    EXPECT_EQ(withFolderEnd(""), "");
}

TEST(DialogAnswers, DialogRectangles) {
    DialogRect r;
    std::string error;
    // Two numbers set left and top, and right and bottom stay 0.
    ASSERT_TRUE(readDialogRect("(100,50)", r, error));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 0);
    ASSERT_TRUE(readDialogRect(" (10, 20, 300, 200) ", r, error));
    EXPECT_EQ(r.bottom, 200);
    // An empty text reads as a rectangle of all zeros.
    ASSERT_TRUE(readDialogRect("", r, error));
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
    EXPECT_FALSE(readDialogRect("(1,2,3,4,5)", r, error));
    EXPECT_EQ(error, "座標の指定エラー。引数が多すぎます。\"(1,2,3,4,5)\"");
    // A part that is not a number fails, and so does one too large for the number type.
    EXPECT_FALSE(readDialogRect("(1,x)", r, error));
    EXPECT_FALSE(readDialogRect("(1,99999999999999999999)", r, error));
}

// A message window's text: cut at a whole character, tabs to columns counted
// in bytes, every kind of line break as CR LF.
TEST(DialogAnswers, AMessageIsCutAndItsTabsAndBreaksAreWrittenOut) {
    // 5000 bytes of "あ" (two bytes each) cut at 4094, never inside a character
    std::string wide;
    for (int i = 0; i < 2500; ++i) wide += "あ";
    // Cutting at 4095 bytes would split a two-byte "あ", so 4094 are kept (2047 characters) and
    // "..." is added: 4097 bytes in all.
    std::string shown = shownMessage(wide, 8);
    EXPECT_EQ(shown.size(), 4094u + 3);
    EXPECT_EQ(shown.substr(4090), "ああ...");
    // one byte before a two-byte character: 4095 bytes kept
    std::string odd = "x" + wide;
    // With the leading "x", 4095 bytes end on a character boundary, so all 4095 are kept.
    EXPECT_EQ(shownMessage(odd, 8).size(), kLongestMessage + 3);
    // A text of exactly the longest length is kept whole, with no "...".
    EXPECT_EQ(shownMessage(std::string(kLongestMessage, 'z'), 8), std::string(kLongestMessage, 'z'));
    struct Case {
        const char* text;
        long long tab;
        const char* shown;
    } cases[] = {
        {"a\tb", 8, "a       b"},
        {"あ\tb", 4, "あ  b"},  // (a double-byte character counts two columns)
        {"a\r\n\tb\n\tc", 2, "a\r\n  b\r\n  c"},
        {"a\n\rb\r\rc\n\nd", 8, "a\r\nb\r\n\r\nc\r\n\r\nd"},
        {"\tx", 0, " x"},  // (below 1: one column)
        {"\tx", -5, " x"},
    };
    // With a tab width of 8, "a" fills column 0, so the tab adds 7 spaces to reach column 8. In
    // the first line-break case, "\n\r" counts as one break, while "\r\r" and "\n\n" are two each.
    for (const Case& k : cases) EXPECT_EQ(shownMessage(k.text, k.tab), k.shown) << k.text;
}

TEST(DialogAnswers, AMessageHigherThanTheWindowKeepsTheLinesThatFit) {
    // With the sizes 10 and 30 all three lines are kept. With 25 two are kept and "..." replaces
    // the rest, and with 9 only "..." is left.
    EXPECT_EQ(fittedMessage("a\r\nb\r\nc", 10, 30), "a\r\nb\r\nc");
    EXPECT_EQ(fittedMessage("a\r\nb\r\nc", 10, 25), "a\r\nb\r\n...");
    EXPECT_EQ(fittedMessage("a\r\nb\r\nc", 10, 9), "...");
    // With zeros for both sizes, the text comes back as it is.
    EXPECT_EQ(fittedMessage("abc", 0, 0), "abc");
}
