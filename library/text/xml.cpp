/*
 * Parses Shift-JIS XML or loose HTML text into a Document tree of pooled Nodes, and writes the
 * tree back as tab-indented text with CR LF breaks. Document::parse first makes every line break
 * CR LF. A Parser then reads an optional XML declaration, which chooses XML or HTML mode, and
 * walks the text once: each tag becomes an element or a step back up the tree, and each run of
 * text becomes a text node. Paths are element names separated by backslashes and compared with
 * ASCII case folded; findFirst, findAll and createPath walk them down from the root. Writing uses
 * an explicit stack instead of recursion, so a deep tree does not deepen the call stack.
 */
#include "library/text/xml.h"

#include <algorithm>
#include <cstring>

#include "core/sjis.h"

namespace pola::xml {

namespace {

// Indentation stops growing past this depth, so that the text of a deeply
// nested document stays proportional to its size.
constexpr size_t kMaxIndent = 128;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters made lower case, outside two-byte characters.
std::string lowerName(std::string_view s) {
    // Steps by whole characters, so a second byte of a two-byte character that falls in 'A'-'Z' is
    // left alone; only one-byte characters are folded.
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t n = charLen(out.data() + i, out.data() + out.size());
        if (n == 1) out[i] = foldAscii(out[i]);
        i += n;
    }
    return out;
}

bool startsWith(std::string_view s, size_t pos, std::string_view prefix) {
    // Expects pos to be no greater than s.size(), or the subtraction wraps.
    return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

// Every line break as CR LF.
std::string crlfBreaks(std::string_view s) {
    // A CR LF pair, a lone CR and a lone LF each become one CR LF: a LF b CR LF c CR d gives a CR
    // LF b CR LF c CR LF d. The reserve leaves 1/32 extra for breaks that grow.
    std::string out;
    out.reserve(s.size() + s.size() / 32);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A tag as read, before it touches the tree: a closing tag keeps its leading '/' in name, and a
// "/>" or "?>" ending is appended to name, so "<br />" gives "br/" and "<?xml ...?>" gives
// "?xml?".
struct Tag {
    std::string name;
    std::vector<Attribute> attributes;
};

// Reads one text into doc_ in a single forward pass; s_ is a view, so the text must outlive the
// parser, and pos_ is the byte offset of the next unread character.
class Parser {
  public:
    Parser(Document& doc, std::string_view s) : doc_(doc), s_(s) {}

    // Decides the mode: unless an XML declaration is the first markup after leading space, the
    // text counts as HTML.
    void run(std::string& version, bool& html) {
        skipSpace();
        html = true;
        if (startsWith(s_, pos_, "<?")) {
            // Only the '<' is skipped: readTag reads "?xml" as the name and the closing "?>" adds
            // a trailing '?', so a declaration is recognized as "?xml?" in any letter case.
            ++pos_;
            Tag t = readTag();
            if (lowerName(t.name) == "?xml?") {
                html = false;
                for (const Attribute& a : t.attributes) {
                    if (sameName(a.name, "version")) version = a.value;
                    // An encoding that is not a Shift-JIS name is refused; a declaration without
                    // an encoding attribute passes.
                    if (sameName(a.name, "encoding") && !isShiftJis(a.value))
                        throw EMXmlParser("Shift_JIS以外の文字は処理できません。");
                }
            }
        }
        // In HTML mode the scan restarts at the top, so a leading "<?" that is not a declaration
        // is read again by body and skipped there; in XML mode body goes on after the declaration.
        if (html) pos_ = 0;
        body();
    }

  private:
    // Compared with sameName, so "SHIFT_JIS" and "Shift_JIS" both pass.
    static bool isShiftJis(std::string_view enc) {
        for (std::string_view name :
             {"shift_jis", "shift-jis", "sjis", "x-sjis", "windows-31j", "cp932", "ms932"})
            if (sameName(enc, name)) return true;
        return false;
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    // Returns '\0' past the end, so the tests in readTag fail there instead of reading out of
    // range.
    char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    void skipSpace() {
        while (!atEnd() && isSpace(s_[pos_])) ++pos_;
    }
    // Moves past the next occurrence of end (to the end of the text when there is none).
    void skipPast(std::string_view end) {
        size_t at = s_.find(end, pos_);
        pos_ = at == std::string_view::npos ? s_.size() : at + end.size();
    }
    void takeChar(std::string& into) {
        // Copies one whole character, one or two bytes as charLen reports, so a name never splits
        // a two-byte character.
        size_t n = charLen(s_.data() + pos_, s_.data() + s_.size());
        into.append(s_.data() + pos_, n);
        pos_ += n;
    }
    // "/>" or "?>" ahead: the end of a tag.
    bool atTagClose() const { return (peek() == '/' || peek() == '?') && peek(1) == '>'; }

    void body() {
        // current is the open element that new nodes go under; it starts at the root and moves
        // with each tag that apply handles.
        Node* current = &doc_.root();
        while (true) {
            skipSpace();
            if (atEnd()) return;
            // A '<' opens markup only when a non-space character follows it; in "a < b", and for a
            // '<' as the last byte, it stays text.
            if (s_[pos_] == '<' && pos_ + 1 < s_.size() && !isSpace(s_[pos_ + 1])) {
                if (startsWith(s_, pos_, "<!--")) {
                    pos_ += 4;
                    skipPast("-->");
                } else if (startsWith(s_, pos_, "<![CDATA[")) {
                    pos_ += 9;
                    size_t end = s_.find("]]>", pos_);
                    if (end == std::string_view::npos) end = s_.size();
                    // CDATA content is trimmed but not entity-decoded; an unclosed section runs to
                    // the end of the text, and the min keeps pos_ in range then.
                    std::string_view text = trimBlanksView(s_.substr(pos_, end - pos_));
                    if (!text.empty()) doc_.addText(current, std::string(text));
                    pos_ = std::min(s_.size(), end + 3);
                } else if (startsWith(s_, pos_, "<!")) {
                    skipDeclaration();
                } else if (startsWith(s_, pos_, "<?")) {
                    pos_ += 2;
                    skipPast("?>");
                } else {
                    ++pos_;
                    // Only the '<' is skipped; readTag starts at the name.
                    current = apply(readTag(), current);
                }
            } else {
                readText(current);
            }
        }
    }

    // A document type or other "<!" markup: up to its ">", past quoted parts
    // and a bracketed internal subset.
    void skipDeclaration() {
        // Brackets are counted and a ']' at depth zero is ignored; a '>' inside quotes or inside
        // the internal subset does not end the declaration, and an unclosed one runs to the end of
        // the text.
        pos_ += 2;
        int depth = 0;
        char quote = 0;
        while (!atEnd()) {
            char c = s_[pos_++];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0) --depth;
            } else if (c == '>' && depth == 0) {
                return;
            }
        }
    }

    // Text up to the next tag ("<" before a space is text).
    void readText(Node* current) {
        size_t start = pos_;
        // The search starts one byte on, so a text that begins with a '<' read as text is not
        // taken as its own end, and pos_ always advances.
        size_t at = pos_ + 1;
        while (true) {
            at = s_.find('<', at);
            // A '<' followed by a space, or as the last byte, is passed over as text and the
            // search goes on.
            if (at == std::string_view::npos || (at + 1 < s_.size() && !isSpace(s_[at + 1]))) break;
            ++at;
        }
        pos_ = at == std::string_view::npos ? s_.size() : at;
        std::string_view text = trimBlanksView(s_.substr(start, pos_ - start));
        // Text is trimmed, then decoded; a run of blanks alone adds no node.
        if (!text.empty()) doc_.addText(current, decodeEntities(text));
    }

    // A tag after its "<", through its ">" (or up to a "<" or the end of the
    // text when it is never closed).
    Tag readTag() {
        Tag t;
        // The name runs to '>', '<' or a space, a whole character at a time; a '/' or '?' right
        // before '>' joins it, as in "br/".
        while (!atEnd() && s_[pos_] != '>' && s_[pos_] != '<' && !isSpace(s_[pos_]))
            takeChar(t.name);
        if (!atEnd() && s_[pos_] == '>') {
            ++pos_;
            return t;
        }
        // A name starting with '!' ends at the next '>' without any attributes being read.
        if (!t.name.empty() && t.name[0] == '!') {
            skipPast(">");
            return t;
        }
        while (true) {
            skipSpace();
            // An unclosed tag ends at the next '<' or at the end of the text, with what has been
            // read so far; body goes on from there.
            if (atEnd() || peek() == '<') return t;
            if (peek() == '>') {
                ++pos_;
                return t;
            }
            std::string name;
            // A lone '/' or '?' is read as a one-character name so that, having no '=', it is
            // appended to the tag name as a closing mark.
            if (peek() == '/' || peek() == '?') {
                name = s_[pos_++];
            } else {
                while (!atEnd() && !isSpace(peek()) && peek() != '=' && peek() != '>' &&
                       peek() != '<' && !atTagClose())
                    takeChar(name);
            }
            skipSpace();
            if (peek() != '=') {
                if (name == "/" || name == "?") {
                    t.name += name;
                    continue;
                }
                // Any other name that is not followed by '=' is an error: attributes without
                // values are not accepted.
                throw EMXmlParser("アトリビュートの読み込みで,不正な文字列\"" + name +
                                  "\"があります。");
            }
            ++pos_;
            skipSpace();
            std::string value;
            char q = peek();
            if (q == '"' || q == '\'') {
                // The value ends at the next quote of the same kind, so the other kind may appear
                // inside it; entities are decoded, so "&quot;" yields a quote.
                size_t end = s_.find(q, pos_ + 1);
                if (end == std::string_view::npos)
                    throw EMXmlParser("アトリビュート \"" + name +
                                      "\"の値が\"で終わっていません。");
                value = decodeEntities(s_.substr(pos_ + 1, end - pos_ - 1));
                pos_ = end + 1;
            } else {
                // An unquoted value runs to a space, '>', '<' or a tag end, a whole character at a
                // time.
                size_t start = pos_;
                while (!atEnd() && !isSpace(peek()) && peek() != '>' && peek() != '<' &&
                       !atTagClose())
                    pos_ += charLen(s_.data() + pos_, s_.data() + s_.size());
                value = decodeEntities(s_.substr(start, pos_ - start));
            }
            t.attributes.push_back({std::move(name), std::move(value)});
        }
    }

    // Applies a tag to the tree; returns the element that is current after it.
    Node* apply(Tag t, Node* current) {
        // A tag with an empty name, as from "<>", changes nothing.
        if (t.name.empty()) return current;
        if (t.name[0] == '/') {
            std::string_view closing = std::string_view(t.name).substr(1);
            // A closing tag at the root is dropped, except one naming the root itself
            // ("XMLDocument"), which is an error.
            if (current == &doc_.root()) {
                if (sameName(closing, current->name))
                    throw EMXmlParser("タグが対応していません。<" + t.name + ">");
                return current;
            }
            // the nearest open element of that name is closed, with those inside it
            for (Node* n = current; n && n != &doc_.root(); n = n->parent)
                if (sameName(closing, n->name)) return n->parent;
            // A closing tag with no open element of that name is ignored.
            return current;
        }
        // In HTML mode element names are stored lower case; closing tags still match either case
        // through sameName.
        std::string name = doc_.htmlMode() ? lowerName(t.name) : std::move(t.name);
        bool empty = false;
        // A trailing '/' marks a self-closing element: "br/" becomes "br" with empty set, and a
        // name that was only "/" becomes empty and is dropped.
        if (name.back() == '/') {
            name.pop_back();
            empty = true;
        }
        if (name.empty()) return current;
        // In HTML mode br, hr, meta and img never take children, even without "/>".
        if (doc_.htmlMode() && (name == "br" || name == "hr" || name == "meta" || name == "img"))
            empty = true;
        Node* e = doc_.addElement(current, std::move(name));
        e->attributes = std::move(t.attributes);
        // A self-closing element leaves current as it was; otherwise the new element becomes
        // current, so the nodes that follow nest inside it.
        return empty ? current : e;
    }

    Document& doc_;
    std::string_view s_;
    size_t pos_ = 0;
};

void indent(std::string& out, size_t depth) {
    out.append(std::min(depth, kMaxIndent), '\t');
}

// Writes '<', the name and each attribute as name="value"; the caller writes the end. Values are
// always in double quotes, so escaping '"' is enough and the apostrophe is left as it is.
void openTag(std::string& out, const Node& n) {
    out += '<';
    out += n.name;
    for (const Attribute& a : n.attributes) {
        out += ' ';
        out += a.name;
        out += "=\"";
        out += escapeText(a.value, true);
        out += '"';
    }
}

// An element whose sole child is text is written on one line.
bool onlyText(const Node& n) {
    return n.children.size() == 1 && n.children[0]->kind == Node::Text;
}

// Writes a node at a depth; a child (not the top node) always ends its lines.
void writeTo(std::string& out, const Node& top) {
    // An element whose closing tag is still owed; depth is the indentation of both its tags.
    struct Frame {
        const Node* node;
        size_t next;  // the next child to write
        size_t depth;
    };
    std::vector<Frame> stack;
    // Writes a node's opening; an element is pushed only when it has more than one child or a
    // child that is not text, and its children then come from the loop below.
    auto visit = [&](const Node& n, size_t depth, bool isTop) {
        indent(out, depth);
        if (n.kind == Node::Text) {
            // Text is escaped for element content, its line breaks made CR LF, and it is ended
            // with a line break; only its first line is indented.
            out += crlfBreaks(escapeText(n.value, false));
            out += "\r\n";
        } else if (n.children.empty()) {
            openTag(out, n);
            out += "/>\r\n";
        } else if (onlyText(n)) {
            openTag(out, n);
            out += '>';
            out += crlfBreaks(escapeText(n.children[0]->value, false));
            out += "</";
            out += n.name;
            out += '>';
            // Only here does the top node not end its line.
            if (!isTop) out += "\r\n";
        } else {
            openTag(out, n);
            out += ">\r\n";
            stack.push_back({&n, 0, depth});
        }
    };
    visit(top, 0, true);
    // Each pass writes one child of the deepest open element or, once it has none left, that
    // element's closing tag: for a holding b and c, it writes <a>, then b and c at depth 1, then
    // </a>.
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->children.size()) {
            const Node& child = *f.node->children[f.next++];
            visit(child, f.depth + 1, false);  // may grow the stack: f is not used after
            continue;
        }
        indent(out, f.depth);
        out += "</";
        out += f.node->name;
        out += ">\r\n";
        stack.pop_back();
    }
}

}  // namespace

