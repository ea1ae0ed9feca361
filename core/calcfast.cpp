// Expressions made only of numbers, plain variables, operators and parentheses
// are parsed once and kept by their text; later evaluations only read the
// variables. Anything else — and any variable that turns out to be something
// other than a plain number or text at run time — takes the general path, so
// the results are exactly those of the calculator.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

namespace {

enum Op : uint8_t {
    Mul,
    Div,
    Mod,
    Pow,
    Add,
    Sub,
    And,
    Or,
    Eq,
    Ne,
    Lt,
    Gt,
    Ge,
    Le,
    TextEq,
    TextNe,
    NumEq,
    NumNe
};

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

struct Step {
    // Reread: a group's value becomes what calculating the group on its own
    // gives (a number is written as text and read back)
    enum Kind : uint8_t { Number, Variable, Negate, Binary, Group, Call, Reread } kind;
    // the number's text, the variable's name, the operator, a group's inside
    // (calculated on its own) or a called function's name
    std::string text;
    long double num = 0;  // a number's value; an unknown word's reading as a number
    Op op = Mul;
    TSymbol* sym = nullptr;                  // a variable's symbol
    long long inum = 0;                      // a whole number's value as an integer
    std::string group;                       // a call's "(arguments)"; a member's key literal
    std::string member;                      // a group that reads a member: the owner's name
    mutable std::shared_ptr<CallArgs> args;  // … read when first called
    mutable LiteralCache key;                // a member's key literal, kept
    Step(Kind k, std::string t = {}, long double n = 0, Op o = Mul)
        : kind(k), text(std::move(t)), num(n), op(o) {}
};

}  // namespace

constexpr size_t kRegisters = 16;

struct FastExpr {
    std::vector<Step> rpn;  // in evaluation order
    // Groups and calls run the interpreter: variables read before them are copied.
    bool reenters = false;
    // only numbers, variables and numeric operators, shallow enough for registers
    bool numeric = false;
    // … and only whole numbers and operators that keep integers whole
    bool integer = false;
    std::string text;
    size_t firstEnd = 0;  // where the operators after the first term begin
    // integer, and two terms with one operator ("I+1", "(I<N)"): run without the loop
    bool pair = false;
};

namespace {

struct Parser {
    Cur c;
    std::vector<Step> out;
    bool ok = true;

    static bool twoChar(unsigned char ch) {
        return ch == '!' || ch == '&' || ch == '<' || ch == '=' || ch == '>' || ch == '|';
    }
    // The operator at the cursor (not consumed), or "".
    std::string peekOp() {
        skipSpacing(c);
        unsigned char ch = c.c();
        if (c.end() || !isOperatorChar(ch)) return {};
        std::string op(1, static_cast<char>(ch));
        if (twoChar(ch) && twoChar(c.at(1))) op += static_cast<char>(c.at(1));
        return op;
    }
    void take(const std::string& op) { c.p += op.size(); }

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
        unsigned char ch = c.c();
        if (ch == '(') {
            Cur at = c;
            size_t had = out.size();
            ++c.p;
            expression(1);
            skipSpacing(c);
            if (ok && c.c() == ')') {
                ++c.p;
                out.push_back(Step{Step::Reread});
                return;
            }
            // not a simple inside: the group is calculated on its own when run
            c = at;
            out.erase(out.begin() + static_cast<long>(had), out.end());
            ok = true;
            try {
                std::string inside = readGroup(c);
                Step st{Step::Group, std::move(inside), 0};
                // "(Hの 「key」)": a hash member, read directly while H is a hash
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
                    }
                }
                out.push_back(std::move(st));
            } catch (const std::exception&) {
                ok = false;
            }
            return;
        }
        if (ch == '-') {  // a unary minus applies to the next term's text
            ++c.p;
            skipSpacing(c);
            unsigned char d = c.c();
            if (d == '(' || d == '-' || d == '+') {
                ok = false;
                return;
            }
            primary();
            out.push_back(Step{Step::Negate, {}, 0});
            return;
        }
        if (ch == '+') {
            ++c.p;
            skipSpacing(c);
            if (c.c() != '$' && !(c.c() >= '0' && c.c() <= '9')) {
                ok = false;
                return;
            }
        }
        ch = c.c();
        if (ch == '$' || (ch >= '0' && ch <= '9')) {
            std::string n = readNumber(c);
            out.push_back(Step{Step::Number, n, toNumber(n)});
            return;
        }
        if (atLiteral(c) || isOperatorChar(ch) || ch == ')') {
            ok = false;
            return;
        }
        std::string w = readWord(c);
        if (!w.empty() && c.c() == '(') {
            // a function call: what the function is is checked when run
            const char* from = c.p;
            try {
                readGroup(c);
            } catch (const std::exception&) {
                ok = false;
                return;
            }
            Step st{Step::Call, std::move(w), 0};
            st.group.assign(from, c.p);
            out.push_back(std::move(st));
            return;
        }
        if (w.empty() || c.c() == '#' || endsWithChar(w, "の")) {
            ok = false;
            return;
        }
        long double n = toNumber(w);
        out.push_back(Step{Step::Variable, std::move(w), n});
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
    Parser p{Cur{text.data(), text.data() + text.size()}, {}};
    skipSpacing(p.c);
    if (asArgument && (p.c.c() == '-' || p.c.c() == '('))
        return nullptr;  // the argument form reads a leading minus or group its own way
    p.primary();
    skipSpacing(p.c);
    size_t firstEnd = static_cast<size_t>(p.c.p - text.data());
    if (p.ok && asArgument && !p.out.empty() &&
        (p.out[0].kind == Step::Group || p.out[0].kind == Step::Call))
        return nullptr;  // the argument form re-reads such a first value as text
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
    c->text.assign(text);
    c->firstEnd = firstEnd;
    // numeric: numbers, variables and numeric operators only; the integer
    // registers also read a hash member ("(Hの 「k{I}」)") as a term
    size_t depth = 0, deepest = 0;
    c->numeric = true;
    bool terms = true;
    for (auto& st : c->rpn) {
        const bool member = st.kind == Step::Group && !st.member.empty();
        if (st.kind == Step::Variable) st.sym = words.symbol(st.text);
        if (member) st.sym = words.symbol(st.member);
        if (st.kind == Step::Call) st.sym = words.symbol(st.text);
        if (st.kind == Step::Group || st.kind == Step::Call) c->reenters = true;
        if (st.kind == Step::Number || st.kind == Step::Variable || member) {
            deepest = std::max(deepest, ++depth);
            if (member) c->numeric = false;
        } else if (st.kind == Step::Binary && st.op != TextEq && st.op != TextNe) {
            --depth;
        } else if (st.kind != Step::Reread) {
            c->numeric = terms = false;
        }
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
    void setNumber(long double v) {
        num = v;
        isNum = true;
        textValid = false;
        ref = nullptr;
        node = nullptr;
    }
};

