// Conditions, loops, labels, calls and scopes. Control flow has no compiled
// form: a construct reads its block from the text when it starts, pushes a
// record on the run-control stack and runs a copy of the block's text.
#include <cmath>
#include <unordered_map>

#include "core/csvdb.h"
#include "core/interp.h"
#include "core/registry.h"
#include "core/scriptfile.h"
#include "core/sjis.h"

namespace pola {

namespace {

// How deep constructs may nest inside one another (calls do not count).
constexpr size_t kMaxNestedBlocks = 1000;

// The four words that can close a もし condition, and もし itself, which right after 違えば or でなければ
// carries the chain on. They are held as strings so at() can compare their bytes directly.
const std::string kNaraba = "ならば";
const std::string kNara = "なら";
const std::string kChigaeba = "違えば";
const std::string kDenakereba = "でなければ";
const std::string kMoshi = "もし";

// True when the bytes left between p and e begin with s. The length test comes first, so a short
// tail near the end of the text is never read past e.
bool at(const Cur& c, std::string_view s) {
    return static_cast<size_t>(c.e - c.p) >= s.size() && std::string_view(c.p, s.size()) == s;
}

// Which of the four keywords begins here ("" when none).
const std::string* keywordAt(const Cur& c) {
    // ならば is tried before なら because なら is its prefix. In the other order, ならば would read as なら
    // with ば left over, and keywordAt would report the shorter word.
    if (at(c, kNaraba)) return &kNaraba;
    if (at(c, kNara)) return &kNara;
    if (at(c, kChigaeba)) return &kChigaeba;
    if (at(c, kDenakereba)) return &kDenakereba;
    return nullptr;
}

// A text value is true when it is not empty. A number is truncated toward zero and is true when
// not zero: "0.7" reads false and "-2.5" reads true. With raiseRange set, a whole part outside the
// 32-bit signed range, such as 3000000000, raises the range error instead of giving a truth.
bool truthOf(Interp& in, const std::string& v, bool raiseRange) {
    if (in.lastType() == "s") return !v.empty();
    long double n = std::trunc(toNumber(v));
    if (raiseRange && (n > 2147483647.0L || n < -2147483648.0L))
        throw PlainError("範囲チェックエラー");
    return n != 0;
}

// Translates a written condition (Aが、5以上) into a calculator expression.
std::string translateCondition(const std::string& cond) {
    // The cursor walks the condition's own bytes, so the pieces built below are copies and cond is
    // left unchanged.
    Cur c{cond.data(), cond.data() + cond.size()};
    // Reads one piece: it stops before a space, a comma or the byte tested with them. A literal or
    // a parenthesised group ends the piece and is taken whole, so separators inside quotes or
    // brackets never split it.
    auto segment = [&]() {
        skipSpacing(c);
        std::string seg;
        while (!c.end()) {
            unsigned char ch = c.c();
            if (ch == ' ' || ch == ',' || ch == 0xA4) break;
            if (atLiteral(c)) {
                seg += readLiteral(c);
                break;
            }
            if (ch == '(') {
                seg += "(" + readGroup(c) + ")";
                break;
            }
            // Characters are copied whole by their byte length, so a trail byte of a double-byte
            // character is never tested as a separator.
            size_t n = charLen(c.p, c.e);
            seg.append(c.p, n);
            c.p += n;
        }
        while (!seg.empty() && (seg.back() == ' ' || seg.back() == ',')) seg.pop_back();
        return seg;
    };
    std::string out;
    // Pieces are joined until an empty one comes back. For example, the pieces "Aが" and "5以上" give
    // "A>=5", and a following "かつB=1" adds " && B=1".
    while (true) {
        std::string seg = segment();
        if (seg.empty()) break;
        // substr(4) and substr(6) drop the connective's bytes, two bytes for each of its
        // characters, and keep whatever follows it in the same piece.
        if (startsWith(seg, "かつ")) {
            out += " && " + seg.substr(4);
        } else if (startsWith(seg, "または")) {
            out += " || " + seg.substr(6);
        } else if (endsWithChar(seg, "が")) {
            std::string x = seg.substr(0, seg.size() - 2);
            std::string y = segment();
            if (endsWithChar(y, "以上"))
                out += x + ">=" + y.substr(0, y.size() - 4);
            else if (endsWithChar(y, "以下"))
                out += x + "<=" + y.substr(0, y.size() - 4);
            else if (endsWithChar(y, "と等しい"))
                out += x + "=" + y.substr(0, y.size() - 8);
            else
                out += x + "=" + y;
        } else {
            out += seg;
        }
    }
    return out;
}

// Steps over every line break at the cursor. Whenever crossLineBreak reports a line number (zero
// or more), lineNo is updated, so errors in what follows name the right line.
void crossBreaks(Interp& in, Cur& c) {
    while (c.c() == '\r' || c.c() == '\n') {
        int l = crossLineBreak(c);
        if (l >= 0) in.lineNo = l;
        skipSpacing(c);
    }
}

}  // namespace

// ------------------------------------------------------------------ blocks

// Constructs nest by reading their blocks from the text; a runaway nesting
// would make every level rescan the rest of the program.
void Interp::checkNesting() {
    // The scan runs only once the stack reaches the limit, and call and event records are left out
    // of the count. With 1000 records of which 10 are calls, only 990 blocks are counted and no
    // error is raised, so deep label recursion alone never trips it.
    if (control.depth() >= kMaxNestedBlocks) {
        size_t blocks = 0;
        for (size_t i = 0; i < control.depth(); ++i) {
            uint8_t k = control.peek(i)->kind;
            if (k != rcCall && k != rcEvent) ++blocks;
        }
        if (blocks >= kMaxNestedBlocks) raise("制御構文の入れ子が深すぎます。");
    }
}

// A block is either a parenthesised group, returned without its brackets, or the rest of the
// statement. At most one line break may stand before it.
Pos Interp::readBlock(Cur& c) {
    checkNesting();
    skipSpacing(c);
    if (c.c() == '\r' || c.c() == '\n') {
        int l = crossLineBreak(c);
        if (l >= 0) lineNo = l;
        skipSpacing(c);
    }
    if (c.c() == '(') {
        // readGroup leaves c just past the closing ')', so c.p - 1 is that bracket and the Pos
        // covers only what lies between the brackets.
        const char* start = c.p + 1;
        readGroup(c);
        return Pos{current.text, start, c.p - 1};
    }
    const char* start = c.p;
    skipStatementRest(c);
    return Pos{current.text, start, c.p};
}

// returnPos starts at the body, so every later round jumps back to the block's first byte. The
// record is pushed only after the jump.
void Interp::enterBlock(TRunControl&& rec) {
    // (the file is read back from loop records only: leaving a もし or 条件分岐
    // block never changes it)
    if (rec.kind != rcThen && rec.kind != rcElse && rec.kind != rcCase) rec.fileName = fileName;
    rec.returnPos = rec.body;
    jump(rec.returnPos);
    control.push(std::move(rec));
}

// Builds the branch record in place on the stack rather than moving a finished one in. It fills
// the same fields enterBlock would for rcThen or rcElse.
void Interp::enterBranch(uint8_t kind, const Pos& body, const Pos& exit) {
    // (as enterBlock: a branch's record does not keep the file)
    TRunControl& rec = control.pushNew();
    rec.kind = kind;
    rec.body = body;
    rec.exitPos = exit;
    rec.returnPos = rec.body;
    jump(rec.returnPos);
}

// Moves the innermost record on to its next round or out of its construct. Loops that still have
// rounds left are handled on the record where it lies; every other case pops the record.
void Interp::checkRunControl() {
    // A loop that goes round again keeps its record where it is: popping and
    // pushing it back would only move it.
    if (TRunControl* top = control.top()) {
        // count runs from 1 up to limit. With limit 3, the rounds are 1, 2 and 3. At the end of
        // round 3, count equals limit, so control falls through to the pop below, which jumps to
        // the exit.
        if (top->kind == rcTimes && top->count < top->limit) {
            ++top->count;
            vCount->setInteger(top->count);
            jump(top->returnPos);
            return;
        }
        if (top->kind == rcRepeat && top->count < top->limit) {
            ++top->count;
            // The counter's symbol is looked up once and kept on the record; later rounds find the
            // variable through it, not by its name.
            if (!top->counterSymbol) top->counterSymbol = words.symbol(top->counterName);
            THashNode* v = words.lookup(top->counterSymbol);
            // (the record stays on the stack: a new counter belongs to the level below it)
            if (!v) v = newGlobalVariable(top->counterName, {}, depth() - 1);
            // A counter that is locked, or is not a plain variable, is left as it is, but the loop
            // still counts its rounds.
            if (v->kind == kVariable && !v->locked) {
                v->setInteger(top->count);
                setMark(v->typeMark, 'e');
            }
            jump(top->returnPos);
            return;
        }
        // count is the index of the next element. It is 1 when the loop starts, because cmdEach
        // has already set element 0. それ gets element [count], and the counter then shows the
        // 1-based round number.
        if (top->kind == rcEach && top->elements &&
            static_cast<size_t>(top->count) < top->elements->size()) {
            setResult((*top->elements)[top->count], "s");
            ++top->count;
            vCount->setInteger(top->count);
            setMark(vCount->typeMark, 'e');
            jump(top->returnPos);
            return;
        }
        if (top->kind == rcLoop) {
            long double v;
            size_t at = control.depth() - 1;
            // The condition is compiled on the first test only, and the record keeps whether the
            // compiled form calls out, so later rounds do not ask again.
            if (!top->conditionRead) {
                top->conditionCode = fastExpr(top->condition, false);
                top->conditionCallsOut = top->conditionCode && reenters(*top->conditionCode);
                top->conditionRead = true;
            }
            try {
                FastValue whole;
                // The quick path is used only for a whole number strictly between -10^15 and 10^15
                // that was worked out without calling out.
                if (top->conditionCode && !top->conditionCallsOut &&
                    runFast(*top->conditionCode, false, whole) && whole.isInt &&
                    whole.inum > -1000000000000000LL && whole.inum < 1000000000000000LL) {
                    // a whole number worked out in registers: what calculateNumber gives
                    setLastTypeNumber();
                    v = whole.num;
                } else if (top->conditionCode && !top->conditionCallsOut) {
                    v = calculateNumber(top->condition, top->conditionCode.get());
                } else {
                    // the record may move meanwhile (a function in the condition runs loops)
                    const std::string cond = top->condition;
                    std::shared_ptr<FastExpr> code = top->conditionCode;
                    v = calculateNumber(cond, code.get());
                }
            } catch (const EPola& e) {
                control.pop();
                raise("実行制御でエラー。" + e.message() + ".制御スタック：" +
                      std::to_string(depth()));
            }
            // a function called by the condition may have moved the records
            top = control.peek(at);
            // A value strictly between -1 and 1 truncates to zero and ends the loop: 0.5 stops it,
            // while -1 goes on. NaN fails both comparisons, so it keeps the loop running.
            if (!(v > -1 && v < 1)) {  // the whole part is not zero (NaN counts as true)
                if (runWholeRounds(*top)) return;
                ++top->count;
                vCount->setInteger(top->count);
                jump(top->returnPos);
            } else {
                // The exit is set directly on current and the loop record is dropped.
                current = top->exitPos;
                control.pop();
            }
            return;
        }
    }
    // (the end of a もし or 条件分岐 block only leaves it: the record is dropped in place)
    if (TRunControl* t = control.top();
        t && (t->kind == rcThen || t->kind == rcElse || t->kind == rcCase)) {
        jump(t->exitPos);
        control.pop();
        return;
    }
    TRunControl r;
    // An empty stack leaves nothing to do.
    if (!control.pop(r)) return;
    try {
        switch (r.kind) {
            case rcThen:
            case rcElse:
            case rcCase:
                jump(r.exitPos);
                return;
            case rcRepeat: {
                // A count that has reached its limit leaves the loop at the position after its
                // block.
                if (r.count >= r.limit) {
                    jump(r.exitPos);
                    return;
                }
                ++r.count;
                THashNode* v = find(r.counterName);
                if (!v) v = newGlobalVariable(r.counterName);
                if (v->kind == kVariable && !v->locked) {
                    v->setInteger(r.count);
                    v->typeMark = "e";
                }
                current = r.returnPos;
                control.push(std::move(r));
                return;
            }
            case rcTimes: {
                if (r.count >= r.limit) {
                    jump(r.exitPos);
                    return;
                }
                ++r.count;
                vCount->setInteger(r.count);
                current = r.returnPos;
                control.push(std::move(r));
                return;
            }
            // A label's text or an event ran to its end without 戻る. Control returns to the
            // caller's position, the scope opened for the call is closed, and the caller's file
            // name comes back.
            case rcCall:
            case rcEvent:
                jump(r.returnPos);
                words.popScope();
                fileName = r.fileName;
                return;
            case rcEach: {
                if (!r.elements || static_cast<size_t>(r.count) >= r.elements->size()) {
                    jump(r.exitPos);
                    return;
                }
                setResult((*r.elements)[r.count], "s");
                ++r.count;
                vCount->setInteger(r.count);
                vCount->typeMark = "e";
                current = r.returnPos;
                control.push(std::move(r));
                return;
            }
            case rcLoop: {
                std::string v = calculate(r.condition);
                if (std::trunc(toNumber(v)) != 0) {
                    ++r.count;
                    vCount->setInteger(r.count);
                    current = r.returnPos;
                    control.push(std::move(r));
                } else {
                    jump(r.exitPos);
                }
                return;
            }
            // Any record kind not listed here is reported as a system error.
            default:
                raise(std::string("特定できないシステムエラーです(ToT)") +
                      "\"CheckRunControl\"で未定義の構文があります。");
        }
    } catch (const EPola& e) {
        raise("実行制御でエラー。" + e.message() + ".制御スタック：" + std::to_string(depth()));
    } catch (const std::exception& e) {
        raise("実行制御でエラー。" + std::string(e.what()) + ".制御スタック：" +
              std::to_string(depth()));
    }
}

// ------------------------------------------------------------------ もし and ?

namespace {

// One link of a もし chain. wantTrue is false for 違えば and でなければ, so such a link opens its body when
// its condition is false.
struct Link {
    std::string cond;
    bool wantTrue = true;
    Pos body;
    std::shared_ptr<FastExpr> code;  // the condition's compiled form, once looked for
    bool codeRead = false;
};

// The truth of a もし condition (calculated, then read as truthOf reads it).
bool linkTruth(Interp& in, Link& l) {
    // The condition is compiled once. codeRead also records a failed attempt, so a condition with
    // no compiled form is not tried again.
    if (!l.codeRead) {
        l.code = in.fastExpr(l.cond, false);
        l.codeRead = true;
    }
    Interp::FastValue v;
    // calculated without running other code: a whole number's text would read
    // back as itself, so the number decides directly; a text decides by being there
    if (l.code && !Interp::reenters(*l.code) && in.runFast(*l.code, false, v)) {
        if (!v.isNum) {
            in.setLastType("s");
            return !v.text.empty();
        }
        long double n = v.isInt ? static_cast<long double>(v.inum) : v.num;
        if (wholeNumber(n)) {
            in.setLastType("e");
            if (n > 2147483647.0L || n < -2147483648.0L) throw PlainError("範囲チェックエラー");
            return n != 0;
        }
    }
    // Any other result, such as a fraction like 2.5 or a failed quick run, is calculated again as
    // text and read by truthOf: 2.5 truncates to 2 and reads true.
    std::string text = in.calculate(l.cond);
    return truthOf(in, text, true);
}

// The parts of a もし chain read from its position; the text never changes, so
// a chain is read once and kept by its position.
struct IfChain {
    std::vector<Link> links;
    Pos elseBody;
    Pos exit;
    int lineNo = -1;
};

// Reads the chain with a copy of the cursor, so the interpreter's own position does not move here.
// A chain may have at most 64 links.
std::shared_ptr<IfChain> readIfChain(Interp& in) {
    Cur c = in.cursor();
    std::vector<Link> links;
    Pos elseBody;
    while (true) {
        if (links.size() >= 64) throw PlainError("もしの条件が長すぎます。");
        // 1. the condition runs up to one of the keywords
        skipSpacing(c);
        const char* s = c.p;
        std::string cond;
        const std::string* kw = nullptr;
        while (true) {
            // Reaching the end of the text before a keyword is an error.
            if (c.end()) raise("条件分岐の終端文字を認識できませんでした。");
            if ((kw = keywordAt(c))) break;
            // Literals are stepped over whole, so a keyword inside quotes does not end the
            // condition.
            if (atLiteral(c)) {
                readLiteral(c);
                continue;
            }
            // The condition may break its line only when the next line begins with the keyword.
            // The text before the break is kept, and s restarts at the keyword, so the append
            // below adds nothing more.
            if (c.c() == '\r' || c.c() == '\n') {
                cond.append(s, c.p);
                int l = crossLineBreak(c);
                if (l >= 0) in.lineNo = l;
                skipSpacing(c);
                if (!(kw = keywordAt(c))) raise("条件分岐の終端文字を認識できませんでした。");
                s = c.p;
                break;
            }
            c.p += charLen(c.p, c.e);
        }
        cond.append(s, c.p);
        Link link;
        link.cond = translateCondition(cond);
        // ならば and なら want the condition true; 違えば and でなければ want it false.
        link.wantTrue = (*kw == kNaraba || *kw == kNara);
        readWord(c);  // the keyword, up to the next delimiter
        skipSpacing(c);
        link.body = in.readBlock(c);
        if (c.c() == ';') ++c.p;
        skipSpacing(c);
        links.push_back(std::move(link));
        // The probe looks across line breaks for an else keyword without committing the cursor.
        // When none is found, the chain ends before those breaks.
        Cur probe = c;
        crossBreaks(in, probe);
        if (at(probe, kChigaeba) || at(probe, kDenakereba)) {
            c = probe;
            readWord(c);
            // After the else keyword, blanks, commas and line breaks are skipped. もし there
            // continues the chain as one more link; anything else is read as the else block.
            while (!c.end() && (c.c() == '\t' || c.c() == ' ' || c.c() == ',' || c.c() == '\r' ||
                                c.c() == '\n')) {
                if (c.c() == '\r' || c.c() == '\n') {
                    int l = crossLineBreak(c);
                    if (l >= 0) in.lineNo = l;
                } else {
                    ++c.p;
                }
            }
            if (at(c, kMoshi)) {
                c.p += kMoshi.size();
                continue;
            }
            elseBody = in.readBlock(c);
        }
        // Without an else-if, one pass of the outer loop ends the chain.
        break;
    }
    auto chain = std::make_shared<IfChain>();
    chain->links = std::move(links);
    chain->elseBody = elseBody;
    chain->exit = Pos{in.current.text, c.p, in.current.e};
    chain->lineNo = in.lineNo;
    return chain;
}

void cmdIf(Interp& in) {
    // The cache belongs to each thread and is keyed by the address where the もし statement's text
    // begins.
    thread_local std::unordered_map<const char*, std::shared_ptr<IfChain>> chains;
    std::shared_ptr<IfChain> chain;
    auto it = in.fastPaths ? chains.find(in.current.p) : chains.end();
    // A cached chain is used only when its exit lies in the same text and that text has the same
    // end. An address reused by another text is then read afresh.
    if (it != chains.end() && it->second->exit.text == in.current.text &&
        it->second->exit.e == in.current.e) {
        chain = it->second;
        // readBlock checks the nesting on a fresh read, so the cached path makes that check
        // itself.
        in.checkNesting();
        in.lineNo = chain->lineNo;
    } else {
        const char* key = in.current.p;
        chain = readIfChain(in);
        // Only chains in program text are kept. The whole cache is cleared once it holds more than
        // 20000.
        if (in.isProgramText(chain->exit.text)) {
            if (chains.size() > 20000) chains.clear();
            chains[key] = chain;
        }
    }
    // (the chain is held here, so its places are read where they are)
    in.jump(chain->exit);
    const Pos& exit = chain->exit;
    auto& links = chain->links;
    const Pos& elseBody = chain->elseBody;
    const Pos* chosen = nullptr;
    uint8_t kind = rcThen;
    // The first link whose truth matches what it wants decides, and the links after it are not
    // evaluated.
    for (auto& l : links) {
        bool t = linkTruth(in, l);
        // condResult shows the truth of the link just tested while the chain is decided. It is set
        // back to -1 before a branch is entered.
        in.condResult = t ? 1 : 0;
        if (t == l.wantTrue) {
            if (!l.body.none()) chosen = &l.body;
            break;
        }
    }
    if (!chosen && !elseBody.none()) {
        chosen = &elseBody;
        kind = rcElse;
    }
    in.condResult = -1;
    if (!chosen) return;
    in.enterBranch(kind, *chosen, exit);
}

}  // namespace

// A literal right after ? shows its value in a message box when there is a backend, and then the
// statement is over.
void Interp::questionStatement() {
    Cur c = cursor();
    skipSpacing(c);
    if (atLiteral(c)) {
        std::string lit = readLiteral(c);
        setCursor(c);
        std::string v = evaluate(lit);
        if (backend) backend->messageBox(v, "");
        return;
    }
    if (args.empty()) raise(format("\"%s\"は、文法が正しくないため、実行できません。", {"?"}));
    std::string expr = args.pop();
    std::string v;
    // When ownerValue gives a value for the expression, that value is used; otherwise the
    // expression's own text is.
    if (!ownerValue(expr, v)) v = expr;
    // A text value that differs from the expression is quoted before it is calculated, so it is
    // read as text, not as code.
    std::string r = calculate(lastType_ == "s" && v != expr ? quote(v) : v, v == expr);
    condResult = truthOf(*this, r, true) ? 1 : 0;
    skipSpacing(c);
    if (c.c() == '\r' || c.c() == '\n') {
        int l = crossLineBreak(c);
        if (l >= 0) lineNo = l;
        skipSpacing(c);
    }
    Pos thenBody, elseBody;
    // なら, which also matches the start of ならば, introduces the then block. With no keyword at all,
    // the block follows directly; a 違えば or でなければ here leaves the then block empty.
    if (keywordAt(c) && (at(c, kNara))) {
        readWord(c);
        skipSpacing(c);
        thenBody = readBlock(c);
    } else if (!keywordAt(c)) {
        thenBody = readBlock(c);
    }
    if (c.c() == ';') ++c.p;
    Cur probe = c;
    skipSpacing(probe);
    crossBreaks(*this, probe);
    if (at(probe, kChigaeba) || at(probe, kDenakereba)) {
        c = probe;
        readWord(c);
        skipSpacing(c);
        crossBreaks(*this, c);
        // An else-if after ? is refused: a nested もし has to be enclosed in brackets.
        if (at(c, kMoshi)) raise("もしを多重構造にするときは、()で範囲を括ってください。");
        elseBody = readBlock(c);
    }
    setCursor(c);
    Pos chosen = condResult == 1 ? thenBody : elseBody;
    uint8_t kind = condResult == 1 ? rcThen : rcElse;
    condResult = -1;
    if (chosen.none()) return;
    TRunControl rec;
    rec.kind = kind;
    rec.body = chosen;
    // The exit is the position after both blocks, taken once they have been read.
    rec.exitPos = here();
    enterBlock(std::move(rec));
}

// ------------------------------------------------------------------ loops

void Interp::timesLoop(const std::string& countText) {
    // Only a trimmed string of digits, with an optional sign, counts as a number of rounds. For
    // example, " 7 " gives 7, while "2.5" or "abc" leaves n at -1, so there are no rounds.
    std::string v = evaluate(countText);
    long double d = toNumber(v);
    long long n = -1;
    {
        std::string t = trimBlanks(v);
        bool integer = !t.empty();
        size_t k = (t.size() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
        if (k >= t.size()) integer = false;
        for (size_t i = k; i < t.size() && integer; ++i)
            if (t[i] < '0' || t[i] > '9') integer = false;
        if (integer && d < 2147483648.0L && d > -2147483649.0L) n = static_cast<long long>(d);
    }
    Cur c = cursor();
    // The body is read even when there are no rounds, so the cursor always moves past the block.
    Pos body = readBlock(c);
    setCursor(c);
    if (n <= 0) return;
    TRunControl rec;
    rec.kind = rcTimes;
    rec.body = body;
    // Round 1 starts now. checkRunControl counts on to limit.
    rec.count = 1;
    rec.limit = static_cast<int32_t>(n);
    rec.exitPos = here();
    vCount->setValue("1");
    enterBlock(std::move(rec));
}

namespace {

void cmdRepeat(Interp& in) {
    // A text is accepted as a number when it reads back as the same text, reads as non-zero, or
    // consists only of '+', '-', '0' and '.'. For example, "0" passes by the last rule, and "2.9"
    // becomes 2. Values outside the 32-bit range raise the range error.
    auto intOf = [&](const std::string& v) {
        std::string t = trimBlanks(v);
        long double d = toNumber(t);
        bool ok = !t.empty() && (t == numToStr(d) || toNumber(t) != 0 ||
                                 t.find_first_not_of("+-0.") == std::string::npos);
        if (!ok) raise(format("\"%s\"には、数値を指定してください。", {in.commandName()}));
        if (d > 2147483647.0L || d < -2147483648.0L) throw PlainError("範囲チェックエラー");
        return static_cast<int32_t>(std::trunc(d));
    };
    // Arguments come off the stack last first: the end value, then the start value, then the
    // counter's name.
    int32_t to = intOf(in.popValue());
    int32_t from = intOf(in.popValue());
    std::string name = in.popRaw();
    THashNode* w = in.find(name);
    // A counter that does not exist is made as a global number variable.
    if (!w) {
        w = in.newGlobalVariable(name);
        w->typeMark = "e";
    } else if (w->kind != kVariable) {
        raise(format("\"%s\"の実行回数カウンターには、変数を指定してください。", {name}));
    }
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    // A start value above the end value means no rounds. The body is skipped and the counter keeps
    // its old value.
    if (to < from) return;
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    w->setValue(std::to_string(from));
    w->typeMark = "e";
    TRunControl rec;
    rec.kind = rcRepeat;
    rec.body = body;
    // The counter goes from `from` to `to` inclusive: 1 to 3 gives three rounds.
    rec.count = from;
    rec.limit = to;
    rec.counterName = name;
    rec.exitPos = in.here();
    in.enterBlock(std::move(rec));
}

void cmdEach(Interp& in) {
    std::string raw = in.popRaw();
    std::string text;
    THashNode* w = in.find(raw);
    // A hash gives the text of its names, and any other word gives its value. A name that is no
    // word is evaluated as an expression.
    if (w && w->kind == kHashWord)
        text = w->hash ? w->hash->namesText() : std::string();
    else if (w)
        text = w->getValue();
    else
        text = in.evaluate(raw);
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    if (text.size() > 0xFFFFFFF0u) throw PlainError("メモリが足りません");
    auto lines = std::make_shared<LineList>(std::move(text));
    // An empty list means no rounds. Otherwise element 0 is put into それ now, and checkRunControl
    // hands out the rest.
    if (lines->size() == 0) return;
    TRunControl rec;
    rec.kind = rcEach;
    rec.body = body;
    rec.count = 1;
    rec.limit = static_cast<int32_t>(lines->size());
    rec.elements = lines;
    rec.exitPos = in.here();
    in.setResult((*lines)[0], "s");
    in.vCount->setValue("1");
    in.vCount->typeMark = "e";
    in.enterBlock(std::move(rec));
}

void cmdLoop(Interp& in) {
    // The raw condition is kept as text, not calculated yet, because each round calculates it
    // again.
    std::string cond = preprocess(foldHalf(in.popRaw()));
    // the preprocessor appends no marker to a single line; drop a trailing one anyway
    Cur c = in.cursor();
    Pos body = in.readBlock(c);
    in.setCursor(c);
    // An empty condition, or an empty backquoted one, skips the loop. So does a condition that is
    // zero on the first test.
    if (cond.empty() || cond == "``") return;
    cond = unquoteRaw(cond);
    std::string v = in.calculate(cond);
    if (std::trunc(toNumber(v)) == 0) return;
    TRunControl rec;
    rec.kind = rcLoop;
    rec.body = body;
    rec.count = 1;
    // A limit of -1 means the loop is ended only by its condition.
    rec.limit = -1;
    rec.condition = cond;
    rec.exitPos = in.here();
    in.vCount->setValue("1");
    in.enterBlock(std::move(rec));
}

void cmdCase(Interp& in) {
    // The value is only stored here. Each later case label compares against it, in caseLabel.
    in.caseValue = in.popValue();
}

// Pops records up to a loop, call or scope; branch records are dropped.
bool unwindToConstruct(Interp& in, TRunControl& r) {
    // Branch records are dropped on the way. r holds the first loop, call, event or scope record
    // found. The function returns false when the stack runs out.
    while (in.control.pop(r)) {
        if (r.kind == rcThen || r.kind == rcElse || r.kind == rcCase) continue;
        return true;
    }
    return false;
}

// A call or event returns to its caller and closes its scope. A scope moves to the point after
// ここまで and closes. A loop moves to its exit.
void cmdBreak(Interp& in) {
    TRunControl r;
    if (!unwindToConstruct(in, r)) return;
    switch (r.kind) {
        case rcCall:
        case rcEvent:
            in.current = r.returnPos;
            in.words.popScope();
            in.fileName = r.fileName;
            return;
        case rcScope:
            in.current = r.exitPos;
            in.words.popScope();
            return;
        default:
            in.current = r.exitPos;
    }
}

void cmdContinue(Interp& in) {
    TRunControl r;
    if (!unwindToConstruct(in, r)) {
        in.current = Pos{};
        return;
    }
    // Loop records carry the file name enterBlock stored, so the file is the loop's own. The
    // record goes back on the stack, and checkRunControl decides whether another round follows.
    in.fileName = r.fileName;
    in.control.push(std::move(r));
    in.checkRunControl();
}

}  // namespace

void Interp::caseLabel(const std::string& caseText) {
    Cur c = cursor();
    Pos body = readBlock(c);
    setCursor(c);
    // "\\~未定義" means the value has already been matched, so every later label of this 条件分岐 only
    // skips its block.
    if (caseValue == "\\~未定義") return;
    bool match;
    // その他 always matches. A 以上 or 以下 label drops its 4-byte suffix and compares numbers: with the
    // value "5", the label "3以上" matches. Any other label matches when it evaluates to the very
    // same text.
    if (caseText == "その他") {
        match = true;
    } else if (endsWithChar(caseText, "以上")) {
        match = toNumber(caseValue) >= toNumber(evaluate(caseText.substr(0, caseText.size() - 4)));
    } else if (endsWithChar(caseText, "以下")) {
        match = toNumber(caseValue) <= toNumber(evaluate(caseText.substr(0, caseText.size() - 4)));
    } else {
        match = evaluate(caseText) == caseValue;
    }
    if (!match) return;
    // The value is marked as matched so that the labels after this one are passed over.
    caseValue = "\\~未定義";
    TRunControl rec;
    rec.kind = rcCase;
    rec.body = body;
    rec.exitPos = here();
    enterBlock(std::move(rec));
}

// ------------------------------------------------------------------ labels

void Interp::registerLabels(const TextPtr& text, std::string_view file) {
    const char* b = text->data();
    const char* e = b + text->size();
    Cur c{b, e};
    while (!c.end()) {
        unsigned char ch = c.c();
        // A lead byte skips its whole character, so a trail byte is never taken for '*'.
        if (isLead(ch)) {
            c.p += charLen(c.p, c.e);
            continue;
        }
        if (atLiteral(c)) {
            try {
                readLiteral(c);
            } catch (const EPola&) {
                errorLog.clear();
                c.p = c.e;
            }
            continue;
        }
        if (ch != '*') {
            ++c.p;
            continue;
        }
        // a label line: only blanks and a line marker stand between "*" and the line start
        const char* q = c.p;
        while (q > b && (q[-1] == ' ' || q[-1] == '\t')) --q;
        if (q > b && q[-1] == ':') {
            --q;
            while (q > b && q[-1] >= '0' && q[-1] <= '9') --q;
        }
        if (!(q == b || q[-1] == '\r' || q[-1] == '\n')) {
            ++c.p;
            continue;
        }
        const char* s = ++c.p;
        skipLine(c);
        std::string lineText(s, c.p);
        // The label's line is found from its position, so a duplicate name is reported on the
        // right line.
        int labelLine = lineAfter(s, e);
        while (!c.end() && (c.c() == '\r' || c.c() == '\n')) ++c.p;
        while (!c.end() && c.c() >= '0' && c.c() <= '9') ++c.p;
        if (c.c() == ':') ++c.p;
        std::string t = trimBlanks(lineText);
        std::string name = t, params;
        // For example, "計算(?と,?を)" gives the name "計算" and the parameters "?と,?を".
        size_t paren = t.find('(');
        if (paren != std::string::npos) {
            size_t close = t.find(')', paren);
            params = trimBlanks(t.substr(
                paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1));
            name = trimBlanks(t.substr(0, paren));
        }
        if (find(name))
            raiseAtLine(
                format("ラベル\"%s\"の定義に失敗しました。既に単語として使われています。", {name}),
                labelLine >= 0 ? labelLine : lineNo);
        auto w = std::make_unique<THashNode>(name, std::string(), kLabel);
        w->setParams(params);
        w->setLabelPos(Pos{text, c.p});
        // typeMark holds the file the label came from; calls and jumps take it as the running file
        // name.
        w->typeMark = std::string(file);
        w->locked = true;
        words.add(std::move(w));
    }
}

void Interp::labelCall(THashNode* label, std::string_view calledAs, bool argumentsReady) {
    // n counts the '?' parameters and k counts the items, which is the commas plus one. For the
    // parameters "?と,?を", n is 2 and k is 2.
    if (!argumentsReady && !label->params().empty()) {
        bindArguments(label->params(), calledAs, label);
        size_t n = 0, k = 1;
        for (char ch : label->params()) {
            if (ch == '?') ++n;
            if (ch == ',') ++k;
        }
        // (taken off the stack before any is evaluated: evaluating may use the stack)
        std::string few[4];
        std::vector<std::string> many;
        std::string* bound = few;
        if (k > 4) {
            many.resize(k);
            bound = many.data();
        }
        // Popping from the last item down puts the first item in bound[0].
        for (size_t i = k; i-- > 0;) bound[i] = args.pop();
        callArguments.assign(n, std::string());
        for (size_t i = 0; i < n && i < k; ++i) callArguments[i] = evaluate(bound[i]);
    }
    // The call opens its own word scope. returnPos keeps where the caller goes on, and the
    // caller's file name is moved into the record until the call ends.
    words.pushScope();
    TRunControl& rec = control.pushNew();
    rec.kind = rcCall;
    rec.returnPos = current;
    rec.exitPos = label->labelPos();
    rec.fileName = std::move(fileName);  // (given back by 戻る)
    fileName = label->typeMark;
    current = label->labelPos();
}

// Drops what a nested run left in its frame, closing the scopes it opened.
void Interp::dropFrameRecords() {
    // Pops every record in the current frame until none is left on top. Calls, events and scopes
    // each close the word scope they opened.
    while (TRunControl* t = control.top()) {
        const bool scope = t->kind == rcCall || t->kind == rcEvent || t->kind == rcScope;
        control.pop();
        if (scope) words.popScope();
    }
}

void Interp::labelCallNested(THashNode* label, std::string_view calledAs, bool argumentsReady) {
    // The label runs to its end in a frame of its own. The caller's position and file are put
    // aside and restored afterwards, including when the call throws.
    Pos saved = std::move(current);
    std::string savedFile = fileName;
    control.pushFrame();
    // current is emptied first, so labelCall records an empty place to return to.
    current = Pos{};
    try {
        labelCall(label, calledAs, argumentsReady);
        WordsAside aside(args);
        runLoop();
    } catch (...) {
        // unwind whatever the call left behind
        dropFrameRecords();
        control.popFrame();
        current = std::move(saved);
        fileName = savedFile;
        throw;
    }
    dropFrameRecords();
    control.popFrame();
    // When a stop was requested, the caller's position is not restored.
    if (!stopRequested) current = std::move(saved);
    fileName = std::move(savedFile);
}

std::string Interp::runLabelForValue(THashNode* label) {
    // それ's value and type are put aside and それ is cleared. Whatever the label leaves in それ becomes
    // the result, and its type becomes lastType_. それ is then restored, also when the run throws.
    std::string sv = vSore->getValue(), st = vSore->typeMark;
    vSore->setValue({});
    std::string savedFile = fileName;
    fileName = label->typeMark;
    try {
        runNested(label->labelPos());
    } catch (...) {
        fileName = savedFile;
        vSore->setValue(sv);
        vSore->typeMark = st;
        throw;
    }
    fileName = savedFile;
    std::string v = vSore->getValue();
    lastType_ = vSore->typeMark;
    vSore->setValue(sv);
    vSore->typeMark = st;
    return v;
}

void Interp::eventCall(const Pos& label, bool timer) {
    if (label.none()) return;
    // Nothing is running when current is empty or at its end.
    bool idle = current.none() || current.atEnd();
    // A timer event while idle runs at once in its own frame. Whatever records it leaves are
    // dropped, closing their scopes.
    if (timer && idle) {
        Pos saved = current;
        control.pushFrame();
        current = label;
        runLoop();
        while (control.depth() > 0) {
            TRunControl r;
            control.pop(r);
            if (r.kind == rcCall || r.kind == rcEvent || r.kind == rcScope) words.popScope();
        }
        control.popFrame();
        if (!stopRequested) current = saved;
        return;
    }
    // Otherwise an event record opens a scope and the event begins at its label. When idle, the
    // loop is run here; when not, the event simply becomes the next code to run, and 戻る returns to
    // the interrupted position.
    TRunControl rec;
    rec.kind = rcEvent;
    rec.returnPos = idle ? Pos{} : current;
    rec.exitPos = label;
    rec.fileName = fileName;
    words.pushScope();
    control.push(std::move(rec));
    current = label;
    if (idle) runLoop();
}

namespace {

void jumpGlobal(Interp& in, const std::string& name) {
    THashNode* w = in.find(name);
    // Only a word that is a label can be jumped to.
    if (!w || w->kind != kLabel)
        raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {name}));
    in.current = w->labelPos();
    in.fileName = w->typeMark;
}

void cmdJump(Interp& in) {
    std::string name = in.popRaw();
    // A quoted name is evaluated first. The label is then searched for as "*" + name + "\r"; for
    // example, the name 終り is sought as "*終り\r".
    if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = foldHalf(in.evaluate(name));
    std::string needle = "*" + name + "\r";
    TRunControl r;
    // Enclosing blocks are searched from the innermost outward, and each record searched without a
    // match is dropped. A record without a body stops the search and is put back.
    while (in.control.pop(r)) {
        if (r.body.none()) {
            in.control.push(std::move(r));
            break;
        }
        std::string_view body(r.body.p, static_cast<size_t>(r.body.end() - r.body.p));
        size_t at = body.find(needle);
        if (at != std::string_view::npos) {
            // Found inside a block, the jump lands there and that block's record is kept, so the
            // construct still ends normally.
            in.current = Pos{r.body.text, r.body.p + at, r.body.end()};
            in.control.push(std::move(r));
            return;
        }
    }
    jumpGlobal(in, name);
}

void cmdCall(Interp& in) {
    std::string name = in.popRaw();
    // A quoted name, or one starting with '@', is evaluated to give the label's name.
    if (!name.empty() && (name[0] == '"' || name[0] == '`' || name[0] == '@'))
        name = foldHalf(in.evaluate(name));
    THashNode* w = in.find(name);
    if (!w || w->kind != kLabel) throw PlainError("ラベル\"" + name + "\"はありません。");
    in.labelCall(w, name);
}

void cmdReturn(Interp& in) {
    // With nothing on the stack, current is emptied.
    if (in.control.depth() == 0) {
        in.current = Pos{};
        return;
    }
    // (records are dropped where they are, not moved out one by one)
    while (TRunControl* t = in.control.top()) {
        // Records are dropped up to the nearest call or event. That record gives back the caller's
        // position and file, and its scope closes. Any scope passed on the way also closes.
        if (t->kind == rcCall || t->kind == rcEvent) {
            in.jump(t->returnPos);
            in.fileName = std::move(t->fileName);
            in.control.pop();
            in.words.popScope();
            return;
        }
        const bool scope = t->kind == rcScope;
        in.control.pop();
        if (scope) in.words.popScope();
    }
    raise("「戻る」べき場所がありません。");
}

void cmdDefineFunction(Interp& in) {
    // The parameters come off the stack before the word.
    std::string params = foldHalf(in.popValue());
    THashNode* w = in.popWord(false);
    w->setParams(params);
    std::string n = normalise(w->name);
    // When the normalised name differs, a locked copy is added under it, so both spellings find
    // the function.
    if (n != w->name) {
        auto copy = std::make_unique<THashNode>();
        copy->name = n;
        copy->copyFrom(*w);
        copy->locked = true;
        in.words.add(std::move(copy));
    }
}

void cmdArgumentAt(Interp& in) {
    long double k = std::trunc(in.popNumber());
    THashNode* v = in.popWord(true);
    std::string value;
    // k is 1-based. With three arguments, k = 2 gives the second one; k = 0 or k = 4 gives an
    // empty text.
    if (k >= 1 && k <= static_cast<long double>(in.callArguments.size()))
        value = in.callArguments[static_cast<size_t>(k) - 1];
    in.assignVariable(v, std::move(value), "s");
}

void cmdArguments(Interp& in) {
    THashNode* v = in.popWord(true);
    // With no arguments, the variable keeps its value.
    if (in.callArguments.empty()) return;
    std::string out;
    for (size_t i = 0; i < in.callArguments.size(); ++i) {
        if (i) out += '\r';
        out += trimBlanks(in.callArguments[i]);
    }
    // The arguments are joined by "\r", each trimmed, and then cleared, so a second 引数取得 in the
    // same call finds none.
    in.callArguments.clear();
    in.assignVariable(v, out, "s");
    if (in.vSore) in.vSore->typeMark = "s";
}

void cmdLocal(Interp& in) {
    std::string raw = in.popRaw();
    if (raw == "それ" || in.itOmitted)
        throw PlainError("変数『それ』はローカル変数として使えません。");
    auto declare = [&](std::string name) {
        NodePtr w = in.words.newWord(std::move(name), kVariable);
        // number holds the level the local belongs to, one below the current depth().
        w->number = in.depth() - 1;
        in.words.addLocal(std::move(w));
    };
    // A quoted name, or one starting with '@', is evaluated, and each non-blank line of the result
    // declares a local.
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '`' || raw[0] == '@')) {
        for (auto& l : splitLines(in.evaluate(raw))) {
            std::string t = trimBlanks(l);
            if (!t.empty()) declare(std::move(t));
        }
    } else {
        declare(std::move(raw));
    }
}

