#include "core/interp.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/csvdb.h"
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

namespace {
// Whether a plain word (a name, not a number, literal or group) can begin with ch.
bool startsWord(unsigned char ch) {
    return isLead(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

// Whether text is one "…" holding no escape and no {…}; inner is its text.
bool plainLiteral(std::string_view text, std::string_view& inner) {
    if (text.size() < 2 || text.front() != '"') return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + 1;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    while (p < end) {
        const unsigned char ch = *p;
        if (ch < 0x80) {
            if (ch == '"' || ch == '\\' || ch == '{') break;
            ++p;
        } else if (isLead(ch) && p + 1 < end && isTrail(p[1])) {
            if (ch == 0x81 && (p[1] == 0x8F || p[1] == 0x6F)) break;  // "￥" and "｛"
            p += 2;
        } else {
            ++p;
        }
    }
    if (p + 1 != end || *p != '"') return false;
    inner = text.substr(1, text.size() - 2);
    return true;
}
}  // namespace

std::string numToStr(long double v) {
    // Whole numbers are by far the most common result: write them directly.
    if (wholeNumber(v)) {
        std::string s;
        appendInteger(s, static_cast<long long>(static_cast<double>(v)));
        return s;
    }
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", v);
    // buf: [-]d.dddddddddddddde[+-]XX
    std::string s(buf);
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    size_t epos = s.find('e');
    std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);
    int exp = std::atoi(s.c_str() + epos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp >= 15 || exp < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exp);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        out += std::string(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
        out += digits;
        out += std::string(intLen - digits.size(), '0');
    } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
    }
    return out;
}

std::string Interp::quote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    {
        // A value that ends in a lone lead byte cannot end a raw literal (the closing
        // backquote would read as its trail byte): such values go into an
        // expanded literal with every special character escaped.
        const char* p = value.data();
        const char* e = p + value.size();
        const char* last = nullptr;
        while (p < e) {
            last = p;
            p += charLen(p, e);
        }
        if (last && p - last == 1 && isLead(*last)) {
            out += '"';
            for (const char* q = value.data(); q < e;) {
                size_t n = charLenStrict(q, e);
                std::string_view ch(q, n);
                if (ch == "\"" || ch == "\\" || ch == "{" || ch == "}" || ch == "｛" ||
                    ch == "｝" || ch == "￥")
                    out += '\\';
                out.append(ch);
                q += n;
            }
            out += '"';
            return out;
        }
    }
    out += '`';
    const char* p = value.data();
    const char* e = p + value.size();
    while (p < e) {
        size_t n = charLen(p, e);
        out.append(p, n);
        if (n == 1 && *p == '`') out += '`';
        p += n;
    }
    out += '`';
    return out;
}

std::string unquoteRaw(std::string_view text) {
    if (text.size() < 2 || text.front() != '`' || text.back() != '`') return std::string(text);
    std::string out;
    const char* p = text.data() + 1;
    const char* e = text.data() + text.size() - 1;
    while (p < e) {
        size_t n = charLen(p, e);
        out.append(p, n);
        if (n == 1 && *p == '`' && p + 1 < e && p[1] == '`') ++p;
        p += n;
    }
    return out;
}

namespace {

bool isDigitC(unsigned char c) {
    return c >= '0' && c <= '9';
}

// An integer reading of a value: the number truncated, or -1 when it is not an integer text.
long long asIntegerOr(std::string_view v, long long fallback) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    size_t j = v.size();
    while (j > i && (v[j - 1] == ' ' || v[j - 1] == '\t')) --j;
    std::string_view t = v.substr(i, j - i);
    if (t.empty()) return fallback;
    size_t k = 0;
    if (t[0] == '-' || t[0] == '+') k = 1;
    if (k < t.size() && t[k] == '$') {
        long double d = toNumber(t.substr(k));
        if (t.substr(k + 1).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return fallback;
        return t[0] == '-' ? -static_cast<long long>(d) : static_cast<long long>(d);
    }
    if (k >= t.size()) return fallback;
    for (size_t q = k; q < t.size(); ++q)
        if (!isDigitC(t[q])) return fallback;
    if (t.size() - k > 18) return fallback;
    return std::strtoll(std::string(t).c_str(), nullptr, 10);
}

}  // namespace

// ------------------------------------------------------------------ life

void installDllCaller(Interp& in);