[[gnu::always_inline]] inline bool comparison(Op op, int cmp) {
    switch (op) {
        case Eq:
            return cmp == 0;
        case Ne:
            return cmp != 0;
        case Lt:
            return cmp == -1;
        case Gt:
            return cmp == 1;
        case Ge:
            return cmp == 1 || cmp == 0;
        default:
            return cmp == -1 || cmp == 0;
    }
}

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
bool plainNumberText(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t f = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++f;
        if (!f) return false;
    }
    return digits > 0 && i == s.size();
}

}  // namespace

struct FastCalc {
    std::unordered_map<std::string, std::shared_ptr<FastExpr>, StringHash, std::equal_to<>>
        cache[2];
    std::vector<Val> stack;  // reused; a nested calculation works above its caller's part
};

std::shared_ptr<FastExpr> Interp::fastExpr(std::string_view text, bool asArgument) {
    if (!fastPaths) return nullptr;
    if (!fastCalc_) fastCalc_ = std::make_shared<FastCalc>();
    auto& cache = fastCalc_->cache[asArgument ? 1 : 0];
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    if (cache.size() > 20000) cache.clear();
    auto code = compile(text, asArgument, words);
    cache.emplace(std::string(text), code);
    return code;
}

bool Interp::reenters(const FastExpr& code) {
    return code.reenters;
}

namespace {
// An operator over integers, as numericBinary gives it; false when the result
// would leave 64 bits (the general path then works it out).
[[gnu::always_inline]] inline bool integerBinary(Op op, long long a, long long b, long long& r) {
    switch (op) {
        case Mul:
            return !__builtin_mul_overflow(a, b, &r);
        case Mod:
            r = (b == 0 || b == -1) ? 0 : a % b;
            return true;
        case Add:
            return !__builtin_add_overflow(a, b, &r);
        case Sub:
            return !__builtin_sub_overflow(a, b, &r);
        case And:
            r = a > 0 && b > 0;
            return true;
        case Or:
            r = a > 0 || b > 0;
            return true;
        case NumEq:
            r = a == b;
            return true;
        case NumNe:
            r = a != b;
            return true;
        case Eq:
        case Ne:
        case Lt:
        case Gt:
        case Ge:
        case Le:
            r = comparison(op, a < b ? -1 : (a > b ? 1 : 0)) ? 1 : 0;
            return true;
        default:
            return false;
    }
}
}  // namespace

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
    static bool binary(Op op, Num a, Num b, Num& r) { return integerBinary(op, a, b, r); }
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
        if (!wholeNumber(v)) v = toNumber(numToStr(v));
        return true;
    }
    static bool binary(Op op, Num a, Num b, Num& r) {
        r = numericBinary(op, a, b);
        return true;
    }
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
bool memberInteger(Interp& in, const Step& s, long long& out) {
    const THashNode* o = in.words.lookup(s.sym);
    if (!o || o->kind != kHashWord || !o->hash) return false;
    std::string key;
    if (!in.expandQuiet(s.key, s.group, key)) return false;
    const THashNode* e = o->hash->findExact(key);
    if (!e || e->typeMark.empty() || e->typeMark.back() != 'e') return false;
    const long double v = e->getNumber();
    if (!wholeNumber(v)) return false;
    out = static_cast<long long>(static_cast<double>(v));
    return true;
}

