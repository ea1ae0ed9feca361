// The window messages scripts send to their parts: reading the message text,
// and what each emulated message does to a part and gives back.
#include "gui/window_messages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pola;
using namespace pola::winmsg;

// Commas split the text into message, wParam and lParam, read after full-width characters become
// ASCII and spaces are trimmed; "$" starts hex. A field that is not a number gives 0, and a third
// field that is not a number becomes the variable name, commas and all.
TEST(WindowMessages, MessageTextsAreRead) {
    struct Case {
        const char* text;
        long long message, wParam, lParam;
        const char* variable;
    };
    const Case cases[] = {
        {"13,256,s", 13, 256, 0, "s"},
        {"１３，２５６，ｓ", 13, 256, 0, "s"},  // full width
        {" 177 , 2 , 5 ", 177, 2, 5, ""},
        {"$B1,$10,$ff", 177, 16, 255, ""},
        {"177,0,-1", 177, 0, -1, ""},
        {"14", 14, 0, 0, ""},
        {"", 0, 0, 0, ""},
        {"abc,xyz", 0, 0, 0, ""},            // not numbers: 0
        {"12,0,  名前 ", 12, 0, 0, "名前"},  // a variable, trimmed
        {"12,0,a,b", 12, 0, 0, "a,b"},       // the rest is lParam's
        {"12,0,", 12, 0, 0, ""},             // empty: 0, no variable
    };
    for (const Case& c : cases) {
        MessageText m = parseMessageText(c.text);
        EXPECT_EQ(m.message, c.message) << c.text;
        EXPECT_EQ(m.wParam, c.wParam) << c.text;
        EXPECT_EQ(m.lParam, c.lParam) << c.text;
        EXPECT_EQ(m.variable, c.variable) << c.text;
    }
}

// The result is at most n bytes and never splits a two-byte character. For n = 2, the bytes 61 82
// would cut あ (82 A0) in half, so only "a" is kept. A count of zero or less gives the empty text.
TEST(WindowMessages, ClippedKeepsWholeCharacters) {
    const std::string text = "aあb";  // 61, 82 A0, 62
    EXPECT_EQ(clipped(text, 0), "");
    EXPECT_EQ(clipped(text, -5), "");
    EXPECT_EQ(clipped(text, 1), "a");
    EXPECT_EQ(clipped(text, 2), "a");  // never half of あ
    EXPECT_EQ(clipped(text, 3), "aあ");
    EXPECT_EQ(clipped(text, 100), text);
}

namespace {

// A part: its text, selection, items and cursor, and what was asked of it.
class FakePart : public MessageTarget {
  public:
    explicit FakePart(Family f) : family_(f) {}
    Family family() const override { return family_; }
    std::string text() override { return text_; }
    void setText(const std::string& t) override { text_ = t; }
    void selection(long long& s, long long& l) override {
        s = start_;
        l = length_;
    }
    void select(long long s, long long l) override {
        start_ = s;
        length_ = l;
    }
    // Only the text asked for is recorded; text_ is left as it was.
    void replaceSelection(const std::string& t) override { replaced_ = t; }
    long long itemCount() override { return static_cast<long long>(items_.size()); }
    long long cursor() override { return cursor_; }
    void setCursor(long long i) override { cursor_ = i; }
    void close() override { closed_ = true; }

    // replaced_ starts as "(none)" so a test can tell that no replacement was asked for. cursor_
    // starts at -1, the value the list cases expect when no item is chosen.
    Family family_;
    std::string text_, replaced_ = "(none)";
    long long start_ = 0, length_ = 0, cursor_ = -1;
    std::vector<std::string> items_;
    bool closed_ = false;
};

// Parses and sends in one step. var and wrote go straight through, so send can fill the named
// variable and report whether it did.
long long sendText(const char* text, MessageTarget& t, std::string& var, bool& wrote) {
    return send(parseMessageText(text), t, var, wrote);
}

}  // namespace

