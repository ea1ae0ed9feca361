// Run control: what each kind of construct does on entering, going round and
// leaving (a table by the kind of its record); entering a construct's block (a
// record on the run-control stack), going round or leaving at its end; labels
// and their calls (a scope of their own), calls nested in a calculation, and
// events.
#include <cmath>
#include <iterator>
#include <utility>

#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

namespace {

// How deep constructs may nest inside one another (calls do not count).
constexpr size_t kMaxNestedBlocks = 1000;

// ---- going round at the end of a loop's block (the record stays where it is)

bool timesRound(Interp& in, TRunControl& r) {
    if (r.count >= r.limit) return false;
    ++r.count;
    in.vCount->setInteger(r.count);
    in.jump(r.returnPos);
    return true;
}

// (the record stays on the stack: a new counter belongs to the level below it)
[[gnu::noinline]] THashNode* newCounter(Interp& in, const TRunControl& r) {
    return in.newGlobalVariable(r.counterName, {}, in.depth() - 1);
}

// Whether a loop's rounds are to be tried in registers at this round's end.
bool tryWholeRounds(TRunControl& r) {
    if (r.notWholeRounds) return false;
    if (r.wholeWait == 0) return true;
    --r.wholeWait;
    return false;
}

// (true also when the rounds made in registers ended the loop)
bool repeatRound(Interp& in, TRunControl& r) {
    if (r.count >= r.limit) return false;
    if (tryWholeRounds(r) && in.plans().loopRounds(r)) return true;
    ++r.count;
    if (!r.counterSymbol) r.counterSymbol = in.words.symbol(r.counterName);
    THashNode* v = in.words.lookup(r.counterSymbol);
    if (!v) v = newCounter(in, r);
    if (v->kind == kVariable && !v->locked) {
        v->setInteger(r.count);
        setMark(v->typeMark, 'e');
    }
    in.jump(r.returnPos);
    return true;
}

bool eachRound(Interp& in, TRunControl& r) {
    if (!r.elements || static_cast<size_t>(r.count) >= r.elements->size()) return false;
    in.copyTextResult(r.elements->view(static_cast<size_t>(r.count)));
    ++r.count;
    in.vCount->setInteger(r.count);
    setMark(in.vCount->typeMark, 'e');
    in.jump(r.returnPos);
    return true;
}

// (true also when the rounds made in registers ended the loop)
bool loopRound(Interp& in, TRunControl& top) {
    const size_t at = in.control.depth() - 1;
    long double v;
    try {
        v = in.plans().loopCondition(top);
    } catch (const EPola& e) {
        in.control.pop();
        raise("実行制御でエラー。" + e.message() + ".制御スタック：" + std::to_string(in.depth()));
    }
    // (a function called by the condition may have moved the records)
    TRunControl& r = *in.control.peek(at);
    if (v > -1 && v < 1) return false;  // the whole part is zero (NaN counts as true)
    if (tryWholeRounds(r) && in.plans().loopRounds(r)) return true;
    ++r.count;
    in.vCount->setInteger(r.count);
    in.jump(r.returnPos);
    return true;
}

// What each kind of record is, in the order of the kinds.
static_assert(rcThen == 0 && rcElse == 1 && rcRepeat == 2 && rcTimes == 3 && rcCall == 4 &&
              rcEvent == 5 && rcEach == 6 && rcCase == 8 && rcLoop == 9 && rcScope == 10);
constexpr RunKindRule kNoKind{false, false, false, nullptr, false};
constexpr RunKindRule kRunKinds[] = {
    //  branch  call   scope  goes round    left at its block's end
    {true, false, false, nullptr, true},       // rcThen
    {true, false, false, nullptr, true},       // rcElse
    {false, false, false, repeatRound, true},  // rcRepeat
    {false, false, false, timesRound, true},   // rcTimes
    {false, true, true, nullptr, true},        // rcCall
    {false, true, true, nullptr, true},        // rcEvent
    {false, false, false, eachRound, true},    // rcEach
    kNoKind,                                   // (7: none)
    {true, false, false, nullptr, true},       // rcCase
    {false, false, false, loopRound, true},    // rcLoop
    {false, false, true, nullptr, false},      // rcScope: left by ここまで only
};

}  // namespace