// 1: worked out; 0: not for these registers; -1: the general path must run.
template <typename R>
int runRegisters(Interp& in, const FastExpr& code, bool asArgument, typename R::Num& result) {
    THashPl& words = in.words;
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
        } else if (s.kind == Step::Reread) {
            if (!R::reread(reg[n - 1])) return 0;
        } else if (s.kind == Step::Group) {
            long long v;
            if (!R::kMembers || !memberInteger(in, s, v)) return 0;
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

bool Interp::runFast(const FastExpr& code, bool asArgument, FastValue& out) {
    // (two terms and an operator, the commonest case, before anything else)
    if (code.pair) {
        long long r;
        const int done = runPair(words, code, asArgument, r);
        if (done > 0) {
            out.isNum = true;
            out.isInt = true;
            out.inum = r;
            out.num = static_cast<long double>(r);
            return true;
        }
        if (done < 0) return false;
    }
    return runFastOther(code, asArgument, out);
}

// The register machines for the rest, then the stack machine.
bool Interp::runFastOther(const FastExpr& code, bool asArgument, FastValue& out) {
    if (code.integer && !code.pair) {  // (a pair was tried already)
        long long r;
        int done = runRegisters<IntegerRegisters>(*this, code, asArgument, r);
        if (done < 0) return false;
        if (done) {
            out.isNum = true;
            out.isInt = true;
            out.inum = r;
            out.num = static_cast<long double>(r);
            return true;
        }
    }
    if (code.numeric) {
        // numbers only: when every variable holds a number, no text is touched
        long double r;
        int done = runRegisters<NumberRegisters>(*this, code, asArgument, r);
        if (done < 0) return false;
        if (done) {
            out.isNum = true;
            out.isInt = false;
            out.num = r;
            return true;
        }
    }
    return runFastStack(code, asArgument, out);
}

// The stack machine: texts, groups and calls (kept apart so the register cases
// above do not pay for its frame).
bool Interp::runFastStack(const FastExpr& code, bool asArgument, FastValue& out) {
    std::vector<Val>& st = fastCalc_->stack;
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
                    if (!ranCode) return false;
                    std::string r;
                    try {
                        Cur wc{s.text.data(), s.text.data() + s.text.size()};
                        r = evaluateTerm(wc);
                    } catch (const EPola& e) {
                        raise("計算式に誤りがあります。" + e.message() + errorExpr());
                    } catch (const std::exception& e) {
                        raise("計算式に誤りがあります。" + std::string(e.what()) + errorExpr());
                    }
                    Val& v = st.emplace_back();
                    v.num = toNumber(r);
                    v.isNum = lastType() == "e";
                    v.text = std::move(r);
                    break;
                }
                Val& v = st.emplace_back();
                if (!w) {
                    v.ref = &s.text;  // an unknown word stands for itself
                    v.num = s.num;
                    v.isNum = false;
                } else {
                    v.num = w->getNumber();
                    v.isNum = w->typeMark[0] == 'e';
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
                // r is not written: the entry's or the function's whole number is the value
                // (its text would read back as the same number, of type "e")
                bool whole = false;
                long double wholeNum = 0;
                try {
                    THashNode* o = s.kind == Step::Group && s.sym ? words.lookup(s.sym) : nullptr;
                    if (o && o->kind == kHashWord && o->hash) {
                        // what calculating "Hの 「key」" alone gives: the entry's
                        // number written again, or its text
                        THashNode* e = o->hash->findExact(expandKept(s.key, s.group));
                        if (e && !e->typeMark.empty() && e->typeMark.back() == 'e') {
                            // (a whole number's text reads back as itself)
                            wholeNum = e->getNumber();
                            if (wholeNum == 0) wholeNum = 0;  // (text has no minus zero)
                            whole = wholeNumber(wholeNum);
                            if (!whole) r = numToStr(wholeNum);
                            setMark(lastType_, 'e');
                        } else {
                            r = e ? e->getValue() : std::string();
                            setMark(lastType_, 's');
                        }
                    } else if (s.kind == Step::Group) {
                        r = calculate(s.text);
                    } else {
                        THashNode* f = words.find(s.sym, true);
                        if (!f ||
                            !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
                            throw PlainError("計算結果が不正");
                        Cur g{s.group.data(), s.group.data() + s.group.size()};
                        if (!s.args && fastPaths) {
                            Cur read = g;
                            s.args = readCallArgs(read);
                        }
                        std::shared_ptr<CallArgs> known = s.args;
                        WholeResult called;
                        r = callFunction(f, s.text, g, known.get(), &called);
                        whole = called.given;
                        wholeNum = static_cast<long double>(called.value);
                    }
                } catch (const EPola& e) {
                    raise("計算式に誤りがあります。" + e.message() + errorExpr());
                } catch (const std::exception& e) {
                    raise("計算式に誤りがあります。" + std::string(e.what()) + errorExpr());
                }
                ranCode = true;
                Val& v = st.emplace_back();
                if (whole) {
                    v.setNumber(wholeNum);
                    break;
                }
                v.num = toNumber(r);
                v.isNum = s.kind == Step::Group ? lastType() != "s" : lastType() == "e";
                v.text = std::move(r);
                break;
            }
            case Step::Reread: {
                Val& v = st.back();
                // (a calculated whole number already reads back as itself)
                if (v.isNum && !(!v.textValid && !v.ref && !v.node && wholeNumber(v.num))) {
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
                    r = numericBinary(s.op, a.num, b.num);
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
                head = quote(v.str());
            else
                head = v.str().empty() ? "``" : v.str();
        }
        first = false;
    }
    if (st.size() != base + 1) return false;
    Val& r = st.back();
    out.isInt = false;
    out.isNum = r.isNum;
    out.num = r.num;
    if (!r.isNum) out.text = r.str();
    return true;
}

bool Interp::fastCalculate(std::string_view text, bool asArgument, std::string& result) {
    auto code = fastExpr(text, asArgument);
    if (!code) return false;
    FastValue v;
    if (!runFast(*code, asArgument, v)) return false;
    if (v.isNum) {
        setLastType("e");
        result = numToStr(v.num);
    } else {
        setLastType("s");
        result = std::move(v.text);
    }
    return true;
}

// ------------------------------------------------------------------ whole functions

// A label whose body is only whole-number arithmetic on its own locals, made of
//   Xを、ローカル変数   Xに、K番目の、引数得る   X=expression   それ=expression
//   もし、conditionならば、X=expression   (or, ending that line, ";違えば(" with
//   statements on the lines up to a line of ")")   and a closing 戻る,
// where expressions are whole numbers, the label's locals, + - * and
// comparisons, and calls of such labels. Nothing such a body does can be seen
// while it runs (no word outside its scope is touched, no command runs, no
// error can arise), so a call of it from a calculation runs here with the
// locals in slots; what the general run leaves behind (それ, the last call's
// arguments, the line, the step's notes) is set when the outermost call
// returns. Whatever the slots could not give exactly (a number reaching 10^15,
// a comparison with a text on its right, a negative argument, a recursion
// near the nesting limit, a called name that stands for something else now)
// gives up before anything is seen, and the general call runs instead.

namespace {

struct WholeExpr;
struct WholeOp {
    enum Kind : uint8_t { Const, Local, Binary, Call } kind = Const;
    Op op = Add;
    int slot = 0;
    long long value = 0;
    int callee = 0;               // (an index into the function's callees)
    std::vector<WholeExpr> args;  // a call's arguments
};
struct WholeExpr {
    std::vector<WholeOp> ops;  // in evaluation order
    // the commonest shapes, worked out without the loop: a lone local ("N"), a
    // local and a number with an operator ("N-1", "N<2"), two locals ("S+I")
    enum Shape : uint8_t { General, LoneLocal, LocalNumber, TwoLocals } shape = General;
};

struct WholeStmt {
    enum Kind : uint8_t { Declare, Argument, Assign, If, Return } kind = Declare;
    int slot = 0;      // the local (-1: それ)
    int argument = 0;  // 引数得る's count, less one (-1: none the call has)
    // an assignment whose value keeps its kind: a lone local or call (anything
    // else is a number)
    bool keepsKind = false;
    WholeExpr expr;  // an assignment's value, a もし's condition
    std::vector<WholeStmt> then, otherwise;
};

// A value in a slot: a whole number below 10^15, held as a number or as the
// text of its digits (an argument, or a copy of one).
// (no initialisers: the slots and registers of a call are made for nothing)
struct WholeValue {
    long long v;
    bool text;
    bool set;
};
constexpr WholeValue kUnset{0, false, false};

constexpr long long kWholeLimit = 1000000000000000LL;
constexpr size_t kWholeSlots = 16;

// a op b into out; false when the slots cannot give it exactly (an unset value,
// a result reaching 10^15, a text on the right of a comparison, which is
// compared as text). out may be a or b.
[[gnu::always_inline]] inline bool wholeBinary(Op op, const WholeValue& a, const WholeValue& b,
                                               WholeValue& out) {
    long long r;
    if (!a.set || !b.set || (op >= Eq && op <= Le && b.text) || !integerBinary(op, a.v, b.v, r) ||
        r <= -kWholeLimit || r >= kWholeLimit)
        return false;
    out = WholeValue{r, false, true};
    return true;
}

}  // namespace

struct WholeFunction {
    bool usable = false;
    TextPtr text;
    const char* start = nullptr;
    std::string params;
    int questions = 0;   // the '?' of the pattern: the size of the argument array
    int parameters = 0;  // the pattern's places
    std::vector<WholeStmt> body;
    std::vector<std::string> locals;
    int slots = 0;  // (their number)
    struct Callee {
        TSymbol* sym;
        THashNode* label;
        WholeFunction* fn;
    };
    std::vector<Callee> callees;
    // every label a call of this one may reach (made on its first call as the
    // outermost): their names are checked once, since nothing run here can
    // make a word that hides one
    std::vector<Callee> reach;
    bool reachKnown = false;
    bool reachHidden = false;  // a local of one of them has a called name (it hides the label)
    const char* returnAt = nullptr;  // the place of 戻る
    // the line crossing into 戻る sets (-1: its line break has no line mark,
    // and neither has any other in the body)
    int returnLine = -1;
};

namespace {

using WholeTable = std::unordered_map<const THashNode*, std::shared_ptr<WholeFunction>>;

WholeFunction* wholeFunction(Interp& in, WholeTable& all, THashNode* label);

std::string_view trimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}
bool digitsOnly(std::string_view t) {
    if (t.empty() || t.size() > 15) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}
bool endsWithText(std::string_view t, std::string_view end) {
    return t.size() > end.size() && t.substr(t.size() - end.size()) == end;
}
// A name the reader takes whole: no operator, particle, mark or bracket.
bool plainName(std::string_view t) {
    if (t.empty() || t == "それ" || endsWithChar(t, "の")) return false;
    const unsigned char first = static_cast<unsigned char>(t[0]);
    if (!(isLead(first) || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
          first == '_'))
        return false;
    const char* p = t.data();
    const char* e = p + t.size();
    while (p < e) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (isLead(ch)) {
            p += charLen(p, e);
            continue;
        }
        if (isDelimiter(ch) || isOperatorChar(ch) || isSpacing(ch) || ch == '(' || ch == ')' ||
            ch == '#' || ch == '"' || ch == '`' || ch == '@' || ch == '$' || ch == ';')
            return false;
        ++p;
    }
    return true;
}