// ローカル変数 for a name as bound before.
bool boundLocal(Interp& in, const std::vector<std::string>& bound, BoundCache& cache) {
    // Declares the local without running the handler. A false answer lets the handler deal with
    // every case not covered here.
    if (bound.size() != 1 || in.itOmitted) return false;
    const std::string& name = bound[0];
    if (name.empty() || name == "それ" || name[0] == '"' || name[0] == '`' || name[0] == '@')
        return false;
    // The symbol is looked up again only when the cached one has another name.
    if (!cache.sym || cache.sym->name != name) cache.sym = in.words.symbol(name);
    // (a reserved word by the name is reported by the handler)
    if (!cache.sym->scoped.empty() && cache.sym->scoped.back().node->locked) return false;
    NodePtr w = in.words.newWord(name, kVariable);
    w->number = in.depth() - 1;
    in.words.addLocal(std::move(w), cache.sym);
    return true;
}

// 引数得る for a name and a count of digits as bound before.
bool boundArgumentAt(Interp& in, const std::vector<std::string>& bound, BoundCache& cache) {
    if (bound.size() != 2) return false;
    const std::string& count = bound[1];
    // At most 9 digits are allowed, so k stays below 10^9. With the bound values {"X", "2"}, X
    // gets the second argument.
    if (count.empty() || count.size() > 9) return false;
    size_t k = 0;
    for (char ch : count) {
        if (ch < '0' || ch > '9') return false;
        k = k * 10 + static_cast<size_t>(ch - '0');
    }
    const std::string& name = bound[0];
    if (name.empty() || name[0] == '`') return false;
    if (!cache.sym || cache.sym->name != name) cache.sym = in.words.symbol(name);
    THashNode* v = in.words.find(cache.sym, false);
    // The variable must already exist and must not be locked. Otherwise the handler makes it or
    // reports it.
    if (!v || v->locked) return false;  // (made, or reported, by the handler)
    in.setLastTypeNumber();              // (the count was read as a number)
    if (k >= 1 && k <= in.callArguments.size())
        in.assignVariable(v, in.callArguments[k - 1], "s");
    else
        in.assignVariable(v, std::string(), "s");
    return true;
}