Interp::Interp() {
    caseValue = "\\~未定義";
    installDllCaller(*this);
    setErrorSink(this);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

Interp::~Interp() {
    if (errorSink() == this) setErrorSink(nullptr);
    words.clear();
    for (void* h : dlls) dlclose(h);
}

void Interp::prepare(std::string_view sourceText) {
    errorLog.clear();
    current = Pos{};
    lineNo = 0;
    condResult = -1;
    control.clearAll();
    args.clear();
    words.clear();
    sources.clear();
    clearPlans();
    wholeFunctions_.reset();
    wholeLoops_.clear();
    callArgs_.clear();
    literals_.clear();
    registerVocabulary(*this);
    auto text = std::make_shared<const std::string>(preprocess(sourceText));
    source = text;
    sources.push_back(text);
    registerLabels(text, fileName);
}

void Interp::runTopLevel() {
    current = Pos{source, source->data()};
    runLoop();
}

// ------------------------------------------------------------------ errors

int Interp::currentLine() {
    if (!current.none()) {
        int l = lineAfter(current.p, current.textEnd());
        if (l >= 0) {
            lineNo = l;
            return l;
        }
    }
    return lineNo;
}

static std::string baseName(std::string_view path) {
    size_t k = path.find_last_of('/');
    // a whole-character backslash also separates folders
    size_t b = std::string_view::npos;
    const char* p = path.data();
    const char* e = p + path.size();
    for (const char* q = p; q < e; q += charLen(q, e))
        if (*q == '\\') b = static_cast<size_t>(q - p);
    if (b != std::string_view::npos && (k == std::string_view::npos || b > k)) k = b;
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string Interp::errorTextAtLine(std::string_view message, int line) {
    if (vErrorLine) {
        vErrorLine->setValue(std::to_string(line));
    }
    std::string out = "[エラー] ";
    out += baseName(fileName);
    out += '(';
    out += std::to_string(line);
    out += "行目): ";
    out += message;
    return out;
}

std::string Interp::errorText(std::string_view message) {
    return errorTextAtLine(message, currentLine());
}

void Interp::warning(std::string_view message) {
    std::string out = "[注　意] ";
    out += baseName(fileName);
    out += '(';
    out += std::to_string(currentLine());
    out += "行目): ";
    out += message;
    errorLog += out;
    errorLog += "\r\n";
    if (debug && backend) backend->errorWindow(errorLog);
}

void Interp::argumentError(std::string_view detail) {
    raise(format("\"%s\"命令の引数に誤りがあります。", {commandName_}) + std::string(detail));
}

void Interp::handleError(const std::exception& e, bool isPola) {
    std::string msg = e.what();
    if (vErrorMessage) vErrorMessage->setValue(msg);
    if (errorLabel) {
        // the label starts with a clean argument stack: what the failed statement
        // had pushed would otherwise be taken by the label's first sentence
        errorPos = current;
        args.clear();
        current = errorLabel->labelPos();
        fileName = errorLabel->typeMark;
        return;
    }
    abandonStatement();
    if (!showErrors) return;
    if (!isPola && errorLog.find_first_not_of(" \t\r\n") == std::string::npos)
        errorLog = errorText(msg) + "\r\n" + "特定できないシステムエラーです(ToT)";
    ErrorChoice choice = backend ? backend->errorWindow(errorLog) : ErrorChoice::End;
    if (choice == ErrorChoice::End) {
        endedByError = true;
        stopRequested = true;
        current = Pos{};
        if (onClose) onClose();
    }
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
                    checkRunControl();
                } catch (const EPola& e) {
                    handleError(e, true);
                } catch (const std::exception& e) {
                    handleError(e, false);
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
            if (current.p == prevStep_) {
                prevStep_ = nullptr;
                // skip the character that could not be read so the loop cannot spin
                if (!current.atEnd()) current.p += charLen(current.p, current.end());
                raise("特定できないシステムエラーです(ToT)");
            }
            prevStep_ = current.p;
            executeStep();
        } catch (const EPola& e) {
            handleError(e, true);
        } catch (const std::bad_alloc& e) {
            handleError(PlainError("メモリが足りません"), false);
        } catch (const std::exception& e) {
            handleError(e, false);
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
    if (!stopRequested) current = saved;
    prevStep_ = savedPrev;
}

// ------------------------------------------------------------------ one step

std::string Interp::particleChain(std::string token, Cur& c) {
    skipBlanks(c);
    if (c.c() != '&') {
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
    while (c.c() == '&') {
        ++c.p;
        skipSpacing(c);
        if (c.c() == '\r' || c.c() == '\n') {
            int l = crossLineBreak(c);
            if (l >= 0) lineNo = l;
            skipSpacing(c);
        }
        out += '&';
        if (atLiteral(c)) {
            std::string lit = readLiteral(c);
            out += quote(evaluate(lit));
            skipBlanks(c);
            if (c.c() != '&') {
                out += readWord(c);
                break;
            }
        } else {
            out += readWord(c);
            // a function call or an element reference belongs to the part
            while (c.c() == '(' || c.c() == '#') {
                if (c.c() == '(') {
                    out += "(" + readGroup(c) + ")";
                } else {
                    ++c.p;
                    out += "#" + readIndex(c);
                }
            }
            skipBlanks(c);
            if (c.c() != '&') {
                if (!c.end() && !isDelimiter(c.c())) out += readWord(c);
                break;
            }
        }
    }
    return out;
}

// What the run loop and the step note when a step begins at `at` with nothing pushed.
void Interp::beginPlannedStep(const char* at) {
    prevStep_ = at;
    sentenceBinding_ = nullptr;
    stepStart_ = at;
    sentenceStart_ = at;
    sentencePushes_.clear();
    sentenceClean_ = fastPaths;
}

// After a remembered assignment, the steps that follow are run here while they
// are remembered assignments too, and a loop whose body ends goes round here:
// what the run loop does between such steps is done the same way (the step's
// place is noted first, a stop request ends the run, an error is the step's).
void Interp::runPlannedRun() {
    for (int n = 0; n < 10000; ++n) {
        if (stepMode || stopRequested || current.none()) return;
        if (current.atEnd()) {
            if (control.depth() == 0) return;
            try {
                checkRunControl();
            } catch (...) {
                prevStep_ = nullptr;  // (as after a failed round at a block's end)
                throw;
            }
            prevStep_ = nullptr;
            continue;
        }
        if (!args.empty() || stepPlans_.empty() || control.depth() > 65535) return;
        if (!sentencePlans_.empty()) {
            SentenceSlot& ss = sentenceSlots_[slotOf(current.p)];
            if (ss.at != current.p || ss.plan) return;  // (not known to have none)
        }
        PlanSlot& slot = planSlots_[slotOf(current.p)];
        if (slot.at != current.p) return;
        const StepPlan* plan = slot.plan;
        const char* at = current.p;
        if (!plan) {
            // a line break (after blanks) is a step of its own: it is crossed
            // (a step that is not a plain word)
            if (replayCrossing(slot.cross)) {
                beginPlannedStep(at);
                sentenceClean_ = false;
                continue;
            }
            Cur c = cursor();
            skipSpacing(c);
            if (c.end() || !(c.c() == '\r' || c.c() == '\n')) return;
            beginPlannedStep(at);
            sentenceClean_ = false;
            crossLineBreakHere(c, &slot.cross);
            continue;
        }
        if (!plan->expr || plan->push || plan->text != current.text || plan->e != current.e) return;
        beginPlannedStep(at);
        current.p = plan->after;
        if (!runPlannedAssignment(*plan)) {
            current.p = at;  // (nothing was done: the step runs as usual)
            prevStep_ = nullptr;
            return;
        }
    }
}

void Interp::executeStep() {
    sentenceBinding_ = nullptr;
    stepStart_ = current.p;
    if (args.empty()) {
        // a sentence begins: one of plain words read before is pushed at once
        if (!sentencePlans_.empty() && !stepMode) {
            // (a small table in front of the map remembers places with no plan too)
            SentenceSlot& slot = sentenceSlots_[slotOf(current.p)];
            if (slot.at != current.p) {
                auto it = sentencePlans_.find(current.p);
                slot = SentenceSlot{current.p, it == sentencePlans_.end() ? nullptr : &it->second};
            }
            const SentencePlan* plan = slot.plan;
            if (plan && plan->text == current.text && plan->e == current.e) {
                runPlannedSentence(*plan);
                return;
            }
        }
        sentenceStart_ = current.p;
        sentencePushes_.clear();
        sentenceClean_ = fastPaths;
    }
    if (!stepPlans_.empty()) {
        // a small table in front of the map: a loop goes round the same few places
        PlanSlot& slot = planSlots_[slotOf(current.p)];
        const StepPlan* found = nullptr;
        if (slot.at == current.p) {
            found = slot.plan;
        } else {
            // (places without a plan are remembered too: a new plan updates its place)
            auto it = stepPlans_.find(current.p);
            if (it != stepPlans_.end()) found = &it->second;
            slot = PlanSlot{current.p, found, {}};
        }
        if (found && found->text == current.text && found->e == current.e) {
            const StepPlan& plan = *found;
            if (plan.push) {
                if (plan.atEnd)
                    sentenceClean_ = false;
                else if (sentenceClean_)
                    sentencePushes_.push_back(&plan);
                current.p = plan.after;
                args.push(plan.target);
                if (plan.atEnd) executeStep();
                return;
            }
            if (args.empty() && plan.moshi) {
                current.p = plan.after;
                runPlannedMoshi();
                return;
            }
            if (args.empty()) {
                current.p = plan.after;
                if (plan.expr && runPlannedAssignment(plan)) {
                    runPlannedRun();
                    return;
                }
                if (plan.append && runPlannedAppend(plan)) return;
                if (plan.callArgs && runPlannedCall(plan)) return;
                if (plan.copySym && runPlannedCopy(plan)) return;
                std::string target = plan.target, rest = plan.rest;  // the map may change meanwhile
                assignValue(target, rest);
                return;
            }
        }
    }
    // any other step: the sentence is not one of plain words only
    const bool plainSentence = sentenceClean_;
    sentenceClean_ = false;
    Cur c = cursor();
    skipSpacing(c);
    if (c.end()) {
        setCursor(c);
        dispatchSentence();
        return;
    }
    unsigned char ch = c.c();
    if (ch == '\r' || ch == '\n') {
        if (stepMode && backend) backend->processPending();
        const char* before = c.p;
        const char* start = current.text ? current.text->data() : c.p;
        while (before > start && (before[-1] == ' ' || before[-1] == '\t')) --before;
        bool continues = before > start && before[-1] == ',';
        if (!continues && !args.empty()) {
            // the sentence ends here: dispatch while the position is still on its
            // line, so errors name the line that ended
            // (an error leaves the position on the line break; the next step crosses it)
            const char* at = c.p;
            setCursor(c);
            if (plainSentence && sentencePushes_.size() == args.size() && !stepMode) {
                if (sentencePlans_.size() > 50000) clearSentencePlans();
                SentencePlan plan;
                plan.text = current.text;
                plan.e = current.e;
                for (const StepPlan* p : sentencePushes_) plan.words.push_back(p->target);
                plan.verb = words.symbol(plan.words.back());
                plan.dispatchAt = at;
                SentencePlan& kept = sentencePlans_[sentenceStart_];
                kept = std::move(plan);
                sentenceSlots_[slotOf(sentenceStart_)] = SentenceSlot{sentenceStart_, &kept};
            }
            dispatchSentence();
            if (current.p != at || current.none()) return;
        }
        crossLineBreakHere(c, nullptr);
        return;
    }
    if (ch == '"' || ch == '`' || (ch == '@' && c.at(1) == '@')) {
        if (!memberPlans_.empty()) {
            auto it = memberPlans_.find(current.p);
            if (it != memberPlans_.end() && it->second.text == current.text &&
                it->second.e == current.e && runMemberPlan(it->second)) {
                // (the remembered steps that follow, such as a loop's end, run on)
                if (args.empty()) runPlannedRun();
                return;
            }
        }
        std::string lit = readLiteral(c);
        planMember(lit, c);
        // (the literal alone: what evaluating it gives is its expansion)
        std::string token = quote(expandLiteral(lit));
        token = particleChain(std::move(token), c);
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '#') {
        ++c.p;
        std::string name = args.pop();
        if (!find(name)) newGlobalVariable(name, {}, -1);
        std::string token = name + "#" + readIndex(c);
        skipBlanks(c);
        if (c.c() == '#') {
            ++c.p;
            token += "#" + readIndex(c);
        }
        // a word index swallowed the particle: give back は, と or を
        for (const char* part : {"は", "と", "を"}) {
            if (endsWithChar(token, part) && token.size() > name.size() + 3) {
                token.resize(token.size() - 2);
                c.p -= 2;
                break;
            }
        }
        if (!c.end() && !isDelimiter(c.c())) token += readWord(c);
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '$' || ch == '+' || ch == '-' || isDigitC(ch)) {
        std::string token = readNumber(c);
        skipBlanks(c);
        // a number with its particle ("1番目の") is pushed as written: remembered
        // like a plain word (one with a calculation is worked out each time)
        bool plain = !isOperatorChar(c.c());
        while (isOperatorChar(c.c())) {
            const char* s = c.p;
            while (isOperatorChar(c.c())) ++c.p;
            std::string op(s, c.p);
            skipBlanks(c);
            std::string rhs = readNumber(c);
            token = calculate(token + op + rhs);
            skipBlanks(c);
        }
        unsigned char n = c.c();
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
        processToken(std::move(token), c, false);
        return;
    }
    if (ch == '*') {
        skipLine(c);
        setCursor(c);
        return;
    }
    if (ch == ';') {
        ++c.p;
        setCursor(c);
        dispatchSentence();
        return;
    }
    if (ch == '?') {
        ++c.p;
        setCursor(c);
        questionStatement();
        return;
    }
    std::string w = readWord(c);
    if (w.empty()) {
        std::string s(1, static_cast<char>(ch));
        ++c.p;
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
    if (c.c() == '(') return "(" + readGroup(c) + ")";
    return readWord(c);
}

void Interp::processToken(std::string t, Cur& c, bool plainWord) {
    // (taken at once: what this token leads to may process other tokens)
    const bool asWritten = plainWord || numberToken_;
    numberToken_ = false;
    skipSpacing(c);
    if (c.c() == '=') {
        ++c.p;
        setCursor(c);
        assignment(std::move(t), c, plainWord);
        return;
    }
    if (c.c() == '&') {
        std::string v;
        std::string head = ownerValue(t, v) ? quote(v) : t;
        head += ampChain(c);
        setCursor(c);
        args.push(std::move(head));
        return;
    }
    setCursor(c);
    if (endsWithChar(t, "の")) {
        if (asWritten) rememberPush(t, c);
        args.push(std::move(t));
        return;
    }
    if (endsWithChar(t, "は")) {
        t.resize(t.size() - 2);
        assignment(std::move(t), c, plainWord);
        return;
    }
    if (endsWithChar(t, "回")) {
        t.resize(t.size() - 2);
        timesLoop(t);
        return;
    }
    if (endsWithChar(t, "の時")) {
        t.resize(t.size() - 4);
        caseLabel(t);
        return;
    }
    if (endsWithChar(t, "て")) {
        THashNode* w = find(t, true);
        if (w && (w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)) {
            if (c.c() == '(') {
                Cur cc = c;
                callFunction(w, t, cc);
                setCursor(cc);
            } else {
                executeWord(w, t);
            }
            return;
        }
    }
    if (wMoshi && t == wMoshi->name) {
        // (a statement that begins with it is remembered as one: only the step
        // reads a plain word with nothing pushed)
        if (plainWord && args.empty() && fastPaths && isProgramText(current.text)) {
            if (stepPlans_.size() > 50000) clearPlans();
            StepPlan plan;
            plan.text = current.text;
            plan.e = current.e;
            plan.after = current.p;
            plan.moshi = true;
            keepStepPlan(std::move(plan));
        }
        args.push(std::move(t));
        dispatchSentence();
        return;
    }
    if (!t.empty() && isLead(t[0])) {
        std::string n = normalise(t);
        if (n == "繰返" || n == "反復" || n == "ループ") {
            args.push(std::move(t));
            dispatchSentence();
            return;
        }
    }
    if (plainWord && c.c() == '(') {
        THashNode* w = find(t, true);
        if (w && (w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)) {
            std::string v = callFunction(w, t, c);
            setCursor(c);
            skipBlanks(c);
            unsigned char n = c.c();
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
            args.push((lastType_ == "s" ? quote(v) : v) + part);
            return;
        }
    }
    // What happens to a plain word here depends on nothing but the text, unless
    // it is a te-form or a call (both look the word up first).
    if (asWritten && c.c() != '(' && !endsWithChar(t, "て")) rememberPush(t, c);
    args.push(std::move(t));
    if (c.end()) executeStep();
}

void Interp::rememberPush(const std::string& word, const Cur& c) {
    if (!fastPaths || !stepStart_ || c.p <= stepStart_ || !isProgramText(current.text)) return;
    if (std::memchr(stepStart_, '\r', static_cast<size_t>(c.p - stepStart_)) ||
        std::memchr(stepStart_, '\n', static_cast<size_t>(c.p - stepStart_)))
        return;
    if (stepPlans_.size() > 50000) clearPlans();
    StepPlan plan;
    plan.text = current.text;
    plan.e = current.e;
    plan.target = word;
    plan.after = c.p;
    plan.push = true;
    plan.atEnd = c.end();
    keepStepPlan(std::move(plan));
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
        for (const char* pname : props) {
            if (verb == normalise(pname) && !args.empty()) {
                std::string owner = args.pop();
                if (endsWithChar(owner, "の")) owner.resize(owner.size() - 2);
                if (propertyReader) propertyReader(*this, owner, pname);
                return;
            }
        }
        undefinedCommand(std::move(verb));
    }
    executeWord(w, verb);
    if (!args.empty()) tooManyArguments(verb);
}

// A remembered statement that begins with もし: what reading the word and
// dispatching it alone does, without reading it.
void Interp::runPlannedMoshi() {
    sentenceClean_ = false;
    numberToken_ = false;
    const std::string verb = wMoshi->name;
    if (!moshiSymbol_) moshiSymbol_ = words.symbol(verb);
    THashNode* w = words.find(moshiSymbol_, true);
    if (!w) {
        args.push(verb);
        dispatchSentence();
        return;
    }
    if (w->kind == kCommand && w->params().empty()) {
        // (what binding nothing does)
        bindingArgs_ = nullptr;
        sentenceBinding_ = nullptr;
        itOmitted = false;
        runBoundCommand(w, verb);
    } else {
        executeWord(w, verb);
    }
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
            if (dllCaller) {
                try {
                    dllCaller(*this, w);
                } catch (const EPola&) {
                    throw;
                } catch (const std::exception&) {
                    raise(std::string("特定できないシステムエラーです(ToT)") +
                          format("DLLの命令\"%s\"実行中にエラー。", {calledAs}));
                }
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

void Interp::runBoundCommand(THashNode* w, std::string_view calledAs) {
    Handler h = handlerFor(w->number);
    // (the name is held by the caller for as long as the command runs)
    const std::string_view savedName = commandName_;
    commandName_ = calledAs;
    currentCommand = w;
    // (a failure restores the caller's name and reports the command by its own)
    auto restore = [&]() {
        std::string name(commandName_);
        commandName_ = savedName;
        return name;
    };
    try {
        if (!h) raise(format("\"%s\"命令は、まだこの環境では使えません。", {commandName_}));
        h(*this);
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

// ------------------------------------------------------------------ binding

const std::vector<std::string>& Interp::particlesOf(std::string_view pattern) {
    // a small table by the pattern's place first (a word's pattern stays where it
    // is), its text compared so a reused place cannot mislead
    // (the place's bits mixed, so that patterns close together do not share a slot)
    const uintptr_t at = reinterpret_cast<uintptr_t>(pattern.data());
    PatternSlot& slot = patternSlots_[((at >> 3) * 0x9E3779B97F4A7C15ULL) >> 56];
    if (slot.particles && slot.at == pattern.data() && slot.text == pattern) return *slot.particles;
    auto it = patternCache_.find(pattern);
    if (it != patternCache_.end()) {
        slot = PatternSlot{pattern.data(), std::string(pattern), &it->second};
        return it->second;
    }
    std::vector<std::string> ps;
    if (!pattern.empty()) {
        size_t i = 0;
        while (true) {
            size_t j = pattern.find(',', i);
            std::string item(pattern.substr(i, j == std::string::npos ? std::string::npos : j - i));
            size_t b = 0, e = item.size();
            while (b < e && (item[b] == ' ' || item[b] == '\t')) ++b;
            while (e > b && (item[e - 1] == ' ' || item[e - 1] == '\t')) --e;
            item = item.substr(b, e - b);
            if (!item.empty() && item[0] == '?') item.erase(0, 1);
            ps.push_back(item);
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    return patternCache_.emplace(std::string(pattern), std::move(ps)).first->second;
}

namespace {
// The particle an entry ends with, among those an expected particle accepts.
size_t matchParticle(std::string_view entry, std::string_view expected) {
    if (endsWithChar(entry, expected)) return expected.size();
    // (the particles with stand-ins are all one character of two bytes)
    if (expected.size() != 2 || entry.size() < 2) return 0;
    static constexpr std::string_view to = "と", wo = "を", no = "の", ni = "に", he = "へ";
    std::string_view last = entry.substr(entry.size() - 2);
    auto alt = [&](std::string_view a) {
        return last == a && endsWithChar(entry, a) ? a.size() : 0;
    };
    if (expected == to) return alt(wo);
    if (expected == no) return alt(wo);
    if (expected == wo) {
        if (size_t n = alt(to)) return n;
        return alt(no);
    }
    if (expected == ni) return alt(he);
    if (expected == he) return alt(ni);
    return 0;
}
}  // namespace

const std::vector<std::string>& Interp::particlesOf(const THashNode* owner) {
    using Particles = std::vector<std::string>;
    if (const void* p = owner->particlesFor(this)) return *static_cast<const Particles*>(p);
    const Particles& ps = particlesOf(owner->params());
    // (the table of patterns is never emptied, so the reference stays good)
    const_cast<THashNode*>(owner)->keepParticles(this, &ps);
    return ps;
}

void Interp::bindArguments(std::string_view patternView, std::string_view name,
                           const THashNode* owner) {
    const CallArgs* known = bindingArgs_;
    bindingArgs_ = nullptr;
    const SentencePlan* sentence = sentenceBinding_;
    sentenceBinding_ = nullptr;
    const auto& ps = owner ? particlesOf(owner) : particlesOf(patternView);
    // A remembered sentence whose words are as they were: bound as they were.
    // (binding depends only on the particles and the words)
    auto sameWords = [&]() {
        const auto& st = args.items();
        if (st.size() + 1 != sentence->words.size()) return false;
        for (size_t i = 0; i < st.size(); ++i)
            if (st[i] != sentence->words[i]) return false;
        return true;
    };
    if (sentence && (callForm || !sameWords())) sentence = nullptr;
    if (sentence && sentence->boundFor == &ps) {
        args.items() = sentence->bound;
        itOmitted = sentence->boundItOmitted;
        return;
    }
    size_t k = ps.size();
    if (k == 0) {
        itOmitted = false;
        if (sentence && !callForm) {
            // (a sentence of its verb alone binds nothing: so it is remembered)
            sentence->boundFor = &ps;
            sentence->bound.clear();
            sentence->boundItOmitted = false;
        }
        return;
    }
    auto& st = args.items();
    if (k == st.size() + 1) {
        args.insertBottom(callForm ? std::string("それ") : "それ" + ps[0]);
        itOmitted = true;
    } else {
        itOmitted = false;
    }
    if (k > st.size())
        raise(format("\"%s\"命令の引数に誤りがあります。", {name}) + "\"" +
              std::string(patternView) + "\"の形式で指定してください。引数が少ないです。");
    if (callForm) {
        // A call's arguments are taken from the top in their written order: each
        // loses only the particle its place expects.
        const bool exact = known && known->parts.size() == k;
        if (!(exact && known->boundPlain == &ps)) {
            size_t base = st.size() - k;
            bool plain = true;
            for (size_t idx = 0; idx < k; ++idx) {
                std::string& e = st[base + idx];
                if (size_t m = matchParticle(e, ps[idx])) {
                    e.resize(e.size() - m);
                    plain = false;
                }
            }
            // (arguments pushed as written or quoted are the same texts next time)
            if (exact && plain) {
                for (const CallArgs::Part& part : known->parts)
                    if (part.kind == CallArgs::Value) plain = false;
                if (plain) known->boundPlain = &ps;
            }
        }
    } else {
        bindByParticle(ps, patternView, name);
        if (sentence && args.size() <= 16) {
            sentence->boundFor = &ps;
            sentence->bound = args.items();
            sentence->boundItOmitted = itOmitted;
        }
    }
    if (st.size() > 5000) {
        args.clear();
        raise("スタックが一杯になりました。ラベルなどに再帰呼び出しがないか確認！");
    }
}

// Each expected particle takes the nearest entry ending with it (or with one it
// accepts); the entries are then put back in the pattern's order.
void Interp::bindByParticle(const std::vector<std::string>& ps, std::string_view patternView,
                            std::string_view name) {
    auto& st = args.items();
    size_t k = ps.size();
    // (the bound values are gathered in a vector kept for the next call)
    std::vector<std::string> bound = std::move(bindScratch_);
    bound.clear();
    bound.resize(k);
    for (size_t idx = k; idx-- > 0;) {
        const std::string& p = ps[idx];
        bool found = false;
        for (size_t s = st.size(); s-- > 0;) {
            size_t m = p.empty() ? 0 : matchParticle(st[s], p);
            if (p.empty() || m) {
                std::string e = std::move(st[s]);
                st.erase(st.begin() + s);
                e.resize(e.size() - m);
                bound[idx] = std::move(e);
                found = true;
                break;
            }
        }
        if (!found)
            raise(format("\"%s\"命令の引数に誤りがあります。", {name}) + "\"" +
                  std::string(patternView) + format("\"の形式で指定してください。\"%s\"", {p}));
    }
    for (auto& b : bound) st.push_back(std::move(b));
    bindScratch_ = std::move(bound);
}

// ------------------------------------------------------------------ handler conventions

std::string Interp::popRaw() {
    return args.pop();
}

std::string Interp::popValue() {
    return evaluate(args.pop());
}

std::string_view Interp::popValueView(std::string& holder) {
    std::string raw = args.pop();
    if (THashNode* w = plainVariable(raw)) {
        lastType_ = w->typeMark;
        return w->getValue();
    }
    std::string_view inner;
    if (fastPaths && plainLiteral(raw, inner)) {
        setMark(lastType_, 's');
        holder = std::move(raw);
        return std::string_view(holder).substr(1, holder.size() - 2);
    }
    holder = evaluate(raw);
    return holder;
}

// The variable a text names when it is one plain word and nothing else.
THashNode* Interp::plainVariable(std::string_view text) {
    if (!fastPaths || text.empty()) return nullptr;
    // names read this way before are remembered with their symbols (a name's
    // symbol stays what it is; the word it stands for is looked up each time)
    NameSlot& slot = nameSlots_[(text.size() * 31 + static_cast<unsigned char>(text[0]) * 7 +
                                 static_cast<unsigned char>(text.back())) %
                                kNameSlots];
    if (slot.sym && slot.name == text) {
        THashNode* w = words.find(slot.sym, false);
        return w && w->kind == kVariable ? w : nullptr;
    }
    if (!startsWord(static_cast<unsigned char>(text[0]))) return nullptr;
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (isLead(ch)) {
            p += charLen(p, e);
            continue;
        }
        if (isDelimiter(ch) || isOperatorChar(ch)) return nullptr;
        ++p;
    }
    if (endsWithChar(text, "の")) return nullptr;
    THashNode* w = find(text);
    if (!w || w->kind != kVariable) return nullptr;
    if (text.size() <= 32) slot = NameSlot{std::string(text), words.symbol(text)};
    return w;
}

long double Interp::popNumber() {
    return toNumber(popValue());
}

THashNode* Interp::popWord(bool create) {
    std::string n = unquoteRaw(args.pop());
    THashNode* w = find(n);
    if (w) return w;
    if (create) return newGlobalVariable(n);
    raise(format("部品\"%s\"が特定できません。", {n}));
}

void Interp::setResult(std::string value, std::string_view type) {
    lastType_.assign(type);
    if (!vSore) return;
    vSore->setValue(std::move(value));
    vSore->typeMark.assign(type);
}

void Interp::setResultInteger(long long v) {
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
    n->number = level == -2 ? depth() : level;
    THashNode* raw = n.get();
    words.add(std::move(n));
    // add may have replaced an existing node in place
    THashNode* w = words.global.findExact(name);
    return w ? w : raw;
}

void Interp::assignVariable(THashNode* w, std::string value, std::string_view type) {
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    if (type == "hs") {
        auto h = std::make_unique<THash>();
        h->load(value);
        w->hash = std::move(h);
        w->kind = kHashWord;
        w->typeMark = "hs";
        w->setValue({});
        return;
    }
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
        } else if (f >= '0' && f <= '9') {
            // digits only: the number as written
            size_t i = 1;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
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
        if (isOperatorChar(ch) && ch != '&') {
            std::string fast;
            if (fastCalculate(text, true, fast)) return fast;
            break;
        }
    }
    Cur c{text.data(), text.data() + text.size()};
    skipSpacing(c);
    std::string value = evaluateTerm(c);
    while (!c.end()) {
        skipSpacing(c);
        if (c.end()) break;
        unsigned char ch = c.c();
        bool dbl = (ch == '&' && c.at(1) == '&') || (ch == '|' && c.at(1) == '|');
        if (ch == '&' && !dbl) {
            ++c.p;
            skipSpacing(c);
            std::string more = evaluateTerm(c);
            value += more;
            lastType_ = "s";
            continue;
        }
        if (dbl || isOperatorChar(ch)) {
            std::string expr = lastType_ == "s" ? quote(value) : (value.empty() ? "``" : value);
            expr.append(c.p, c.e);
            return calculate(expr, false);
        }
        break;
    }
    return value;
}

std::string Interp::evaluateTerm(Cur& c, size_t limit) {
    skipSpacing(c);
    unsigned char ch = c.c();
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
    if (ch == '$' || isDigitC(ch)) {
        std::string n = readNumber(c);
        lastType_ = "e";
        return n;
    }
    if (ch == '(') {
        std::string g = readGroup(c);
        return calculate(g);
    }
    if (ch == '-') {
        ++c.p;
        std::string v = evaluateTerm(c, limit);
        return "-" + v;
    }
    std::string w = readWord(c);
    if (w.empty()) {
        lastType_ = "s";
        return {};
    }
    if (c.c() == '(') {
        THashNode* f = find(w, true);
        if (f && (f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction))
            return callFunction(f, w, c);
    }
    if (endsWithChar(w, "の")) {
        std::string owner = w.substr(0, w.size() - 2);
        THashNode* o = find(owner);
        if (!o && owner == "そ") o = vSo;
        if (o) return memberRead(o, c);
    }
    THashNode* word = find(w);
    if (word) {
        switch (word->kind) {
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
                if (c.c() == '#') return elementRead(word, c);
                lastType_ = word->typeMark;
                return word->getValue();
            case kPart:
                lastType_ = "s";
                return partValueReader ? partValueReader(*this, word) : std::string();
            case kDllFunction:
                if (dllCaller) dllCaller(*this, word);
                lastType_ = vSore ? vSore->typeMark : "s";
                return vSore ? vSore->getValue() : std::string();
            case kHashWord:
                lastType_ = "hs";
                return word->hash ? word->hash->entriesText() : std::string();
            default:
                break;
        }
    }
    lastType_ = "s";
    return w;
}

std::string Interp::elementRead(THashNode* word, Cur& c) {
    auto readIdx = [&]() -> long long {
        ++c.p;  // '#'
        std::string v;
        if (c.c() == '(') {
            v = calculate(readGroup(c));
        } else {
            v = evaluateTerm(c);
        }
        return asIntegerOr(v, -1);
    };
    long long i = readIdx();
    long long j = -1;
    bool two = false;
    skipBlanks(c);
    if (c.c() == '#') {
        two = true;
        j = readIdx();
    }
    std::string v;
    if (i >= 0) {
        TCsvDb& t = word->tableView();
        if (two) {
            if (j >= 0) v = t.cell(static_cast<size_t>(i), static_cast<size_t>(j));
        } else {
            v = t.rowText(static_cast<size_t>(i));
        }
    }
    if (v.empty())
        lastType_.clear();
    else
        lastType_ = (v[0] == '$' || isDigitC(v[0])) ? "e" : "s";
    return v;
}

// A literal made only of quoted parts, read once: constant text and the
// expressions in {…} (a plain word among them keeps its symbol).
struct LiteralTemplate {
    struct Piece {
        std::string text;  // constant text, or the expression
        bool expression = false;
        TSymbol* word = nullptr;  // the expression is this one word
    };
    std::vector<Piece> pieces;
};

namespace {

// Reads a literal text part by part and hands each to the sink: constant text,
// the expressions in {…}, and any bare term (the sink reads it from the cursor,
// or gives up by returning false). False when the sink gave up; closed is false
// when a quoted part has no end.
template <typename Sink>
bool readLiteralParts(Cur& c, Sink& sink, bool& closed) {
    closed = true;
    while (!c.end()) {
        unsigned char ch = c.c();
        if (ch == '"' || (ch == '@' && c.at(1) == '@')) {
            std::string closer = "\"";
            if (ch == '@') {
                c.p += 2;
                if (c.end()) break;
                size_t n = charLen(c.p, c.e);
                closer.assign(c.p, n);
                c.p += n;
            } else {
                ++c.p;
            }
            bool ended = false;
            while (!c.end()) {
                size_t n = charLenStrict(c.p, c.e);
                std::string_view chs(c.p, n);
                if (chs == closer) {
                    c.p += n;
                    ended = true;
                    break;
                }
                if (chs == "\\" || chs == "￥") {
                    c.p += n;
                    if (c.end()) break;
                    size_t m = charLenStrict(c.p, c.e);
                    std::string_view esc(c.p, m);
                    if (esc == "n" || esc == "ｎ")
                        sink.text("\r\n");
                    else if (esc == "t" || esc == "ｔ")
                        sink.text("\t");
                    else
                        sink.text(esc);
                    c.p += m;
                    continue;
                }
                if (chs == "{" || chs == "｛") {
                    c.p += n;
                    std::string expr;
                    while (!c.end()) {
                        size_t m = charLen(c.p, c.e);
                        std::string_view x(c.p, m);
                        if (x == "}" || x == "｝") {
                            c.p += m;
                            break;
                        }
                        expr.append(x);
                        c.p += m;
                    }
                    sink.expression(foldHalf(expr));
                    continue;
                }
                sink.text(chs);
                c.p += n;
            }
            if (!ended) {
                closed = false;
                return true;
            }
            skipBlanks(c);
            if (c.c() == '&') ++c.p;
            continue;
        }
        if (ch == '`') {
            ++c.p;
            while (!c.end()) {
                if (*c.p == '`') {
                    if (c.at(1) == '`') {
                        sink.text("`");
                        c.p += 2;
                        continue;
                    }
                    ++c.p;
                    break;
                }
                size_t n = charLen(c.p, c.e);
                sink.text(std::string_view(c.p, n));
                c.p += n;
            }
            skipBlanks(c);
            if (c.c() == '&') ++c.p;
            continue;
        }
        if (ch == '&' || isSpacing(ch) || ch == '\r' || ch == '\n') {
            ++c.p;
            continue;
        }
        if (!sink.term(c)) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<LiteralTemplate> Interp::literalTemplate(std::string_view text) {
    struct Record {
        Interp& in;
        std::shared_ptr<LiteralTemplate> t;
        std::string constant;
        void flush() {
            if (!constant.empty()) t->pieces.push_back({std::move(constant), false, nullptr});
            constant.clear();
        }
        void text(std::string_view s) { constant.append(s); }
        void expression(std::string e) {
            flush();
            LiteralTemplate::Piece piece{std::move(e), true, nullptr};
            // one plain word: read where it stands when it is a variable
            piece.word = in.plainWordSymbol(piece.text);
            t->pieces.push_back(std::move(piece));
        }
        bool term(Cur&) { return false; }  // a bare term is read each time
    } record{*this, std::make_shared<LiteralTemplate>(), {}};
    Cur c{text.data(), text.data() + text.size()};
    bool closed;
    if (!readLiteralParts(c, record, closed) || !closed) return nullptr;  // the general reading
    record.flush();
    return record.t;
}

TSymbol* Interp::plainWordSymbol(std::string_view text) {
    Cur w{text.data(), text.data() + text.size()};
    skipSpacing(w);
    if (!startsWord(w.c())) return nullptr;
    std::string name = readWord(w);
    skipSpacing(w);
    if (name.empty() || !w.end() || endsWithChar(name, "の")) return nullptr;
    return words.symbol(name);
}

std::shared_ptr<LiteralTemplate> Interp::templateFor(std::string_view text) {
    // (only literals with expressions: quoted values passed along are plain and
    // seldom the same twice)
    if (!(fastPaths && text.size() < 256 && !text.empty() && text[0] != '`' &&
          (text.find('{') != std::string_view::npos || text.find("｛") != std::string_view::npos)))
        return nullptr;
    auto it = literals_.find(text);
    if (it != literals_.end()) return it->second;
    if (literals_.size() > 20000) literals_.clear();
    std::shared_ptr<LiteralTemplate> t = literalTemplate(text);
    literals_.emplace(std::string(text), t);
    return t;
}

std::string Interp::expandTemplate(const LiteralTemplate& t) {
    std::string out;
    for (const LiteralTemplate::Piece& p : t.pieces) {
        if (!p.expression) {
            out += p.text;
            continue;
        }
        if (p.word) {
            THashNode* w = words.lookup(p.word);
            if (w && w->kind == kVariable) {
                // (a whole number's digits are written here, not kept in the word
                // for one use: a counter changes before it is read again)
                long long n;
                if (w->numberOnly() && w->getInteger(n))
                    appendInteger(out, n);
                else
                    out += w->getValue();
                continue;
            }
        }
        out += evaluate(p.text);
    }
    setMark(lastType_, 's');
    return out;
}

std::shared_ptr<LiteralTemplate> Interp::keptTemplate(LiteralCache& cache, std::string_view text) {
    if (!cache.tried) {
        cache.tried = true;
        cache.tmpl = templateFor(text);
    }
    return cache.tmpl;
}

bool Interp::expandQuiet(LiteralCache& cache, std::string_view text, std::string& out) {
    if (!cache.tried) keptTemplate(cache, text);
    const LiteralTemplate* t = cache.tmpl.get();
    if (!t) return false;
    for (const LiteralTemplate::Piece& p : t->pieces) {
        if (!p.expression) continue;
        const THashNode* w = p.word ? words.lookup(p.word) : nullptr;
        if (!w || w->kind != kVariable) return false;
    }
    out = expandTemplate(*t);
    return true;
}

std::string Interp::expandKept(LiteralCache& cache, std::string_view text) {
    if (std::shared_ptr<LiteralTemplate> t = keptTemplate(cache, text)) return expandTemplate(*t);
    return expandLiteral(text);
}

std::string Interp::expandLiteral(std::string_view text) {
    // one raw literal, as quote() writes values: its text with `` made single
    if (fastPaths && text.size() >= 2 && text.front() == '`' && text.back() == '`') {
        const char* p = text.data() + 1;
        const char* e = text.data() + text.size() - 1;
        const char* end = text.data() + text.size();
        bool single = true;
        while (p < e) {
            size_t n = charLen(p, end);  // (a lead byte before the closing quote takes it)
            if (n == 1 && *p == '`') {
                if (p + 1 < e && p[1] == '`') {
                    p += 2;
                    continue;
                }
                single = false;
                break;
            }
            p += n;
        }
        if (single && p == e) {
            lastType_ = "s";
            return unquoteRaw(text);
        }
    }
    // one plain "…" with no escape and no {…}: its text as it stands
    if (fastPaths) {
        std::string_view inner;
        if (plainLiteral(text, inner)) {
            lastType_ = "s";
            return std::string(inner);
        }
    }
    if (std::shared_ptr<LiteralTemplate> t = templateFor(text)) return expandTemplate(*t);
    struct Expand {
        Interp& in;
        std::string out;
        void text(std::string_view s) { out.append(s); }
        void expression(const std::string& e) { out += in.evaluate(e); }
        bool term(Cur& c) {
            const char* before = c.p;
            out += in.evaluateTerm(c);
            if (c.p == before) ++c.p;
            return true;
        }
    } expand{*this, {}};
    std::string holder(text);
    Cur c{holder.data(), holder.data() + holder.size()};
    bool closed;
    readLiteralParts(c, expand, closed);
    if (!closed) raise(format("文字列\"%s\"の最後に」がありません。", {expand.out}));
    lastType_ = "s";
    return expand.out;
}

// ------------------------------------------------------------------ assignment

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
    while (c.p < c.e) {
        unsigned char ch = static_cast<unsigned char>(*c.p);
        if (!kStops.stop[ch]) {
            if (ch != ' ' && ch != '\t') lastSolid = c.p;
            ++c.p;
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
            lastSolid = c.p - 1;
            continue;
        }
        if (ch == '(') {
            readGroup(c);
            lastSolid = c.p - 1;
            continue;
        }
        lastSolid = c.p;
        c.p += charLen(c.p, c.e);
    }
}

std::string Interp::readStatementRest(Cur& c) {
    // The statement's bytes, without the line breaks a trailing "&" continued over.
    std::string out;
    const char* from = c.p;
    while (true) {
        skipStatementRest(c);
        // find a crossed line break inside [from, c.p) and drop it with its marker
        const char* p = from;
        const char* stop = c.p;
        std::string_view piece(p, static_cast<size_t>(stop - p));
        size_t brk = std::string_view::npos;
        {
            Cur scan{p, stop};
            while (scan.p < scan.e) {
                if (atLiteral(scan)) {
                    readLiteral(scan);
                    continue;
                }
                if (*scan.p == '(') {
                    readGroup(scan);
                    continue;
                }
                if (*scan.p == '\r' || *scan.p == '\n') {
                    brk = static_cast<size_t>(scan.p - p);
                    break;
                }
                scan.p += charLen(scan.p, scan.e);
            }
        }
        if (brk == std::string_view::npos) {
            out.append(piece);
            return out;
        }
        out.append(piece.substr(0, brk));
        Cur k{p + brk, stop};
        crossLineBreak(k);
        from = k.p;
        Cur again{from, c.e};
        c = again;
    }
}

// "A=A&…" appends to A where it stands instead of copying it each time, so an
// array built line by line costs what its text costs. Only for chains of plain
// values (literals, numbers, variables), whose reading cannot change A meanwhile.
namespace {
// Whether the statement's rest begins "A &" for the target A (not "A &&");
// the cursor is left on the "&".
bool appendChainStart(Cur& c, const std::string& t) {
    skipSpacing(c);
    if (static_cast<size_t>(c.e - c.p) <= t.size() || std::string_view(c.p, t.size()) != t)
        return false;
    c.p += t.size();
    skipSpacing(c);
    return c.c() == '&' && c.at(1) != '&';
}

// Steps over the "&" before the next piece of an append chain: 1 at a piece,
// 0 at the end of the chain, -1 when the text goes on with anything else.
int nextAppendPiece(Cur& c) {
    skipSpacing(c);
    if (c.end()) return 0;
    if (c.c() != '&' || c.at(1) == '&') return -1;
    ++c.p;
    skipSpacing(c);
    return 1;
}
}  // namespace

bool Interp::appendInPlace(THashNode* w, const std::string& t, const std::string& rest) {
    if (w->kind != kVariable || w->locked || w->hash) return false;
    Cur c{rest.data(), rest.data() + rest.size()};
    if (!appendChainStart(c, t)) return false;
    std::string piece;
    for (int at; (at = nextAppendPiece(c)) != 0;) {
        if (at < 0) return false;
        unsigned char ch = c.c();
        if (!(atLiteral(c) || ch == '$' || isDigitC(ch))) {
            Cur probe = c;
            std::string word = readWord(probe);
            if (word.empty()) return false;
            THashNode* v = find(word);
            if (v && v->kind != kVariable) return false;
            if (probe.c() == '(' || probe.c() == '#') return false;
            if (endsWithChar(word, "の")) return false;
        }
        piece += evaluateTerm(c);
    }
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    w->table.reset();
    w->appendValue(piece);
    w->typeMark = "s";
    lastType_ = "s";
    return true;
}

void Interp::assignment(std::string t, Cur& c, bool plainWord) {
    if (!args.empty()) {
        memberAssignment(std::move(t), c);
        return;
    }
    if (!t.empty() && (t[0] == '"' || t[0] == '`' || t[0] == '@'))
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t + "の代入文"}) +
              "『変数名は、「内容」』のように書いてください。");
    std::string rest = readStatementRest(c);
    setCursor(c);
    // The same text at the same place is the same statement: remember what it
    // reads, so the next round goes straight to the assignment.
    if (fastPaths && plainWord && stepStart_ && current.p > stepStart_ &&
        isProgramText(current.text) &&
        std::memchr(stepStart_, '\r', static_cast<size_t>(current.p - stepStart_)) == nullptr &&
        std::memchr(stepStart_, '\n', static_cast<size_t>(current.p - stepStart_)) == nullptr) {
        if (stepPlans_.size() > 50000) clearPlans();
        StepPlan plan;
        plan.text = current.text;
        plan.e = current.e;
        plan.target = t;
        plan.rest = rest;
        plan.after = current.p;
        if (t.find('#') == std::string::npos) {
            plan.expr = fastExpr(rest, true);
            plan.exprReenters = plan.expr && reenters(*plan.expr);
            if (!plan.expr && fastPaths) plan.append = planAppend(t, rest);
            if (!plan.expr && !plan.append && fastPaths) {
                // a lone function call
                Cur r{rest.data(), rest.data() + rest.size()};
                skipSpacing(r);
                std::string name = readWord(r);
                if (!name.empty() && r.c() == '(') {
                    Cur g = r;
                    try {
                        auto callArgs = readCallArgs(g);
                        Cur after = g;
                        skipSpacing(after);
                        if (after.end()) {
                            plan.callSym = words.symbol(name);
                            plan.callName = std::move(name);
                            plan.callGroup.assign(r.p, g.p);
                            plan.callArgs = std::move(callArgs);
                        }
                    } catch (const std::exception&) {
                    }
                }
            }
            if (!plan.expr && !plan.append && !plan.callArgs && fastPaths)
                plan.copySym = plainWordSymbol(rest);  // "A=B"
            if (plan.expr || plan.append || plan.callArgs || plan.copySym)
                plan.sym = words.symbol(t);
            // a line break right after the statement is crossed with it
            Cur after = cursor();
            skipSpacing(after);
            if (after.c() == '\r' || after.c() == '\n') {
                plan.lineAfter = crossLineBreak(after);
                plan.nextLine = after.p;
            }
        }
        keepStepPlan(std::move(plan));
    }
    assignValue(t, rest);
}

// A remembered sentence: its words are pushed and it is dispatched where its
// line break is, as the steps that read it would have done.
void Interp::runPlannedSentence(const SentencePlan& plan) {
    const char* at = plan.dispatchAt;
    TSymbol* verb = plan.verb;
    current.p = at;
    stepStart_ = at;
    prevStep_ = at;  // (as if the step at the line break were running: a jump back is progress)
    sentenceClean_ = false;
    struct Binding {
        Interp& in;
        ~Binding() { in.sentenceBinding_ = nullptr; }
    } binding{*this};
    const uint64_t cleared = sentencePlansCleared_;
    THashNode* command = nullptr;
    if (plan.boundFor && !callForm) {
        THashNode* w = words.find(verb, true);
        if (w && w->kind == kCommand && &particlesOf(w) == plan.boundFor) command = w;
    }
    BoundForm form = command ? boundFormFor(command->number) : nullptr;
    bool done = false;
    if (form) {
        // (the command runs as called, by the name it was called with)
        itOmitted = plan.boundItOmitted;
        bindingArgs_ = nullptr;
        const std::string_view savedName = commandName_;
        commandName_ = plan.words.back();
        currentCommand = command;
        done = form(*this, plan.bound, plan.cache);
        commandName_ = savedName;
    }
    if (done) {
    } else if (command) {
        // The command its words were bound to the last time: they are bound as
        // they were (binding depends only on the particles and the words).
        args.items() = plan.bound;
        itOmitted = plan.boundItOmitted;
        bindingArgs_ = nullptr;
        // (the plan may go while the command runs: its name is kept here)
        const std::string calledAs = plan.words.back();
        runBoundCommand(command, calledAs);
        if (!args.empty()) tooManyArguments(calledAs);
    } else {
        for (const std::string& w : plan.words) args.push(w);
        sentenceBinding_ = &plan;
        dispatchSentence(verb);
    }
    if (current.p != at || current.none()) return;
    // (the plan may be gone, or made anew at the same place with a dispatch
    // place of its own, while the command ran: its crossing is then not this one)
    const bool planKept = cleared == sentencePlansCleared_ && plan.dispatchAt == at;
    if (planKept && replayCrossing(plan.cross)) return;
    Cur c = cursor();
    crossLineBreakHere(c, planKept ? &plan.cross : nullptr);
}

bool Interp::replayCrossing(const LineCrossing& crossed) {
    if (!crossed.text || crossed.text != current.text.get() || crossed.end != current.e)
        return false;
    if (crossed.line >= 0) lineNo = crossed.line;
    current.p = crossed.to;
    return true;
}

void Interp::crossLineBreakHere(Cur& c, LineCrossing* keep) {
    int l = crossLineBreak(c);
    if (l >= 0) lineNo = l;
    setCursor(c);
    if (keep && isProgramText(current.text))
        *keep = LineCrossing{current.text.get(), current.e, c.p, l};
}

namespace {
// The value's text of a member assignment, without the spacing around it.
std::string trimSpacing(const std::string& raw) {
    size_t b = 0, e = raw.size();
    while (b < e && isSpacing(static_cast<unsigned char>(raw[b]))) ++b;
    while (e > b && (isSpacing(static_cast<unsigned char>(raw[e - 1])))) --e;
    return raw.substr(b, e - b);
}
}  // namespace

// "Hの、「key」は、value" whose text allows it: the literal, the owner and the
// value's text are remembered at the literal's place.
void Interp::planMember(const std::string& lit, const Cur& afterLiteral) {
    if (!fastPaths || args.size() != 1 || !isProgramText(current.text)) return;
    const std::string& owner = args.items().back();
    if (owner.size() <= 2 || !endsWithChar(owner, "の") || owner == "その") return;
    Cur c = afterLiteral;
    skipBlanks(c);
    if (c.c() == '&') return;
    if (readWord(c) != "は") return;
    const char* particleEnd = c.p;
    skipSpacing(c);
    if (c.c() == '=' || c.c() == '&') return;
    std::string raw;
    try {
        raw = readStatementRest(c);
    } catch (const std::exception&) {
        return;
    }
    if (std::memchr(stepStart_, '\r', static_cast<size_t>(c.p - stepStart_)) ||
        std::memchr(stepStart_, '\n', static_cast<size_t>(c.p - stepStart_)))
        return;  // continued over a line break
    MemberPlan plan;
    plan.text = current.text;
    plan.e = current.e;
    plan.lit = lit;
    plan.particleEnd = particleEnd;
    plan.owner = owner;
    plan.ownerSym = words.symbol(std::string_view(owner).substr(0, owner.size() - 2));
    plan.raw = trimSpacing(raw);
    plan.rawSym = plainWordSymbol(plan.raw);
    plan.after = c.p;
    if (memberPlans_.size() > 50000) memberPlans_.clear();
    memberPlans_[stepStart_] = std::move(plan);
}

// The remembered member assignment: the key is expanded as the literal step
// expands it; while the owner is a hash it is written at once, otherwise the
// step goes on with the expanded key as it would have.
bool Interp::runMemberPlan(MemberPlan& plan) {
    // (what runs meanwhile may change the plans: keep what is needed; finding
    // the key's template runs nothing)
    std::shared_ptr<LiteralTemplate> tmpl = keptTemplate(plan.litCache, plan.lit);
    std::string raw = plan.raw;
    TSymbol* rawSym = plan.rawSym;
    const char* particleEnd = plan.particleEnd;
    const char* after = plan.after;
    const std::string owner = plan.owner;
    TSymbol* ownerSym = plan.ownerSym;
    std::string key = tmpl ? expandTemplate(*tmpl) : expandLiteral(std::string(plan.lit));
    THashNode* w =
        args.size() == 1 && args.items().back() == owner ? words.lookup(ownerSym) : nullptr;
    if (w && w->kind == kHashWord && w->hash) {
        args.pop();
        current.p = after;
        THashNode* v = rawSym ? words.lookup(rawSym) : nullptr;
        if (v && v->kind == kVariable)
            setHashEntry(w, key, *v);
        else
            setHashEntry(w, key, raw);
        return true;
    }
    Cur c{particleEnd, current.end()};
    processToken(quote(key) + "は", c, false);
    return true;
}

void Interp::keepStepPlan(StepPlan&& plan) {
    StepPlan& kept = stepPlans_[stepStart_];
    kept = std::move(plan);
    planSlots_[slotOf(stepStart_)] = PlanSlot{stepStart_, &kept, {}};
}

void Interp::clearSentencePlans() {
    ++sentencePlansCleared_;
    sentencePlans_.clear();
    for (auto& s : sentenceSlots_) s = SentenceSlot{};
}

void Interp::clearPlans() {
    memberPlans_.clear();
    clearSentencePlans();
    sentencePushes_.clear();
    sentenceClean_ = false;
    stepPlans_.clear();
    for (auto& s : planSlots_) s = PlanSlot{};
}

// A remembered "variable = simple expression": the variable and the expression
// are found without reading either again. False when the general path must run.
bool Interp::runPlannedAssignment(const StepPlan& plan) {
    // (a function called by the expression may change the plans: keep what is needed)
    std::shared_ptr<FastExpr> held;
    const FastExpr* expr = plan.expr.get();
    if (plan.exprReenters) held = plan.expr;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    // the variable is found before the value is worked out, as the general path does
    const char* after = current.p;
    // (plans are only for the program's own texts, which live for the whole run)
    const std::string* text = current.text.get();
    THashNode* w = words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    FastValue v;
    if (!runFast(*expr, true, v)) return false;
    if (v.isInt && v.inum > -1000000000000000LL && v.inum < 1000000000000000LL) {
        w->setInteger(v.inum);
        setMark(w->typeMark, 'e');
        setMark(lastType_, 'e');
    } else if (v.isNum) {
        w->setNumber(v.num);
        setMark(w->typeMark, 'e');
        setMark(lastType_, 'e');
    } else {
        w->setValue(std::move(v.text));
        setMark(w->typeMark, 's');
        setMark(lastType_, 's');
    }
    // (only when no function called by the expression moved the position)
    if (nextLine && !stepMode && !stopRequested && current.p == after &&
        current.text.get() == text) {
        current.p = nextLine;
        if (lineAfter >= 0) lineNo = lineAfter;
    }
    return true;
}

// The pieces of "A=A&…" when each is a number, a literal without expressions
// or a plain word (read as appendInPlace reads them); null otherwise.
std::shared_ptr<std::vector<Interp::StepPlan::Piece>> Interp::planAppend(const std::string& t,
                                                                         const std::string& rest) {
    Cur c{rest.data(), rest.data() + rest.size()};
    if (!appendChainStart(c, t)) return nullptr;
    auto pieces = std::make_shared<std::vector<StepPlan::Piece>>();
    try {
        for (int at; (at = nextAppendPiece(c)) != 0;) {
            if (at < 0) return nullptr;
            unsigned char ch = c.c();
            StepPlan::Piece piece;
            if (atLiteral(c)) {
                const char* from = c.p;
                std::string lit = readLiteral(c);
                // expressions inside make the literal's text change (0x7B may be a trail byte: no
                // matter)
                if (std::memchr(from, '{', static_cast<size_t>(c.p - from)) ||
                    lit.find("｛") != std::string::npos)
                    return nullptr;
                piece.text = expandLiteral(lit);
            } else if (ch == '$' || isDigitC(ch)) {
                piece.text = readNumber(c);
            } else {
                if (!(isLead(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      ch == '_'))
                    return nullptr;
                piece.text = readWord(c);
                if (piece.text.empty() || c.c() == '(' || endsWithChar(piece.text, "の"))
                    return nullptr;
                Cur probe = c;
                skipBlanks(probe);
                if (probe.c() == '#') return nullptr;
                piece.sym = words.symbol(piece.text);
            }
            pieces->push_back(std::move(piece));
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    return pieces;
}

// A remembered "A=A&…": the pieces are joined and appended where A stands.
// False (with nothing changed) when the general path must run.
bool Interp::runPlannedAppend(const StepPlan& plan) {
    THashNode* w = words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    std::shared_ptr<std::vector<StepPlan::Piece>> pieces = plan.append;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    std::string piece;
    for (const StepPlan::Piece& p : *pieces) {
        if (!p.sym) {
            piece += p.text;
            continue;
        }
        THashNode* v = words.lookup(p.sym);
        if (!v) {
            piece += p.text;  // an unknown word stands for itself
        } else if (v->kind == kVariable) {
            piece += v->getValue();
        } else {
            return false;
        }
    }
    w->appendValue(piece);
    setMark(w->typeMark, 's');
    setMark(lastType_, 's');
    if (nextLine && !stepMode) {
        current.p = nextLine;
        if (lineAfter >= 0) lineNo = lineAfter;
    }
    return true;
}

// A remembered "A=f(…)": the call runs with its arguments as read before, and
// its value is stored as the general path stores it. False (nothing done) when
// the name is no longer a function.
bool Interp::runPlannedCall(const StepPlan& plan) {
    THashNode* f = words.find(plan.callSym, true);
    if (!f || !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction)) return false;
    // the plan may change while the function runs: keep what is needed
    std::string target = plan.target, name = plan.callName;
    std::shared_ptr<CallArgs> callArgs = plan.callArgs;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    const char* after = current.p;
    // (plans are only for the program's own texts, which live for the whole run)
    const std::string* text = current.text.get();
    THashNode* w = words.lookup(plan.sym);  // (plan is still what it was here)
    // (with its arguments known the call reads "(…)" only before anything runs)
    Cur g{plan.callGroup.data(), plan.callGroup.data() + plan.callGroup.size()};
    std::string value = callFunction(f, name, g, callArgs.get());
    storeValue(target, w, std::move(value), lastType_);
    // (only when the call left the position where it was)
    if (nextLine && !stepMode && !stopRequested && current.p == after &&
        current.text.get() == text) {
        current.p = nextLine;
        if (lineAfter >= 0) lineNo = lineAfter;
    }
    return true;
}

// A remembered "A=B" between plain variables: A takes B's value as it is held.
// False (nothing done) when either is anything else.
bool Interp::runPlannedCopy(const StepPlan& plan) {
    THashNode* w = words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    const THashNode* v = words.lookup(plan.copySym);
    if (!v || v->kind != kVariable || v->typeMark.size() > 1) return false;
    if (w != v) {
        w->copyValue(*v);
        w->typeMark = v->typeMark;
    }
    lastType_ = v->typeMark;
    if (plan.nextLine && !stepMode && !stopRequested) {
        current.p = plan.nextLine;
        if (plan.lineAfter >= 0) lineNo = plan.lineAfter;
    }
    return true;
}

void Interp::assignValue(const std::string& t, const std::string& rest) {
    size_t hashAt = std::string::npos;
    {
        const char* p = t.data();
        const char* e = p + t.size();
        for (const char* q = p; q < e; q += charLen(q, e))
            if (*q == '#') {
                hashAt = static_cast<size_t>(q - p);
                break;
            }
    }
    if (hashAt == std::string::npos) {
        THashNode* w = find(t);
        if (w && appendInPlace(w, t, rest)) return;
        std::string value = evaluate(rest);
        storeValue(t, w, std::move(value), lastType_);
        return;
    }
    assignElement(t, hashAt, rest);
}

// What an assignment does with its value: w is what the target name stood for
// before the value was worked out.
void Interp::storeValue(const std::string& t, THashNode* w, std::string value,
                        const std::string& typeMark) {
    {
        std::string type = typeMark;
        if (!w) {
            w = newGlobalVariable(t, value);
            w->typeMark = type;
            if (type == "hs") assignVariable(w, value, type);
            return;
        }
        switch (w->kind) {
            case kVariable:
            case kHashWord:
                assignVariable(w, std::move(value), type);
                return;
            case kCommand:
                if (w->name == normalise("作業フォルダ")) {
                    args.push(quote(value));
                    bool saved = callForm;
                    callForm = true;
                    try {
                        callCommand(w, t);
                    } catch (...) {
                        callForm = saved;
                        throw;
                    }
                    callForm = saved;
                    return;
                }
                raise(format("\"%s\"は\"%s\"で予約語なので代入できません。", {t, "システム命令"}));
            case kPart:
                if (partValueWriter) partValueWriter(*this, w, value);
                if (vSo) vSo->copyFrom(*w);
                return;
            default:
                raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t}) +
                      "代入出来ません。");
        }
    }
}

void Interp::assignElement(const std::string& t, size_t hashAt, const std::string& rest) {
    // element assignment: name#i[#j]
    std::string value = evaluate(rest);
    std::string name = t.substr(0, hashAt);
    std::string idx = t.substr(hashAt + 1);
    std::string idx2;
    bool two = false;
    {
        // the second index begins at the first '#' outside parentheses
        int depthP = 0;
        const char* p = idx.data();
        const char* e = p + idx.size();
        for (const char* q = p; q < e; q += charLen(q, e)) {
            if (*q == '(') ++depthP;
            if (*q == ')') --depthP;
            if (*q == '#' && depthP == 0) {
                idx2 = idx.substr(static_cast<size_t>(q - p) + 1);
                idx = idx.substr(0, static_cast<size_t>(q - p));
                two = true;
                break;
            }
        }
    }
    if (endsWithChar(idx, "は")) idx.resize(idx.size() - 2);
    long long i = asIntegerOr(evaluate(idx), -1);
    long long j = two ? asIntegerOr(evaluate(idx2), -1) : 0;
    THashNode* w = find(name);
    if (!w) w = newGlobalVariable(name);
    if (w->kind != kVariable && w->kind != kHashWord)
        raise(format("\"%s\"は、文法が正しくないため、実行できません。", {t}) + "代入出来ません。");
    if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
    if (i < 0 || j < 0) return;
    TCsvDb& tbl = w->tableView();
    if (two)
        tbl.setCell(static_cast<size_t>(i), static_cast<size_t>(j), value);
    else
        tbl.setRowText(static_cast<size_t>(i), value);
    w->tableChanged();
}

void Interp::memberAssignment(std::string t, Cur& c) {
    std::string owner = args.pop();
    if (!endsWithChar(owner, "の"))
        raise(
            format("部品への不正な代入(%s,%s)。『部品の、項目名は、値』の形式で指定してください。",
                   {owner, t}));
    owner.resize(owner.size() - 2);
    THashNode* w = find(owner);
    if (!w && owner == "そ") w = vSo;
    if (!w) {
        std::string v = evaluate(owner);
        w = find(v);
        if (!w) {
            auto n = std::make_unique<THashNode>(owner, std::string(), kHashWord);
            n->typeMark = "ハッシュ";
            n->hash = std::make_unique<THash>();
            n->number = depth();
            words.add(std::move(n));
            w = words.global.findExact(owner);
        }
    }
    for (int hop = 0; hop < 16 && w && w->kind == kVariable; ++hop) {
        THashNode* other = w->getValue().empty() ? nullptr : find(w->getValue());
        if (!other || other == w) break;
        w = other;
    }
    std::string raw = readStatementRest(c);
    setCursor(c);
    raw = trimSpacing(raw);
    switch (w->kind) {
        case kVariable: {
            if (w->locked) raise(format("\"%s\"は、読取専用です。", {w->name}));
            std::string key = evaluate(t);
            std::string value = evaluate(raw);
            std::vector<std::string> lines = splitLines(w->getValue());
            bool done = false;
            std::string out;
            for (auto& l : lines) {
                size_t eq = l.find('=');
                if (!done && eq != std::string::npos && l.compare(0, eq, key) == 0 &&
                    eq == key.size()) {
                    done = true;
                    if (value.empty()) continue;
                    out += key + "=" + value + "\r\n";
                    continue;
                }
                out += l + "\r\n";
            }
            if (!done && !value.empty()) out += key + "=" + value + "\r\n";
            w->setValue(out);
            return;
        }
        case kPart:
            if (partPropertyWriter) partPropertyWriter(*this, w, t, raw);
            return;
        case kHashWord: {
            if (!w->hash) w->hash = std::make_unique<THash>();
            std::string key =
                atLiteral(Cur{t.data(), t.data() + t.size()}) ? expandLiteral(t) : evaluate(t);
            setHashEntry(w, key, raw);
            return;
        }
        default:
            raise(format("\"%s\"には代入できません！", {owner}));
    }
}

// A hash word's entry takes the value of the written expression (made when new).
void Interp::setHashEntry(THashNode* w, const std::string& key, const std::string& raw) {
    std::string value = evaluate(raw);
    std::string type = lastType_;
    THashNode* entry = w->hash->findOrAdd(key);
    entry->setValue(std::move(value));
    entry->typeMark = type;
}

// The entry takes a variable's value as reading the variable would give it.
void Interp::setHashEntry(THashNode* w, const std::string& key, const THashNode& value) {
    lastType_ = value.typeMark;
    THashNode* entry = w->hash->findOrAdd(key);
    entry->copyValue(value);
    entry->typeMark = value.typeMark;
}

std::string Interp::memberRead(THashNode* o, Cur& c) {
    for (int hop = 0; hop < 16 && o->kind == kVariable; ++hop) {
        THashNode* other = o->getValue().empty() ? nullptr : find(o->getValue());
        if (!other || other == o) break;
        o = other;
    }
    skipSpacing(c);
    switch (o->kind) {
        case kVariable: {
            std::string key = evaluateTerm(c);
            for (auto& l : splitLines(o->getValue())) {
                size_t eq = l.find('=');
                if (eq != std::string::npos && eq == key.size() && l.compare(0, eq, key) == 0) {
                    std::string v = l.substr(eq + 1);
                    lastType_ = "s";
                    return v;
                }
            }
            lastType_ = "s";
            return {};
        }
        case kPart: {
            std::string prop = readWord(c);
            lastType_ = "s";
            return partPropertyReader ? partPropertyReader(*this, o, prop) : std::string();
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
            THashNode* e = o->hash->findExact(key);
            if (!e) {
                lastType_ = "s";
                return {};
            }
            lastType_ =
                e->typeMark.empty() ? std::string() : e->typeMark.substr(e->typeMark.size() - 1);
            return e->getValue();
        }
        default:
            raise(format("部品\"%s\"から、直接値を得ることは出来ません。", {o->name}));
    }
}

bool Interp::ownerValue(std::string_view text, std::string& value) {
    std::string t(text);
    Cur c{t.data(), t.data() + t.size()};
    std::string first = readWord(c);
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
    if (w->kind == kVariable && find(w->getValue()) && w->getValue() != owner)
        return ownerValue(w->getValue() + "の" + std::string(c.p, c.e), value);
    return false;
}

// ------------------------------------------------------------------ function calls

std::shared_ptr<CallArgs> Interp::readCallArgs(Cur& c) {
    const char* from = c.p;
    std::string group = readGroup(c);
    auto out = std::make_shared<CallArgs>();
    out->length = static_cast<size_t>(c.p - from);
    // split at top-level commas
    std::vector<std::string> parts;
    {
        Cur g{group.data(), group.data() + group.size()};
        const char* s = g.p;
        int d = 0;
        while (!g.end()) {
            if (atLiteral(g)) {
                readLiteral(g);
                continue;
            }
            unsigned char ch = g.c();
            if (isLead(ch)) {
                g.p += charLen(g.p, g.e);
                continue;
            }
            if (ch == '(') ++d;
            if (ch == ')') --d;
            if ((ch == ',' || ch == 0xA4) && d == 0) {
                parts.emplace_back(s, g.p);
                s = g.p + 1;
            }
            ++g.p;
        }
        std::string last(s, g.e);
        if (!parts.empty() || last.find_first_not_of(" \t") != std::string::npos)
            parts.push_back(last);
    }
    for (auto& a : parts) {
        CallArgs::Part part;
        Cur ac{a.data(), a.data() + a.size()};
        skipSpacing(ac);
        std::string_view rest(ac.p, static_cast<size_t>(ac.e - ac.p));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        part.text.assign(rest);
        if (rest.empty()) {
            part.kind = CallArgs::AsWritten;
        } else if (atLiteral(ac)) {
            Cur probe = ac;
            readLiteral(probe);
            skipSpacing(probe);
            part.kind = probe.end() ? CallArgs::AsWritten : CallArgs::QuoteValue;
        } else if (ac.c() == '(') {
            part.kind = CallArgs::QuoteValue;
        } else {
            Cur probe = ac;
            std::string word = readWord(probe);
            skipSpacing(probe);
            if (!word.empty() && probe.end()) {
                part.kind = CallArgs::AsWritten;
            } else {
                // element references, expressions and nested calls are evaluated each time
                part.kind = CallArgs::Value;
                for (unsigned char ch : part.text)
                    if (isOperatorChar(ch) && ch != '&') {
                        part.fast = fastExpr(part.text, true);
                        break;
                    }
            }
        }
        out->parts.push_back(std::move(part));
    }
    return out;
}

std::string Interp::pushedArgument(const CallArgs::Part& part, bool* digits, long long* whole) {
    switch (part.kind) {
        case CallArgs::AsWritten:
            return part.text;
        case CallArgs::QuoteValue:
            return quote(evaluate(part.text));
        case CallArgs::Value:
            break;
    }
    FastValue fv;
    if (part.fast && runFast(*part.fast, true, fv)) {
        if (fv.isNum) {
            setMark(lastType_, 'e');
            // (digits: what the number is written as below 10^15)
            if (digits && fv.isInt && fv.inum >= 0 && fv.inum < 1000000000000000LL &&
                static_cast<long double>(fv.inum) == fv.num) {
                *digits = true;
                *whole = fv.inum;
                return {};
            }
            return numToStr(fv.num);
        }
        setMark(lastType_, 's');
        return quote(fv.text);
    }
    std::string v = evaluate(part.text);
    return lastType_ == "s" ? quote(v) : v;
}

bool Interp::labelArgumentsDirect(THashNode* label, const CallArgs& known) {
    const std::string& params = label->params();
    if (params.empty()) return false;
    size_t n = 0, k = 1;
    for (char ch : params) {
        if (ch == '?') ++n;
        if (ch == ',') ++k;
    }
    if (known.parts.size() != k || k > 4 || args.size() + k > 5000) return false;
    const auto& ps = particlesOf(label);
    if (ps.size() != k) return false;
    // Each is what pushing it gives, all pushed before any is bound; binding
    // takes off the particle its place expects; each is then evaluated. A
    // whole number pushed as digits evaluates to itself and keeps no particle:
    // it is kept as the number until it is written.
    std::string pushed[4];
    long long whole[4];
    bool digits[4] = {};
    for (size_t i = 0; i < k; ++i) pushed[i] = pushedArgument(known.parts[i], &digits[i], &whole[i]);
    itOmitted = false;
    for (size_t i = 0; i < k; ++i)
        if (!digits[i])
            if (size_t m = matchParticle(pushed[i], ps[i])) pushed[i].resize(pushed[i].size() - m);
    callArguments.resize(n);
    for (size_t i = 0; i < n; ++i) {
        std::string& to = callArguments[i];
        if (i >= k) {
            to.clear();
        } else if (digits[i]) {
            setMark(lastType_, 'e');
            to.clear();
            appendInteger(to, whole[i]);
        } else {
            to = evaluate(pushed[i]);
        }
    }
    return true;
}

std::string Interp::callFunction(THashNode* w, std::string_view name, Cur& c, const CallArgs* known,
                                 WholeResult* whole) {
    if (!(w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)) {
        args.push(std::string(name));
        return {};
    }
    if (c.c() != '(')
        raise(format("関数\"%s\"の呼び出しで、引数の()は、すぐ後ろに書いてください。", {name}));
    // The arguments of a call in the program's own text are read once.
    std::shared_ptr<CallArgs> held;
    if (!known) {
        const TextPtr& t = current.text;
        bool inProgram =
            fastPaths && t && c.p >= t->data() && c.p < t->data() + t->size() && isProgramText(t);
        if (inProgram) {
            auto it = callArgs_.find(c.p);
            if (it != callArgs_.end() && it->second.text == t) {
                held = it->second.args;
            } else {
                const char* at = c.p;
                held = readCallArgs(c);
                c.p = at;
                if (callArgs_.size() > 50000) callArgs_.clear();
                callArgs_[at] = CallPlan{t, held};
            }
        } else {
            const char* at = c.p;
            held = readCallArgs(c);
            c.p = at;
        }
        known = held.get();
    }
    c.p += known->length;
    const bool ready = w->kind == kLabel && fastPaths && labelArgumentsDirect(w, *known);
    if (!ready)
        for (const CallArgs::Part& part : known->parts) args.push(pushedArgument(part));
    // (それ is kept as held: a number is not written as text to be kept)
    THashNode::Held savedValue;
    if (vSore) vSore->holdValue(savedValue);
    std::string savedType = vSore ? vSore->typeMark : std::string();
    bool savedForm = callForm;
    callForm = true;
    try {
        if (w->kind == kCommand) {
            bindingArgs_ = known;
            callCommand(w, name);
        } else if (w->kind == kLabel) {
            if (!(ready && runWholeCall(w))) labelCallNested(w, name, ready);
        } else if (dllCaller) {
            dllCaller(*this, w);
        }
    } catch (...) {
        callForm = savedForm;
        throw;
    }
    callForm = savedForm;
    std::string result;
    long long integer;
    if (whole && vSore && vSore->numberOnly() && vSore->typeMark.size() == 1 &&
        vSore->typeMark[0] == 'e' && vSore->getInteger(integer)) {
        whole->given = true;
        whole->value = integer;
    } else if (vSore) {
        result = vSore->takeValue();
    }
    if (vSore) {
        lastType_ = vSore->typeMark;
        vSore->restoreValue(std::move(savedValue));
        vSore->typeMark = std::move(savedType);
    } else {
        lastType_.clear();
    }
    return result;
}

}  // namespace pola