// The next line of a body, trimmed (blank lines and line breaks are crossed);
// false at the end of the text. start: where the line begins.
bool nextStatementLine(Cur& c, std::string_view& line, const char*& start) {
    while (true) {
        skipSpacing(c);
        if (c.end()) return false;
        if (c.c() == '\r' || c.c() == '\n') {
            crossLineBreak(c);
            continue;
        }
        start = c.p;
        while (!c.end() && c.c() != '\r' && c.c() != '\n') ++c.p;
        line = trimBlanks(std::string_view(start, static_cast<size_t>(c.p - start)));
        return true;
    }
}

struct WholeReader {
    Interp& in;
    WholeTable& all;
    WholeFunction& fn;
    // reading a loop's body: its names are the variables it uses (slots made as
    // they are met), and it calls nothing
    bool loopBody = false;

    int localSlot(std::string_view name) {
        for (size_t i = 0; i < fn.locals.size(); ++i)
            if (fn.locals[i] == name) return static_cast<int>(i);
        if (!loopBody || !plainName(name) || fn.locals.size() >= kWholeSlots) return -1;
        fn.locals.emplace_back(name);
        return static_cast<int>(fn.locals.size()) - 1;
    }

    bool call(TSymbol* sym, std::string_view group, WholeOp& out) {
        if (loopBody) return false;
        THashNode* f = in.words.find(sym, true);
        if (!f || f->kind != kLabel) return false;
        WholeFunction* g = wholeFunction(in, all, f);
        if (!g) return false;
        std::string text(group);
        Cur c{text.data(), text.data() + text.size()};
        std::shared_ptr<CallArgs> args;
        try {
            args = in.readCallArgs(c);
        } catch (const std::exception&) {
            return false;
        }
        if (!c.end() || static_cast<int>(args->parts.size()) != g->parameters) return false;
        out.kind = WholeOp::Call;
        for (const CallArgs::Part& part : args->parts) {
            // (a lone word is evaluated where it is bound, the rest where pushed:
            // nothing here runs anything, so the order makes no difference)
            if (part.kind == CallArgs::QuoteValue) return false;
            WholeExpr e;
            if (!expression(part.text, true, e)) return false;
            out.args.push_back(std::move(e));
        }
        size_t i = 0;
        while (i < fn.callees.size() && fn.callees[i].label != f) ++i;
        if (i == fn.callees.size()) fn.callees.push_back({sym, f, g});
        out.callee = static_cast<int>(i);
        return true;
    }