void cmdScopeBegin(Interp& in) {
    Cur c = in.cursor();
    Cur s = c;
    int nest = 1;
    static const std::string kFrom = "ここから", kTo = "ここまで";
    // Looks ahead for the matching ここまで: each ここから inside adds a level, and literals are skipped
    // whole. Without a match, an error is raised.
    while (!s.end()) {
        if (atLiteral(s)) {
            readLiteral(s);
            continue;
        }
        if (at(s, kFrom)) {
            ++nest;
            s.p += kFrom.size();
            continue;
        }
        if (at(s, kTo)) {
            s.p += kTo.size();
            if (--nest == 0) break;
            continue;
        }
        s.p += charLen(s.p, s.e);
    }
    if (nest != 0) throw PlainError("『ここまで』がないか、『ここから』と対応していません。");
    TRunControl rec;
    rec.kind = rcScope;
    // The cursor is not moved, so the block's text runs in place. exitPos is just after the
    // matching ここまで, where 抜ける leaves.
    rec.returnPos = in.here();
    rec.exitPos = Pos{in.current.text, s.p};
    rec.fileName = in.fileName;
    in.control.push(std::move(rec));
    in.words.pushScope();
}

void cmdScopeEnd(Interp& in) {
    if (in.control.depth() == 0) return;
    TRunControl r;
    // The top record must be the scope opened by ここから. An empty stack leaves nothing to close.
    in.control.pop(r);
    if (r.kind != rcScope) throw PlainError("『ここから』と『ここまで』がうまく対応していません。");
    in.words.popScope();
}

