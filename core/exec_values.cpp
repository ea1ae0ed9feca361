// Values: what a written text evaluates to (a literal, a number, a variable,
// a call, a calculation), element and member reads, the owner rule (a name
// followed by の stands for a value when its owner is known), and how command
// handlers read their arguments and leave their results.
#include "core/csvdb.h"
#include "core/exec_reading.h"
#include "core/foreign.h"
#include "core/interp.h"
#include "core/pair_lines.h"
#include "core/sjis.h"

namespace pola {

// ------------------------------------------------------------------ handler conventions

std::string_view Interp::valueView(std::string_view raw, std::string& holder) {
    // A plain variable's view points into the text the variable holds, so no copy is made and
    // holder is left untouched; the view is only good until that variable is next written.
    if (THashNode* w = plainVariable(raw)) {
        lastType_ = w->typeMark;
        return w->getValue();
    }
    std::string_view inner;
    // A literal that expands to itself is returned as a view into raw, between its quotes.
    if (fastPaths && plainLiteral(raw, inner)) {
        setMark(lastType_, 's');
        return inner;
    }
    // Any other text is evaluated in full, and holder keeps the result so that the returned view
    // outlives this call.
    holder = evaluate(raw);
    return holder;
}

// The variable a text names when it is one plain word and nothing else.
THashNode* Interp::plainVariable(std::string_view text) {
    // The slot index comes from the length and the first and last bytes. For "ab" that is 2*31 +
    // 97*7 + 98 = 839, taken modulo kNameSlots.
    if (!fastPaths || text.empty()) return nullptr;
    // names read this way before are remembered with their symbols (a name's
    // symbol stays what it is; the word it stands for is looked up each time)
    NameSlot& slot = nameSlots_[(text.size() * 31 + static_cast<unsigned char>(text[0]) * 7 +
                                 static_cast<unsigned char>(text.back())) %
                                kNameSlots];
    // On a hit the symbol is looked up again, so a name whose word has since become a command or
    // hash is refused rather than returned stale.
    if (slot.sym && slot.name == text) {
        THashNode* w = words.find(slot.sym, false);
        return w && w->kind == kVariable ? w : nullptr;
    }
    if (!startsWord(static_cast<unsigned char>(text[0]))) return nullptr;
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        unsigned char ch = static_cast<unsigned char>(*p);
        // A multibyte character is skipped whole, so its trail byte is never mistaken for a
        // delimiter or operator.
        if (isLead(ch)) {
            p += charLen(p, e);
            continue;
        }
        if (isDelimiter(ch) || isOperatorChar(ch)) return nullptr;
        ++p;
    }
    // A word ending in の is an owner form (see memberRead), never a plain variable.
    if (endsWithChar(text, "の")) return nullptr;
    THashNode* w = find(text);
    if (!w || w->kind != kVariable) return nullptr;
    // Only names of at most 32 bytes are remembered. A colliding name simply overwrites the slot.
    if (text.size() <= 32) slot = NameSlot{std::string(text), words.symbol(text)};
    return w;
}

THashNode* Interp::wordNamed(std::string_view raw, bool create) {
    std::string n = unquoteRaw(raw);
    THashNode* w = find(n);
    if (w) return w;
    if (create) return newGlobalVariable(n);
    // An unknown name that may not be created raises, so a non-null node is returned on every path
    // that comes back.
    raise(format("部品\"%s\"が特定できません。", {n}));
}

// lastType_ is updated even when there is no "それ" variable to hold the result.
void Interp::setResult(std::string value, std::string_view type) {
    lastType_.assign(type);
    if (!vSore) return;
    vSore->setValue(std::move(value));
    vSore->typeMark.assign(type);
}

void Interp::copyTextResult(std::string_view value) {
    setMark(lastType_, 's');
    if (!vSore) return;
    vSore->copyValue(value);
    setMark(vSore->typeMark, 's');
}

void Interp::setResultInteger(long long v) {
    // Magnitudes of 10^15 and beyond are stored as their decimal text, still marked 'e'. For
    // example, 10^15 is stored as "1000000000000000". Smaller values are stored as integers.
    if (v <= -1000000000000000LL || v >= 1000000000000000LL) {
        setResult(std::to_string(v), "e");
        return;
    }
    setMark(lastType_, 'e');
    if (!vSore) return;
    vSore->setInteger(v);
    setMark(vSore->typeMark, 'e');
}