    // An expression as the calculator reads it (its compiled form), or a lone
    // number, local or call; it leaves one value and fits the registers.
    bool expression(std::string_view text, bool asArgument, WholeExpr& out) {
        std::vector<WholeOp>& ops = out.ops;
        if (!terms(text, asArgument, ops)) return false;
        size_t n = 0;
        for (const WholeOp& op : ops) {
            if (op.kind == WholeOp::Binary) {
                if (n < 2) return false;
                --n;
            } else if (++n > kRegisters) {
                return false;
            }
        }
        if (n != 1) return false;
        if (ops.size() == 1 && ops[0].kind == WholeOp::Local) out.shape = WholeExpr::LoneLocal;
        if (ops.size() == 3 && ops[0].kind == WholeOp::Local && ops[1].kind == WholeOp::Const &&
            ops[2].kind == WholeOp::Binary)
            out.shape = WholeExpr::LocalNumber;
        if (ops.size() == 3 && ops[0].kind == WholeOp::Local && ops[1].kind == WholeOp::Local &&
            ops[2].kind == WholeOp::Binary)
            out.shape = WholeExpr::TwoLocals;
        return true;
    }
    bool terms(std::string_view text, bool asArgument, std::vector<WholeOp>& out) {
        text = trimBlanks(text);
        if (std::shared_ptr<FastExpr> code = in.fastExpr(text, asArgument)) {
            for (const Step& s : code->rpn) {
                WholeOp op;
                switch (s.kind) {
                    case Step::Number:
                        if (static_cast<long double>(s.inum) != s.num || s.inum <= -kWholeLimit ||
                            s.inum >= kWholeLimit)
                            return false;
                        op.kind = WholeOp::Const;
                        op.value = s.inum;
                        break;
                    case Step::Variable:
                        op.kind = WholeOp::Local;
                        op.slot = localSlot(s.text);
                        if (op.slot < 0) return false;
                        break;
                    case Step::Binary:
                        if (!(s.op == Add || s.op == Sub || s.op == Mul ||
                              (s.op >= Eq && s.op <= Le)))
                            return false;
                        op.kind = WholeOp::Binary;
                        op.op = s.op;
                        break;
                    case Step::Call:
                        if (!s.sym || !call(s.sym, s.group, op)) return false;
                        break;
                    case Step::Reread:
                        // (a bracketed value read back: a number below 10^15 is itself,
                        // a text stays a text)
                        continue;
                    default:
                        return false;
                }
                out.push_back(std::move(op));
            }
            return true;
        }
        WholeOp op;
        if (digitsOnly(text)) {
            // (written with a leading zero, an argument keeps it in its text)
            if (text.size() > 1 && text[0] == '0') return false;
            op.kind = WholeOp::Const;
            op.value = std::stoll(std::string(text));
        } else if (int slot = localSlot(text); slot >= 0) {
            op.kind = WholeOp::Local;
            op.slot = slot;
        } else {
            const size_t open = text.find('(');
            if (open == std::string_view::npos || text.back() != ')') return false;
            std::string_view name = text.substr(0, open);
            if (!plainName(name) || localSlot(name) >= 0) return false;
            Cur g{text.data() + open, text.data() + text.size()};
            try {
                readGroup(g);
            } catch (const std::exception&) {
                return false;
            }
            if (!g.end() || !call(in.words.symbol(name), text.substr(open), op)) return false;
        }
        out.push_back(std::move(op));
        return true;
    }

    // "X=expression" or "それ=expression".
    bool assignment(std::string_view t, WholeStmt& out) {
        const size_t eq = t.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view target = trimBlanks(t.substr(0, eq)), value = t.substr(eq + 1);
        if (value.empty() || value[0] == '=' || value[0] == '&' || value[0] == '<' ||
            value[0] == '>')
            return false;  // (==, =&, =<, => are operators)
        out.kind = WholeStmt::Assign;
        if (target == "それ") {
            if (loopBody) return false;
            out.slot = -1;
        } else {
            if (!plainName(target)) return false;
            out.slot = localSlot(target);
            if (out.slot < 0) return false;
        }
        if (!expression(value, true, out.expr)) return false;
        out.keepsKind = out.expr.shape == WholeExpr::LoneLocal ||
                        (out.expr.ops.size() == 1 && out.expr.ops[0].kind == WholeOp::Call);
        return true;
    }

    // The statements of a block up to its end (a line of ")" in an else block,
    // 戻る at the top); c is at the start of a line.
    bool statements(Cur& c, bool top, std::vector<WholeStmt>& out) {
        static constexpr std::string_view kLocal = "を,ローカル変数", kArg = "番目の,引数得る",
                                          kMoshi = "もし,", kNaraba = "ならば,", kElse = ";違えば(";
        bool declaring = top;
        const char* s;
        std::string_view line;
        while (true) {
            if (!nextStatementLine(c, line, s)) return false;
            if (line.find(';') != std::string_view::npos && !endsWithText(line, kElse))
                return false;
            WholeStmt st;
            if (line == "戻る") {
                if (!top) return false;
                fn.returnAt = s;
                st.kind = WholeStmt::Return;
                out.push_back(std::move(st));
                return true;
            }
            if (line == ")") return !top;
            if (endsWithText(line, kLocal)) {
                std::string_view name = line.substr(0, line.size() - kLocal.size());
                if (!declaring || !plainName(name) || localSlot(name) >= 0 ||
                    fn.locals.size() >= kWholeSlots)
                    return false;
                // (a declaration only makes the slot, unset when the call begins)
                fn.locals.emplace_back(name);
                continue;
            }
            declaring = false;
            if (endsWithText(line, kArg)) {
                // "Xに、K番目の、引数得る"
                std::string_view head = line.substr(0, line.size() - kArg.size());
                static constexpr std::string_view kNi = "に,";
                const size_t ni = head.find(kNi);
                if (ni == std::string_view::npos) return false;
                std::string_view name = head.substr(0, ni), count = head.substr(ni + kNi.size());
                if (!plainName(name) || !digitsOnly(count) || count.size() > 9) return false;
                st.kind = WholeStmt::Argument;
                st.slot = localSlot(name);
                if (st.slot < 0) return false;
                // (the argument array holds one text per '?', the call's up to its places)
                const int k = std::stoi(std::string(count));
                st.argument = k >= 1 && k <= fn.questions && k <= fn.parameters ? k - 1 : -1;
                out.push_back(std::move(st));
                continue;
            }
            if (line.substr(0, kMoshi.size()) == kMoshi) {
                std::string_view rest = line.substr(kMoshi.size());
                const size_t nb = rest.find(kNaraba);
                if (nb == std::string_view::npos) return false;
                std::string_view cond = rest.substr(0, nb), body = rest.substr(nb + kNaraba.size());
                // (a condition with blanks, commas or words such as が, かつ, なら is
                // read by the condition's own rules)
                for (unsigned char ch : cond)
                    if (isSpacing(ch) || ch == '"' || ch == '`' || ch == '(') return false;
                for (std::string_view w : {"が", "かつ", "または", "なら", "違えば", "でなければ"})
                    if (cond.find(w) != std::string_view::npos) return false;
                st.kind = WholeStmt::If;
                if (!expression(cond, false, st.expr)) return false;
                const bool otherwise = endsWithText(body, kElse);
                if (otherwise) body.remove_suffix(kElse.size());
                WholeStmt then;
                if (!assignment(body, then)) return false;
                st.then.push_back(std::move(then));
                if (otherwise && !statements(c, false, st.otherwise)) return false;
                out.push_back(std::move(st));
                continue;
            }
            if (!assignment(line, st)) return false;
            out.push_back(std::move(st));
        }
    }

