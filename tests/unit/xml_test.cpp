// The XML reader and writer: tables of documents and what is read from them or
// written back, the faults that are errors, deep documents, and a real XML file
// compared with another XML reader (python3) and checked by xmllint.
#include "library/text/xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pola::xml::Document;
using pola::xml::EMXmlParser;
using pola::xml::Node;

std::string rewritten(const std::string& in) {
    Document d;
    d.parse(in);
    return d.text();
}

// The texts of the elements a path reaches, as the text command gives them.
std::string textsAt(const std::string& in, const std::string& path) {
    Document d;
    d.parse(in);
    std::string out;
    for (const Node* n : d.findAll(path)) {
        for (const Node* c : n->children)
            if (c->kind == Node::Text) out += c->value;
        out += "|";
    }
    return out;
}

std::string attributesAt(const std::string& in, const std::string& path) {
    Document d;
    d.parse(in);
    std::string out;
    if (const Node* n = d.findFirst(path))
        for (const auto& a : n->attributes) out += a.name + "=" + a.value + ";";
    return out;
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";

TEST(Xml, WritesTheTreeItRead) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"<a/>", "<a/>\r\n\r\n"},
        {"<?xml version=\"1.0\"?><a/>", kDecl + "<a/>\r\n\r\n"},
        {"<a><b>x</b><c/></a>", "<a>\r\n\t<b>x</b>\r\n\t<c/>\r\n</a>\r\n\r\n"},
        {"<a>t</a>", "<a>t</a>\r\n"},
        // HTML: lower-cased names, empty br; text around it
        {"<P>one<BR>two</P>", "<p>\r\n\tone\r\n\t<br/>\r\n\ttwo\r\n</p>\r\n\r\n"},
        {"<img src=x><p>a</p>", "<img src=\"x\"/>\r\n\r\n<p>a</p>\r\n"},
        // a line break (or tab) after a tag name ends the name
        {"<a\r\n  k=\"1\"\n\tj='2'/>", "<a k=\"1\" j=\"2\"/>\r\n\r\n"},
        {"<a\n>x</a\n>", "<a>x</a>\r\n"},
        // comments, document types with an internal subset, instructions
        {"<?xml version=\"1.0\"?><!-- <b> > x --><!DOCTYPE a [<!ELEMENT a (#PCDATA)>]>"
         "<?pi x?><a>y</a>",
         kDecl + "<a>y</a>\r\n"},
        {"<a><![CDATA[<x> & y]]></a>", "<a>&lt;x&gt; &amp; y</a>\r\n"},
        // XML mode keeps case; a closing tag of another case closes
        {"<?xml version=\"1.0\"?><Item>v</item><Next/>",
         kDecl + "<Item>v</Item>\r\n<Next/>\r\n\r\n"},
        // an unclosed element is closed by the end; a stray closing tag is ignored
        {"<a><b>x", "<a>\r\n\t<b>x</b>\r\n</a>\r\n\r\n"},
        {"</z><a/>", "<a/>\r\n\r\n"},
        // a closing tag closes the elements left open inside it
        {"<ul><li>a<li>b</ul><p/>",
         "<ul>\r\n\t<li>\r\n\t\ta\r\n\t\t<li>b</li>\r\n\t</li>\r\n</ul>\r\n\r\n<p/>\r\n\r\n"},
        // "<" before a space is text; unquoted values stop only at the tag's end
        {"<a>1 < 2</a>", "<a>1 &lt; 2</a>\r\n"},
        {"<a href=http://x/y/>", "<a href=\"http://x/y\"/>\r\n\r\n"},
        // unclosed tags and broken markup end somewhere defined
        {"<a", "<a/>\r\n\r\n"},
        {"<", "&lt;\r\n\r\n"},
        {"<!--", ""},
        {"<![CDATA[x", "x\r\n\r\n"},
        {"", ""},
        // multi-line text keeps its inner lines as they are (no indentation added)
        {"<a><b/>l1\nl2</a>", "<a>\r\n\t<b/>\r\n\tl1\r\nl2\r\n</a>\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewritten(c.in), c.out) << c.in;
}