// Runs a text to its end under another file name; the running one comes back afterwards.
void runTextAs(Interp& in, const TextPtr& text, std::string name) {
    // The running file name comes back after the run, also when it throws.
    std::string saved = std::move(in.fileName);
    in.fileName = std::move(name);
    try {
        in.runNested(Pos{text, text->data()});
    } catch (...) {
        in.fileName = std::move(saved);
        throw;
    }
    in.fileName = std::move(saved);
}

void cmdInclude(Interp& in) {
    std::string name = in.popValue();
    std::string path = resolveScriptPath(in, name);
    std::string text;
    if (!readScriptLines(path, text, nullptr))
        raise(format("ファイル\"%s\"が、ありません。", {name}));
    // There may be at most 50 texts in sources.
    if (in.sources.size() >= 50) throw PlainError("範囲チェックエラー");
    auto pre = std::make_shared<const std::string>(preprocess(text));
    // The preprocessed text is kept in sources, so the labels registered from it keep their text
    // after the run.
    in.sources.push_back(pre);
    in.registerLabels(pre, path);
    runTextAs(in, pre, path);
}

void cmdRunText(Interp& in) {
    std::string src = in.popValue();
    // A line break is added before preprocessing. Errors are named after the calling file and
    // line, with ぽらんて appended.
    auto pre = std::make_shared<const std::string>(preprocess(src + "\r\n"));
    // its errors point to the calling line
    runTextAs(in, pre, in.fileName + "の" + std::to_string(in.currentLine()) + "行目のぽらんて");
}