const RunKindRule& runKindRule(uint8_t kind) {
    return kind < std::size(kRunKinds) ? kRunKinds[kind] : kNoKind;
}

// ------------------------------------------------------------------ blocks

// Constructs nest by reading their blocks from the text; a runaway nesting
// would make every level rescan the rest of the program.
void Interp::checkNesting() {
    if (control.depth() >= kMaxNestedBlocks) {
        auto isBlock = [](uint8_t kind) { return !runKindRule(kind).call; };
        if (control.countKinds(isBlock) >= kMaxNestedBlocks)
            raise("制御構文の入れ子が深すぎます。");
    }
}

Pos Interp::readBlock(Cur& c) {
    checkNesting();
    Pos body;
    if (plans_->blockHere(c, body)) return body;
    const char* from = c.at;
    int line = -1;
    skipSpacing(c);
    if (c.peek() == '\r' || c.peek() == '\n') {
        line = crossLineBreak(c);
        if (line >= 0) lineNo = line;
        skipSpacing(c);
    }
    if (c.peek() == '(') {
        const char* start = c.at + 1;
        readGroup(c);
        body = Pos{current.text, start, c.at - 1};
    } else {
        const char* start = c.at;
        skipStatementRest(c);
        body = Pos{current.text, start, c.at};
    }
    plans_->rememberBlock(from, c, body, line);
    return body;
}

void Interp::enterBlock(TRunControl&& rec) {
    // (the file is read back from loop records only: leaving a もし or 条件分岐
    // block never changes it)
    if (!runKindRule(rec.kind).branch) rec.fileName = fileName;
    rec.returnPos = rec.body;
    jump(rec.returnPos);
    control.push(std::move(rec));
}

void Interp::enterBranch(uint8_t kind, const Pos& body, const Pos& exit) {
    // (as enterBlock: a branch's record does not keep the file)
    TRunControl& rec = control.pushNew();
    rec.kind = kind;
    rec.body = body;
    rec.exitPos = exit;
    rec.returnPos = rec.body;
    jump(rec.returnPos);
}

namespace {
// A record whose block has no end of its own (a scope still open) at the end of
// a text: it is dropped, and run control reports the fault it found.
[[noreturn, gnu::noinline]] void noEndHere(Interp& in) {
    in.control.pop();
    try {
        raise(std::string("特定できないシステムエラーです(ToT)") +
              "\"CheckRunControl\"で未定義の構文があります。");
    } catch (const EPola& e) {
        raise("実行制御でエラー。" + e.message() + ".制御スタック：" + std::to_string(in.depth()));
    }
}
}  // namespace

void Interp::atBlockEnd() {
    TRunControl* top = control.top();
    if (!top) return;
    const RunKindRule& rule = runKindRule(top->kind);
    if (rule.goRound && rule.goRound(*this, *top)) return;
    if (!rule.leftAtEnd) noEndHere(*this);
    leaveTop();
}

[[gnu::noinline]] void Interp::leaveTop() {
    TRunControl& r = *control.top();
    const RunKindRule& rule = runKindRule(r.kind);
    if (rule.call) {
        jump(r.returnPos);
        spareFileName_ = std::move(fileName);
        fileName = std::move(r.fileName);
    } else {
        jump(r.exitPos);
    }
    control.pop();
    if (rule.scope) words.popScope();
}

void Interp::dropTop() {
    const bool scope = runKindRule(control.top()->kind).scope;
    control.pop();
    if (scope) words.popScope();
}

// ------------------------------------------------------------------ loops

void Interp::timesLoop(const std::string& countText) {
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
    Pos body = readBlock(c);
    setCursor(c);
    if (n <= 0) return;
    TRunControl rec;
    rec.kind = rcTimes;
    rec.body = body;
    rec.count = 1;
    rec.limit = static_cast<int32_t>(n);
    rec.exitPos = here();
    vCount->setValue("1");
    enterBlock(std::move(rec));
}

// ------------------------------------------------------------------ labels