TEST(Xml, FindsTextsAndAttributes) {
    struct Case {
        const char* doc;
        const char* path;
        const char* texts;
        const char* attributes;
    } cases[] = {
        {"<a><b>x</b><b>y</b></a>", "a\\b", "x|y|", ""},
        {"<a><b>x</b></a><a><b>z</b></a>", "A\\B", "x|z|", ""},
        {"<a k=\"1\" L='2'><b m=3/></a>", "a", "|", "k=1;L=2;"},
        {"<?xml version=\"1.0\"?><a K=\"1\"><b m=3/></a>", "a\\b", "|", "m=3;"},
        {"<a><b/></a>", "a\\c", "", ""},
        {"<a>x<b/>y</a>", "a", "xy|", ""},
        // entities are decoded, unknown ones kept
        {"<a k=\"&lt;&amp;&gt;&quot;&apos;\">&#65;&#x42;&nbsp;&#x1F600;&amp</a>", "a",
         "AB&nbsp;&#x1F600;&amp|", "k=<&>\"';"},
        {"<a k=\"&#x8868;\">&#34920;</a>", "a", "表|", "k=表;"},
        // names are compared ignoring ASCII case, never inside a character:
        // ア and ッ differ only by the case of their second byte
        {"<ア>1</ア><ッ>2</ッ>", "ッ", "2|", ""},
        {"<表><ソ>x</ソ></表>", "表\\ソ", "x|", ""},
        {"t<a>x</a>", "", "t|", ""},  // the root itself: its top-level text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textsAt(c.doc, c.path), c.texts) << c.doc << " " << c.path;
        EXPECT_EQ(attributesAt(c.doc, c.path), c.attributes) << c.doc << " " << c.path;
    }
}