    bool read(THashNode* label) {
        if (!fn.text || !in.isProgramText(fn.text) || fn.params.empty()) return false;
        int k = 1, n = 0;
        for (char ch : fn.params) {
            if (ch == '?') ++n;
            if (ch == ',') ++k;
        }
        if (k > 4) return false;
        fn.questions = n;
        fn.parameters = k;
        Cur c{fn.start, label->labelPos().end()};
        try {
            if (!statements(c, true, fn.body)) return false;
        } catch (const std::exception&) {
            return false;
        }
        // the line mark of 戻る's line, when its line break has one
        const char* b = fn.text->data();
        const char* p = fn.returnAt;
        while (p > b && p[-1] != '\r' && p[-1] != '\n') --p;
        while (p > b && (p[-1] == '\r' || p[-1] == '\n')) --p;
        Cur lc{p, fn.returnAt};
        fn.returnLine = crossLineBreak(lc);
        fn.slots = static_cast<int>(fn.locals.size());
        if (fn.returnLine < 0 &&
            std::memchr(fn.start, '\r', static_cast<size_t>(fn.returnAt - fn.start)))
            return false;  // (marks on some lines only: the line would depend on the path)
        fn.usable = true;
        return true;
    }
};

// The function of a label (read once), or null when its body is not one.
WholeFunction* wholeFunction(Interp& in, WholeTable& all, THashNode* label) {
    auto it = all.find(label);
    if (it != all.end()) {
        WholeFunction* f = it->second.get();
        // (a label being read may call itself: it is taken as it will be)
        return f && f->start == label->labelPos().p && f->params == label->params() ? f : nullptr;
    }
    auto made = std::make_shared<WholeFunction>();
    all[label] = made;
    made->text = label->labelPos().text;
    made->start = label->labelPos().p;
    made->params = label->params();
    WholeReader r{in, all, *made, false};
    if (!r.read(label)) {
        all[label] = nullptr;
        return nullptr;
    }
    return made.get();
}

struct WholeRun {
    Interp& in;
    int depthLeft;
    const WholeFunction* last = nullptr;  // the last function called, and its arguments
    long long lastArgs[4] = {};
    bool branched = false;  // a もし ran
};

bool runWhole(WholeRun& run, const WholeFunction& f, const long long* args, WholeValue& result);

// A word takes a slot's value: the text of its digits, or the number.
void setWhole(THashNode* w, const WholeValue& v) {
    if (v.text) {
        std::string t;
        appendInteger(t, v.v);
        w->setValue(std::move(t));
        setMark(w->typeMark, 's');
    } else {
        w->setInteger(v.v);
        setMark(w->typeMark, 'e');
    }
}

bool evalWholeLoop(WholeRun& run, const WholeFunction& f, const WholeExpr& e,
                   const WholeValue* slots, WholeValue& out);

[[gnu::always_inline]] inline bool evalWhole(WholeRun& run, const WholeFunction& f,
                                             const WholeExpr& e, const WholeValue* slots,
                                             WholeValue& out) {
    switch (e.shape) {
        case WholeExpr::LoneLocal:
            out = slots[e.ops[0].slot];
            return out.set;
        case WholeExpr::LocalNumber:
            return wholeBinary(e.ops[2].op, slots[e.ops[0].slot],
                               WholeValue{e.ops[1].value, false, true}, out);
        case WholeExpr::TwoLocals:
            return wholeBinary(e.ops[2].op, slots[e.ops[0].slot], slots[e.ops[1].slot], out);
        case WholeExpr::General:
            break;
    }
    return evalWholeLoop(run, f, e, slots, out);
}

bool evalWholeLoop(WholeRun& run, const WholeFunction& f, const WholeExpr& e,
                   const WholeValue* slots, WholeValue& out) {
    WholeValue st[kRegisters];
    size_t n = 0;
    // (an expression is read only when it fits the registers and leaves one value)
    for (const WholeOp& op : e.ops) {
        switch (op.kind) {
            case WholeOp::Const:
                st[n++] = WholeValue{op.value, false, true};
                break;
            case WholeOp::Local:
                if (!slots[op.slot].set) return false;
                st[n++] = slots[op.slot];
                break;
            case WholeOp::Binary:
                --n;
                if (!wholeBinary(op.op, st[n - 1], st[n], st[n - 1])) return false;
                break;
            case WholeOp::Call: {
                const WholeFunction::Callee& callee = f.callees[static_cast<size_t>(op.callee)];
                long long values[4];
                for (size_t i = 0; i < op.args.size(); ++i) {
                    WholeValue v;
                    if (!evalWhole(run, f, op.args[i], slots, v)) return false;
                    values[i] = v.v;
                }
                if (!runWhole(run, *callee.fn, values, st[n])) return false;
                ++n;
                break;
            }
        }
    }
    out = st[0];
    return true;
}

[[gnu::always_inline]] inline bool assignWhole(WholeRun& run, const WholeFunction& f,
                                               const WholeStmt& st, WholeValue* slots,
                                               WholeValue& sore) {
    WholeValue v;
    if (!evalWhole(run, f, st.expr, slots, v)) return false;
    if (!st.keepsKind) v.text = false;
    (st.slot < 0 ? sore : slots[st.slot]) = v;
    return true;
}