void Interp::registerLabels(const TextPtr& text, std::string_view file) {
    const char* b = text->data();
    const char* e = b + text->size();
    Cur c{b, e};
    while (!c.end()) {
        unsigned char ch = c.peek();
        if (isLead(ch)) {
            c.at += charLen(c.at, c.stop);
            continue;
        }
        if (atLiteral(c)) {
            try {
                QuietLog quiet(*this);  // (the statement reports it when it runs)
                readLiteral(c);
            } catch (const EPola&) {
                c.at = c.stop;
            }
            continue;
        }
        if (ch != '*') {
            ++c.at;
            continue;
        }
        // a label line: only blanks and a line marker stand between "*" and the line start
        const char* q = c.at;
        while (q > b && (q[-1] == ' ' || q[-1] == '\t')) --q;
        if (q > b && q[-1] == ':') {
            --q;
            while (q > b && q[-1] >= '0' && q[-1] <= '9') --q;
        }
        if (!(q == b || q[-1] == '\r' || q[-1] == '\n')) {
            ++c.at;
            continue;
        }
        const char* s = ++c.at;
        skipLine(c);
        std::string lineText(s, c.at);
        int labelLine = lineAfter(s, e);
        while (!c.end() && (c.peek() == '\r' || c.peek() == '\n')) ++c.at;
        while (!c.end() && c.peek() >= '0' && c.peek() <= '9') ++c.at;
        if (c.peek() == ':') ++c.at;
        std::string t = trimBlanks(lineText);
        std::string name = t, params;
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
        w->setLabelPos(Pos{text, c.at});
        w->typeMark = std::string(file);
        w->locked = true;
        // a name the dictionary refuses is reported at the label's own line
        Pos running = std::exchange(current, Pos{});
        const int runningLine = std::exchange(lineNo, labelLine >= 0 ? labelLine : lineNo);
        try {
            words.add(std::move(w));
        } catch (...) {
            current = std::move(running);
            lineNo = runningLine;
            throw;
        }
        current = std::move(running);
        lineNo = runningLine;
    }
}

void Interp::labelCall(THashNode* label, std::string_view calledAs, bool argumentsReady) {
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
        for (size_t i = k; i-- > 0;) bound[i] = args.pop();
        callArguments.assign(n, std::string());
        for (size_t i = 0; i < n && i < k; ++i) callArguments[i] = evaluate(bound[i]);
    }
    words.pushScope();
    TRunControl& rec = control.pushNew();
    rec.kind = rcCall;
    // (a call is left by returning where it came from: its record keeps no exit,
    // and the place it came from moves into it)
    rec.returnPos = std::move(current);
    // (given back by 戻る; the label's name goes into the room a returned call left)
    std::string name = std::move(spareFileName_);
    name.assign(label->typeMark);
    rec.fileName = std::move(fileName);
    fileName = std::move(name);
    current = label->labelPos();
}

// Drops what a nested run left in its frame, closing the scopes it opened.
void Interp::dropFrameRecords() {
    while (control.top()) dropTop();
}

void Interp::labelCallNested(THashNode* label, std::string_view calledAs, bool argumentsReady) {
    Pos saved = std::move(current);
    control.pushFrame();
    current = Pos{};
    // The caller's file is kept by the call's record, the frame's first: 戻る
    // gives it back; a run that ends with the record still open gives it back here.
    const auto giveFileBack = [this] {
        if (TRunControl* r = control.peek(0); r && r->kind == rcCall)
            fileName = std::move(r->fileName);
    };
    try {
        labelCall(label, calledAs, argumentsReady);
        WordsAside aside(args);
        plans_->enterLabel(label);
        runLoop();
    } catch (...) {
        // unwind whatever the call left behind
        giveFileBack();
        dropFrameRecords();
        control.popFrame();
        current = std::move(saved);
        throw;
    }
    giveFileBack();
    dropFrameRecords();
    control.popFrame();
    if (stopRequested) throw RunEnded{};
    current = std::move(saved);
}

std::string Interp::runLabelForValue(THashNode* label) {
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
    bool idle = current.none() || current.atEnd();
    if (timer && idle) {
        Pos saved = current;
        control.pushFrame();
        current = label;
        runLoop();
        dropFrameRecords();
        control.popFrame();
        if (!stopRequested) current = saved;
        return;
    }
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

}  // namespace pola
