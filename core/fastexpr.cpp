// Expressions made only of numbers, plain variables, operators and parentheses
// are parsed once and kept by their text; later evaluations only read the
// variables. Anything else — and any variable that turns out to be something
// other than a plain number or text at run time — takes the general path, so
// the results are exactly those of the calculator.
#include "core/fastexpr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/csvdb.h"
#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/pair_lines.h"
#include "core/sjis.h"

namespace pola {

namespace {

// Whether a number's text is written without an exponent (with a margin: near
// the edges the general path decides).
bool plainMagnitude(long double v) {
    const long double a = v < 0 ? -v : v;
    return a == 0 || (a >= 1e-4L && a < 1e14L);
}



Op opCode(const std::string& o) {
    if (o == "*") return Mul;
    if (o == "/") return Div;
    if (o == "%") return Mod;
    if (o == "^") return Pow;
    if (o == "+") return Add;
    if (o == "-") return Sub;
    if (o == "&&") return And;
    if (o == "||") return Or;
    if (o == "=") return Eq;
    if (o == "<>" || o == "><") return Ne;
    if (o == "<") return Lt;
    if (o == ">") return Gt;
    if (o == ">=" || o == "=>") return Ge;
    if (o == "<=" || o == "=<") return Le;
    if (o == "=&") return TextEq;
    if (o == "!&") return TextNe;
    if (o == "==") return NumEq;
    return NumNe;
}

}  // namespace

namespace {

std::shared_ptr<FastExpr> compile(std::string_view text, bool asArgument, THashPl& words);

struct Parser {
    Cur c;
    std::vector<Step> out;
    THashPl* words = nullptr;
    bool ok = true;

    static bool twoChar(unsigned char ch) {
        return ch == '!' || ch == '&' || ch == '<' || ch == '=' || ch == '>' || ch == '|';
    }
    // The operator at the cursor (not consumed), or "".
    std::string peekOp() {
        skipSpacing(c);
        unsigned char ch = c.peek();
        if (c.end() || !isOperatorChar(ch)) return {};
        std::string op(1, static_cast<char>(ch));
        if (twoChar(ch) && twoChar(c.ahead(1))) op += static_cast<char>(c.ahead(1));
        return op;
    }
    void take(const std::string& op) { c.at += op.size(); }

    static int level(const std::string& op) {
        if (op == "&&" || op == "||") return 1;
        if (op == "=" || op == "<>" || op == "><" || op == "<" || op == ">" || op == ">=" ||
            op == "=>" || op == "<=" || op == "=<" || op == "=&" || op == "!&" || op == "==" ||
            op == "!=")
            return 2;
        if (op == "+" || op == "-") return 3;
        if (op == "*" || op == "/" || op == "%" || op == "^") return 4;
        return 0;  // "&" joins texts and other pairs are not operators here
    }