// 1: went on; 0: gave up; 2: returned.
int runWholeStatements(WholeRun& run, const WholeFunction& f, const std::vector<WholeStmt>& list,
                       const long long* args, WholeValue* slots, WholeValue& sore) {
    for (const WholeStmt& st : list) {
        switch (st.kind) {
            case WholeStmt::Declare:  // (not kept: every slot starts unset)
                break;
            case WholeStmt::Argument:
                slots[st.slot] = st.argument >= 0 ? WholeValue{args[st.argument], true, true}
                                                  : kUnset;  // (an empty text: not read here)
                break;
            case WholeStmt::Assign:
                if (!assignWhole(run, f, st, slots, sore)) return 0;
                break;
            case WholeStmt::If: {
                WholeValue v;
                if (!evalWhole(run, f, st.expr, slots, v)) return 0;
                // a text is true by being there; a number beyond 32 bits is an error there
                if (!v.text && (v.v > 2147483647LL || v.v < -2147483648LL)) return 0;
                run.branched = true;
                if (v.text || v.v != 0) {
                    // (the then-part is one assignment)
                    if (!assignWhole(run, f, st.then[0], slots, sore)) return 0;
                } else if (!st.otherwise.empty()) {
                    const int done = runWholeStatements(run, f, st.otherwise, args, slots, sore);
                    if (done != 1) return done;
                }
                break;
            }
            case WholeStmt::Return:
                return 2;
        }
    }
    return 1;
}

bool runWhole(WholeRun& run, const WholeFunction& f, const long long* args, WholeValue& result) {
    if (--run.depthLeft < 0) return false;
    run.last = &f;
    for (int i = 0; i < f.parameters; ++i) {
        // (a negative argument is passed as a calculation's text)
        if (args[i] < 0 || args[i] >= kWholeLimit) return false;
        run.lastArgs[i] = args[i];
    }
    WholeValue slots[kWholeSlots];
    for (int i = 0; i < f.slots; ++i) slots[i] = kUnset;
    WholeValue sore = kUnset;
    if (runWholeStatements(run, f, f.body, args, slots, sore) != 2 || !sore.set) return false;
    ++run.depthLeft;
    result = sore;
    return true;
}

}  // namespace

bool Interp::runWholeCall(THashNode* label) {
    // (a run asked to stop returns from a label before its first statement)
    if (!fastPaths || stepMode || stopRequested || !vSore) return false;
    if (!wholeFunctions_) wholeFunctions_ = std::make_shared<WholeTable>();
    WholeFunction* f = wholeFunction(*this, *wholeFunctions_, label);
    if (!f || !f->usable || callArguments.size() != static_cast<size_t>(f->questions)) return false;
    // (a body without line marks leaves the line as it is only while no mark was crossed)
    if (f->returnLine < 0 && lineNo != 0) return false;
    long long values[4] = {};
    for (int i = 0; i < f->parameters; ++i) {
        if (i >= f->questions) return false;
        const std::string& a = callArguments[static_cast<size_t>(i)];
        if (!digitsOnly(a) || (a.size() > 1 && a[0] == '0')) return false;  // (its text as written)
        values[i] = std::stoll(a);
    }
    // every name called must still stand for its label (a caller's local may hide one)
    if (!f->reachKnown) {
        std::vector<const WholeFunction*> todo{f};
        for (size_t i = 0; i < todo.size(); ++i)
            for (const WholeFunction::Callee& c : todo[i]->callees) {
                bool named = false, visited = false;
                for (const WholeFunction::Callee& r : f->reach) {
                    named = named || (r.sym == c.sym && r.label == c.label);
                    visited = visited || r.fn == c.fn;
                }
                if (!named) f->reach.push_back(c);
                if (!visited && c.fn != f) todo.push_back(c.fn);
            }
        // (locals are seen by the labels called while they live)
        for (const WholeFunction* g : todo)
            for (const std::string& l : g->locals)
                for (const WholeFunction::Callee& c : f->reach)
                    if (l == c.sym->name || normalise(l) == normalise(c.sym->name))
                        f->reachHidden = true;
        f->reachKnown = true;
    }
    if (f->reachHidden) return false;
    for (const WholeFunction::Callee& c : f->reach)
        if (words.find(c.sym, true) != c.label) return false;
    // (each call nests a run of the statement loop, which stops past 2000)
    WholeRun run{*this, 1990 - nestedLoops_};
    WholeValue result;
    if (!runWhole(run, *f, values, result)) return false;
    ++wholeCalls;
    // what the general run leaves behind
    setWhole(vSore, result);
    const WholeFunction& last = *run.last;
    callArguments.resize(static_cast<size_t>(last.questions));
    for (int i = 0; i < last.questions; ++i) {
        std::string& to = callArguments[static_cast<size_t>(i)];
        to.clear();
        if (i < last.parameters) appendInteger(to, run.lastArgs[i]);
    }
    if (f->returnLine >= 0) lineNo = f->returnLine;
    if (run.branched) condResult = -1;
    itOmitted = false;
    numberToken_ = false;
    bindingArgs_ = nullptr;
    sentenceBinding_ = nullptr;
    sentenceClean_ = false;
    sentencePushes_.clear();
    stepStart_ = sentenceStart_ = prevStep_ = f->returnAt;
    return true;
}

// ------------------------------------------------------------------ whole loops

// A ループ whose body is only assignments of whole-number arithmetic to plain
// variables ("I=I+1", "S=S+I") and whose condition is such arithmetic too goes
// round in registers from the end of a round it made the general way. Nothing
// a round does can be seen while the rounds run (nothing is called, nothing can
// fail), so the variables, 回数 and the record's count are written when the
// loop ends, or when a round could not be worked out exactly (a number reaching
// 10^15, a text compared): that round then runs the general way.

// A round's step: one assignment, or the condition (written to the slot after
// the variables), worked out by a function made for its shape and operator.
struct LoopStep;
using LoopStepRun = bool (*)(const LoopStep&, WholeValue*, WholeRun&);
struct LoopStep {
    LoopStepRun run;
    int to;  // the slot written
    int a, b;
    long long k;
    bool keepsKind;
    const WholeFunction* vars;
    const WholeExpr* expr;
};

struct WholeLoop {
    bool usable = false;
    const std::string* text = nullptr;
    const char* end = nullptr;
    WholeFunction vars;  // the variables, as its slots
    std::vector<TSymbol*> syms;
    std::vector<bool> assigned;
    WholeExpr condition;
    std::vector<LoopStep> steps;
};

