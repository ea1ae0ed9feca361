// Branches: a written condition ("Aが、5以上", "かつ", "または") read into
// an expression and its truth; the もし chain (read once per place) and the ?
// statement choosing the block to enter; 条件分岐's "…の時" cases.
#include <algorithm>
#include <cmath>

#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

namespace {

const std::string kNaraba = "ならば";
const std::string kNara = "なら";
const std::string kChigaeba = "違えば";
const std::string kDenakereba = "でなければ";
const std::string kMoshi = "もし";

// Which of the four keywords begins here ("" when none).
const std::string* keywordAt(const Cur& c) {
    if (textAt(c, kNaraba)) return &kNaraba;
    if (textAt(c, kNara)) return &kNara;
    if (textAt(c, kChigaeba)) return &kChigaeba;
    if (textAt(c, kDenakereba)) return &kDenakereba;
    return nullptr;
}

bool truthOf(Interp& in, const std::string& v, bool raiseRange) {
    if (in.lastType() == "s") return !v.empty();
    long double n = std::trunc(toNumber(v));
    if (raiseRange && (n > 2147483647.0L || n < -2147483648.0L))
        throw PlainError("範囲チェックエラー");
    return n != 0;
}

// Translates a written condition (Aが、5以上) into a calculator expression.
std::string translateCondition(const std::string& cond) {
    Cur c{cond.data(), cond.data() + cond.size()};
    auto segment = [&]() {
        skipSpacing(c);
        std::string seg;
        while (!c.end()) {
            unsigned char ch = c.peek();
            if (ch == ' ' || ch == ',' || ch == 0xA4) break;
            if (atLiteral(c)) {
                seg += readLiteral(c);
                break;
            }
            if (ch == '(') {
                seg += "(" + readGroup(c) + ")";
                break;
            }
            size_t n = charLen(c.at, c.stop);
            seg.append(c.at, n);
            c.at += n;
        }
        while (!seg.empty() && (seg.back() == ' ' || seg.back() == ',')) seg.pop_back();
        return seg;
    };
    std::string out;
    while (true) {
        std::string seg = segment();
        if (seg.empty()) break;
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

void crossBreaks(Interp& in, Cur& c) {
    while (c.peek() == '\r' || c.peek() == '\n') {
        int l = crossLineBreak(c);
        if (l >= 0) in.lineNo = l;
        skipSpacing(c);
    }
}

}  // namespace

// ------------------------------------------------------------------ もし and ?

// One condition of a もし chain, the truth it wants and the block it opens.
struct Link {
    std::string cond;
    bool wantTrue = true;
    Pos body;
    std::shared_ptr<FastExpr> code;  // the condition's compiled form, once looked for
    bool codeRead = false;
};

// The parts of a もし chain read from its position (the text never changes, so
// a chain is read once per place: see Plans::ifChainHere).
struct IfChain {
    std::vector<Link> links;
    Pos elseBody;
    Pos exit;
    int lineNo = -1;
    // Every condition is compiled and runs no other code: while one is worked
    // out, nothing can drop the chain from the plans (known once all are read).
    bool runsNoCode = false;
};

namespace {

// The truth of a もし condition (calculated, then read as truthOf reads it).
bool linkTruth(Interp& in, Link& l) {
    if (!l.codeRead) {
        l.code = in.plans().compiled(l.cond, false);
        l.codeRead = true;
    }
    // Worked out once through its compiled form (also when it calls out: the
    // value is then decided on as it came, not run again): a whole number's
    // text would read back as itself, so the number decides directly; a text
    // decides by being there; a fraction decides as its text reads.
    if (FastValue v; l.code && in.plans().runCompiled(*l.code, false, v)) {
        if (!v.isNum) {
            in.setLastType("s");
            return !v.text.empty();
        }
        in.setLastType("e");
        // (an integer decides on itself: reading it back in extended precision stalls)
        if (v.isInt ? v.inum > -1000000000000000LL && v.inum < 1000000000000000LL
                    : wholeNumber(v.frac)) {
            const bool outside = v.isInt ? v.inum > 2147483647LL || v.inum < -2147483648LL
                                         : v.frac > 2147483647.0L || v.frac < -2147483648.0L;
            if (outside) throw PlainError("範囲チェックエラー");
            return v.isInt ? v.inum != 0 : v.frac != 0;
        }
        return truthOf(in, numToStr(v.number()), true);
    }
    return truthOf(in, in.calculate(l.cond), true);
}

std::shared_ptr<IfChain> readIfChain(Interp& in) {
    Cur c = in.cursor();
    std::vector<Link> links;
    Pos elseBody;
    while (true) {
        if (links.size() >= 64) throw PlainError("もしの条件が長すぎます。");
        // 1. the condition runs up to one of the keywords
        skipSpacing(c);
        const char* s = c.at;
        std::string cond;
        const std::string* kw = nullptr;
        while (true) {
            if (c.end()) raise("条件分岐の終端文字を認識できませんでした。");
            if ((kw = keywordAt(c))) break;
            if (atLiteral(c)) {
                readLiteral(c);
                continue;
            }
            if (c.peek() == '\r' || c.peek() == '\n') {
                cond.append(s, c.at);
                int l = crossLineBreak(c);
                if (l >= 0) in.lineNo = l;
                skipSpacing(c);
                if (!(kw = keywordAt(c))) raise("条件分岐の終端文字を認識できませんでした。");
                s = c.at;
                break;
            }
            c.at += charLen(c.at, c.stop);
        }
        cond.append(s, c.at);
        Link link;
        link.cond = translateCondition(cond);
        link.wantTrue = (*kw == kNaraba || *kw == kNara);
        readWord(c);  // the keyword, up to the next delimiter
        skipSpacing(c);
        link.body = in.readBlock(c);
        if (c.peek() == ';') ++c.at;
        skipSpacing(c);
        links.push_back(std::move(link));
        Cur probe = c;
        crossBreaks(in, probe);
        if (textAt(probe, kChigaeba) || textAt(probe, kDenakereba)) {
            c = probe;
            readWord(c);
            while (!c.end() && (c.peek() == '\t' || c.peek() == ' ' || c.peek() == ',' ||
                                c.peek() == '\r' || c.peek() == '\n')) {
                if (c.peek() == '\r' || c.peek() == '\n') {
                    int l = crossLineBreak(c);
                    if (l >= 0) in.lineNo = l;
                } else {
                    ++c.at;
                }
            }
            if (textAt(c, kMoshi)) {
                c.at += kMoshi.size();
                continue;
            }
            elseBody = in.readBlock(c);
        }
        break;
    }
    auto chain = std::make_shared<IfChain>();
    chain->links = std::move(links);
    chain->elseBody = elseBody;
    chain->exit = Pos{in.current.text, c.at, in.current.stop};
    chain->lineNo = in.lineNo;
    return chain;
}

}  // namespace

// もし: its chain of conditions is read (once per place), and the branch
// chosen is entered.
void Interp::ifStatement() {
    Interp& in = *this;
    const bool planned = plans_->claimBranch();
    // (the chain is held here while its conditions may run code that changes
    // the plans, so its places are read where they are)
    std::shared_ptr<IfChain> held;
    IfChain* chain;
    if (const std::shared_ptr<IfChain>* known = plans_->ifChainHere()) {
        chain = known->get();
        if (!chain->runsNoCode) held = *known;
        in.checkNesting();
        in.lineNo = chain->lineNo;
    } else {
        const char* at = in.current.at;
        held = readIfChain(in);
        chain = held.get();
        plans_->rememberIfChain(at, held);
    }
    in.jump(chain->exit);
    const Pos& exit = chain->exit;
    auto& links = chain->links;
    const Pos& elseBody = chain->elseBody;
    const Pos* chosen = nullptr;
    uint8_t kind = rcThen;
    for (auto& l : links) {
        bool t = linkTruth(in, l);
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
    if (held && !chain->runsNoCode)
        chain->runsNoCode = std::all_of(links.begin(), links.end(), [](const Link& l) {
            return l.codeRead && l.code && !Plans::reenters(*l.code);
        });
    if (!chosen || (planned && plans_->takeBranch(kind, *chosen))) return;
    in.enterBranch(kind, *chosen, exit);
}

void Interp::questionStatement() {
    Cur c = cursor();
    skipSpacing(c);
    if (atLiteral(c)) {
        std::string lit = readLiteral(c);
        setCursor(c);
        std::string v = evaluate(lit);
        backend->dialogs().messageBox(v, "");
        return;
    }
    if (args.empty()) raise(format("\"%s\"は、文法が正しくないため、実行できません。", {"?"}));
    std::string expr = args.pop();
    std::string v;
    if (!ownerValue(expr, v)) v = expr;
    std::string r = calculate(lastType_ == "s" && v != expr ? quote(v) : v, v == expr);
    condResult = truthOf(*this, r, true) ? 1 : 0;
    skipSpacing(c);
    if (c.peek() == '\r' || c.peek() == '\n') {
        int l = crossLineBreak(c);
        if (l >= 0) lineNo = l;
        skipSpacing(c);
    }
    Pos thenBody, elseBody;
    if (keywordAt(c) && (textAt(c, kNara))) {
        readWord(c);
        skipSpacing(c);
        thenBody = readBlock(c);
    } else if (!keywordAt(c)) {
        thenBody = readBlock(c);
    }
    if (c.peek() == ';') ++c.at;
    Cur probe = c;
    skipSpacing(probe);
    crossBreaks(*this, probe);
    if (textAt(probe, kChigaeba) || textAt(probe, kDenakereba)) {
        c = probe;
        readWord(c);
        skipSpacing(c);
        crossBreaks(*this, c);
        if (textAt(c, kMoshi)) raise("もしを多重構造にするときは、()で範囲を括ってください。");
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
    rec.exitPos = here();
    enterBlock(std::move(rec));
}

// ------------------------------------------------------------------ 条件分岐

void Interp::caseLabel(const std::string& caseText) {
    Cur c = cursor();
    Pos body = readBlock(c);
    setCursor(c);
    if (caseValue == "\\~未定義") return;
    bool match;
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
    caseValue = "\\~未定義";
    TRunControl rec;
    rec.kind = rcCase;
    rec.body = body;
    rec.exitPos = here();
    enterBlock(std::move(rec));
}

}  // namespace pola