// ---------------------------------------------------------------- names and text

bool sameName(std::string_view a, std::string_view b) {
    // Equal lengths are required first, which also keeps b[i] and b[i+1] in range. A two-byte
    // character, as judged from a's lead byte, must match exactly; one-byte characters match with
    // ASCII case folded, so "Item" equals "ITEM".
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        if (isLead(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            i += 2;
        } else {
            if (foldAscii(a[i]) != foldAscii(b[i])) return false;
            ++i;
        }
    }
    return true;
}

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string piece;
    for (size_t i = 0; i < path.size();) {
        size_t n = charLen(path.data() + i, path.data() + path.size());
        if (n == 1 && path[i] == '\\') {
            if (!piece.empty()) parts.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(path.data() + i, n);
        }
        i += n;
    }
    if (!piece.empty()) parts.push_back(std::move(piece));
    return parts;
}

// Rejects an empty name; a first byte that is a digit, '-' or '.'; and any one-byte character that
// is a control, space, DEL, backslash or one of < > & " ' = / ? !. Two-byte characters are
// allowed.
bool isValidName(std::string_view name) {
    if (name.empty()) return false;
    char first = name[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
    for (size_t i = 0; i < name.size();) {
        size_t n = charLen(name.data() + i, name.data() + name.size());
        if (n == 1) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c <= 0x20 || c == 0x7F || std::strchr("<>&\"'=/?!\\", c)) return false;
        }
        i += n;
    }
    return true;
}

