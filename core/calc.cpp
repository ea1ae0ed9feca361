// The expression calculator: five levels of binary operators over operands that
// carry both a text and a number form.
#include <cmath>
#include <cstdint>

#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

namespace {

// An operand: its text, whether it is a number, and the number its text
// reads as, worked out when first asked for (a text joined or compared with a
// text never is, and reading a long text as a number reads all of it).
struct TStrNum {
    std::string text;
    // Whether the operand counts as a number for comparisons and for the result's type. Its text
    // can be read as a number either way.
    bool isNum = false;
    // Reads the text once and caches the number for later calls.
    long double num() {
        if (!numKnown_) {
            num_ = toNumber(text);
            numKnown_ = true;
        }
        return num_;
    }
    long double num_ = 0;
    bool numKnown_ = false;
};

// Every arithmetic and comparison result is made here: its text is numToStr's form, and its number
// is the value computed, not read back from that text.
TStrNum numberValue(long double v) {
    TStrNum r;
    r.num_ = v;
    r.numKnown_ = true;
    r.text = numToStr(v);
    r.isNum = true;
    return r;
}

// Two adjacent characters from this set are taken as one operator. That gives "<=" and "&&", and
// also "=>" and "><", which level2 accepts as other spellings.
bool twoCharOp(unsigned char c) {
    return c == '!' || c == '&' || c == '<' || c == '=' || c == '>' || c == '|';
}

}  // namespace

// A parser with one token of lookahead. next loads the following token into tok (an operand) or op
// (an operator). Each level reads operands from the level below and loops while the current token
// is one of its own operators. level1 binds loosest (&& ||) and level4 tightest (* / % ^); every
// level groups from the left, ^ included.
struct Calculator {
    Interp& in;
    Cur c;
    enum Kind { kText = 0, kNumber = 1, kNothing = 2, kOperator = 3 };
    TStrNum tok;
    std::string op;
    Kind kind = kNothing;
    bool atEnd = false;

    // A parenthesised group is calculated through the interpreter, and its lastType decides
    // whether it counts as a number. Where an operand is expected, "-" and "+" act as signs. For
    // example, "3*-2" reads 3, then *, then "-2" as one number token.
    void next() {
        skipSpacing(c);
        Kind prev = kind;
        if (c.end()) {
            atEnd = true;
            return;
        }
        unsigned char ch = c.peek();
        if (ch == '(') {
            std::string g = readGroup(c);
            std::string v = in.calculate(g);
            tok = TStrNum{v, in.lastType() != "s"};
            kind = tok.isNum ? kNumber : kText;
            return;
        }
        if (isOperatorChar(ch)) {
            op.assign(1, static_cast<char>(ch));
            ++c.at;
            if (twoCharOp(ch) && twoCharOp(c.peek())) op += static_cast<char>(*c.at++);
            // prev is the kind before this token: at the start of the expression, or right after
            // an operator, a sign is read rather than a binary operator.
            if (prev == kNothing || prev == kOperator) {
                if (op == "-") {
                    std::string t = in.evaluateTerm(c);
                    std::string s = "-" + t;
                    tok = TStrNum{s, true};
                    kind = kNumber;
                    return;
                }
                // A leading "+" counts as a sign only before "$" or a digit; otherwise it stays an
                // operator token.
                if (op == "+") {
                    Cur probe = c;
                    skipSpacing(probe);
                    unsigned char d = probe.peek();
                    if (d == '$' || (d >= '0' && d <= '9')) {
                        std::string t = in.evaluateTerm(c);
                        tok = TStrNum{t, true};
                        kind = kNumber;
                        return;
                    }
                }
            }
            kind = kOperator;
            return;
        }
        const char* before = c.at;
        std::string v = in.evaluateTerm(c);
        // A term that reads nothing becomes a one-character operator token, so primary reports it
        // as a misplaced operator.
        if (c.at == before) {
            // nothing readable here: report it as a misplaced character
            op.assign(1, static_cast<char>(ch));
            ++c.at;
            kind = kOperator;
            return;
        }
        // A term counts as a number only when the interpreter marks it "e", while a group counts
        // as one unless it is marked "s".
        tok = TStrNum{v, in.lastType() == "e"};
        kind = tok.isNum ? kNumber : kText;
    }