void cmdWordCopy(Interp& in) {
    std::string to = in.popRaw();
    std::string from = in.popRaw();
    THashNode* src = in.find(from);
    // When the word is not found, a second search is made with find's second argument set to true.
    if (!src) src = in.find(from, true);
    if (!src) raise(format("部品\"%s\"は、作成されていません。", {from}));
    THashNode* dst = in.find(to);
    if (!dst) dst = in.newGlobalVariable(to);
    // Copying a word onto itself does nothing.
    if (dst == src) return;
    dst->copyFrom(*src);
}

void cmdRename(Interp& in) {
    // A backquoted form is unquoted as written; any other form is evaluated. A trailing ';' is
    // dropped.
    std::string form = in.popRaw();
    if (form.size() >= 2 && form.front() == '`' && form.back() == '`')
        form = unquoteRaw(form);
    else
        form = in.evaluate(form);
    if (!form.empty() && form.back() == ';') form.pop_back();
    form = foldHalf(form);
    std::vector<std::string> pieces;
    {
        std::string cur;
        const char* p = form.data();
        const char* e = p + form.size();
        while (p < e) {
            size_t n = charLen(p, e);
            // The form is split only at single-byte spaces and commas. Empty pieces are not kept.
            if (n == 1 && (*p == ' ' || *p == ',')) {
                if (!cur.empty()) pieces.push_back(cur);
                cur.clear();
            } else {
                cur.append(p, n);
            }
            p += n;
        }
        if (!cur.empty()) pieces.push_back(cur);
    }
    std::string rawName = in.popRaw();
    THashNode* w = in.find(rawName, true);
    if (!w) raise(format("部品\"%s\"が特定できません。", {rawName}));
    size_t q = 0;
    for (char ch : w->params())
        if (ch == '?') ++q;
    // The last piece is the new name, and the pieces before it must match the word's '?' count.
    // For example, with "?と,?を", the form "?に ?へ 送る" gives the pattern "?に,?へ" and the name 送る.
    if (pieces.size() != q + 1) in.argumentError();
    std::string newName = pieces.back();
    pieces.pop_back();
    std::string pattern;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) pattern += ',';
        pattern += pieces[i];
    }
    auto n = std::make_unique<THashNode>();
    n->name = newName;
    n->copyFrom(*w);
    n->setParams(pattern);
    std::string oldName = w->name;
    // The old word leaves the global words, and a copy under the new name and pattern is added.
    in.words.global.remove(oldName, false);
    in.words.add(std::move(n));
}