TEST(WindowMessages, TextMessages) {
    using F = MessageTarget::Family;
    FakePart edit(F::Edit);
    edit.text_ = "こんにちは";  // 10 bytes
    std::string var = "xxxxxxxxxxxxxxxxxxxxxxxxx";
    bool wrote = false;
    // Message 14 gives the length in bytes, not in characters, and writes no variable.
    EXPECT_EQ(sendText("14,0,0", edit, var, wrote), 10);
    EXPECT_FALSE(wrote);
    // at most wParam - 1 bytes, whole characters; the variable holds just that
    EXPECT_EQ(sendText("13,6,v", edit, var, wrote), 4);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(var, "こん");
    var = "";
    EXPECT_EQ(sendText("13,1000,v", edit, var, wrote), 10);
    EXPECT_EQ(var, "こんにちは");
    // no variable, or no room: nothing written
    EXPECT_EQ(sendText("13,100,0", edit, var, wrote), 0);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(sendText("13,0,v", edit, var, wrote), 0);
    EXPECT_FALSE(wrote);
    var = "新しい";
    // Message 12 sets the part's text from the variable that lParam names. An lParam of 0 sets the
    // empty text.
    EXPECT_EQ(sendText("12,0,v", edit, var, wrote), 1);
    EXPECT_EQ(edit.text_, "新しい");
    EXPECT_EQ(sendText("12,0,0", edit, var, wrote), 1);
    EXPECT_EQ(edit.text_, "");
    EXPECT_EQ(sendText("12,0,1234", edit, var, wrote), 0);  // an address means nothing here
    // a caption has a text; a list has none
    FakePart label(F::Caption), list(F::List);
    label.text_ = list.text_ = "abc";
    EXPECT_EQ(sendText("14", label, var, wrote), 3);
    EXPECT_EQ(sendText("14", list, var, wrote), 0);
    EXPECT_EQ(sendText("13,10,v", list, var, wrote), 0);
    EXPECT_FALSE(wrote);
}

TEST(WindowMessages, SelectionMessages) {
    using F = MessageTarget::Family;
    FakePart edit(F::Edit);
    edit.text_ = "abcdef";
    std::string var;
    bool wrote = false;
    // Message 177 selects from wParam to lParam as a start and a length. Here 1 and 3 give start 1
    // and length 2.
    EXPECT_EQ(sendText("177,1,3", edit, var, wrote), 1);
    EXPECT_EQ(edit.start_, 1);
    EXPECT_EQ(edit.length_, 2);
    // Message 176 packs the start into the low word and the end into the high word, and writes the
    // end as text into the variable.
    EXPECT_EQ(sendText("176,0,e", edit, var, wrote), 1 + 3 * 65536);
    EXPECT_EQ(var, "3");
    EXPECT_EQ(sendText("177,0,-1", edit, var, wrote), 1);  // all
    EXPECT_EQ(edit.length_, 6);
    // Reversed ends are swapped: 5,2 becomes start 2 and length 3. Ends past the text are clamped
    // to its length of 6.
    EXPECT_EQ(sendText("177,5,2", edit, var, wrote), 1);  // reversed
    EXPECT_EQ(edit.start_, 2);
    EXPECT_EQ(edit.length_, 3);
    EXPECT_EQ(sendText("177,100,200", edit, var, wrote), 1);  // kept inside the text
    EXPECT_EQ(edit.start_, 6);
    EXPECT_EQ(edit.length_, 0);
    var = "XY";
    // Message 194 puts the variable's text in place of the selection and gives 0.
    EXPECT_EQ(sendText("194,0,r", edit, var, wrote), 0);
    EXPECT_EQ(edit.replaced_, "XY");
    FakePart list(F::List);
    EXPECT_EQ(sendText("177,0,-1", list, var, wrote), 0);
}

TEST(WindowMessages, ListAndComboMessages) {
    using F = MessageTarget::Family;
    FakePart list(F::List), combo(F::Combo), edit(F::Edit);
    list.items_ = combo.items_ = {"a", "b", "c"};
    std::string var;
    bool wrote = false;
    struct Case {
        FakePart* part;
        const char* text;
        long long result, cursorAfter;
    };
    // The cases run in order on the same parts, so each one sees the cursor the one before it
    // left. For a list, 395 counts the items, 392 reads the cursor and 390 sets it; an index of 3
    // is out of range and gives -1 with the cursor unchanged. For a combo, 326 counts the items,
    // 334 sets the cursor and 327 reads it.
    const Case cases[] = {
        {&list, "395", 3, -1},      {&list, "392", -1, -1},  {&list, "390,2", 2, 2},
        {&list, "392", 2, 2},       {&list, "390,3", -1, 2}, {&list, "390,-1", -1, -1},
        {&list, "326", 0, -1},      {&combo, "326", 3, -1},  {&combo, "334,1", 1, 1},
        {&combo, "327", 1, 1},      {&combo, "395", 0, 1},   {&edit, "395", 0, -1},
        {&list, "9999,1,2", 0, -1},  // an unknown message gives 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sendText(c.text, *c.part, var, wrote), c.result) << c.text;
        EXPECT_EQ(c.part->cursor_, c.cursorAfter) << c.text;
    }
    // Message 16 closes only a form and gives 0. An edit part is left open.
    FakePart form(F::Form);
    EXPECT_EQ(sendText("16", form, var, wrote), 0);
    EXPECT_TRUE(form.closed_);
    EXPECT_EQ(sendText("16", edit, var, wrote), 0);
    EXPECT_FALSE(edit.closed_);
}