THashNode* Interp::newGlobalVariable(std::string_view name, std::string value, int level) {
    auto n = std::make_unique<THashNode>(std::string(name), std::move(value), kVariable);
    // A level of -2 means the current depth.
    n->number = level == -2 ? depth() : level;
    THashNode* raw = n.get();
    words.add(std::move(n));
    // add may have replaced an existing node in place
    THashNode* w = words.global.findExact(name);
    return w ? w : raw;
}

void Interp::assignVariable(THashNode* w, std::string value, std::string_view type) {
    // A locked variable raises before anything about it changes.
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    // For "hs" the value is loaded as the entries of a new hash, and the word becomes a hash word
    // with an empty value of its own.
    if (type == "hs") {
        auto h = std::make_unique<THash>();
        h->load(value);
        w->hash = std::move(h);
        w->kind = kHashWord;
        w->typeMark = "hs";
        w->setValue({});
        return;
    }
    // Assigning a plain value to a hash word turns it back into a variable and drops its table.
    if (w->kind == kHashWord) {
        w->kind = kVariable;
        w->hash.reset();
    }
    w->setValue(std::move(value));
    w->typeMark.assign(type);
}

// ------------------------------------------------------------------ evaluation

// The text must stay alive for the call (callers pass texts they own).
std::string Interp::evaluate(std::string_view text) {
    if (fastPaths && !text.empty()) {
        const unsigned char f = static_cast<unsigned char>(text[0]);
        if (f == '"') {
            std::string_view inner;
            if (plainLiteral(text, inner)) {
                setMark(lastType_, 's');
                return std::string(inner);
            }
        } else if ((f >= '0' && f <= '9') ||
                   (f == '-' && text.size() > 1 && text[1] >= '0' && text[1] <= '9')) {
            // digits only, perhaps after a minus: the number as written
            size_t i = 1;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            // Only an all-digit text, with an optional leading minus, is returned as written:
            // "-12" gives "-12" marked 'e', while "12a" falls through.
            if (i == text.size()) {
                setMark(lastType_, 'e');
                return std::string(text);
            }
        } else if (THashNode* w = plainVariable(text)) {
            // one plain word naming a variable: its value as held
            lastType_ = w->typeMark;
            return w->getValue();
        }
    }
    // an argument that holds an operator may be a simple expression with a cached form
    for (unsigned char ch : text) {
        // A single '&' joins texts and is handled below, so it alone does not justify trying the
        // compiled form. If compilation or running fails, the general path follows.
        if (isOperatorChar(ch) && ch != '&') {
            std::string fast;
            if (plans_->calculateCompiled(text, true, fast)) return fast;
            break;
        }
    }
    Cur c{text.data(), text.data() + text.size()};
    skipSpacing(c);
    std::string value = evaluateTerm(c);
    while (!c.end()) {
        skipSpacing(c);
        if (c.end()) break;
        unsigned char ch = c.peek();
        // "&&" and "||" are logical operators; a lone '&' is text joining.
        bool dbl = (ch == '&' && c.ahead(1) == '&') || (ch == '|' && c.ahead(1) == '|');
        if (ch == '&' && !dbl) {
            ++c.at;
            skipSpacing(c);
            appendTerm(c, value);
            lastType_ = "s";
            continue;
        }
        if (dbl || isOperatorChar(ch)) {
            // The value so far is written back as text and the rest of the input appended, so the
            // calculator sees the whole expression. A text value is quoted, and an empty value
            // becomes "``".
            std::string expr = lastType_ == "s" ? quote(value) : (value.empty() ? "``" : value);
            expr.append(c.at, c.stop);
            return calculate(expr, false);
        }
        break;
    }
    return value;
}

// What evaluateTerm gives, appended to out: a plain variable's text is
// appended from where the variable holds it, not copied out first (a long
// text joined to another is copied once).
void Interp::appendTerm(Cur& c, std::string& out) {
    // The shortcut takes only a plain word: not a number, '$' or literal, not a call, and not an
    // owner form.
    if (fastPaths && !c.end() && startsWord(c.peek()) && !isDigitC(c.peek()) && c.peek() != '$' &&
        !atLiteral(c)) {
        Cur probe = c;
        const std::string w = readWord(probe);
        if (!w.empty() && probe.peek() != '(' && !endsWithChar(w, "の")) {
            THashNode* word = find(w);
            if (word && word->kind == kVariable) {
                skipBlanks(probe);
                // A '#' after the word means an element read, which evaluateTerm handles.
                if (probe.peek() != '#') {
                    c = probe;
                    lastType_ = word->typeMark;
                    out += word->getValue();
                    return;
                }
            }
        }
    }
    out += evaluateTerm(c);
}

