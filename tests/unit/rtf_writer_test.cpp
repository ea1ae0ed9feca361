// The rich text writer: runs of styled text to a document whose font and
// colour tables and escapes a reader takes back as they were.
#include "gui/rtf_writer.h"

#include <gtest/gtest.h>

using namespace pola;

namespace {

const std::string kHead = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl";

}  // namespace

TEST(RtfWriter, RunsMakeTablesAndGroups) {
    struct Case {
        const char* what;
        std::vector<rtf::Run> runs;
        std::string expected;
    };
    const Case cases[] = {
        {"one plain run",
         {{"abc", "Arial", 10, 0, 0}},
         kHead + "{\\f0\\fnil\\fcharset128 Arial;}}\n{\\colortbl;\\red0\\green0\\blue0;}\n"
                 "\\pard {\\f0\\fs20\\cf1 abc}}\n"},
        {"fonts and colours are listed once, in order of use; styles in the group",
         {{"a", "F1", 9, 0x0000FF, 1},
          {"b", "F2", 12, 0x00FF00, 2 | 4},
          {"c", "F1", 9, 0x0000FF, 8}},
         kHead + "{\\f0\\fnil\\fcharset128 F1;}{\\f1\\fnil\\fcharset128 F2;}}\n"
                 "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\n"
                 "\\pard {\\f0\\fs18\\cf1\\b a}{\\f1\\fs24\\cf2\\i\\ul b}{\\f0\\fs18\\cf1\\strike "
                 "c}}\n"},
        {"escapes and line breaks",
         {{"a\\b{c}\r\nd\re\nf\tg", "F", 9, 0, 0}},
         kHead + "{\\f0\\fnil\\fcharset128 F;}}\n{\\colortbl;\\red0\\green0\\blue0;}\n"
                 "\\pard {\\f0\\fs18\\cf1 a\\\\b\\{c\\}\\par\nd\\par\ne\\par\nf\\tab g}}\n"},
        // "ソ" is 83 5C, "｛" 81 6F, half-width "ｱ" B1: every byte above 7F is escaped,
        // so the "\" inside ソ is never taken for an escape
        {"double-byte text and its font name",
         {{"ソ｛ｱ", "ＭＳ ゴシック", 9, 0, 0}},
         kHead + "{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 "
                 "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\n"
                 "{\\colortbl;\\red0\\green0\\blue0;}\n"
                 "\\pard {\\f0\\fs18\\cf1 \\'83\\'5c\\'81\\'6f\\'b1}}\n"},
        {"no runs: an empty document with one font",
         {},
         kHead + "{\\f0\\fnil\\fcharset128 ;}}\n{\\colortbl;}\n\\pard }\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(rtf::write(c.runs), c.expected) << c.what;
}

TEST(RtfWriter, GroupsStayBalancedWhateverTheText) {
    // every byte value, and a lead byte cut off at the end
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    all += "\x82";
    std::string doc = rtf::write({{all, "{;}\\", 9, 0, 0}});
    int depth = 0;
    for (size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] == '\\') {
            ++i;
            continue;
        }
        if (doc[i] == '{') ++depth;
        if (doc[i] == '}') --depth;
        ASSERT_GE(depth, 0) << i;
    }
    EXPECT_EQ(depth, 0);
    for (unsigned char ch : doc) EXPECT_LT(ch, 0x80);
}