void setTypeMark(Interp& in, const char* mark) {
    std::string name = in.popRaw();
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = in.evaluate(name);
    THashNode* w = in.find(name);
    bool number = std::string_view(mark) == "e";
    // A missing name becomes a global variable, holding "0" when it is made as a number.
    if (!w) w = in.newGlobalVariable(name, number ? "0" : "");
    if (w->locked) raise(format("部品\"%s\"は、既に存在するので、作成できません。", {name}));
    // A hash becomes a plain variable whose value is the text of its entries.
    if (w->kind == kHashWord) {
        std::string text = w->hash ? w->hash->entriesText() : std::string();
        w->hash.reset();
        w->setValue(text);
    }
    w->kind = kVariable;
    w->typeMark = mark;
    // A number variable with an empty value gets "0".
    if (number && w->getValue().empty()) w->setValue("0");
}

void cmdAsNumber(Interp& in) {
    setTypeMark(in, "e");
}
void cmdAsText(Interp& in) {
    setTypeMark(in, "s");
}

void cmdListVariables(Interp& in) {
    // When the argument is omitted, the level is 0 and the raw argument is popped instead.
    long double level = in.itOmitted ? 0 : std::trunc(in.popNumber());
    if (in.itOmitted) in.popRaw();
    std::string out;
    for (THashNode* w : in.words.global.all()) {
        // Only unlocked globals that are variables or hashes are listed, and only those whose
        // number is at least the level. Each name is followed by "\r\n".
        if ((w->kind == kVariable || w->kind == kHashWord) && !w->locked && w->number >= level) {
            out += w->name;
            out += "\r\n";
        }
    }
    in.setResult(out, "s");
}

}  // namespace