    void primary() {
        skipSpacing(c);
        if (c.end()) {
            ok = false;
            return;
        }
        unsigned char ch = c.peek();
        if (ch == '(') {
            Cur at = c;
            size_t had = out.size();
            ++c.at;
            expression(1);
            skipSpacing(c);
            if (ok && c.peek() == ')' && out.size() == had + 1 && out.back().term) {
                // "(Hの K)": the member read as a group, below
                out.pop_back();
            } else if (ok && c.peek() == ')') {
                // (the group's text and first step name it in an error report)
                Step reread{Step::Reread, std::string(at.at + 1, c.at)};
                reread.inum = static_cast<long long>(had);
                ++c.at;
                out.push_back(std::move(reread));
                return;
            }
            // not a simple inside: the group is calculated on its own when run
            c = at;
            out.erase(out.begin() + static_cast<long>(had), out.end());
            ok = true;
            try {
                std::string inside = readGroup(c);
                Step st{Step::Group, std::move(inside), 0};
                // "(Hの 「key」)", "(Hの K)": a hash member, read directly while H
                // is a hash (and K a variable)
                Cur m{st.text.data(), st.text.data() + st.text.size()};
                skipSpacing(m);
                std::string w = readWord(m);
                if (w.size() > 2 && endsWithChar(w, "の") && w != "その") {
                    skipSpacing(m);
                    if (atLiteral(m)) {
                        std::string lit = readLiteral(m);
                        skipSpacing(m);
                        if (m.end()) {
                            st.member = w.substr(0, w.size() - 2);
                            st.group = std::move(lit);
                        }
                    } else if (startsWord(m.peek())) {
                        std::string k = readWord(m);
                        skipSpacing(m);
                        if (m.end() && !k.empty() && !endsWithChar(k, "の")) {
                            st.member = w.substr(0, w.size() - 2);
                            st.keySym = words->symbol(k);
                            st.keyWord = std::move(k);
                        }
                    }
                }
                out.push_back(std::move(st));
            } catch (const std::exception&) {
                ok = false;
            }
            return;
        }
        if (ch == '-') {  // a unary minus applies to the next term's text
            ++c.at;
            skipSpacing(c);
            unsigned char d = c.peek();
            if (d == '(' || d == '-' || d == '+') {
                ok = false;
                return;
            }
            primary();
            out.push_back(Step{Step::Negate, {}, 0});
            return;
        }
        if (ch == '+') {
            ++c.at;
            skipSpacing(c);
            if (c.peek() != '$' && !(c.peek() >= '0' && c.peek() <= '9')) {
                ok = false;
                return;
            }
        }
        ch = c.peek();
        if (ch == '$' || (ch >= '0' && ch <= '9')) {
            std::string n = readNumber(c);
            out.push_back(Step{Step::Number, n, toNumber(n)});
            return;
        }
        if (ch == '"') {
            // a quoted text that expands to itself is a constant text
            try {
                const std::string lit = readLiteral(c);
                std::string_view inner;
                if (plainLiteral(lit, inner)) {
                    out.push_back(Step{Step::Text, std::string(inner), toNumber(inner)});
                    return;
                }
            } catch (const std::exception&) {
            }
            ok = false;
            return;
        }
        if (atLiteral(c) || isOperatorChar(ch) || ch == ')') {
            ok = false;
            return;
        }
        const char* from0 = c.at;
        std::string w = readWord(c);
        if (!w.empty() && c.peek() == '(') {
            // a function call: what the function is is checked when run
            const char* from = c.at;
            try {
                readGroup(c);
            } catch (const std::exception&) {
                ok = false;
                return;
            }
            Step st{Step::Call, std::move(w), 0};
            st.group.assign(from, c.at);
            out.push_back(std::move(st));
            return;
        }
        if (!w.empty() && !endsWithChar(w, "の")) {
            Cur probe = c;
            skipBlanks(probe);
            if (probe.peek() == '#') {
                Step st{Step::Element, {}, 0};
                if (!elementIndexes(st)) {
                    ok = false;
                    return;
                }
                st.sym = words->symbol(w);
                st.text.assign(from0, c.at);
                out.push_back(std::move(st));
                return;
            }
        }
        if (w.size() > 2 && endsWithChar(w, "の") && w != "その") {
            // "Hの K" as a term: a member read by a word, its value as held
            Cur m = c;
            skipSpacing(m);
            if (startsWord(m.peek())) {
                std::string k = readWord(m);
                Cur after = m;
                skipBlanks(after);
                if (!k.empty() && !endsWithChar(k, "の") && after.peek() != '(' &&
                    after.peek() != '#') {
                    Step st{Step::Group, std::string(from0, m.at), 0};
                    st.member = w.substr(0, w.size() - 2);
                    st.keySym = words->symbol(k);
                    st.keyWord = std::move(k);
                    st.term = true;
                    c = m;
                    out.push_back(std::move(st));
                    return;
                }
            }
        }
        if (w.empty() || endsWithChar(w, "の")) {
            ok = false;
            return;
        }
        long double n = toNumber(w);
        out.push_back(Step{Step::Variable, std::move(w), n});
    }

    // The indexes after a word ("#I", "#(J+1)", "#3", one or two), each read
    // once; false when they are not ones read here (the general path reads them).
    bool elementIndexes(Step& st) {
        for (int k = 0; k < 2; ++k) {
            Cur probe = c;
            skipBlanks(probe);
            if (probe.peek() != '#') break;
            c = probe;
            ++c.at;
            ElementIndex ix;
            const unsigned char ch = c.peek();
            if (ch == '(') {
                std::string inside;
                try {
                    inside = readGroup(c);
                } catch (const std::exception&) {
                    return false;
                }
                ix.kind = ElementIndex::Expr;
                ix.expr = compile(inside, false, *words);
                if (!ix.expr || ix.expr->reenters) return false;
            } else if (ch == '$' || isDigitC(ch)) {
                ix.value = asIntegerOr(readNumber(c), -1);
            } else {
                std::string w = readWord(c);
                if (w.empty() || endsWithChar(w, "の") || c.peek() == '(') return false;
                // ("A#I#J" is row I's cell J, but "A#I #J" takes "I #J", an
                // element of I, as the one index)
                if (c.peek() != '#') {
                    Cur after = c;
                    skipBlanks(after);
                    if (after.peek() == '#') return false;
                }
                ix.kind = ElementIndex::Word;
                ix.sym = words->symbol(w);
                ix.text = std::move(w);
            }
            st.index.push_back(std::move(ix));
        }
        return !st.index.empty();
    }

