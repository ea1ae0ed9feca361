// The statement loop and the step: the loop runs steps until its text ends
// and run control decides where to go on; a step reads one token (a word, a
// number, a literal, a group) and pushes it, assigns, or ends the sentence (a
// word may be a construct by its ending: a small table); a sentence ends by
// dispatching its verb with the pushed words bound to it.
#include <cstring>

#include "core/exec_reading.h"
#include "core/foreign.h"
#include "core/interp.h"
#include "core/plans_inline.h"
#include "core/registry.h"
#include "core/sjis.h"

namespace pola {

// ------------------------------------------------------------------ helpers

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// True when s ends with suffix on a character boundary.
bool endsWithChar(std::string_view s, std::string_view suffix) {
    if (suffix.empty()) return true;
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    size_t cut = s.size() - suffix.size();
    const char* p = s.data();
    const char* e = p + cut;
    while (p < e) p += charLen(p, s.data() + s.size());
    return p == e;
}

// ------------------------------------------------------------------ the loop

void Interp::runLoop() {
    if (++nestedLoops_ > 2000) {
        --nestedLoops_;
        raise("スタックが一杯になりました。ラベルなどに再帰呼び出しがないか確認！");
    }
    // The statements run here are sentences, whatever called them: a label's
    // body called from a calculation binds its commands by particle too (the
    // call form binds only the called command's own arguments).
    struct Guard {
        int& n;
        bool& form;
        bool savedForm;
        ~Guard() {
            --n;
            form = savedForm;
        }
    } guard{nestedLoops_, callForm, callForm};
    callForm = false;
    prevStep_ = nullptr;
    while (true) {
        if (current.none()) break;
        if (current.atEnd()) {
            bool stop = false;
            while (current.atEnd()) {
                if (control.depth() == 0) {
                    stop = true;
                    break;
                }
                try {
                    atBlockEnd();
                } catch (const EPola& e) {
                    handleError(e, true);
                } catch (const std::exception& e) {
                    handleError(e, false);
                } catch (const RunEnded&) {
                    stop = true;
                    break;
                }
                prevStep_ = nullptr;
                if (current.none() || stopRequested) {
                    stop = true;
                    break;
                }
            }
            if (stop) break;
        }
        try {
            if (control.depth() > 65535) {
                control.clearFrame();
                raise("実行が無限ループしている可能性があるので終了します。");
            }
            if (stopRequested) break;
            if (current.at == prevStep_) {
                prevStep_ = nullptr;
                // skip the character that could not be read so the loop cannot spin
                if (!current.atEnd()) current.at += charLen(current.at, current.end());
                raise("特定できないシステムエラーです(ToT)");
            }
            prevStep_ = current.at;
            executeStep();
        } catch (const EPola& e) {
            handleError(e, true);
        } catch (const std::bad_alloc& e) {
            handleError(PlainError("メモリが足りません"), false);
        } catch (const std::exception& e) {
            handleError(e, false);
        } catch (const RunEnded&) {
            break;
        }
        if (stopRequested) break;
    }
}

// A failed statement is left: the rest of it is skipped and what it had pushed
// is dropped, so the next statement starts clean.
void Interp::abandonStatement() {
    if (current.none()) return;
    Cur c = cursor();
    try {
        QuietLog quiet(*this);  // (what stops the skip was reported already)
        skipStatementRest(c);
    } catch (const std::exception&) {
        skipLine(c);
    }
    setCursor(c);
    args.clear();
    prevStep_ = nullptr;
}

void Interp::runNested(const Pos& p) {
    Pos saved = current;
    std::string savedFile = fileName;
    const char* savedPrev = prevStep_;
    control.pushFrame();
    current = p;
    try {
        WordsAside aside(args);
        runLoop();
    } catch (...) {
        control.popFrame();
        current = saved;
        prevStep_ = savedPrev;
        throw;
    }
    control.popFrame();
    prevStep_ = savedPrev;
    if (stopRequested) throw RunEnded{};
    current = saved;
}

// ------------------------------------------------------------------ one step

std::string Interp::particleChain(std::string token, Cur& c) {
    skipBlanks(c);
    if (c.peek() != '&') {
        token += readWord(c);
        return token;
    }
    token += ampChain(c);
    return token;
}

// The "&" chain after a value: each part is appended after "&"; a literal is
// evaluated and quoted, and after the last literal its particle follows.
std::string Interp::ampChain(Cur& c) {
    std::string out;
    while (c.peek() == '&') {
        ++c.at;
        skipSpacing(c);
        if (c.peek() == '\r' || c.peek() == '\n') {
            int l = crossLineBreak(c);
            if (l >= 0) lineNo = l;
            skipSpacing(c);
        }
        out += '&';
        if (atLiteral(c)) {
            std::string lit = readLiteral(c);
            out += quote(evaluate(lit));
            skipBlanks(c);
            if (c.peek() != '&') {
                out += readWord(c);
                break;
            }
        } else {
            out += readWord(c);
            // a function call or an element reference belongs to the part
            while (c.peek() == '(' || c.peek() == '#') {
                if (c.peek() == '(') {
                    out += "(" + readGroup(c) + ")";
                } else {
                    ++c.at;
                    out += "#" + readIndex(c);
                }
            }
            skipBlanks(c);
            if (c.peek() != '&') {
                if (!c.end() && !isDelimiter(c.peek())) out += readWord(c);
                break;
            }
        }
    }
    return out;
}

void Interp::executeStep() {
    if (plans_->atStep()) return;
    Cur c = cursor();
    skipSpacing(c);
    if (c.end()) {
        setCursor(c);
        dispatchSentence();
        return;
    }
    unsigned char ch = c.peek();
    if (ch == '\r' || ch == '\n') {
        if (stepMode) {
            backend->events().processPending();
            // the debug window at the line end; what it left (a stop, an event
            // that moved the position) is taken up by the next step
            const char* was = current.at;
            host->lineEnd();
            if (stopRequested || current.none() || current.at != was) return;
        }
        const char* before = c.at;
        const char* start = current.text ? current.text->data() : c.at;
        while (before > start && (before[-1] == ' ' || before[-1] == '\t')) --before;
        bool continues = before > start && before[-1] == ',';
        if (!continues && !args.empty()) {
            // the sentence ends here: dispatch while the position is still on its
            // line, so errors name the line that ended
            // (an error leaves the position on the line break; the next step crosses it)
            const char* at = c.at;
            setCursor(c);
            plans_->sentenceEnds(at);
            dispatchSentence();
            if (current.at != at || current.none()) return;
        }
        crossLineBreakHere(c);
        return;
    }
    if (ch == '"' || ch == '`' || (ch == '@' && c.ahead(1) == '@')) {
        if (plans_->atLiteralStep()) return;
        std::string lit = readLiteral(c);
        plans_->rememberMember(lit, c);
        // (the literal alone: what evaluating it gives is its expansion)
        std::string token = quote(expandLiteral(lit));
        token = particleChain(std::move(token), c);
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '#') {
        ++c.at;
        std::string name = args.pop();
        if (!find(name)) newGlobalVariable(name, {}, -1);
        std::string token = name + "#" + readIndex(c);
        skipBlanks(c);
        if (c.peek() == '#') {
            ++c.at;
            token += "#" + readIndex(c);
        }
        // a word index swallowed the particle: give back は, と or を
        for (const char* part : {"は", "と", "を"}) {
            if (endsWithChar(token, part) && token.size() > name.size() + 3) {
                token.resize(token.size() - 2);
                c.at -= 2;
                break;
            }
        }
        if (!c.end() && !isDelimiter(c.peek())) token += readWord(c);
        elementToken_ = args.empty();
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '$' || ch == '+' || ch == '-' || isDigitC(ch)) {
        std::string token = readNumber(c);
        skipBlanks(c);
        // a number with its particle ("1番目の") is pushed as written: remembered
        // like a plain word (one with a calculation is worked out each time)
        bool plain = !isOperatorChar(c.peek());
        while (isOperatorChar(c.peek())) {
            const char* s = c.at;
            while (isOperatorChar(c.peek())) ++c.at;
            std::string op(s, c.at);
            skipBlanks(c);
            std::string rhs = readNumber(c);
            token = calculate(token + op + rhs);
            skipBlanks(c);
        }
        unsigned char n = c.peek();
        if (!c.end() && n != '\r' && n != '\n' && n != ',' && n != ';' && n != 0xA4)
            token += readWord(c);
        numberToken_ = plain;
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '(') {
        std::string token = readGroup(c);
        token = "(" + token + ")";
        token += readWord(c);
        // (pushed as written, with its particle: "(N-1)まで" is remembered like a word)
        numberToken_ = true;
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '*') {
        skipLine(c);
        setCursor(c);
        return;
    }
    if (ch == ';') {
        ++c.at;
        setCursor(c);
        dispatchSentence();
        return;
    }
    if (ch == '?') {
        ++c.at;
        setCursor(c);
        questionStatement();
        return;
    }
    std::string w = readWord(c);
    if (w.empty()) {
        std::string s(1, static_cast<char>(ch));
        ++c.at;
        setCursor(c);
        std::string msg = format("\"%s\"は、文法が正しくないため、実行できません。", {s});
        if (ch == '&')
            msg += "\"&\"は、文字列との連結に使います。";
        else if (isOperatorChar(ch))
            msg += format("\"%s\"は、計算式で使います。", {s});
        raise(msg);
    }
    if (vSoshite && w == vSoshite->name) {
        setCursor(c);
        dispatchSentence();
        return;
    }
    processToken(std::move(w), c, true);
}

std::string Interp::readIndex(Cur& c) {
    if (c.peek() == '(') return "(" + readGroup(c) + ")";
    return readWord(c);
}

// The constructs a word is by its ending, tried in this order, and the words
// that are constructs whole. Each takes the token, or gives it back (false):
// it then goes on as a plain word.
struct WordConstructs {
    struct Token {
        std::string& word;
        Cur& c;  // after the word (the position is there too)
        bool plainWord;
        bool asWritten;
    };
    struct Ending {
        std::string_view ending;
        bool (*take)(Interp& in, Token& t);
    };