    // False at the end of the input, or when the current token is an operand.
    bool isOp(std::initializer_list<const char*> ops) const {
        if (atEnd || kind != kOperator) return false;
        for (const char* o : ops)
            if (op == o) return true;
        return false;
    }

    [[noreturn]] void misplaced() {
        std::string m = "演算子「";
        m += op;
        m += "」の位置が不正。";
        throw PlainError(m);
    }

    // Takes the current operand and moves on to the next token. Reaching the end, or finding an
    // operator where an operand belongs, is an error.
    TStrNum primary() {
        if (atEnd) throw PlainError("計算結果が不正");
        if (kind == kOperator) misplaced();
        TStrNum v = std::move(tok);
        next();
        return v;
    }

    // Dividing by zero gives 0, and any power with exponent 0 gives 1. "%" truncates both sides to
    // 64-bit integers and gives 0 for a divisor of 0 or -1; for -1 the remainder is 0 anyway.
    TStrNum level4() {
        TStrNum a = primary();
        while (isOp({"*", "/", "%", "^"})) {
            std::string o = op;
            next();
            TStrNum b = primary();
            long double r;
            if (o == "*") {
                r = a.num() * b.num();
            } else if (o == "/") {
                r = b.num() == 0 ? 0 : a.num() / b.num();
            } else if (o == "%") {
                long long x = truncToInt64(a.num()), y = truncToInt64(b.num());
                r = (y == 0 || y == -1) ? 0 : static_cast<long double>(x % y);
            } else {
                r = b.num() == 0 ? 1 : std::pow(a.num(), b.num());
            }
            a = numberValue(r);
        }
        return a;
    }

    // "&" joins the texts and gives a text even from two numbers, so 1 & 2 gives the text "12".
    // "+" and "-" always work on the numbers the texts read as.
    TStrNum level3() {
        TStrNum a = level4();
        while (isOp({"+", "-", "&"})) {
            std::string o = op;
            next();
            TStrNum b = level4();
            if (o == "&") {
                TStrNum r;
                r.text = a.text + b.text;
                r.isNum = false;
                a = std::move(r);
            } else {
                a = numberValue(o == "+" ? a.num() + b.num() : a.num() - b.num());
            }
        }
        return a;
    }

    // Each comparison gives 1 or 0. "=&" and "!&" compare texts, and "==" and "!=" compare
    // numbers. The other operators compare numbers only when the right operand is a number;
    // otherwise they compare bytes, so the text "10" is less than the text "9".
    TStrNum level2() {
        TStrNum a = level3();
        while (isOp({"=", "<>", "><", "<", ">", ">=", "=>", "<=", "=<", "=&", "!&", "==", "!="})) {
            std::string o = op;
            next();
            TStrNum b = level3();
            bool r;
            if (o == "=&" || o == "!&") {
                r = (a.text == b.text) == (o == "=&");
            } else if (o == "==" || o == "!=") {
                r = (a.num() == b.num()) == (o == "==");
            } else if (b.isNum) {
                long double x = a.num(), y = b.num();
                if (o == "=")
                    r = x == y;
                else if (o == "<>" || o == "><")
                    r = x != y;
                else if (o == "<")
                    r = x < y;
                else if (o == ">")
                    r = x > y;
                else if (o == ">=" || o == "=>")
                    r = x >= y;
                else
                    r = x <= y;
            } else {
                int cmp = a.text.compare(
                    b.text);  // unsigned bytes: std::string compares as char_traits<char>
                // The first differing byte, taken as unsigned, decides the order; when one text is
                // a prefix of the other, the shorter comes first.
                cmp = [&] {
                    size_t n = std::min(a.text.size(), b.text.size());
                    for (size_t i = 0; i < n; ++i) {
                        unsigned char x = a.text[i], y = b.text[i];
                        if (x != y) return x < y ? -1 : 1;
                    }
                    return a.text.size() == b.text.size()
                               ? 0
                               : (a.text.size() < b.text.size() ? -1 : 1);
                }();
                if (o == "=")
                    r = cmp == 0;
                else if (o == "<>" || o == "><")
                    r = cmp != 0;
                else if (o == "<")
                    r = cmp < 0;
                else if (o == ">")
                    r = cmp > 0;
                else if (o == ">=" || o == "=>")
                    r = cmp >= 0;
                else
                    r = cmp <= 0;
            }
            a = numberValue(r ? 1 : 0);
        }
        return a;
    }