void registerControlCommands() {
    // ならば, 違えば and なら do nothing as statements of their own, because もし and ? read them from the
    // text.
    bindCommands({
        {"もし", cmdIf},
        {"繰り返す", cmdRepeat},
        {"反復", cmdEach},
        {"ループ", cmdLoop},
        {"条件分岐", cmdCase},
        {"抜ける", cmdBreak},
        {"続ける", cmdContinue},
        {"ならば", [](Interp&) {}},
        {"違えば", [](Interp&) {}},
        {"なら", [](Interp&) {}},
        {"飛ぶ", cmdJump},
        {"呼ぶ", cmdCall},
        {"戻る", cmdReturn},
        {"関数定義", cmdDefineFunction},
        {"引数得る", cmdArgumentAt},
        {"引数取得", cmdArguments},
        {"ローカル変数", cmdLocal},
        {"ここから", cmdScopeBegin},
        {"ここまで", cmdScopeEnd},
        {"取り込む", cmdInclude},
        {"ぽらんてする", cmdRunText},
        {"単語コピー", cmdWordCopy},
        {"名義変更", cmdRename},
        {"数値として扱う", cmdAsNumber},
        {"文字列として扱う", cmdAsText},
        {"変数名列挙", cmdListVariables},
    });
    // These forms are tried on arguments already bound. When one returns false, the command's
    // handler runs instead.
    bindBoundForms({
        {"引数得る", boundArgumentAt},
        {"ローカル変数", boundLocal},
    });
}

}  // namespace pola