    // "Xの": an owner or a possessive, pushed as written.
    static bool possessive(Interp& in, Token& t) {
        if (t.asWritten) in.plans_->rememberPush(t.word, t.c);
        in.args.push(std::move(t.word));
        return true;
    }
    // "Xは、value": an assignment to X.
    static bool topic(Interp& in, Token& t) {
        t.word.resize(t.word.size() - 2);
        in.assignment(std::move(t.word), t.c, t.plainWord);
        return true;
    }
    // "N回、…": the block runs N times.
    static bool times(Interp& in, Token& t) {
        t.word.resize(t.word.size() - 2);
        in.timesLoop(t.word);
        return true;
    }
    // "Xの時、…": a case of 条件分岐.
    static bool caseOf(Interp& in, Token& t) {
        t.word.resize(t.word.size() - 4);
        in.caseLabel(t.word);
        return true;
    }
    // "Xて": a command or a label in its te-form runs at once (a call when "("
    // follows).
    static bool teForm(Interp& in, Token& t) {
        THashNode* w = in.find(t.word, true);
        if (!(w && (w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)))
            return false;
        // (a plain word called with "(" is a function whose value the sentence
        // takes, as for any other name: 切り捨て(X,1)を、表示)
        if (t.plainWord && t.c.peek() == '(') return false;
        if (t.c.peek() == '(') {
            Cur cc = t.c;
            in.callFunction(w, t.word, cc);
            in.setCursor(cc);
        } else {
            in.executeWord(w, t.word);
        }
        return true;
    }
    static constexpr Ending kEndings[] = {
        {"の", possessive}, {"は", topic}, {"回", times}, {"の時", caseOf}, {"て", teForm},
    };

