// Whole functions and whole loops: a label whose body is whole-number
// arithmetic on its own locals runs as a whole when a calculation calls it, and
// a ループ or 繰り返す of whole-number assignments goes round in registers; each gives up,
// having done nothing, wherever the general run could differ.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/exec_reading.h"
#include "core/fastexpr.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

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
    enum Kind : uint8_t { Declare, Argument, Assign, If, Return, Break } kind = Declare;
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
    long long number;
    bool text;
    bool set;
};
constexpr WholeValue kUnset{0, false, false};

constexpr long long kWholeLimit = 1000000000000000LL;
constexpr size_t kWholeSlots = 16;

// a op b into out; false when the slots cannot give it exactly (an unset value,
// a result reaching 10^15, a text on the right of a comparison, which is
// compared as text, a division with a remainder or by a number not above 0,
// which can give a fraction or a negative zero). out may be a or b.
[[gnu::always_inline]] inline bool wholeBinary(Op op, const WholeValue& a, const WholeValue& b,
                                               WholeValue& out) {
    long long r;
    if (!a.set || !b.set || (op >= Eq && op <= Le && b.text)) return false;
    if (op == Div) {
        if (b.number <= 0 || a.number % b.number != 0) return false;
        r = a.number / b.number;
    } else if (!integerBinary(op, a.number, b.number, r) || r <= -kWholeLimit || r >= kWholeLimit) {
        return false;
    }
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
// The next line of a body, trimmed (blank lines and line breaks are crossed);
// false at the end of the text. start: where the line begins.
bool nextStatementLine(Cur& c, std::string_view& line, const char*& start) {
    while (true) {
        skipSpacing(c);
        if (c.end()) return false;
        if (c.peek() == '\r' || c.peek() == '\n') {
            crossLineBreak(c);
            continue;
        }
        start = c.at;
        while (!c.end() && c.peek() != '\r' && c.peek() != '\n') ++c.at;
        line = trimBlanks(std::string_view(start, static_cast<size_t>(c.at - start)));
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
        // (a value that begins with a call is worked out from the call's value
        // written as text: for a whole number below 10^15 that is the number,
        // so the calculation is the one read without that rule)
        if (asArgument && beginsWithCall(text)) asArgument = false;
        if (std::shared_ptr<FastExpr> code = in.plans().compiled(text, asArgument)) {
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
                        if (!(s.op == Add || s.op == Sub || s.op == Mul || s.op == Mod ||
                              s.op == Div || (s.op >= Eq && s.op <= Le)))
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

    // Whether the text begins with a name and its call's group.
    static bool beginsWithCall(std::string_view text) {
        const size_t open = text.find('(');
        return open != std::string_view::npos && open > 0 && plainName(text.substr(0, open));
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

    // What a もし's part written on its line may be: an assignment, or in a
    // loop's body 抜ける.
    bool simpleStatement(std::string_view t, WholeStmt& out) {
        if (t == "抜ける") {
            if (!loopBody) return false;
            out.kind = WholeStmt::Break;
            return true;
        }
        return assignment(t, out);
    }

    // The else part of a もし on the lines after it (after its then-part's
    // line, or its then-block's line of ")"): "違えば(" and a block up to a
    // line of ")", "違えば," and one statement, or "違えば,もし," and the もし
    // the chain goes on with; nothing when the next line is none of these and
    // begins no other else part either. False for any other else part.
    bool elseOnNextLine(Cur& c, WholeStmt& st) {
        Cur probe = c;
        const char* s;
        std::string_view line;
        if (!nextStatementLine(probe, line, s)) return true;
        if (line == "違えば(") {
            c = probe;
            return statements(c, false, st.otherwise);
        }
        if (line.substr(0, kOtherwise.size()) == kOtherwise) {
            std::string_view rest = line.substr(kOtherwise.size());
            WholeStmt only;
            c = probe;
            if (rest.substr(0, kMoshi.size()) == kMoshi) {
                if (!moshi(rest.substr(kMoshi.size()), c, only)) return false;
            } else if (!simpleStatement(rest, only)) {
                return false;
            }
            st.otherwise.push_back(std::move(only));
            return true;
        }
        for (std::string_view w : {std::string_view("違えば"), std::string_view("でなければ")})
            if (line.substr(0, w.size()) == w) return false;
        return true;
    }

    // A もし whose line goes on with rest (after "もし,"); c is after the line.
    bool moshi(std::string_view rest, Cur& c, WholeStmt& st) {
        const bool block = endsWithText(rest, kThenBlock);
        const size_t nb = block ? rest.size() - kThenBlock.size() : rest.find(kNaraba);
        if (nb == std::string_view::npos) return false;
        std::string_view cond = rest.substr(0, nb),
                         body = block ? std::string_view() : rest.substr(nb + kNaraba.size());
        // (a condition with blanks, commas or words such as が, かつ, なら is
        // read by the condition's own rules; a bracketed group is read as written)
        for (unsigned char ch : cond)
            if (isSpacing(ch) || ch == '"' || ch == '`') return false;
        for (std::string_view w : {"が", "かつ", "または", "なら", "違えば", "でなければ"})
            if (cond.find(w) != std::string_view::npos) return false;
        st.kind = WholeStmt::If;
        if (!expression(cond, false, st.expr)) return false;
        if (block) {
            // "(" with the then-part's lines up to ")", ")違えば(" or
            // ")" and an else part on the lines after it
            bool elseBlock = false;
            if (!statements(c, false, st.then, &elseBlock) || st.then.empty()) return false;
            return elseBlock ? statements(c, false, st.otherwise) : elseOnNextLine(c, st);
        }
        const bool otherwise = endsWithText(body, kElse);
        if (otherwise) body.remove_suffix(kElse.size());
        WholeStmt then;
        if (!simpleStatement(body, then)) return false;
        st.then.push_back(std::move(then));
        return otherwise ? statements(c, false, st.otherwise) : elseOnNextLine(c, st);
    }

    static constexpr std::string_view kMoshi = "もし,", kNaraba = "ならば,", kElse = ";違えば(",
                                      kThenBlock = "ならば(", kOtherwise = "違えば,";

    // The statements of a block up to its end (a line of ")" in a block, 戻る
    // at the top, the end of the text for a loop's body: toEnd); c is at the
    // start of a line. elseBlock: a then-block, which may end in ")違えば("
    // (set when it does).
    bool statements(Cur& c, bool top, std::vector<WholeStmt>& out, bool* elseBlock = nullptr,
                    bool toEnd = false) {
        bool declaring = top;
        const char* s;
        std::string_view line;
        while (true) {
            if (!nextStatementLine(c, line, s)) return toEnd;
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
            if (line == ")") return !top && !toEnd;
            if (line == ")違えば(" && elseBlock) {
                *elseBlock = true;
                return true;
            }
            std::string_view name;
            if (localDeclaration(line, name)) {
                if (!declaring || !declaresLocal(in, name) || localSlot(name) >= 0 ||
                    fn.locals.size() >= kWholeSlots)
                    return false;
                // (a declaration only makes the slot, unset when the call begins)
                fn.locals.emplace_back(name);
                continue;
            }
            declaring = false;
            if (size_t count; argumentRead(line, name, count)) {
                if (loopBody || !plainName(name)) return false;
                st.kind = WholeStmt::Argument;
                st.slot = localSlot(name);
                if (st.slot < 0) return false;
                // (the argument array holds one text per '?', the call's up to its places)
                const int k = static_cast<int>(count);
                st.argument = k >= 1 && k <= fn.questions && k <= fn.parameters ? k - 1 : -1;
                out.push_back(std::move(st));
                continue;
            }
            if (line.substr(0, kMoshi.size()) == kMoshi) {
                if (!moshi(line.substr(kMoshi.size()), c, st)) return false;
                out.push_back(std::move(st));
                continue;
            }
            if (!simpleStatement(line, st)) return false;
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
        return f && f->start == label->labelPos().at && f->params == label->params() ? f : nullptr;
    }
    auto made = std::make_shared<WholeFunction>();
    all[label] = made;
    made->text = label->labelPos().text;
    made->start = label->labelPos().at;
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
    bool left = false;      // a loop's round ran 抜ける
};

bool runWhole(WholeRun& run, const WholeFunction& f, const long long* args, WholeValue& result);

// A word takes a slot's value: the text of its digits, or the number.
void setWhole(THashNode* w, const WholeValue& v) {
    if (v.text) {
        std::string t;
        appendInteger(t, v.number);
        w->setValue(std::move(t));
        setMark(w->typeMark, 's');
    } else {
        w->setInteger(v.number);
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
                    values[i] = v.number;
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

int runWholeStatements(WholeRun& run, const WholeFunction& f, const std::vector<WholeStmt>& list,
                       const long long* args, WholeValue* slots, WholeValue& sore);

// 1: went on; 0: gave up; 2: returned; 3: left the loop (抜ける).
int runWholeStatement(WholeRun& run, const WholeFunction& f, const WholeStmt& st,
                      const long long* args, WholeValue* slots, WholeValue& sore) {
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
            if (!v.text && (v.number > 2147483647LL || v.number < -2147483648LL)) return 0;
            run.branched = true;
            if (v.text || v.number != 0) {
                if (st.then.size() == 1 && st.then[0].kind == WholeStmt::Assign)
                    return assignWhole(run, f, st.then[0], slots, sore) ? 1 : 0;
                return runWholeStatements(run, f, st.then, args, slots, sore);
            }
            if (!st.otherwise.empty())
                return runWholeStatements(run, f, st.otherwise, args, slots, sore);
            break;
        }
        case WholeStmt::Return:
            return 2;
        case WholeStmt::Break:
            return 3;
    }
    return 1;
}

int runWholeStatements(WholeRun& run, const WholeFunction& f, const std::vector<WholeStmt>& list,
                       const long long* args, WholeValue* slots, WholeValue& sore) {
    for (const WholeStmt& st : list)
        if (const int done = runWholeStatement(run, f, st, args, slots, sore); done != 1)
            return done;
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

bool Plans::runWholeCall(THashNode* label) {
    Interp& in = in_;
    // (a run asked to stop returns from a label before its first statement)
    if (!in.fastPaths || in.stepMode || in.stopRequested || !in.vSore) return false;
    if (!wholeFunctions_) wholeFunctions_ = std::make_shared<WholeTable>();
    WholeFunction* f = wholeFunction(in, *wholeFunctions_, label);
    if (!f || !f->usable || in.callArguments.size() != static_cast<size_t>(f->questions))
        return false;
    // (a body without line marks leaves the line as it is only while no mark was crossed)
    if (f->returnLine < 0 && in.lineNo != 0) return false;
    long long values[4] = {};
    for (int i = 0; i < f->parameters; ++i) {
        if (i >= f->questions) return false;
        const std::string& a = in.callArguments[static_cast<size_t>(i)];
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
        if (in.words.find(c.sym, true) != c.label) return false;
    // (each call nests a run of the statement loop, which stops past 2000)
    WholeRun run{in, 1990 - in.nestedLoops_};
    WholeValue result;
    if (!runWhole(run, *f, values, result)) return false;
    ++in.wholeCalls;
    // what the general run leaves behind
    setWhole(in.vSore, result);
    const WholeFunction& last = *run.last;
    in.callArguments.resize(static_cast<size_t>(last.questions));
    for (int i = 0; i < last.questions; ++i) {
        std::string& to = in.callArguments[static_cast<size_t>(i)];
        to.clear();
        if (i < last.parameters) appendInteger(to, run.lastArgs[i]);
    }
    if (f->returnLine >= 0) in.lineNo = f->returnLine;
    if (run.branched) in.condResult = -1;
    in.itOmitted = false;
    in.numberToken_ = false;
    in.bindingArgs_ = nullptr;
    sentenceDispatched_ = nullptr;
    pushesOnly_ = false;
    sentencePushes_.clear();
    stepStart_ = sentenceStart_ = in.prevStep_ = f->returnAt;
    return true;
}

// ------------------------------------------------------------------ whole loops

// A ループ or a 繰り返す whose body is only assignments of whole-number
// arithmetic to plain variables ("I=I+1", "S=S%10") and もし choosing between
// such assignments (as a label's body may have them), and whose condition is
// such arithmetic too (a 繰り返す: its count below its limit) goes round in
// registers from the end of a round it made the general way. Nothing a round
// does can be seen while the rounds run (nothing is called, nothing can fail),
// so the variables, 回数 and the record's count are written when the loop
// ends, or when a round could not be worked out exactly (a number reaching
// 10^15, a text compared, a division with a remainder): that round then runs
// the general way. (Whichever way a round's もし went, the round ends where the
// general one does: the last line it crossed is the body's last, checked below
// to be marked.)

// A round's step: one assignment, a もし, or the condition (written to the slot
// after the variables), worked out by a function made for its shape and
// operator. A 繰り返す keeps its count and limit in the two slots after that:
// its round begins by counting and setting its counter variable.
struct LoopStep;
using LoopStepRun = bool (*)(const LoopStep&, WholeValue*, WholeRun&);
struct LoopStep {
    LoopStepRun run;
    int to;              // the slot written
    int left, right;     // the slots of the operands (right: when it is a local)
    long long constant;  // the right operand, when it is a number
    bool keepsKind;
    const WholeFunction* vars;
    const WholeExpr* expr;
    const WholeStmt* branch = nullptr;  // a もし's statement
};

struct WholeLoop {
    bool usable = false;
    PlanPlace place;     // the body's
    WholeFunction vars;  // the variables, as its slots
    std::vector<TSymbol*> syms;
    std::vector<bool> assigned;
    WholeExpr condition;
    std::vector<LoopStep> steps;
    bool counted = false;  // a 繰り返す
    std::string counter;   // … its counter's name
    int counterSlot = 0;   // … and slot
    int lastSlot = -1;     // the variable the body's last statement sets, when an assignment
};

namespace {

// a local and a number ("I+1") or two locals ("S+I") with the operator op
template <Op op, bool twoLocals>
bool binaryStep(const LoopStep& t, WholeValue* s, WholeRun&) {
    return wholeBinary(op, s[t.left], twoLocals ? s[t.right] : WholeValue{t.constant, false, true},
                       s[t.to]);
}
// the steps of each operator (one the slots cannot work out gives up every time)
template <bool twoLocals, size_t... op>
constexpr std::array<LoopStepRun, sizeof...(op)> binarySteps(std::index_sequence<op...>) {
    return {binaryStep<static_cast<Op>(op), twoLocals>...};
}
constexpr auto kLocalNumberSteps = binarySteps<false>(std::make_index_sequence<NumNe + 1>());
constexpr auto kTwoLocalsSteps = binarySteps<true>(std::make_index_sequence<NumNe + 1>());

// a 繰り返す's round begins: the count goes up, the counter takes it
bool countStep(const LoopStep& t, WholeValue* s, WholeRun&) {
    const long long n = s[t.left].number + 1;
    s[t.left].number = n;
    s[t.to] = WholeValue{n, false, true};
    return true;
}

// (抜ける ends the round there: the round stops as one that could not be made,
// noted as left)
bool branchStep(const LoopStep& t, WholeValue* s, WholeRun& run) {
    WholeValue sore = kUnset;  // (a loop's body never assigns それ)
    const int done = runWholeStatement(run, *t.vars, *t.branch, nullptr, s, sore);
    if (done == 3) run.left = true;
    return done == 1;
}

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
        t.left = e.ops[0].slot;
        t.right = e.ops[1].slot;
        t.constant = e.ops[1].value;
        t.run =
            (e.shape == WholeExpr::LocalNumber ? kLocalNumberSteps : kTwoLocalsSteps)[e.ops[2].op];
    }
    return t;
}

std::shared_ptr<WholeLoop> readWholeLoop(Interp& in, const TRunControl& rec) {
    auto loop = std::make_shared<WholeLoop>();
    loop->place = PlanPlace::of(rec.body);
    if (!rec.body.text || !in.isProgramText(rec.body.text)) return loop;
    WholeTable none;
    WholeReader r{in, none, loop->vars, true};
    Cur c{rec.body.at, rec.body.end()};
    std::vector<WholeStmt>& body = loop->vars.body;
    loop->counted = rec.kind == rcRepeat;
    int& counterSlot = loop->counterSlot;
    try {
        if (loop->counted) {
            loop->counter = rec.counterName;
            if (rec.counterName == "それ" || (counterSlot = r.localSlot(rec.counterName)) < 0)
                return loop;
        }
        if (!r.statements(c, false, body, nullptr, true) || body.empty() ||
            (!loop->counted && !r.expression(rec.condition, false, loop->condition)))
            return loop;
    } catch (const std::exception&) {
        return loop;
    }
    loop->lastSlot = body.back().kind == WholeStmt::Assign ? body.back().slot : -1;
    // (a line a branch crossed would be the last marked one when the body's
    // last line break has no mark)
    if (std::any_of(body.begin(), body.end(),
                    [](const WholeStmt& st) { return st.kind == WholeStmt::If; })) {
        const char* b = rec.body.at;
        const char* p = rec.body.end();
        while (p > b && p[-1] != '\r' && p[-1] != '\n') --p;
        while (p > b && (p[-1] == '\r' || p[-1] == '\n')) --p;
        Cur lc{p, rec.body.end()};
        if (crossLineBreak(lc) < 0 && std::memchr(b, '\r', static_cast<size_t>(p - b))) return loop;
    }
    for (const std::string& name : loop->vars.locals) loop->syms.push_back(in.words.symbol(name));
    const int n = static_cast<int>(loop->syms.size());
    loop->assigned.assign(loop->syms.size(), false);
    if (loop->counted) {
        loop->assigned[static_cast<size_t>(counterSlot)] = true;
        loop->steps.push_back(
            LoopStep{countStep, counterSlot, n + 1, 0, 0, false, &loop->vars, nullptr});
    }
    const auto noteAssigned = [&](const auto& self, const std::vector<WholeStmt>& list) -> void {
        for (const WholeStmt& st : list) {
            if (st.kind == WholeStmt::Assign) loop->assigned[static_cast<size_t>(st.slot)] = true;
            self(self, st.then);
            self(self, st.otherwise);
        }
    };
    noteAssigned(noteAssigned, body);
    for (const WholeStmt& st : body) {
        if (st.kind != WholeStmt::Assign) {
            LoopStep t{branchStep, 0, 0, 0, 0, false, &loop->vars, nullptr};
            t.branch = &st;
            loop->steps.push_back(t);
            continue;
        }
        loop->steps.push_back(loopStep(loop->vars, st.expr, st.slot, st.keepsKind));
    }
    if (loop->counted)
        loop->steps.push_back(
            LoopStep{kTwoLocalsSteps[Lt], n, n + 1, n + 2, 0, true, &loop->vars, nullptr});
    else
        loop->steps.push_back(loopStep(loop->vars, loop->condition, n, true));
    loop->vars.slots = n;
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

// The rounds made from the slots s (start: as they were; all: how many there
// are), at most 2^20 at a time (the general step comes round now and then):
// how many; ended when the condition (in slot n) failed after the last, or the
// last ran 抜ける. A round
// that cannot be worked out is not made (the slots are left as after the
// rounds before it).
// (its own function, aligned: the loop's speed does not depend on where other
// code puts it)
[[gnu::noinline, gnu::aligned(64)]] long long makeRounds(const WholeLoop& loop, WholeValue* s,
                                                         const WholeValue* start, size_t all,
                                                         size_t n, WholeRun& run, bool& ended) {
    long long rounds = 0;
    while (rounds < (1 << 20)) {
        if (!wholeRound(loop, s, run)) {
            if (run.left) {
                // (抜ける: the round is made, up to there, and the loop ends)
                ++rounds;
                ended = true;
                break;
            }
            // the round is half made: the rounds before it are made again from the start
            std::copy(start, start + all, s);
            for (long long k = 0; k < rounds; ++k) wholeRound(loop, s, run);
            break;
        }
        ++rounds;
        // (the condition is read as a number, a text too)
        if (s[n].number == 0) {
            ended = true;
            break;
        }
    }
    return rounds;
}

}  // namespace

bool Plans::loopRounds(TRunControl& rec) {
    Interp& in = in_;
    if (!in.fastPaths || in.stepMode || in.stopRequested ||
        (rec.kind != rcLoop && rec.kind != rcRepeat) || !rec.body.text || rec.notWholeRounds)
        return false;
    std::shared_ptr<WholeLoop>& kept = wholeLoops_[rec.body.at];
    if (!kept || !kept->place.holds(rec.body)) {
        if (wholeLoops_.size() > 10000) {
            wholeLoops_.clear();
            return false;
        }
        kept = readWholeLoop(in, rec);
    }
    const WholeLoop& loop = *kept;
    if (!loop.usable || (loop.counted && loop.counter != rec.counterName)) {
        rec.notWholeRounds = true;  // (the body's text never changes)
        return false;
    }
    // the variables as they are held: whole numbers, their texts as written for them
    // (when they are not, the rounds after wait a while before asking again:
    // twice as long each time, up to 1024 rounds)
    const auto notNow = [&rec] {
        rec.wholeBackoff =
            static_cast<uint16_t>(std::min(rec.wholeBackoff ? rec.wholeBackoff * 2 : 1, 1024));
        rec.wholeWait = rec.wholeBackoff;
        return false;
    };
    const size_t n = loop.syms.size();
    THashNode* held[kWholeSlots];
    WholeValue start[kWholeSlots + 3], s[kWholeSlots + 3];
    for (size_t i = 0; i < n; ++i) {
        THashNode* w = in.words.find(loop.syms[i], true);
        if (!w || w->kind != kVariable || w->locked || w->hash || w == in.vCount ||
            w->typeMark.size() != 1 || (w->typeMark[0] != 'e' && w->typeMark[0] != 's'))
            return notNow();
        // (two names of one variable, written differently, would each keep a copy)
        if (std::find(held, held + i, w) != held + i) return notNow();
        long long v;
        if (!w->getInteger(v) || v <= -kWholeLimit || v >= kWholeLimit) return notNow();
        if (!w->numberOnly()) {
            std::string t;
            appendInteger(t, v);
            if (t != w->getValue()) return notNow();
        }
        held[i] = w;
        start[i] = s[i] = WholeValue{v, w->typeMark[0] == 's', true};
    }
    size_t all = n + 1;
    if (loop.counted) {
        // (the counter the general round sets, found as it finds it)
        if (!rec.counterSymbol) rec.counterSymbol = in.words.symbol(rec.counterName);
        if (in.words.lookup(rec.counterSymbol) != held[loop.counterSlot]) return notNow();
        start[n + 1] = s[n + 1] = WholeValue{rec.count, false, true};
        start[n + 2] = s[n + 2] = WholeValue{rec.limit, false, true};
        all = n + 3;
    }
    WholeRun run{in, 0};
    bool ended = false;
    const long long rounds = makeRounds(loop, s, start, all, n, run, ended);
    if (rounds == 0) return notNow();
    rec.wholeBackoff = 0;
    for (size_t i = 0; i < n; ++i) {
        if (loop.assigned[i]) setWhole(held[i], s[i]);
    }
    in.wholeRounds += static_cast<uint64_t>(rounds);
    if (loop.counted) {
        // (what the body's last assignment left; a 繰り返す does not count 回数)
        if (loop.lastSlot >= 0) setMark(in.lastType_, s[loop.lastSlot].text ? 's' : 'e');
        rec.count = static_cast<int32_t>(s[n + 1].number);
    } else {
        in.setLastTypeNumber();
        rec.count += static_cast<int32_t>(rounds);
        in.vCount->setInteger(rec.count);
    }
    if (!ended) return false;  // (the next round runs the general way)
    Pos exit = rec.exitPos;
    in.control.pop();
    in.current = std::move(exit);
    return true;
}

}  // namespace pola
