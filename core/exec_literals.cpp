// Literals: values quoted as literals and raw literals read back; a literal's
// expansion (escapes, the expressions in {…}); a literal read into a template
// of constant text and expressions, and a template's expansion (Plans keeps
// the templates by their text).
#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

bool Interp::quotesRaw(std::string_view value) {
    // A value that ends in a lone lead byte cannot end a raw literal (the closing
    // backquote would read as its trail byte). A last byte that cannot lead
    // ends a character whatever comes before it.
    if (value.empty() || !isLead(value.back())) return true;
    const char* p = value.data();
    const char* e = p + value.size();
    const char* last = nullptr;
    while (p < e) {
        last = p;
        p += charLen(p, e);
    }
    return !(last && p - last == 1 && isLead(*last));
}

std::string Interp::quote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    if (!quotesRaw(value)) {
        // an expanded literal with every special character escaped
        const char* e = value.data() + value.size();
        out += '"';
        for (const char* q = value.data(); q < e;) {
            size_t n = charLenStrict(q, e);
            std::string_view ch(q, n);
            if (ch == "\"" || ch == "\\" || ch == "{" || ch == "}" || ch == "｛" || ch == "｝" ||
                ch == "￥")
                out += '\\';
            out.append(ch);
            q += n;
        }
        out += '"';
        return out;
    }
    out += '`';
    const char* p = value.data();
    const char* e = p + value.size();
    while (p < e) {
        size_t n = charLen(p, e);
        out.append(p, n);
        if (n == 1 && *p == '`') out += '`';
        p += n;
    }
    out += '`';
    return out;
}

std::string unquoteRaw(std::string_view text) {
    if (text.size() < 2 || text.front() != '`' || text.back() != '`') return std::string(text);
    std::string out;
    const char* p = text.data() + 1;
    const char* e = text.data() + text.size() - 1;
    while (p < e) {
        size_t n = charLen(p, e);
        out.append(p, n);
        if (n == 1 && *p == '`' && p + 1 < e && p[1] == '`') ++p;
        p += n;
    }
    return out;
}