TEST(Xml, FaultsAreParseErrors) {
    struct Case {
        const char* in;
        const char* message;
    } cases[] = {
        {"<x flag>", "アトリビュートの読み込みで,不正な文字列\"flag\"があります。"},
        {"<a b/>", "アトリビュートの読み込みで,不正な文字列\"b\"があります。"},
        {"<a k=\"v>", "アトリビュート \"k\"の値が\"で終わっていません。"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "Shift_JIS以外の文字は処理できません。"},
        {"</XMLDocument>", "タグが対応していません。</XMLDocument>"},
    };
    for (const Case& c : cases) {
        Document d;
        try {
            d.parse(c.in);
            ADD_FAILURE() << "no error for " << c.in;
        } catch (const EMXmlParser& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    for (const char* ok : {"shift_jis", "Windows-31J", "CP932"}) {
        Document d;
        d.parse(std::string("<?xml version=\"1.0\" encoding=\"") + ok + "\"?><a/>");
        EXPECT_FALSE(d.htmlMode()) << ok;
    }
}

TEST(Xml, ValuesSurviveARoundTrip) {
    const std::string values[] = {
        "a & b < c > d \" e ' f", "&amp; as written", "表ソ能\\x",
        "multi\r\nline",          "<tag attr=\"v\">", "tab\there",
    };
    for (const std::string& v : values) {
        Document d;
        d.parse("<?xml version=\"1.0\"?><r/>");
        Node* e = d.createPath("r\\表\\v");
        ASSERT_NE(e, nullptr);
        d.addText(e, v);
        e->attributes.push_back({"k", v});
        std::string written = d.text();
        EXPECT_EQ(textsAt(written, "r\\表\\v"), v + "|") << written;
        EXPECT_EQ(attributesAt(written, "r\\表\\v"), "k=" + v + ";") << written;
    }
}

TEST(Xml, PathsAndNames) {
    using pola::xml::isValidName;
    using pola::xml::splitPath;
    EXPECT_EQ(splitPath("表\\ソ\\\\x\\"), (std::vector<std::string>{"表", "ソ", "x"}));
    EXPECT_TRUE(splitPath("").empty());
    for (const char* good : {"a", "表", "a-b.c", "_x", "ns:a"})
        EXPECT_TRUE(isValidName(good)) << good;
    for (const char* bad : {"", "a b", "a<b", "1a", "a/", "a&b", "a\"b", "a=b"})
        EXPECT_FALSE(isValidName(bad)) << bad;
    Document d;
    d.parse("<a/>");
    EXPECT_EQ(d.createPath("a\\x y"), nullptr);
    EXPECT_EQ(d.text(), "<a/>\r\n\r\n");  // nothing was created
    EXPECT_NE(d.createPath("A\\b"), nullptr);
    EXPECT_EQ(d.text(), "<a>\r\n\t<b/>\r\n</a>\r\n\r\n");
    d.parse("<a><b>x</b><c/></a>t");
    EXPECT_EQ(d.leafPaths(), "a\\b\\\r\na\\c\r\n\r\n");
}

TEST(Xml, DeepDocumentsNeedNoRecursion) {
    const size_t depth = 100000;
    std::string in;
    for (size_t i = 0; i < depth; ++i) in += "<e k=\"1\">";
    in += "x";
    for (size_t i = 0; i < depth; ++i) in += "</e>";
    Document d;
    d.parse(in);
    std::string path;
    for (size_t i = 0; i < depth; ++i) path += i ? "\\e" : "e";
    auto found = d.findAll(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->children[0]->value, "x");
    EXPECT_EQ(d.findFirst(path), found[0]);
    EXPECT_EQ(d.leafPaths(), path + "\\\r\n");
    std::string out = d.text();
    EXPECT_LT(out.size(), depth * 300);  // the indentation stops growing
    Document again;
    again.parse(out);
    EXPECT_EQ(again.findAll(path).size(), 1u);
    EXPECT_EQ(pola::xml::writeNode(*d.findFirst("e")).size() + 2, out.size());
}

// ---------------------------------------------------------------- a real document

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The country list of the iso-codes package, read by python3's ElementTree and
// by ours (after conversion to Shift-JIS): the same entries and attributes; and
// what we write back is well-formed XML that reads back the same.
TEST(XmlOracle, CountryCodesAgreeWithAnotherReader) {
    const std::string source = "/usr/share/xml/iso-codes/iso_3166-1.xml";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "iso-codes is not installed";
    if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    std::string dir =
        (std::filesystem::temp_directory_path() / ("polante-xml-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    // python: the document in Shift-JIS, and every entry's attributes as
    // name=value lines (characters without a Shift-JIS form become "?")
    std::ofstream(dir + "/oracle.py") << R"PY(
import sys, xml.etree.ElementTree as ET
src, out_dir = sys.argv[1], sys.argv[2]
text = open(src, encoding='utf-8').read()
sj = text.replace('encoding="UTF-8"', 'encoding="Shift_JIS"', 1)
open(out_dir + '/doc.xml', 'wb').write(sj.encode('cp932', errors='replace'))
def dump(root):
    lines = []
    for e in root:
        lines.append('[' + e.tag + ']')
        for k, v in e.attrib.items():
            lines.append(k + '=' + v)
    return '\r\n'.join(lines) + '\r\n'
root = ET.fromstring(text.encode('utf-8'))
open(out_dir + '/expected.txt', 'wb').write(dump(root).encode('cp932', errors='replace'))
if len(sys.argv) > 3:
    back = ET.fromstring(open(sys.argv[3], 'rb').read().decode('cp932').replace(
        'encoding="Shift_JIS"', 'encoding="UTF-8"', 1).encode('utf-8'))
    open(out_dir + '/back.txt', 'wb').write(dump(back).encode('cp932', errors='replace'))
)PY";
    ASSERT_EQ(std::system(("python3 " + dir + "/oracle.py " + source + " " + dir).c_str()), 0);

    Document d;
    d.parse(readAll(dir + "/doc.xml"));
    const Node* top = d.findFirst("iso_3166_entries");
    ASSERT_NE(top, nullptr);
    auto dump = [](const Node& parent) {
        std::string out;
        for (const Node* e : parent.children) {
            out += "[" + e->name + "]\r\n";
            for (const auto& a : e->attributes) out += a.name + "=" + a.value + "\r\n";
        }
        return out;
    };
    std::string expected = readAll(dir + "/expected.txt");
    EXPECT_EQ(dump(*top), expected);
    EXPECT_GT(top->children.size(), 200u);
    size_t entries = 0;
    for (size_t at = 0; (at = expected.find("[iso_3166_entry]", at)) != std::string::npos; ++at)
        ++entries;
    EXPECT_EQ(d.findAll("iso_3166_entries\\iso_3166_entry").size(), entries);

    // written back: well-formed for xmllint, and the same for python
    std::string written = d.text();
    std::ofstream(dir + "/written.xml", std::ios::binary) << written;
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout " + dir + "/written.xml").c_str()), 0);
    }
    ASSERT_EQ(std::system(("python3 " + dir + "/oracle.py " + source + " " + dir + " " + dir +
                           "/written.xml")
                              .c_str()),
              0);
    EXPECT_EQ(readAll(dir + "/back.txt"), expected);
    std::filesystem::remove_all(dir);
}

// Values with every character that needs escaping, written by us, are read
// the same by python3 and accepted by xmllint.
TEST(XmlOracle, EscapedValuesReadTheSameElsewhere) {
    if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    Document d;
    d.parse("<?xml version=\"1.0\"?><r/>");
    Node* e = d.createPath("r\\表");
    d.addText(e, "a & b < c > \" ' 能");
    e->attributes.push_back({"k", "x\"y & <z> '\tw\r\nv"});
    std::string dir =
        (std::filesystem::temp_directory_path() / ("polante-xmlesc-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/w.xml", std::ios::binary) << d.text();
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout " + dir + "/w.xml").c_str()), 0);
    }
    std::string cmd =
        "python3 -c \"import sys,xml.etree.ElementTree as ET;"
        "r=ET.fromstring(open(sys.argv[1],'rb').read().decode('cp932').replace("
        "'Shift_JIS','UTF-8').encode());e=r[0];"
        "open(sys.argv[2],'wb').write((e.text+'|'+e.get('k')).encode('cp932'))\" " +
        dir + "/w.xml " + dir + "/r.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readAll(dir + "/r.txt"), "a & b < c > \" ' 能|x\"y & <z> '\tw\r\nv");
    std::filesystem::remove_all(dir);
}

}  // namespace