    // A side is true only when its number is positive, so -1 && 1 gives 0. Both sides are always
    // read, because the right operand is parsed, and its terms evaluated, before the result is
    // worked out.
    TStrNum level1() {
        TStrNum a = level2();
        while (isOp({"&&", "||"})) {
            std::string o = op;
            next();
            TStrNum b = level2();
            bool r = o == "&&" ? (a.num() > 0 && b.num() > 0) : (a.num() > 0 || b.num() > 0);
            a = numberValue(r ? 1 : 0);
        }
        return a;
    }
};

// Tries the given compiled plan, or one looked up for the expression. A text result is read with
// toNumber and marks the type "s". A number result is returned as it is when it is an integer of
// magnitude below the bound or a whole number. Otherwise it goes through numToStr and back, so it
// equals what its text form reads as. Without a plan that runs, the expression is calculated as
// text and read.
long double Interp::calculateNumber(std::string_view expression, const FastExpr* known) {
    std::shared_ptr<FastExpr> held;
    const FastExpr* code = known;
    if (!code) {
        held = plans_->compiled(expression, false);
        code = held.get();
    }
    if (code) {
        FastValue v;
        if (plans_->runCompiled(*code, false, v)) {
            if (!v.isNum) {
                setMark(lastType_, 's');
                return toNumber(v.text);
            }
            setMark(lastType_, 'e');
            if (v.isInt && v.inum > -1000000000000000LL && v.inum < 1000000000000000LL)
                return v.number();
            if (wholeNumber(v.number())) return v.number();
            return toNumber(numToStr(v.number()));
        }
    }
    return toNumber(calculate(expression));
}

// When cached is true, the compiled path is tried first. Otherwise the expression is parsed into a
// copy it owns, so Cur can point into it. lastType_ becomes "e" or "s" from the result. Any error
// is raised again with a leading message and the expression appended.
std::string Interp::calculate(std::string_view expression, bool cached) {
    std::string fast;
    if (cached && plans_->calculateCompiled(expression, false, fast)) return fast;
    std::string expr(expression);
    // kind starts as kNothing, so a "-" at the very start is read as a sign.
    Calculator calc{*this, Cur{expr.data(), expr.data() + expr.size()}, {}, {}};
    try {
        calc.next();
        // An empty or all-blank expression is an error.
        if (calc.atEnd) throw PlainError("計算結果が不正");
        TStrNum r = calc.level1();
        // An operator left over after the loosest level, such as a trailing "*", is reported as
        // misplaced.
        if (!calc.atEnd && calc.kind == Calculator::kOperator) calc.misplaced();
        if (r.isNum) {
            lastType_ = "e";
            return numToStr(r.num());
        }
        lastType_ = "s";
        return r.text;
    } catch (const EPola& e) {
        raise("計算式に誤りがあります。" + e.message() + expr);
    } catch (const std::exception& e) {
        raise("計算式に誤りがあります。" + std::string(e.what()) + expr);
    }
}

}  // namespace pola