std::string decodeEntities(std::string_view s) {
    // Text without '&' is returned as it is, without the scan.
    if (s.find('&') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(s.substr(i, amp - i));
        i = amp;
        size_t semi = s.find(';', amp + 1);
        // A reference is read only when its ';' comes at most 12 bytes after the '&'; otherwise
        // ref is empty and matches nothing, so the '&' stays.
        std::string_view ref = semi == std::string_view::npos || semi - amp > 12
                                   ? std::string_view()
                                   : s.substr(amp + 1, semi - amp - 1);
        std::string rep;
        if (ref == "amp")
            rep = "&";
        else if (ref == "lt")
            rep = "<";
        else if (ref == "gt")
            rep = ">";
        else if (ref == "quot")
            rep = "\"";
        else if (ref == "apos")
            rep = "'";
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Numeric form: &#65; is decimal and &#x41; hex; both give cp 65, which is written as
            // "A".
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            bool ok = !digits.empty();
            for (char d : digits) {
                int v = (d >= '0' && d <= '9')          ? d - '0'
                        : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                        : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                        : -1;
                if (v < 0)
                    ok = false;
                else
                    cp = cp * (hex ? 16 : 10) + static_cast<unsigned>(v);
                // Checked after every digit, so cp never exceeds 0x10FFFF * 16 + 15 and cannot
                // overflow.
                if (cp > 0x10FFFF) ok = false;
                if (!ok) break;
            }
            // Code point 0 and surrogates are rejected. A valid code point is encoded as UTF-8 and
            // converted with fromUtf8Strict; when that fails or gives nothing, rep stays empty and
            // the reference is kept as written.
            if (ok && cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                std::string u8;
                // cp 0xE9, for example, is below 0x800 and gives the two bytes 0xC3 0xA9.
                if (cp < 0x80) {
                    u8 += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    u8 += static_cast<char>(0xC0 | (cp >> 6));
                    u8 += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    u8 += static_cast<char>(0xE0 | (cp >> 12));
                    u8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    u8 += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    u8 += static_cast<char>(0xF0 | (cp >> 18));
                    u8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    u8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    u8 += static_cast<char>(0x80 | (cp & 0x3F));
                }
                std::string sj;
                if (cp < 0x80)
                    rep = u8;
                else if (fromUtf8Strict(u8, sj) && !sj.empty())
                    rep = sj;
            }
        }
        // On failure only the '&' is consumed, so "&#0;" comes out unchanged.
        if (rep.empty()) {
            out += '&';  // not an entity we know: kept as written
            ++i;
        } else {
            out += rep;
            // semi is valid here, since rep is set only when a terminated ref was found.
            i = semi + 1;
        }
    }
    out.append(s.substr(i));
    return out;
}

