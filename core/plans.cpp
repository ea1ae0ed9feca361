// What the executor remembers by place in the program text (texts never
// change after preprocessing): steps that push a plain word or assign, whole
// sentences of plain words, member assignments, line breaks crossed; and how
// a remembered step runs without being read again.
#include <cstring>

#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/registry.h"
#include "core/sjis.h"

namespace pola {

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

}  // namespace pola
