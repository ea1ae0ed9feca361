// Expressions made only of numbers, plain variables, operators and parentheses
// are parsed once and kept by their text; later evaluations only read the
// variables. Anything else — and any variable that turns out to be something
// other than a plain number or text at run time — takes the general path, so
// the results are exactly those of the calculator.
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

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
    enum Kind : uint8_t { Number, Variable, Negate, Binary } kind;
    std::string text;  // the number's text, the variable's name or the operator
    long double num = 0;
    Op op = Mul;
};

struct Compiled {
    std::vector<Step> rpn;  // in evaluation order
};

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
            ++c.p;
            expression(1);
            skipSpacing(c);
            if (c.c() != ')') ok = false;
            ++c.p;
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
        if (w.empty() || c.c() == '(' || c.c() == '#' || endsWithChar(w, "の")) {
            ok = false;
            return;
        }
        out.push_back(Step{Step::Variable, w, 0});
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

std::shared_ptr<Compiled> compile(std::string_view text, bool asArgument) {
    Parser p{Cur{text.data(), text.data() + text.size()}, {}};
    skipSpacing(p.c);
    if (asArgument && p.c.c() == '-')
        return nullptr;  // the argument form reads a leading minus its own way
    p.expression(1);
    skipSpacing(p.c);
    if (!p.ok || !p.c.end() || p.out.empty()) return nullptr;
    // a lone value is no expression; and an argument with no operator is read as a term
    bool hasOp = false;
    for (auto& s : p.out)
        if (s.kind == Step::Binary) hasOp = true;
    if (!hasOp) return nullptr;
    auto c = std::make_shared<Compiled>();
    c->rpn = std::move(p.out);
    return c;
}

struct Val {
    long double num = 0;
    bool isNum = false;
    const std::string* ref = nullptr;  // a variable's or a step's own text, read in place
    std::string text;
    bool textValid = true;
    const std::string& str() {
        if (ref) return *ref;
        if (!textValid) {
            text = numToStr(num);
            textValid = true;
        }
        return text;
    }
};

Val numberVal(long double v) {
    Val r;
    r.num = v;
    r.isNum = true;
    r.textValid = false;
    return r;
}

int compareBytes(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
    std::unordered_map<std::string, std::shared_ptr<Compiled>, StringHash, std::equal_to<>>
        cache[2];
    std::vector<Val> stack;  // reused: evaluation never re-enters the interpreter
};

bool Interp::fastCalculate(std::string_view text, bool asArgument, std::string& result) {
    if (!fastPaths) return false;
    if (!fastCalc_) fastCalc_ = std::make_shared<FastCalc>();
    auto& cache = fastCalc_->cache[asArgument ? 1 : 0];
    auto it = cache.find(text);
    std::shared_ptr<Compiled> code;
    if (it == cache.end()) {
        if (cache.size() > 20000) cache.clear();
        code = compile(text, asArgument);
        cache.emplace(std::string(text), code);
    } else {
        code = it->second;
    }
    if (!code) return false;
    std::vector<Val>& st = fastCalc_->stack;
    st.clear();
    bool first = true;
    for (const Step& s : code->rpn) {
        switch (s.kind) {
            case Step::Number: {
                Val v;
                v.num = s.num;
                v.isNum = true;
                v.ref = &s.text;
                st.push_back(std::move(v));
                break;
            }
            case Step::Variable: {
                THashNode* w = find(s.text);
                Val v;
                if (!w) {
                    v.ref = &s.text;  // an unknown word stands for itself
                    v.num = toNumber(s.text);
                    v.isNum = false;
                } else if (w->kind == kVariable && (w->typeMark == "e" || w->typeMark == "s")) {
                    v.ref = &w->getValue();
                    v.num = toNumber(*v.ref);
                    v.isNum = w->typeMark == "e";
                    if (asArgument && first && v.isNum && !plainNumberText(*v.ref)) return false;
                } else {
                    return false;  // commands, labels, parts, hashes: the general path
                }
                st.push_back(std::move(v));
                break;
            }
            case Step::Negate: {
                Val& v = st.back();
                std::string t = "-" + v.str();
                v.ref = nullptr;
                v.num = toNumber(t);
                v.text = std::move(t);
                v.isNum = true;
                v.textValid = true;
                break;
            }
            case Step::Binary: {
                Val b = std::move(st.back());
                st.pop_back();
                Val a = std::move(st.back());
                st.pop_back();
                Val r;
                switch (s.op) {
                    case Mul:
                        r = numberVal(a.num * b.num);
                        break;
                    case Div:
                        r = numberVal(b.num == 0 ? 0 : a.num / b.num);
                        break;
                    case Mod: {
                        long long x = truncToInt64(a.num), y = truncToInt64(b.num);
                        r = numberVal((y == 0 || y == -1) ? 0 : static_cast<long double>(x % y));
                        break;
                    }
                    case Pow:
                        r = numberVal(b.num == 0 ? 1 : std::pow(a.num, b.num));
                        break;
                    case Add:
                        r = numberVal(a.num + b.num);
                        break;
                    case Sub:
                        r = numberVal(a.num - b.num);
                        break;
                    case And:
                        r = numberVal(a.num > 0 && b.num > 0 ? 1 : 0);
                        break;
                    case Or:
                        r = numberVal(a.num > 0 || b.num > 0 ? 1 : 0);
                        break;
                    case TextEq:
                        r = numberVal(a.str() == b.str() ? 1 : 0);
                        break;
                    case TextNe:
                        r = numberVal(a.str() != b.str() ? 1 : 0);
                        break;
                    case NumEq:
                        r = numberVal(a.num == b.num ? 1 : 0);
                        break;
                    case NumNe:
                        r = numberVal(a.num != b.num ? 1 : 0);
                        break;
                    default: {
                        // the right operand decides between numbers and texts
                        int cmp;
                        if (b.isNum)
                            cmp =
                                a.num < b.num ? -1 : (a.num > b.num ? 1 : (a.num == b.num ? 0 : 2));
                        else
                            cmp = compareBytes(a.str(), b.str());
                        bool t;
                        switch (s.op) {
                            case Eq:
                                t = cmp == 0;
                                break;
                            case Ne:
                                t = cmp != 0;
                                break;
                            case Lt:
                                t = cmp == -1;
                                break;
                            case Gt:
                                t = cmp == 1;
                                break;
                            case Ge:
                                t = cmp == 1 || cmp == 0;
                                break;
                            default:
                                t = cmp == -1 || cmp == 0;
                                break;
                        }
                        r = numberVal(t ? 1 : 0);
                    }
                }
                st.push_back(std::move(r));
                break;
            }
        }
        first = false;
    }
    if (st.size() != 1) return false;
    Val& r = st.back();
    if (r.isNum) {
        setLastType("e");
        result = numToStr(r.num);
    } else {
        setLastType("s");
        result = r.str();
    }
    return true;
}

}  // namespace pola