// '&', '<' and '>' are always escaped. In attribute mode '"' is escaped, and CR, LF and tab become
// numeric references that decodeEntities turns back; as raw bytes, a lone CR or LF would be turned
// into CR LF by crlfBreaks when the text is parsed again.
std::string escapeText(std::string_view s, bool attribute) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {  // none of these bytes is ever the second half of a character
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += c;
                break;
            case '\r':
                if (attribute)
                    out += "&#13;";
                else
                    out += c;
                break;
            case '\n':
                if (attribute)
                    out += "&#10;";
                else
                    out += c;
                break;
            case '\t':
                if (attribute)
                    out += "&#9;";
                else
                    out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- the document

Document::Document() {
    // The root is the first node in pool_, which lets parse keep it; its name "XMLDocument" is
    // never written by text().
    root_ = newNode(nullptr, Node::Element);
    root_->name = "XMLDocument";
}

Node* Document::newNode(Node* parent, Node::Kind kind) {
    pool_.push_back(std::make_unique<Node>());
    Node* n = pool_.back().get();
    n->kind = kind;
    n->parent = parent;
    if (parent) parent->children.push_back(n);
    return n;
}

Node* Document::addElement(Node* parent, std::string name) {
    Node* n = newNode(parent, Node::Element);
    n->name = std::move(name);
    return n;
}

Node* Document::addText(Node* parent, std::string value) {
    Node* n = newNode(parent, Node::Text);
    n->value = std::move(value);
    return n;
}

void Document::parse(std::string_view text) {
    // Destroys every node but the root, so Node pointers from an earlier parse must not be used
    // after this.
    pool_.resize(1);  // the root stays
    root_->children.clear();
    root_->attributes.clear();
    version_ = "1.0";
    // Line breaks become CR LF before parsing, so text nodes hold CR LF; lines must outlive p,
    // which holds a view of it.
    std::string lines = crlfBreaks(text);
    Parser p(*this, lines);
    // run sets version_ from the declaration and sets html_ to true unless there is one; if it
    // throws, the nodes added so far stay in the tree.
    p.run(version_, html_);
}

std::string Document::text() const {
    std::string out;
    // HTML text gets no declaration.
    if (!html_) out = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";
    for (const Node* child : root_->children) {
        // writeTo ends every top node with a line break except a text-only element, so this adds
        // either that break or a blank line between top-level nodes.
        writeTo(out, *child);
        out += "\r\n";
    }
    return out;
}

// For each part, follows the first element child with that name, compared as sameName does; an
// empty path returns null rather than the root.
Node* Document::findFirst(std::string_view path) {
    std::vector<std::string> parts = splitPath(path);
    if (parts.empty()) return nullptr;
    Node* at = root_;
    for (const std::string& part : parts) {
        Node* next = nullptr;
        for (Node* c : at->children)
            if (c->isElement() && sameName(c->name, part)) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

std::vector<Node*> Document::findAll(std::string_view path) {
    // Keeps every match at each level, in document order; an empty path leaves just the root, and
    // a part with no match ends the walk with an empty result.
    std::vector<Node*> frontier{root_};
    for (const std::string& part : splitPath(path)) {
        std::vector<Node*> next;
        for (Node* n : frontier)
            for (Node* c : n->children)
                if (c->isElement() && sameName(c->name, part)) next.push_back(c);
        frontier = std::move(next);
        if (frontier.empty()) break;
    }
    return frontier;
}

Node* Document::createPath(std::string_view path) {
    // Walks existing elements as far as the path matches, then checks each missing part with
    // isValidName before adding any, so a bad part adds nothing and returns null. For a\b\c where
    // only a exists, b and c are checked, then b is added under a and c under b; a path that fully
    // exists returns its element with no check.
    std::vector<std::string> parts = splitPath(path);
    Node* at = root_;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        Node* next = nullptr;
        for (Node* c : at->children)
            if (c->isElement() && sameName(c->name, parts[i])) {
                next = c;
                break;
            }
        if (!next) break;
        at = next;
    }
    for (size_t j = i; j < parts.size(); ++j)
        if (!isValidName(parts[j])) return nullptr;
    for (; i < parts.size(); ++i) at = addElement(at, parts[i]);
    return at;
}

std::string Document::leafPaths() const {
    // Depth-first with an explicit stack, children pushed in reverse so they are popped in
    // document order; prefix is shared and cut back to each item's prefixLen. Each node without
    // children, text nodes included, gives one line: its ancestors' names each followed by a
    // backslash, then its own name; a holding empty b and c gives a\b and a\c, each ended with CR
    // LF.
    std::string out, prefix;
    struct Item {
        const Node* node;
        size_t prefixLen;
    };
    std::vector<Item> stack;
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it)
        stack.push_back({*it, 0});
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        prefix.resize(item.prefixLen);
        const Node& n = *item.node;
        if (n.children.empty()) {
            out += prefix;
            out += n.name;
            out += "\r\n";
            continue;
        }
        prefix += n.name;
        prefix += '\\';
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            stack.push_back({*it, prefix.size()});
    }
    return out;
}

// Writes node as a top node at depth 0, so a text-only element comes without a trailing line
// break.
std::string writeNode(const Node& node) {
    std::string out;
    writeTo(out, node);
    return out;
}

}  // namespace pola::xml