std::string Interp::evaluateTerm(Cur& c, size_t limit) {
    skipSpacing(c);
    unsigned char ch = c.peek();
    if (c.end()) {
        lastType_ = "s";
        return {};
    }
    if (atLiteral(c)) {
        std::string lit = readLiteral(c, limit);
        std::string v = expandLiteral(lit);
        lastType_ = "s";
        return v;
    }
    // '$' or a digit starts a number, read by readNumber.
    if (ch == '$' || isDigitC(ch)) {
        std::string n = readNumber(c);
        lastType_ = "e";
        return n;
    }
    // A parenthesized group is calculated on its own; lastType_ is whatever calculate leaves.
    if (ch == '(') {
        std::string g = readGroup(c);
        return calculate(g);
    }
    // A unary minus is prefixed to the next term's text, and that term's type stays.
    if (ch == '-') {
        ++c.at;
        std::string v = evaluateTerm(c, limit);
        return "-" + v;
    }
    std::string w = readWord(c);
    if (w.empty()) {
        lastType_ = "s";
        return {};
    }
    // A word followed by '(' is a call only for commands, labels and declared functions. Any other
    // word falls through and is read as below.
    if (c.peek() == '(') {
        THashNode* f = find(w, true);
        if (f && (f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
            return callFunction(f, w, c);
    }
    // の takes two bytes here, so the owner is the word without its last two bytes.
    if (endsWithChar(w, "の")) {
        std::string owner = w.substr(0, w.size() - 2);
        THashNode* o = find(owner);
        // When no word is named "そ", the owner "そ" means vSo.
        if (!o && owner == "そ") o = vSo;
        if (o) return memberRead(o, c);
    }
    THashNode* word = find(w);
    if (word) {
        switch (word->kind) {
            // A bare command writes its result into "それ". The previous value and type are put
            // back, so reading a term leaves "それ" as it was.
            case kCommand: {
                std::string sv = vSore ? vSore->getValue() : std::string();
                std::string st = vSore ? vSore->typeMark : std::string();
                callCommand(word, w);
                std::string v = vSore ? vSore->getValue() : std::string();
                std::string t = vSore ? vSore->typeMark : std::string();
                if (vSore) {
                    vSore->setValue(sv);
                    vSore->typeMark = st;
                }
                lastType_ = t;
                return v;
            }
            case kLabel:
                return runLabelForValue(word);
            case kVariable:
                skipBlanks(c);
                if (c.peek() == '#') return elementRead(word, c);
                lastType_ = word->typeMark;
                return word->getValue();
            case kPart:
                lastType_ = "s";
                return host->partValue(word, lastType_);
            case kDllFunction:
                callDeclaredFunction(*this, word);
                lastType_ = vSore ? vSore->typeMark : "s";
                return vSore ? vSore->getValue() : std::string();
            case kHashWord:
                lastType_ = "hs";
                return word->hash ? word->hash->entriesText() : std::string();
            default:
                break;
        }
    }
    // An unknown word stands for itself as text.
    lastType_ = "s";
    return w;
}

std::string Interp::elementRead(THashNode* word, Cur& c) {
    auto readIdx = [&]() -> long long {
        ++c.at;  // '#'
        std::string v;
        const unsigned char ch = c.peek();
        if (ch == '(') {
            v = calculate(readGroup(c));
        } else {
            // a word followed by a second index is read up to its "#" and then
            // evaluated as a term: "T#I#J" is row I's cell J (the term read
            // from here would take "I#J" as an element of I)
            Cur after = c;
            const std::string index =
                startsWord(ch) && !isDigitC(ch) && ch != '$' ? readWord(after) : std::string();
            if (!index.empty() && after.peek() == '#') {
                Cur w{index.data(), index.data() + index.size()};
                v = evaluateTerm(w);
                c = after;
            } else {
                v = evaluateTerm(c);
            }
        }
        // An index that is not a whole number becomes -1, which elementOf turns into an empty
        // text.
        return asIntegerOr(v, -1);
    };
    long long i = readIdx();
    long long j = -1;
    bool two = false;
    skipBlanks(c);
    // A second '#' makes it a cell read: row i, column j.
    if (c.peek() == '#') {
        two = true;
        j = readIdx();
    }
    std::string v = elementOf(word, i, j, two);
    // The type comes from the element's first character; an empty element clears lastType_.
    if (char m = elementMark(v))
        lastType_.assign(1, m);
    else
        lastType_.clear();
    return v;
}

std::string Interp::elementOf(THashNode* word, long long i, long long j, bool two) {
    // A negative row, or a negative column in a cell read, gives an empty text.
    if (i < 0 || (two && j < 0)) return {};
    // A row that is available without building the table is taken first.
    if (std::string_view row; !two && word->rowWithoutView(static_cast<size_t>(i), row))
        return std::string(row);
    const TCsvDb& t = word->tableForReading();
    return two ? t.cell(static_cast<size_t>(i), static_cast<size_t>(j))
               : t.rowText(static_cast<size_t>(i));
}

char Interp::elementMark(std::string_view v) {
    if (v.empty()) return 0;
    // "12" gives 'e', "abc" gives 's', and an empty text gives 0.
    return (v[0] == '$' || isDigitC(v[0])) ? 'e' : 's';
}

// ------------------------------------------------------------------ members and owners

std::string Interp::memberRead(THashNode* o, Cur& c) {
    // A variable whose value names another word is followed to that word, at most 16 hops, so a
    // chain of variables naming each other ends.
    for (int hop = 0; hop < 16 && o->kind == kVariable; ++hop) {
        THashNode* other = namedByValue(o);
        if (!other) break;
        o = other;
    }
    skipSpacing(c);
    switch (o->kind) {
        // The key is evaluated and looked up as a "key=value" line in the variable's text; a
        // missing key gives an empty text.
        case kVariable: {
            std::string key = evaluateTerm(c);
            std::string_view v;
            lastType_ = "s";
            return pairs::valueOf(o->getValue(), key, v) ? std::string(v) : std::string();
        }
        // For a part, the property name is one word, and the host supplies its value and type.
        case kPart: {
            std::string prop = readWord(c);
            lastType_ = "s";
            return host->partProperty(o, prop, lastType_);
        }
        case kHashWord: {
            if (!o->hash)
                raise(
                    format("作成されていないハッシュ\"%"
                           "s\"が、見つかりました。メモリが足りないか、バグの可能性があります。",
                           {o->name}));
            std::string key;
            if (atLiteral(c))
                key = expandLiteral(readLiteral(c));
            else
                key = evaluateTerm(c);
            // A hash key that is not present gives an empty text of type "s".
            THashNode* e = o->hash->findExact(key);
            if (!e) {
                lastType_ = "s";
                return {};
            }
            // Only the last letter of the entry's mark is kept as the type.
            lastType_ =
                e->typeMark.empty() ? std::string() : e->typeMark.substr(e->typeMark.size() - 1);
            return e->getValue();
        }
        default:
            raise(format("部品\"%s\"から、直接値を得ることは出来ません。", {o->name}));
    }
}

bool Interp::ownerValue(std::string_view text, std::string& value) {
    // A copy is made so the cursor's pointers stay valid for the whole call and any recursion.
    std::string t(text);
    Cur c{t.data(), t.data() + t.size()};
    std::string first = readWord(c);
    // Without の, the text counts only when its first word is known, and it is then evaluated
    // whole.
    if (!endsWithChar(first, "の")) {
        if (!find(first)) return false;
        value = evaluate(t);
        return true;
    }
    std::string owner = first.substr(0, first.size() - 2);
    THashNode* w = find(owner);
    if (!w) return false;
    if (w->kind == kPart || w->kind == kHashWord) {
        value = evaluate(t);
        return true;
    }
    // A variable holding another word's name stands in for that word: the text is rebuilt with
    // that word as owner and tried again. A variable naming itself is refused.
    if (w->kind == kVariable && find(w->getValue()) && w->getValue() != owner)
        return ownerValue(w->getValue() + "の" + std::string(c.at, c.stop), value);
    return false;
}

}  // namespace pola