    void expression(int minLevel) {
        primary();
        while (ok) {
            std::string op = peekOp();
            int lv = op.empty() ? 0 : level(op);
            if (op.empty()) return;
            if (lv == 0) {
                ok = false;
                return;
            }
            if (lv < minLevel) return;
            take(op);
            expression(lv + 1);
            out.push_back(Step{Step::Binary, op, 0, opCode(op)});
        }
    }
};

std::shared_ptr<FastExpr> compile(std::string_view text, bool asArgument, THashPl& words) {
    // no operator, no expression: not worth reading (and deep groups stay cheap)
    bool anyOperator = false;
    for (unsigned char ch : text)
        if (isOperatorChar(ch) && ch != '&') {
            anyOperator = true;
            break;
        }
    if (!anyOperator) return nullptr;
    Parser p{Cur{text.data(), text.data() + text.size()}, {}, &words};
    skipSpacing(p.c);
    if (asArgument && p.c.peek() == '-')
        return nullptr;  // the argument form reads a leading minus its own way
    const bool leadingGroup = p.c.peek() == '(';
    p.primary();
    skipSpacing(p.c);
    size_t firstEnd = static_cast<size_t>(p.c.at - text.data());
    // The argument form re-reads a first group's or call's value as text. A
    // hash member's value reads back as what the member step gives (its number
    // written again, or its text quoted), and so does a group that runs nothing
    // (its Reread step checks the number is written plainly).
    bool plainGroup = false;
    if (p.ok && asArgument && !p.out.empty()) {
        const Step& f = p.out[0];
        const bool member = f.kind == Step::Group && !f.member.empty() && p.out.size() == 1;
        plainGroup = leadingGroup && !member && p.out.back().kind == Step::Reread;
        for (const Step& st : p.out)
            if (st.kind == Step::Group || st.kind == Step::Call) plainGroup = false;
        if (f.kind == Step::Call || (f.kind == Step::Group && !member) ||
            (leadingGroup && !member && !plainGroup))
            return nullptr;
    }
    const size_t firstSteps = p.out.size();
    p.c = Cur{text.data(), text.data() + text.size()};
    p.out.clear();
    skipSpacing(p.c);
    p.expression(1);
    skipSpacing(p.c);
    if (!p.ok || !p.c.end() || p.out.empty()) return nullptr;
    // a lone value is no expression; and an argument with no operator is read as a term
    bool hasOp = false;
    for (auto& s : p.out)
        if (s.kind == Step::Binary) hasOp = true;
    if (!hasOp) return nullptr;
    auto c = std::make_shared<FastExpr>();
    c->rpn = std::move(p.out);
    if (plainGroup) c->rpn[firstSteps - 1].plainCheck = true;
    c->text.assign(text);
    c->firstEnd = firstEnd;
    // numeric: numbers, variables and numeric operators only; the integer
    // registers also read a hash member ("(Hの 「k{I}」)") as a term
    size_t depth = 0, deepest = 0;
    bool elements = false;
    bool onlyMembers = true;  // the steps that may run code are members read by a word
    bool memberTerms = false;
    c->numeric = true;
    bool terms = true;
    for (auto& st : c->rpn) {
        const bool member = st.kind == Step::Group && !st.member.empty();
        if (st.kind == Step::Variable) st.sym = words.symbol(st.text);
        if (member) st.sym = words.symbol(st.member);
        if (st.kind == Step::Call) st.sym = words.symbol(st.text);
        if (st.kind == Step::Group || st.kind == Step::Call) {
            c->reenters = true;
            if (!member || !st.keySym) onlyMembers = false;
        }
        if (st.term) memberTerms = true;
        if (st.kind == Step::Element) elements = true;
        if (st.kind == Step::Number || st.kind == Step::Variable || member ||
            st.kind == Step::Element) {
            deepest = std::max(deepest, ++depth);
            if (member) c->numeric = false;
        } else if (st.kind == Step::Binary && st.op != TextEq && st.op != TextNe) {
            --depth;
        } else if (st.kind != Step::Reread) {
            c->numeric = terms = false;
        }
    }
    // (an element is read without running anything: with calls beside it the
    // general path reads the whole; and a member written as a term is the
    // term the general path reads only when its owner is a hash or a variable)
    if ((elements || memberTerms) && c->reenters) {
        if (!onlyMembers) return nullptr;
        c->quietMembers = true;
    }
    if (deepest > kRegisters) c->numeric = terms = false;
    c->integer = terms;
    for (auto& st : c->rpn) {
        if (st.kind == Step::Number) {
            if (wholeNumber(st.num))
                st.inum = static_cast<long long>(static_cast<double>(st.num));
            else
                c->integer = false;
        }
        if (st.kind == Step::Binary && (st.op == Div || st.op == Pow)) c->integer = false;
    }
    const auto& r = c->rpn;
    auto term = [](const Step& st) { return st.kind == Step::Number || st.kind == Step::Variable; };
    c->pair = c->integer && (r.size() == 3 || (r.size() == 4 && r[3].kind == Step::Reread)) &&
              term(r[0]) && term(r[1]) && r[2].kind == Step::Binary;
    return c;
}

struct Val {
    long double num = 0;
    bool isNum = false;
    bool textValid = true;
    // num is what the text reads as, worked out when it is asked for (a text
    // variable's number is seldom wanted: a comparison with a text compares texts)
    bool numLater = false;
    const std::string* ref = nullptr;  // a step's own text, read in place
    const THashNode* node = nullptr;   // a variable, read in place
    std::string text;
    const std::string& str() {
        if (node) return node->getValue();
        if (ref) return *ref;
        if (!textValid) {
            text = numToStr(num);
            textValid = true;
        }
        return text;
    }
    long double number() {
        if (numLater) {
            num = node ? node->getNumber() : toNumber(str());
            numLater = false;
        }
        return num;
    }
    void setNumber(long double v) {
        num = v;
        isNum = true;
        textValid = false;
        numLater = false;
        ref = nullptr;
        node = nullptr;
    }
};

int compareBytes(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An operator over two numbers (the text comparisons excepted).
long double numericBinary(Op op, long double a, long double b) {
    switch (op) {
        case Mul:
            return a * b;
        case Div:
            return b == 0 ? 0 : a / b;
        case Mod: {
            long long x = truncToInt64(a), y = truncToInt64(b);
            return (y == 0 || y == -1) ? 0 : static_cast<long double>(x % y);
        }
        case Pow:
            return b == 0 ? 1 : std::pow(a, b);
        case Add:
            return a + b;
        case Sub:
            return a - b;
        case And:
            return a > 0 && b > 0 ? 1 : 0;
        case Or:
            return a > 0 || b > 0 ? 1 : 0;
        case NumEq:
            return a == b ? 1 : 0;
        case NumNe:
            return a != b ? 1 : 0;
        default:
            break;
    }
    int cmp = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
    return comparison(op, cmp) ? 1 : 0;
}

// A variable value that the argument form would re-read exactly as its number.
bool plainNumberText(std::string_view s) {
    return numberText(s, false);
}

}  // namespace

struct CompiledForms {
    std::unordered_map<std::string, std::shared_ptr<FastExpr>, StringHash, std::equal_to<>>
        cache[2];
    std::vector<Val> stack;  // reused; a nested calculation works above its caller's part
};

std::shared_ptr<FastExpr> Plans::compiled(std::string_view text, bool asArgument) {
    if (!in_.fastPaths) return nullptr;
    if (!compiledForms_) compiledForms_ = std::make_shared<CompiledForms>();
    auto& cache = compiledForms_->cache[asArgument ? 1 : 0];
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    if (cache.size() > 20000) cache.clear();
    auto code = compile(text, asArgument, in_.words);
    cache.emplace(std::string(text), code);
    return code;
}

bool Plans::reenters(const FastExpr& code) {
    return code.reenters;
}

namespace {

// The two register machines: 64-bit integers (no rounding, so exactly what the
// extended-precision registers would give) and extended-precision numbers.
struct IntegerRegisters {
    using Num = long long;
    // a text variable counts by the number it reads as (whole numbers only: a
    // group then writes it back unchanged), as the stack machine counts it
    static constexpr bool kTextVariables = true;
    static constexpr bool kMembers = true;  // hash members holding whole numbers
    static Num number(const Step& s) { return s.inum; }
    static bool read(const THashNode* w, Num& out) { return w->getInteger(out); }
    static bool reread(Num& v) {
        // beyond 10^15 text writes it in the exponent form: the other machine
        return v > -1000000000000000LL && v < 1000000000000000LL;
    }
    static bool plainlyWritten(Num) { return true; }  // (as reread made sure)
    static bool binary(Op op, Num a, Num b, Num& r) { return integerBinary(op, a, b, r); }
    // a text of 1 to 15 digits, read as its number
    static bool digits(std::string_view v, Num& out) {
        if (v.empty()) return false;
        return element(v, out);
    }
    // an element's text that plainly writes a number: whole ones within 15 digits
    static bool element(std::string_view v, Num& out) {
        // (plain digits, as the element's mark and plainNumberText made sure)
        if (v.size() > 15) return false;
        Num n = 0;
        for (char ch : v) {
            if (ch < '0' || ch > '9') return false;
            n = n * 10 + (ch - '0');
        }
        out = n;
        return true;
    }
};

struct NumberRegisters {
    using Num = long double;
    static constexpr bool kTextVariables = false;
    static constexpr bool kMembers = false;
    static Num number(const Step& s) { return s.num; }
    static bool read(const THashNode* w, Num& out) {
        out = w->getNumber();
        return true;
    }
    static bool reread(Num& v) {
        if (!wholeNumber(v) && !readBackNumber(v, v)) v = toNumber(numToStr(v));
        return true;
    }
    static bool plainlyWritten(Num v) { return plainMagnitude(v); }
    static bool binary(Op op, Num a, Num b, Num& r) {
        r = numericBinary(op, a, b);
        return true;
    }
    static bool element(std::string_view v, Num& out) {
        out = toNumber(v);
        return true;
    }
    static bool digits(std::string_view, Num&) { return false; }  // (the checks decide)
};

// Whether a comparison: its right operand's type decides between numbers and
// texts (a text variable there is compared as text, which registers cannot).
inline bool typeDecides(Op op) {
    return op >= Eq && op <= Le;
}

// A variable read into a register: 1 a number, 2 a text variable's number,
// 0 not for these registers, -1 the general path must run.
template <typename R>
inline int readVariable(const THashNode* w, bool firstOfArgument, typename R::Num& out) {
    if (!w || w->kind != kVariable || w->typeMark.size() != 1) return 0;
    const char t = w->typeMark[0];
    if (t == 's' && R::kTextVariables) return R::read(w, out) ? 2 : 0;
    if (t != 'e' || !R::read(w, out)) return 0;
    if (firstOfArgument && !w->numberOnly() && !plainNumberText(w->getValue())) return -1;
    return 1;
}

// A hash member read as a term: its whole number, when the owner is a hash,
// reading the key runs nothing and the entry holds a whole number (anything
// else is left to the stack machine).
bool memberInteger(Plans& plans, THashPl& words, const Step& s, bool firstOfArgument,
                   long long& out) {
    const THashNode* o = words.lookup(s.sym);
    if (!o || o->kind != kHashWord || !o->hash) return false;
    std::string key;
    if (!plans.memberKey(s, key)) return false;
    const THashNode* e = o->hash->findExact(key);
    if (!e || e->typeMark.empty() || e->typeMark.back() != 'e') return false;
    // (a term first in an argument is read again from its text: see readVariable)
    if (s.term && firstOfArgument && !e->numberOnly() && !plainNumberText(e->getValue()))
        return false;
    const long double v = e->getNumber();
    if (!wholeNumber(v)) return false;
    out = static_cast<long long>(static_cast<double>(v));
    return true;
}

// An element read into a register: 1 a number, 0 not for these registers, -1
// the general path must run.
template <typename R>
int readElement(Plans& plans, const Step& s, bool firstOfArgument, typename R::Num& out) {
    std::string held;
    std::string_view v;
    if (!plans.elementRead(s, held, v)) return -1;
    // (plain digits, the usual cell, in one pass: their mark is a number's,
    // they write a number plainly and read as it)
    if (R::digits(v, out)) return 1;
    if (Interp::elementMark(v) != 'e') return 0;
    if (!plainNumberText(v)) return firstOfArgument ? -1 : 0;
    return R::element(v, out) ? 1 : 0;
}

// 1: worked out; 0: not for these registers; -1: the general path must run.
template <typename R>
int runRegisters(Plans& plans, THashPl& words, const FastExpr& code, bool asArgument,
                 typename R::Num& result) {
    typename R::Num reg[kRegisters];
    uint32_t text = 0;  // registers holding a text variable's number (bit k: register k)
    size_t n = 0;
    for (const Step& s : code.rpn) {
        if (s.kind == Step::Number) {
            text &= ~(1u << n);
            reg[n++] = R::number(s);
        } else if (s.kind == Step::Variable) {
            int got = readVariable<R>(words.lookup(s.sym), asArgument && n == 0, reg[n]);
            if (got <= 0) return got;
            if (got == 2)
                text |= 1u << n;
            else
                text &= ~(1u << n);
            ++n;
        } else if (s.kind == Step::Element) {
            int got = readElement<R>(plans, s, asArgument && n == 0, reg[n]);
            if (got <= 0) return got;
            text &= ~(1u << n);
            ++n;
        } else if (s.kind == Step::Reread) {
            // (the number is checked as calculated, before it is read back)
            if ((s.plainCheck && !R::plainlyWritten(reg[n - 1])) || !R::reread(reg[n - 1]))
                return 0;
        } else if (s.kind == Step::Group) {
            long long v;
            if (!R::kMembers || !memberInteger(plans, words, s, asArgument && n == 0, v)) return 0;
            text &= ~(1u << n);
            reg[n++] = static_cast<typename R::Num>(v);
        } else {
            --n;
            if (typeDecides(s.op) && (text >> n & 1)) return 0;
            if (!R::binary(s.op, reg[n - 1], reg[n], reg[n - 1])) return 0;
            text &= ~(1u << (n - 1));
        }
    }
    result = reg[0];
    return 1;
}

// runRegisters<IntegerRegisters> for a pair (two terms, one operator, perhaps a group).
int runPair(THashPl& words, const FastExpr& code, bool asArgument, long long& result) {
    long long v[2];
    const Op op = code.rpn[2].op;
    for (int k = 0; k < 2; ++k) {
        const Step& s = code.rpn[k];
        if (s.kind == Step::Number) {
            v[k] = s.inum;
            continue;
        }
        int got = readVariable<IntegerRegisters>(words.lookup(s.sym), asArgument && k == 0, v[k]);
        if (got <= 0) return got;
        if (got == 2 && k == 1 && typeDecides(op)) return 0;
    }
    if (!integerBinary(op, v[0], v[1], result)) return 0;
    if (code.rpn.size() == 4 && !IntegerRegisters::reread(result)) return 0;
    return 1;
}

}  // namespace

bool Plans::runCompiled(const FastExpr& code, bool asArgument, FastValue& out) {
    // (two terms and an operator, the commonest case, before anything else)
    if (code.pair) {
        long long r;
        const int done = runPair(in_.words, code, asArgument, r);
        if (done > 0) {
            out.isNum = true;
            out.isInt = true;
            out.inum = r;
            return true;
        }
        if (done < 0) return false;
    }
    return runMachines(code, asArgument, out);
}

// The register machines for the rest, then the stack machine.
bool Plans::runMachines(const FastExpr& code, bool asArgument, FastValue& out) {
    if (code.integer && !code.pair) {  // (a pair was tried already)
        long long r;
        int done = runRegisters<IntegerRegisters>(*this, in_.words, code, asArgument, r);
        if (done < 0) return false;
        if (done) {
            out.isNum = true;
            out.isInt = true;
            out.inum = r;
            return true;
        }
    }
    if (code.numeric) {
        // numbers only: when every variable holds a number, no text is touched
        long double r;
        int done = runRegisters<NumberRegisters>(*this, in_.words, code, asArgument, r);
        if (done < 0) return false;
        if (done) {
            out.isNum = true;
            out.isInt = false;
            out.frac = r;
            return true;
        }
    }
    return runStackMachine(code, asArgument, out);
}

namespace {

// The general calculator calculates each group on its own, so an error inside
// groups is reported once for each group around it, innermost first, before the
// whole expression's report: the same reports for an error at step `at`.
[[noreturn]] void raiseThroughGroups(const FastExpr& code, size_t at, std::string message,
                                     const std::string& whole) {
    for (size_t j = at + 1; j < code.rpn.size(); ++j) {
        const Step& g = code.rpn[j];
        if (g.kind != Step::Reread || static_cast<size_t>(g.inum) > at) continue;
        try {
            raise("計算式に誤りがあります。" + message + g.text);
        } catch (const EPola& e) {
            message = e.message();
        }
    }
    raise("計算式に誤りがあります。" + message + whole);
}

}  // namespace

// The stack machine: texts, groups and calls (kept apart so the register cases
// above do not pay for its frame).
bool Plans::runStackMachine(const FastExpr& code, bool asArgument, FastValue& out) {
    Interp& in = in_;
    THashPl& words = in.words;
    std::vector<Val>& st = compiledForms_->stack;
    // groups and calls may calculate on the same stack above this one
    const size_t base = st.size();
    struct Restore {
        std::vector<Val>& st;
        size_t base;
        ~Restore() { st.resize(base); }
    } restore{st, base};
    if (code.reenters) {
        // every function must still be one: nothing has run yet, so the general
        // path can still take over
        for (const Step& s : code.rpn)
            if (s.kind == Step::Call) {
                THashNode* f = words.find(s.sym, true);
                if (!f || !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
                    return false;
            }
    }
    // The expression the general path would name in an error: the argument form
    // calculates the first value's text followed by the rest.
    std::string head;
    bool headIsNumber = false;  // (a number's text is written only for an error)
    long double headNumber = 0;
    auto errorExpr = [&]() {
        if (!asArgument) return code.text;
        return (headIsNumber ? numToStr(headNumber) : head) + code.text.substr(code.firstEnd);
    };
    bool first = true;
    bool ranCode = false;  // a group or a call has run: no turning back to the general path
    for (const Step& s : code.rpn) {
        switch (s.kind) {
            case Step::Number: {
                Val& v = st.emplace_back();
                v.num = s.num;
                v.isNum = true;
                v.ref = &s.text;
                break;
            }
            case Step::Variable: {
                THashNode* w = words.lookup(s.sym);
                if (w && !(w->kind == kVariable && w->typeMark.size() == 1 &&
                           (w->typeMark[0] == 'e' || w->typeMark[0] == 's'))) {
                    // commands, labels, parts, hashes: the general path, while
                    // nothing has run; after a call, the word is read as the
                    // calculator reads it
                    if (!ranCode || code.quietMembers) return false;
                    std::string r;
                    try {
                        Cur wc{s.text.data(), s.text.data() + s.text.size()};
                        r = in.evaluateTerm(wc);
                    } catch (const EPola& e) {
                        raiseThroughGroups(code, &s - code.rpn.data(), e.message(), errorExpr());
                    } catch (const std::exception& e) {
                        raiseThroughGroups(code, &s - code.rpn.data(), e.what(), errorExpr());
                    }
                    Val& v = st.emplace_back();
                    v.num = toNumber(r);
                    v.isNum = in.lastType() == "e";
                    v.text = std::move(r);
                    break;
                }
                Val& v = st.emplace_back();
                if (!w) {
                    v.ref = &s.text;  // an unknown word stands for itself
                    v.num = s.num;
                    v.isNum = false;
                } else {
                    v.isNum = w->typeMark[0] == 'e';
                    // (a value kept as a number has no text to read it from later)
                    if (!v.isNum && !(code.reenters && w->numberOnly()))
                        v.numLater = true;
                    else
                        v.num = w->getNumber();
                    if (!code.reenters)
                        v.node = w;
                    else if (w->numberOnly())
                        v.textValid = false;  // (its text is the number's, written when needed)
                    else
                        v.text = w->getValue();  // what runs later may change the variable
                    if (asArgument && first && v.isNum && !w->numberOnly() &&
                        !plainNumberText(w->getValue()))
                        return false;
                }
                break;
            }
            case Step::Group:
            case Step::Call: {
                std::string r;
                // r is not written: the entry's or the function's whole number, or the
                // number a command's fraction's text reads back as, is the value (its
                // text would read back as the same number, of type "e")
                bool whole = false;
                long double wholeNum = 0;
                try {
                    THashNode* o = s.kind == Step::Group && s.sym ? words.lookup(s.sym) : nullptr;
                    std::string key;
                    if (o && o->kind == kHashWord && o->hash &&
                        (!s.keySym || memberKey(s, key))) {
                        // what calculating "Hの 「key」" alone gives: the entry's
                        // number written again, or its text
                        if (!s.keySym) key = expand(s.key, s.group);
                        THashNode* e = o->hash->findExact(key);
                        if (s.term) {
                            // as the term gives it: the entry's text and its mark's last letter
                            r = e ? e->getValue() : std::string();
                            if (!e)
                                setMark(in.lastType_, 's');
                            else if (e->typeMark.empty())
                                in.lastType_.clear();
                            else
                                setMark(in.lastType_, e->typeMark.back());
                            // (an argument's first value is read again from its text,
                            // quoted as a text or else as written: a number's must write
                            // it plainly; nothing has run)
                            if (first && asArgument &&
                                (in.lastType() == "e" ? !plainNumberText(r) : in.lastType() != "s"))
                                return false;
                        } else if (e && !e->typeMark.empty() && e->typeMark.back() == 'e') {
                            // (a whole number's text reads back as itself)
                            wholeNum = e->getNumber();
                            if (wholeNum == 0) wholeNum = 0;  // (text has no minus zero)
                            whole = wholeNumber(wholeNum);
                            if (!whole) r = numToStr(wholeNum);
                            setMark(in.lastType_, 'e');
                        } else {
                            r = e ? e->getValue() : std::string();
                            setMark(in.lastType_, 's');
                        }
                    } else if (o && o->kind == kVariable && !in.namedByValue(o) &&
                               memberKey(s, key)) {
                        // a variable's member: the text after "key=" on its line
                        std::string_view v;
                        r = pairs::valueOf(o->getValue(), key, v) ? std::string(v) : std::string();
                        setMark(in.lastType_, 's');
                    } else if (code.quietMembers) {
                        return false;  // (nothing has run: see quietMembers)
                    } else if (s.kind == Step::Group) {
                        r = in.calculate(s.text);
                    } else {
                        THashNode* f = words.find(s.sym, true);
                        if (!f ||
                            !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
                            throw PlainError("計算結果が不正");
                        Cur g{s.group.data(), s.group.data() + s.group.size()};
                        if (!s.args && in.fastPaths) {
                            Cur read = g;
                            s.args = in.readCallArgs(read);
                        }
                        // (the step, and so its arguments, lives as long as the
                        // expression, which whoever runs it keeps while it runs)
                        Interp::WholeResult called;
                        r = in.callFunction(f, s.text, g, s.args.get(), &called);
                        whole = called.given;
                        wholeNum = called.fraction ? called.number
                                                   : static_cast<long double>(called.value);
                    }
                } catch (const EPola& e) {
                    raiseThroughGroups(code, &s - code.rpn.data(), e.message(), errorExpr());
                } catch (const std::exception& e) {
                    raiseThroughGroups(code, &s - code.rpn.data(), e.what(), errorExpr());
                }
                ranCode = true;
                Val& v = st.emplace_back();
                if (whole) {
                    v.setNumber(wholeNum);
                    break;
                }
                v.num = toNumber(r);
                v.isNum =
                    s.kind == Step::Group && !s.term ? in.lastType() != "s" : in.lastType() == "e";
                v.text = std::move(r);
                break;
            }
            case Step::Text: {
                Val& v = st.emplace_back();
                v.ref = &s.text;
                v.num = s.num;
                v.isNum = false;
                break;
            }
            case Step::Element: {
                // (an expression with elements runs nothing: nothing has run yet)
                std::string e;
                char mark;
                if (!elementText(s, e, mark)) return false;
                if (asArgument && first && mark == 'e' && !plainNumberText(e)) return false;
                Val& v = st.emplace_back();
                v.num = toNumber(e);
                v.isNum = mark == 'e';
                v.text = std::move(e);
                break;
            }
            case Step::Reread: {
                Val& v = st.back();
                // (nothing has run yet: a leading group runs nothing)
                if (s.plainCheck && v.isNum && !plainMagnitude(v.num)) return false;
                // (a calculated whole number already reads back as itself; a
                // calculated fraction becomes what its text reads back as, and
                // its text, written when needed, is the same)
                const bool calculated = !v.textValid && !v.ref && !v.node;
                long double back;
                if (calculated && !wholeNumber(v.num) && readBackNumber(v.num, back)) {
                    v.num = back;
                } else if (v.isNum && !(calculated && wholeNumber(v.num))) {
                    std::string t = numToStr(v.num);
                    v.num = toNumber(t);
                    v.text = std::move(t);
                    v.textValid = true;
                    v.ref = nullptr;
                    v.node = nullptr;
                }
                break;
            }
            case Step::Negate: {
                Val& v = st.back();
                std::string t = "-" + v.str();
                v.ref = nullptr;
                v.node = nullptr;
                v.num = toNumber(t);
                v.text = std::move(t);
                v.isNum = true;
                v.textValid = true;
                break;
            }
            case Step::Binary: {
                Val& b = st.back();
                Val& a = st[st.size() - 2];
                long double r;
                if (s.op == TextEq)
                    r = a.str() == b.str() ? 1 : 0;
                else if (s.op == TextNe)
                    r = a.str() != b.str() ? 1 : 0;
                else if (!b.isNum && s.op >= Eq && s.op <= Le)
                    r = comparison(s.op, compareBytes(a.str(), b.str()))
                            ? 1
                            : 0;  // the right operand decides
                else
                    r = numericBinary(s.op, a.number(), b.number());
                st.pop_back();
                st.back().setNumber(r);
                break;
            }
        }
        if (first && asArgument && code.reenters) {
            Val& v = st.back();
            if (v.isNum && !v.textValid && !v.ref && !v.node) {
                headIsNumber = true;
                headNumber = v.num;
            } else if (!v.isNum)
                head = Interp::quote(v.str());
            else
                head = v.str().empty() ? "``" : v.str();
        }
        first = false;
    }
    if (st.size() != base + 1) return false;
    Val& r = st.back();
    out.isInt = false;
    out.isNum = r.isNum;
    out.frac = r.isNum ? r.number() : 0;
    if (!r.isNum) out.text = r.str();
    return true;
}

bool Plans::memberKey(const Step& s, std::string& key) {
    if (!s.keySym) return expandIfReadOnly(s.key, s.group, key);
    const THashNode* k = in_.words.lookup(s.keySym);
    if (!k) {
        key = s.keyWord;  // (an unknown word is read as its own text)
        return true;
    }
    if (k->kind != kVariable) return false;
    key = k->getValue();
    return true;
}

bool Plans::indexValue(const ElementIndex& x, long long& out) {
    switch (x.kind) {
        case ElementIndex::Whole:
            out = x.value;
            return true;
        case ElementIndex::Word: {
            THashNode* v = in_.words.lookup(x.sym);
            if (!v || v->kind != kVariable) return false;
            long long n;
            // (a whole number held as one writes its digits, which is what is read)
            if (v->numberOnly() && v->getInteger(n) && n > -1000000000000000LL &&
                n < 1000000000000000LL) {
                out = n;
                return true;
            }
            out = asIntegerOr(v->getValue(), -1);
            return true;
        }
        case ElementIndex::Expr: {
            FastValue r;
            if (!runCompiled(*x.expr, x.argument, r)) return false;
            if (r.isInt && r.inum > -1000000000000000LL && r.inum < 1000000000000000LL)
                out = r.inum;
            else
                out = asIntegerOr(r.isNum ? numToStr(r.number()) : r.text, -1);
            return true;
        }
        default:
            return false;
    }
}

bool Plans::elementRead(const Step& s, std::string& held, std::string_view& out) {
    THashNode* w = in_.words.lookup(s.sym);
    if (!w || w->kind != kVariable) return false;
    const bool two = s.index.size() == 2;
    long long ix[2] = {0, 0};
    for (size_t k = 0; k < s.index.size(); ++k)
        if (!indexValue(s.index[k], ix[k])) return false;
    if (ix[0] >= 0 && !two && w->rowWithoutView(static_cast<size_t>(ix[0]), out)) return true;
    if (ix[0] >= 0 && (!two || ix[1] >= 0)) {
        const TCsvDb& t = w->tableForReading();
        const size_t i = static_cast<size_t>(ix[0]);
        if (two) {
            out = t.cellView(i, static_cast<size_t>(ix[1]));
            return true;
        }
        if (t.rowView(i, out)) return true;
    }
    held = in_.elementOf(w, ix[0], ix[1], two);
    out = held;
    return true;
}

bool Plans::elementText(const Step& s, std::string& out, char& mark) {
    std::string_view v;
    if (!elementRead(s, out, v)) return false;
    if (v.data() != out.data()) out.assign(v);
    mark = Interp::elementMark(out);
    return true;
}

std::shared_ptr<FastExpr> Plans::loneElement(std::string_view text) {
    if (!in_.fastPaths) return nullptr;
    Parser p{Cur{text.data(), text.data() + text.size()}, {}, &in_.words};
    skipSpacing(p.c);
    unsigned char ch = p.c.peek();
    if (p.c.end() || ch == '(' || ch == '-' || ch == '+' || ch == '$' || isDigitC(ch)) return nullptr;
    p.primary();
    skipSpacing(p.c);
    if (!p.ok || !p.c.end() || p.out.size() != 1 || p.out[0].kind != Step::Element) return nullptr;
    auto code = std::make_shared<FastExpr>();
    code->rpn = std::move(p.out);
    code->text.assign(text);
    return code;
}

bool Plans::calculateCompiled(std::string_view text, bool asArgument, std::string& result) {
    auto code = compiled(text, asArgument);
    return code && calculateWith(*code, asArgument, result);
}

bool Plans::calculateWith(const FastExpr& code, bool asArgument, std::string& result) {
    FastValue v;
    if (!runCompiled(code, asArgument, v)) return false;
    if (v.isNum) {
        in_.setLastType("e");
        // (a whole number below 10^15 is written as its digits)
        if (v.isInt && v.inum > -1000000000000000LL && v.inum < 1000000000000000LL) {
            result.clear();
            appendInteger(result, v.inum);
        } else {
            result = numToStr(v.number());
        }
    } else {
        in_.setLastType("s");
        result = std::move(v.text);
    }
    return true;
}

}  // namespace pola