namespace {

// Reads a literal text part by part and hands each to the sink: constant text,
// the expressions in {…}, and any bare term (the sink reads it from the cursor,
// or gives up by returning false). False when the sink gave up; closed is false
// when a quoted part has no end.
template <typename Sink>
bool readLiteralParts(Cur& c, Sink& sink, bool& closed) {
    closed = true;
    while (!c.end()) {
        unsigned char ch = c.peek();
        if (ch == '"' || (ch == '@' && c.ahead(1) == '@')) {
            std::string_view closer = "\"";  // (the text outlives the reading)
            if (ch == '@') {
                c.at += 2;
                if (c.end()) break;
                size_t n = charLen(c.at, c.stop);
                closer = std::string_view(c.at, n);
                c.at += n;
            } else {
                ++c.at;
            }
            bool ended = false;
            while (!c.end()) {
                size_t n = charLenStrict(c.at, c.stop);
                std::string_view chs(c.at, n);
                if (chs == closer) {
                    c.at += n;
                    ended = true;
                    break;
                }
                if (chs == "\\" || chs == "￥") {
                    c.at += n;
                    if (c.end()) break;
                    size_t m = charLenStrict(c.at, c.stop);
                    std::string_view esc(c.at, m);
                    if (esc == "n" || esc == "ｎ")
                        sink.text("\r\n");
                    else if (esc == "t" || esc == "ｔ")
                        sink.text("\t");
                    else
                        sink.text(esc);
                    c.at += m;
                    continue;
                }
                if (chs == "{" || chs == "｛") {
                    c.at += n;
                    std::string expr;
                    while (!c.end()) {
                        size_t m = charLen(c.at, c.stop);
                        std::string_view x(c.at, m);
                        if (x == "}" || x == "｝") {
                            c.at += m;
                            break;
                        }
                        expr.append(x);
                        c.at += m;
                    }
                    sink.expression(foldHalf(expr));
                    continue;
                }
                sink.text(chs);
                c.at += n;
            }
            if (!ended) {
                closed = false;
                return true;
            }
            skipBlanks(c);
            if (c.peek() == '&') ++c.at;
            continue;
        }
        if (ch == '`') {
            ++c.at;
            while (!c.end()) {
                if (*c.at == '`') {
                    if (c.ahead(1) == '`') {
                        sink.text("`");
                        c.at += 2;
                        continue;
                    }
                    ++c.at;
                    break;
                }
                size_t n = charLen(c.at, c.stop);
                sink.text(std::string_view(c.at, n));
                c.at += n;
            }
            skipBlanks(c);
            if (c.peek() == '&') ++c.at;
            continue;
        }
        if (ch == '&' || isSpacing(ch) || ch == '\r' || ch == '\n') {
            ++c.at;
            continue;
        }
        if (!sink.term(c)) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<LiteralTemplate> Interp::readTemplate(std::string_view text) {
    struct Record {
        Interp& in;
        std::shared_ptr<LiteralTemplate> t;
        std::string constant;
        void flush() {
            if (!constant.empty()) t->pieces.push_back({std::move(constant), false, nullptr});
            constant.clear();
        }
        void text(std::string_view s) { constant.append(s); }
        void expression(std::string e) {
            flush();
            LiteralTemplate::Piece piece{std::move(e), true, nullptr};
            // one plain word: read where it stands when it is a variable
            piece.word = in.plainWordSymbol(piece.text);
            t->pieces.push_back(std::move(piece));
        }
        bool term(Cur&) { return false; }  // a bare term is read each time
    } record{*this, std::make_shared<LiteralTemplate>(), {}};
    Cur c{text.data(), text.data() + text.size()};
    bool closed;
    if (!readLiteralParts(c, record, closed) || !closed) return nullptr;  // the general reading
    record.flush();
    return record.t;
}

TSymbol* Interp::plainWordSymbol(std::string_view text) {
    Cur w{text.data(), text.data() + text.size()};
    skipSpacing(w);
    if (!startsWord(w.peek())) return nullptr;
    std::string name = readWord(w);
    skipSpacing(w);
    if (name.empty() || !w.end() || endsWithChar(name, "の")) return nullptr;
    return words.symbol(name);
}

std::string Interp::expandTemplate(const LiteralTemplate& t) {
    std::string out;
    for (const LiteralTemplate::Piece& p : t.pieces) {
        if (!p.expression) {
            out += p.text;
            continue;
        }
        if (p.word) {
            THashNode* w = words.lookup(p.word);
            if (w && w->kind == kVariable) {
                // (a whole number's digits are written here, not kept in the word
                // for one use: a counter changes before it is read again)
                long long n;
                if (w->numberOnly() && w->getInteger(n))
                    appendInteger(out, n);
                else
                    out += w->getValue();
                continue;
            }
        }
        out += evaluate(p.text);
    }
    setMark(lastType_, 's');
    return out;
}

std::string Interp::expandLiteral(std::string_view text) {
    // one raw literal, as quote() writes values: its text with `` made single
    if (fastPaths && text.size() >= 2 && text.front() == '`' && text.back() == '`') {
        const char* p = text.data() + 1;
        const char* e = text.data() + text.size() - 1;
        const char* end = text.data() + text.size();
        bool single = true;
        while (p < e) {
            size_t n = charLen(p, end);  // (a lead byte before the closing quote takes it)
            if (n == 1 && *p == '`') {
                if (p + 1 < e && p[1] == '`') {
                    p += 2;
                    continue;
                }
                single = false;
                break;
            }
            p += n;
        }
        if (single && p == e) {
            lastType_ = "s";
            return unquoteRaw(text);
        }
    }
    // one plain "…" with no escape and no {…}: its text as it stands
    if (fastPaths) {
        std::string_view inner;
        if (plainLiteral(text, inner)) {
            lastType_ = "s";
            return std::string(inner);
        }
    }
    if (std::shared_ptr<LiteralTemplate> t = plans_->templateOf(text)) return expandTemplate(*t);
    struct Expand {
        Interp& in;
        std::string out;
        void text(std::string_view s) { out.append(s); }
        void expression(const std::string& e) { out += in.evaluate(e); }
        bool term(Cur& c) {
            const char* before = c.at;
            out += in.evaluateTerm(c);
            if (c.at == before) ++c.at;
            return true;
        }
    } expand{*this, {}};
    std::string holder(text);
    Cur c{holder.data(), holder.data() + holder.size()};
    bool closed;
    readLiteralParts(c, expand, closed);
    if (!closed) raise(format("文字列\"%s\"の最後に」がありません。", {expand.out}));
    lastType_ = "s";
    return expand.out;
}

}  // namespace pola
