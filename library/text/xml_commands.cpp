// The XML commands. Each reads its document afresh (library/text/xml.h), finds
// or changes what the path names, and leaves its answer in それ; the commands
// that change something leave the whole document, written again.
#include <string>
#include <vector>

#include "core/command.h"
#include "core/csvdb.h"
#include "core/sjis.h"
#include "library/text/xml.h"

namespace pola {

namespace {

// A path for a command that creates what it names: it must name an element.
std::string creatablePath(CommandCall& c, size_t i) {
    std::string path = c.text(i);
    if (xml::splitPath(path).empty()) c.argumentError();
    return path;
}

xml::Node* createOrFail(CommandCall& c, xml::Document& doc, std::string_view path) {
    xml::Node* at = doc.createPath(path);
    if (!at) c.argumentError();  // a missing element whose name cannot be written
    return at;
}

// The document text, the path ("?の,?を").
void cmdTextGet(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    std::string out;
    for (const xml::Node* n : doc.findAll(c.text(1))) {
        for (const xml::Node* child : n->children)
            if (child->kind == xml::Node::Text) out += child->value;
        out += "\r\n";
    }
    c.setText(trimBlanks(out));
}

// The document text, the path, the new text ("?の,?に,?を").
void cmdTextSet(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    std::string path = creatablePath(c, 1);
    std::string value = c.text(2);
    xml::Node* at = createOrFail(c, doc, path);
    xml::Node* text = nullptr;
    for (xml::Node* child : at->children)
        if (child->kind == xml::Node::Text) {
            text = child;
            break;
        }
    if (text)
        text->value = std::move(value);
    else
        doc.addText(at, std::move(value));
    c.setText(doc.text());
}

// The document text, the path ("?の,?を").
void cmdAttributesGet(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    std::string out;
    if (const xml::Node* n = doc.findFirst(c.text(1)))
        for (const xml::Attribute& a : n->attributes) out += a.name + "=" + a.value + "\r\n";
    c.setText(std::move(out));
}

// The document text, the path, lines of name=value ("?の,?に,?を").
void cmdAttributesSet(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    std::string path = creatablePath(c, 1);
    std::vector<xml::Attribute> attributes;
    for (const std::string& line : splitLines(c.text(2))) {
        if (line.empty()) continue;
        size_t eq = line.find('=');  // "=" is never the second half of a character
        xml::Attribute a{line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1)};
        if (!xml::isValidName(a.name)) c.argumentError();
        bool replaced = false;
        for (xml::Attribute& old : attributes)
            if (xml::sameName(old.name, a.name)) {
                old.value = std::move(a.value);
                replaced = true;
                break;
            }
        if (!replaced) attributes.push_back(std::move(a));
    }
    xml::Node* at = createOrFail(c, doc, path);
    at->attributes = std::move(attributes);
    c.setText(doc.text());
}

// The document text, the path ("?から,?の").
void cmdCutOut(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    const xml::Node* n = doc.findFirst(c.text(1));
    c.setText(n ? xml::writeNode(*n) : std::string());
}

// The document text ("?を").
void cmdLeafPaths(CommandCall& c) {
    xml::Document doc;
    doc.parse(c.text(0));
    c.setText(doc.leafPaths());
}

const CommandEntry kCommands[] = {
    {"XMLテキストデータ取得", cmdTextGet},
    {"XMLテキストデータ設定", cmdTextSet},
    {"XML属性データ取得", cmdAttributesGet},
    {"XML属性データ設定", cmdAttributesSet},
    {"XML切り出し", cmdCutOut},
    {"XMLパス形式で取得", cmdLeafPaths},
};

}  // namespace

extern const CommandFamily xmlCommands{"xml", kCommands};

}  // namespace pola