namespace {

// a local and a number ("I+1") or two locals ("S+I") with the operator op
template <Op op, bool twoLocals>
bool binaryStep(const LoopStep& t, WholeValue* s, WholeRun&) {
    return wholeBinary(op, s[t.a], twoLocals ? s[t.b] : WholeValue{t.k, false, true}, s[t.to]);
}
// the steps of each operator (one the slots cannot work out gives up every time)
template <bool twoLocals, size_t... op>
constexpr std::array<LoopStepRun, sizeof...(op)> binarySteps(std::index_sequence<op...>) {
    return {binaryStep<static_cast<Op>(op), twoLocals>...};
}
constexpr auto kLocalNumberSteps = binarySteps<false>(std::make_index_sequence<NumNe + 1>());
constexpr auto kTwoLocalsSteps = binarySteps<true>(std::make_index_sequence<NumNe + 1>());

bool generalStep(const LoopStep& t, WholeValue* s, WholeRun& run) {
    WholeValue v;
    if (!evalWhole(run, *t.vars, *t.expr, s, v)) return false;
    if (!t.keepsKind) v.text = false;
    s[t.to] = v;
    return true;
}

LoopStep loopStep(const WholeFunction& vars, const WholeExpr& e, int to, bool keepsKind) {
    LoopStep t{generalStep, to, 0, 0, 0, keepsKind, &vars, &e};
    if (e.shape == WholeExpr::LocalNumber || e.shape == WholeExpr::TwoLocals) {
        t.a = e.ops[0].slot;
        t.b = e.ops[1].slot;
        t.k = e.ops[1].value;
        t.run =
            (e.shape == WholeExpr::LocalNumber ? kLocalNumberSteps : kTwoLocalsSteps)[e.ops[2].op];
    }
    return t;
}

std::shared_ptr<WholeLoop> readWholeLoop(Interp& in, const TRunControl& rec) {
    auto loop = std::make_shared<WholeLoop>();
    loop->text = rec.body.text.get();
    loop->end = rec.body.end();
    if (!rec.body.text || !in.isProgramText(rec.body.text)) return loop;
    WholeTable none;
    WholeReader r{in, none, loop->vars, true};
    Cur c{rec.body.p, rec.body.end()};
    try {
        const char* s;
        std::string_view line;
        while (nextStatementLine(c, line, s)) {
            WholeStmt st;
            if (line.find(';') != std::string_view::npos || !r.assignment(line, st)) return loop;
            loop->vars.body.push_back(std::move(st));
        }
        if (loop->vars.body.empty() || !r.expression(rec.condition, false, loop->condition))
            return loop;
    } catch (const std::exception&) {
        return loop;
    }
    for (const std::string& name : loop->vars.locals) loop->syms.push_back(in.words.symbol(name));
    loop->assigned.assign(loop->syms.size(), false);
    for (const WholeStmt& st : loop->vars.body) {
        loop->assigned[static_cast<size_t>(st.slot)] = true;
        loop->steps.push_back(loopStep(loop->vars, st.expr, st.slot, st.keepsKind));
    }
    loop->steps.push_back(
        loopStep(loop->vars, loop->condition, static_cast<int>(loop->syms.size()), true));
    loop->vars.slots = static_cast<int>(loop->syms.size());
    loop->usable = true;
    return loop;
}

// One round and its condition (in the slot after the variables); false when
// it could not be worked out here.
[[gnu::always_inline]] inline bool wholeRound(const WholeLoop& loop, WholeValue* s, WholeRun& run) {
    for (const LoopStep& t : loop.steps)
        if (!t.run(t, s, run)) return false;
    return true;
}

}  // namespace

bool Interp::runWholeRounds(TRunControl& rec) {
    if (!fastPaths || stepMode || stopRequested || rec.kind != rcLoop || !rec.body.text)
        return false;
    std::shared_ptr<WholeLoop>& kept = wholeLoops_[rec.body.p];
    if (!kept || kept->text != rec.body.text.get() || kept->end != rec.body.end()) {
        if (wholeLoops_.size() > 10000) {
            wholeLoops_.clear();
            return false;
        }
        kept = readWholeLoop(*this, rec);
    }
    const WholeLoop& loop = *kept;
    if (!loop.usable) return false;
    // the variables as they are held: whole numbers, their texts as written for them
    const size_t n = loop.syms.size();
    THashNode* held[kWholeSlots];
    WholeValue start[kWholeSlots + 1], s[kWholeSlots + 1];
    for (size_t i = 0; i < n; ++i) {
        THashNode* w = words.find(loop.syms[i], true);
        if (!w || w->kind != kVariable || w->locked || w->hash || w == vCount ||
            w->typeMark.size() != 1 || (w->typeMark[0] != 'e' && w->typeMark[0] != 's'))
            return false;
        // (two names of one variable, written differently, would each keep a copy)
        if (std::find(held, held + i, w) != held + i) return false;
        long long v;
        if (!w->getInteger(v) || v <= -kWholeLimit || v >= kWholeLimit) return false;
        if (!w->numberOnly()) {
            std::string t;
            appendInteger(t, v);
            if (t != w->getValue()) return false;
        }
        held[i] = w;
        start[i] = s[i] = WholeValue{v, w->typeMark[0] == 's', true};
    }
    WholeRun run{*this, 0};
    long long rounds = 0;
    bool ended = false;
    // (a bounded number of rounds at a time: the general step comes round now and then)
    while (rounds < (1 << 20)) {
        if (!wholeRound(loop, s, run)) {
            // the round is half made: the rounds before it are made again from the start
            std::copy(start, start + n, s);
            for (long long k = 0; k < rounds; ++k) wholeRound(loop, s, run);
            break;
        }
        ++rounds;
        // (the condition is read as a number, a text too)
        if (s[n].v == 0) {
            ended = true;
            break;
        }
    }
    if (rounds == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        if (loop.assigned[i]) setWhole(held[i], s[i]);
    }
    setLastTypeNumber();
    rec.count += static_cast<int32_t>(rounds);
    wholeRounds += static_cast<uint64_t>(rounds);
    vCount->setInteger(rec.count);
    if (!ended) return false;  // (the next round runs the general way)
    Pos exit = rec.exitPos;
    control.pop();
    current = std::move(exit);
    return true;
}

}  // namespace pola