    // もし and the loop words end their sentence at once: their blocks follow them.
    static bool endsSentence(Interp& in, Token& t) {
        if (in.wMoshi && t.word == in.wMoshi->name) {
            if (t.plainWord && in.args.empty()) in.plans_->rememberMoshi();
        } else if (t.word.empty() || !isLead(t.word[0])) {
            return false;
        } else {
            if (!loopWord(normalise(t.word))) return false;
            if (t.plainWord) in.plans_->sentenceEndsAtOnce(t.word);
        }
        in.args.push(std::move(t.word));
        in.dispatchSentence();
        return true;
    }
};

void Interp::processToken(std::string t, Cur& c, bool plainWord) {
    // (taken at once: what this token leads to may process other tokens)
    const bool asWritten = plainWord || numberToken_;
    const bool element = elementToken_;
    numberToken_ = elementToken_ = false;
    skipSpacing(c);
    if (c.peek() == '=') {
        ++c.at;
        setCursor(c);
        assignment(std::move(t), c, plainWord || element);
        return;
    }
    if (c.peek() == '&') {
        std::string v;
        std::string head = ownerValue(t, v) ? quote(v) : t;
        head += ampChain(c);
        setCursor(c);
        args.push(std::move(head));
        return;
    }
    setCursor(c);
    // a construct by its ending, or one of the words that end a sentence at once
    WordConstructs::Token token{t, c, plainWord, asWritten};
    if (t.size() >= 2) {
        // (every ending ends in a character of two bytes: those are compared first)
        const std::string_view last(t.data() + t.size() - 2, 2);
        for (const WordConstructs::Ending& k : WordConstructs::kEndings)
            if (k.ending.substr(k.ending.size() - 2) == last && endsWithChar(t, k.ending) &&
                k.take(*this, token))
                return;
    }
    if (WordConstructs::endsSentence(*this, token)) return;
    if (plainWord && c.peek() == '(') {
        THashNode* w = find(t, true);
        if (w && (w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)) {
            std::string v = callFunction(w, t, c);
            setCursor(c);
            skipBlanks(c);
            unsigned char n = c.peek();
            if (c.end() || n == '\r' || n == '\n' || n == ';') {
                setCursor(c);
                if (vSore) {
                    vSore->setValue(v);
                    vSore->typeMark = lastType_;
                }
                return;
            }
            std::string part = readWord(c);
            setCursor(c);
            args.push(pushedComputed(std::move(v)) + part);
            return;
        }
    }
    // What happens to a plain word here depends on nothing but the text, unless
    // it is a te-form or a call (both look the word up first): a word before "("
    // is pushed again only while it names no function.
    if (asWritten && !endsWithChar(t, "て"))
        plans_->rememberPush(t, c, plainWord && c.peek() == '(');
    args.push(std::move(t));
    if (c.end()) executeStep();
}

// ------------------------------------------------------------------ sentences

void Interp::undefinedCommand(std::string verb) {
    std::string x;
    for (auto& e : args.items()) {
        x += e;
        x += ',';
    }
    x += verb;
    args.clear();
    raise(format("\"%s\"は未定義の命令です。(;o;)<綴りミスか、命令の引数に注意！",
                 {trimBlanksView(x)}));
}

void Interp::dispatchSentence(TSymbol* verbSymbol) {
    if (args.empty()) return;
    std::string verb = args.pop();
    THashNode* w = verbSymbol ? words.find(verbSymbol, true) : find(verb, true);
    if (!w) {
        static const char* const props[] = {
            "イベント",       "クリックした時", "ダブルクリックした時",
            "マウス押した時", "マウス離した時", "キー押した時",
            "キー離した時",   "変更した時",     "マウス動かした時",
            "最大値",         "最小値",         "タイトル"};
        const std::string written = normalise(verb);
        for (const char* pname : props) {
            if (written == normalise(pname) && !args.empty()) {
                std::string owner = args.pop();
                if (endsWithChar(owner, "の")) owner.resize(owner.size() - 2);
                host->readEventProperty(owner, pname);
                return;
            }
        }
        undefinedCommand(std::move(verb));
    }
    executeWord(w, verb);
    if (!args.empty()) tooManyArguments(verb);
}

// What is left on the stack after a sentence's command ran.
void Interp::tooManyArguments(std::string_view verb) {
    std::string rest;
    for (auto& e : args.items()) {
        rest += e;
        rest += "\r\n";
    }
    args.clear();
    raise(format("\"%s\"命令の引数に誤りがあります。引数が多いです。\"", {verb}) + rest + "\"");
}

void Interp::executeWord(THashNode* w, std::string_view calledAs) {
    switch (w->kind) {
        case kCommand:
            callCommand(w, calledAs);
            break;
        case kLabel:
            labelCall(w, calledAs);
            break;
        case kVariable:
        case kPart:
            raise(format("\"%s\"は、文法が正しくないため、実行できません。", {calledAs}) +
                  "変数を実行することは出来ません。");
        case kDllFunction:
            try {
                callDeclaredFunction(*this, w);
            } catch (const EPola&) {
                throw;
            } catch (const std::exception&) {
                raise(std::string("特定できないシステムエラーです(ToT)") +
                      format("DLLの命令\"%s\"実行中にエラー。", {calledAs}));
            }
            break;
        default:
            break;
    }
}

void Interp::callCommand(THashNode* w, std::string_view calledAs) {
    bindArguments(w->params(), calledAs, w);
    runBoundCommand(w, calledAs);
}

// Runs a command's work under its name: a failure restores the caller's name
// and is reported as the command's.
template <typename Work>
void Interp::asCommand(THashNode* w, std::string_view calledAs, Work&& work) {
    // (the name is held by the caller for as long as the command runs)
    const std::string_view savedName = commandName_;
    commandName_ = calledAs;
    currentCommand = w;
    auto restore = [&]() {
        std::string name(commandName_);
        commandName_ = savedName;
        return name;
    };
    try {
        work();
    } catch (const EPola& e) {
        std::string name = restore();
        if (e.message().find("[エラー]") != std::string::npos)
            raise("『" + name + "』命令の実行中にエラー。");
        raise("『" + name + "』命令の実行中にエラー。理由は、" + e.message());
    } catch (const std::bad_alloc&) {
        std::string name = restore();
        raise("『" + name + "』命令の実行中にエラー。理由は、メモリが足りません");
    } catch (const std::exception& e) {
        std::string name = restore();
        raise("『" + name + "』命令の実行中にエラー。理由は、" + std::string(e.what()));
    }
    commandName_ = savedName;
}

void Interp::runBoundCommand(THashNode* w, std::string_view calledAs) {
    Handler h = handlerFor(w->number);
    asCommand(w, calledAs, [&] {
        if (!h) raise(format("\"%s\"命令は、まだこの環境では使えません。", {commandName_}));
        CommandCall call(*this, particlesOf(w).size());
        h(call);
    });
}

void Interp::runCommandWithValues(THashNode* w, std::string_view calledAs, const GivenValue* given,
                                  size_t count, CommandCall::Result& out) {
    Handler h = handlerFor(w->number);
    asCommand(w, calledAs, [&] {
        CommandCall call(*this, given, count, out);
        h(call);
    });
}

// もし, the dictionary's own, run as its handler would be, without a call record
// (it takes no arguments).
void Interp::runIfCommand(THashNode* w, std::string_view calledAs) {
    asCommand(w, calledAs, [&] { ifStatement(); });
}

int Interp::crossLineBreakHere(Cur& c) {
    int l = crossLineBreak(c);
    if (l >= 0) lineNo = l;
    setCursor(c);
    return l;
}

// ------------------------------------------------------------------ the rest of a statement

namespace {
// Bytes at which scanning the rest of a statement must look closer.
struct StatementStops {
    bool stop[256] = {};
    StatementStops() {
        for (unsigned char ch : {'\r', '\n', ';', '"', '`', '@', '('}) stop[ch] = true;
        for (int b = 0x81; b <= 0x9F; ++b) stop[b] = true;
        for (int b = 0xE0; b <= 0xFC; ++b) stop[b] = true;
    }
};
const StatementStops kStops;
}  // namespace

void Interp::skipStatementRest(Cur& c) {
    const char* lastSolid = nullptr;  // the last byte that is not a blank
    while (c.at < c.stop) {
        unsigned char ch = static_cast<unsigned char>(*c.at);
        if (!kStops.stop[ch]) {
            if (ch != ' ' && ch != '\t') lastSolid = c.at;
            ++c.at;
            continue;
        }
        if (ch == ';') break;
        if (ch == '\r' || ch == '\n') {
            if (lastSolid && *lastSolid == '&') {
                int l = crossLineBreak(c);
                if (l >= 0) lineNo = l;
                lastSolid = nullptr;
                continue;
            }
            break;
        }
        if (atLiteral(c)) {
            readLiteral(c);
            lastSolid = c.at - 1;
            continue;
        }
        if (ch == '(') {
            readGroup(c);
            lastSolid = c.at - 1;
            continue;
        }
        lastSolid = c.at;
        c.at += charLen(c.at, c.stop);
    }
}

std::string Interp::readStatementRest(Cur& c) {
    // The statement's bytes, without the line breaks a trailing "&" continued over.
    std::string out;
    const char* from = c.at;
    while (true) {
        skipStatementRest(c);
        // find a crossed line break inside [from, c.at) and drop it with its marker
        const char* p = from;
        const char* stop = c.at;
        std::string_view piece(p, static_cast<size_t>(stop - p));
        size_t brk = std::string_view::npos;
        {
            Cur scan{p, stop};
            while (scan.at < scan.stop) {
                if (atLiteral(scan)) {
                    readLiteral(scan);
                    continue;
                }
                if (*scan.at == '(') {
                    readGroup(scan);
                    continue;
                }
                if (*scan.at == '\r' || *scan.at == '\n') {
                    brk = static_cast<size_t>(scan.at - p);
                    break;
                }
                scan.at += charLen(scan.at, scan.stop);
            }
        }
        if (brk == std::string_view::npos) {
            out.append(piece);
            return out;
        }
        out.append(piece.substr(0, brk));
        Cur k{p + brk, stop};
        crossLineBreak(k);
        from = k.at;
        Cur again{from, c.stop};
        c = again;
    }
}

}  // namespace pola
