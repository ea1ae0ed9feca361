// A small tolerant reader and writer of XML and HTML text in Shift-JIS.
//
// A document is a tree under a root element named "XMLDocument"; its top-level
// elements and texts are the root's children. Reading never recurses and never
// fails on odd markup except for the few faults named by EMXmlParser; writing
// escapes what must be escaped, so a value read back after writing is the value
// written. Names are compared ignoring ASCII case (never inside a two-byte
// character), and paths are element names separated by "\".
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pola::xml {

// A document that cannot be read: the message is the one shown to the script.
class EMXmlParser : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Attribute {
    std::string name;
    std::string value;
};

struct Node {
    enum Kind : uint8_t { Element = 1, Text = 3 };
    Kind kind = Element;
    Node* parent = nullptr;
    std::string name;   // element name (empty for text)
    std::string value;  // text content (text nodes)
    std::vector<Node*> children;
    std::vector<Attribute> attributes;
    bool isElement() const { return kind == Element; }
};

class Document {
  public:
    Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads a whole text in place of what the document held (throws
    // EMXmlParser). A text that does not begin with an XML declaration is read
    // as HTML.
    void parse(std::string_view text);
    // The document written out: the declaration line (not for HTML), then
    // every top-level node; lines end with CR LF.
    std::string text() const;

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }
    bool htmlMode() const { return html_; }
    const std::string& version() const { return version_; }

    // New nodes appended to parent's children.
    Node* addElement(Node* parent, std::string name);
    Node* addText(Node* parent, std::string value);

    // The first element along the path (each component the first child element
    // of that name); null when one is missing or the path names nothing.
    Node* findFirst(std::string_view path);
    // Every element the path reaches, trying all children of each match, in
    // document order.
    std::vector<Node*> findAll(std::string_view path);
    // The element along the path, creating missing ones (named as written);
    // the root itself for a path that names nothing.
    Node* createPath(std::string_view path);
    // The paths of all leaf nodes, each followed by CR LF; a text node adds
    // an empty last component, so an element holding text ends in "\".
    std::string leafPaths() const;

  private:
    Node* newNode(Node* parent, Node::Kind kind);
    std::vector<std::unique_ptr<Node>> pool_;  // owns every node: no recursive freeing
    Node* root_;
    std::string version_ = "1.0";
    bool html_ = false;
};

// One node written as text: an element with no children as "<n/>", one whose
// only child is a text inline as "<n>text</n>" (no line break), any other
// element over several lines with its children indented by tabs.
std::string writeNode(const Node& node);

// The components of a path, split at "\" (never the second half of a
// character); empty components are dropped.
std::vector<std::string> splitPath(std::string_view path);
// Whether a text may stand as an element or attribute name when written.
bool isValidName(std::string_view name);
// Names compared ignoring ASCII case; bytes of two-byte characters compare as they are.
bool sameName(std::string_view a, std::string_view b);

// Entity handling: the five predefined entities and character references that
// have a Shift-JIS form are decoded; anything else is kept as written.
std::string decodeEntities(std::string_view s);
// & < > escaped (and " for attribute values).
std::string escapeText(std::string_view s, bool attribute);

}  // namespace pola::xml
