// Running what is remembered by place: a remembered step, sentence or member
// assignment does what reading it would do, without reading it; after a
// remembered assignment the remembered steps that follow run on. Each gives
// way to the general path, having done nothing, when its words are no longer
// what it was made for.
#include "core/exec_reading.h"
#include "core/fastexpr.h"
#include "core/interp.h"
#include "core/plans.h"
#include "core/registry.h"
#include "core/sjis.h"

namespace pola {

bool Plans::replayCrossing(const LineCrossing& crossed) {
    if (!crossed.place.text || !crossed.place.holds(in_.current)) return false;
    if (crossed.line >= 0) in_.lineNo = crossed.line;
    in_.current.at = crossed.to;
    return true;
}

void Plans::crossAndKeep(Cur& c, LineCrossing& keep) {
    int l = in_.crossLineBreakHere(c);
    if (in_.isProgramText(in_.current.text))
        keep = LineCrossing{PlanPlace::of(in_.current), c.at, l};
}

// What the run loop and the step note when a step begins at `at` with nothing pushed.
void Plans::beginPlannedStep(const char* at) {
    in_.prevStep_ = at;
    sentenceDispatched_ = nullptr;
    stepStart_ = at;
    sentenceStart_ = at;
    sentencePushes_.clear();
    pushesOnly_ = in_.fastPaths;
}

// A step with no plan at the running place (slot is its place's) that is a
// line break, or blanks before one or before the block's end: it is crossed
// as the step would cross it (a step that is not a plain word). False, with
// nothing done, when it is anything else.
inline bool Plans::crossBlankStep(StepSlot& slot) {
    const char* at = in_.current.at;
    if (replayCrossing(slot.cross)) {
        beginPlannedStep(at);
        pushesOnly_ = false;
        return true;
    }
    Cur c = in_.cursor();
    skipSpacing(c);
    if (!c.end() && !(c.peek() == '\r' || c.peek() == '\n')) return false;
    beginPlannedStep(at);
    pushesOnly_ = false;
    if (c.end())
        in_.current.at = c.at;
    else
        crossAndKeep(c, slot.cross);
    return true;
}

// The line break after a もし's chain, or where a block's end goes on (the
// start of the next round, or what follows the block), crossed at once: the
// step that crosses it runs nothing, so what the run loop checks before it is
// checked before the statement after it all the same.
inline void Plans::crossBlankAfter() {
    const char* at = in_.current.at;
    if (!at || in_.stepMode || in_.stopRequested || in_.current.atEnd()) return;
    // (a place known to have no plan begins no remembered sentence either: a
    // sentence's first word is a remembered push)
    StepSlot& slot = stepSlots_[slotOf(at)];
    if (slot.at == at && !slot.plan) crossBlankStep(slot);
}

// After a remembered assignment or もし, the steps that follow are run here
// while they are remembered assignments or もし too, and a loop whose body ends
// goes round here:
// what the run loop does between such steps is done the same way (the step's
// place is noted first, a stop request ends the run, an error is the step's).
void Plans::runOn() {
    Interp& in = in_;
    for (int n = 0; n < 10000; ++n) {
        if (in.stepMode || in.stopRequested || in.current.none()) return;
        if (in.current.atEnd()) {
            if (in.control.depth() == 0) return;
            try {
                in.atBlockEnd();
            } catch (...) {
                in.prevStep_ = nullptr;  // (as after a failed round at a block's end)
                throw;
            }
            in.prevStep_ = nullptr;
            if (in.args.empty()) crossBlankAfter();
            continue;
        }
        if (!in.args.empty() || stepPlans_.empty() || in.control.depth() > 65535) return;
        StepSlot& slot = stepSlots_[slotOf(in.current.at)];
        const bool known = slot.at == in.current.at;
        // (a remembered sentence begins where its first push is remembered)
        if ((!known || (slot.plan && slot.plan->push)) && !sentencePlans_.empty()) {
            // a remembered sentence is run as the step would run it
            if (const SentencePlan* sentence = sentencePlanAt(in.current.at)) {
                if (!sentence->place.holds(in.current) || !pushedAsBefore(*sentence)) return;
                sentenceDispatched_ = nullptr;
                runSentence(*sentence);
                continue;
            }
        }
        if (!known) return;
        const StepPlan* plan = slot.plan;
        const char* at = in.current.at;
        if (!plan) {
            if (!crossBlankStep(slot)) return;
            continue;
        }
        if (!plan->place.holds(in.current)) return;
        if (plan->push) {
            // "A#I=…", "Hの、Kは、…": the owner's word is pushed and taken by the
            // step after it
            if (plan->atEnd || plan->unlessFunction) return;
            const StepPlan* next = planAt(plan->after);
            if (!next) {
                if (!runLiteralMember(*plan)) return;
                continue;
            }
            if (!next->place.holds(in.current)) return;
            const bool element = next->element && next->element->name == plan->target;
            if (!element && !(next->member && next->member->owner == plan->target)) return;
            beginPlannedStep(at);
            pushesOnly_ = false;
            in.prevStep_ = stepStart_ = plan->after;
            in.current.at = next->after;
            if (element) {
                if (!in.words.lookup(next->element->owner))
                    in.newGlobalVariable(next->element->name, {}, -1);
                runElementAssignment(*next);
                continue;
            }
            if (!runMemberAssignment(*next, false)) {
                in.current.at = plan->after;  // (the step that takes the owner runs as usual)
                in.prevStep_ = nullptr;
                return;
            }
            continue;
        }
        if (plan->member || plan->element) return;
        beginPlannedStep(at);
        in.current.at = plan->after;
        if (plan->moshi) {
            runMoshi();
            if (!in.args.empty()) return;
            crossBlankAfter();
            continue;
        }
        if (!runAssignmentPlan(*plan)) {
            in.current.at = at;  // (nothing was done: the step runs as usual)
            in.prevStep_ = nullptr;
            return;
        }
    }
}

// "Hの、「k」は、…" in the run-on: the owner's word is pushed and the literal's
// step takes it, as remembered there; false, with nothing done, when the
// general step must run (or the statement left words pushed).
bool Plans::runLiteralMember(const StepPlan& push) {
    Interp& in = in_;
    auto it = memberPlans_.find(push.after);
    if (it == memberPlans_.end() || !it->second.place.holds(in.current) ||
        it->second.owner != push.target)
        return false;
    beginPlannedStep(in.current.at);
    pushesOnly_ = false;
    in.prevStep_ = stepStart_ = in.current.at = push.after;
    in.args.push(push.target);
    runMember(it->second);
    return in.args.empty();
}

// A remembered assignment with nothing pushed before it, run from what was
// read; false, with nothing done, when the general path must run it.
bool Plans::runAssignmentPlan(const StepPlan& plan) {
    if (plan.expr) return runAssignment(plan);
    if (plan.valueElement) return runElementCopy(plan);
    if (plan.append) return runAppend(plan);
    if (plan.join) return runJoin(plan);
    if (plan.callArgs) return runCall(plan);
    if (plan.copySym) return runCopy(plan);
    if (plan.constant) return runConstant(plan);
    return false;
}

bool Plans::namesFunction(TSymbol* word) const {
    const THashNode* w = in_.words.find(word, true);
    return w && (w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction);
}

// A remembered plain word: it is pushed (a sentence of such words is noted).
void Plans::runPush(const StepPlan& plan) {
    if (plan.atEnd)
        pushesOnly_ = false;
    else if (pushesOnly_)
        sentencePushes_.push_back(&plan);
    in_.current.at = plan.after;
    in_.args.push(plan.target);
    if (plan.atEnd) in_.executeStep();
}

// A remembered statement with nothing pushed before it: one that begins with
// もし, or an assignment (run from what was read, or the general way from its
// target and its value's text).
void Plans::runStatement(const StepPlan& plan) {
    in_.current.at = plan.after;
    if (plan.moshi) {
        runMoshi();
        // (the remembered steps after the chain, or in the branch it entered, run on)
        if (in_.args.empty()) runOn();
        return;
    }
    if (plan.member) {
        if (runMemberAssignment(plan)) {
            runOn();
            return;
        }
        // the general path reads the statement from after "は"
        std::string key = plan.member->keyWord;
        Cur c{plan.member->particleEnd, in_.current.end()};
        in_.memberAssignment(std::move(key), c);
        return;
    }
    if (plan.element) {
        // (the step at "#" takes the owner's name, making it a variable if it is nothing)
        Interp& in = in_;
        in.args.pop();
        if (!in.words.lookup(plan.element->owner)) in.newGlobalVariable(plan.element->name, {}, -1);
        if (runElementAssignment(plan)) runOn();
        return;
    }
    if (runAssignmentPlan(plan)) {
        runOn();
        return;
    }
    // the map may change meanwhile
    std::string target = plan.target, rest = plan.rest;
    in_.assignWritten(target, rest);
}

// A remembered sentence: its words are pushed and it is dispatched where its
// line break is, as the steps that read it would have done.
void Plans::runSentence(const SentencePlan& plan) {
    Interp& in = in_;
    const char* at = plan.dispatchAt;
    TSymbol* verb = plan.verb;
    in.current.at = at;
    stepStart_ = at;
    in.prevStep_ = at;  // (as if the step at the line break were running: a jump back is progress)
    pushesOnly_ = false;
    struct Running {
        Plans& plans;
        ~Running() { plans.sentenceDispatched_ = nullptr; }
    } running{*this};
    const uint64_t cleared = sentencePlansCleared_;
    const bool atOnce = plan.atOnce;  // (read now: the plan may go while the command runs)
    THashNode* command = nullptr;
    if (plan.boundFor && !in.callForm) {
        THashNode* w = in.words.find(verb, true);
        if (w && w->kind == kCommand && &in.particlesOf(w) == plan.boundFor) command = w;
    }
    BoundForm form = command ? boundFormFor(command->number) : nullptr;
    bool done = false;
    if (form) {
        // (the command runs as called, by the name it was called with)
        in.itOmitted = plan.boundItOmitted;
        in.bindingArgs_ = nullptr;
        const std::string_view savedName = in.commandName_;
        in.commandName_ = plan.words.back();
        in.currentCommand = command;
        done = form(in, plan.bound, plan.cache);
        in.commandName_ = savedName;
    }
    if (done) {
    } else if (command) {
        // The command its words were bound to the last time: they are bound as
        // they were (binding depends only on the particles and the words).
        in.args.items() = plan.bound;
        in.itOmitted = plan.boundItOmitted;
        in.bindingArgs_ = nullptr;
        // (the plan may go while the command runs: its name is kept here)
        const std::string calledAs = plan.words.back();
        in.runBoundCommand(command, calledAs);
        if (!in.args.empty()) in.tooManyArguments(calledAs);
    } else {
        for (const std::string& w : plan.words) in.args.push(w);
        sentenceDispatched_ = &plan;
        in.dispatchSentence(verb);
    }
    // (a command whose block follows its verb has read on from there)
    if (in.current.at != at || in.current.none() || atOnce) return;
    // (the plan may be gone, or made anew at the same place with a dispatch
    // place of its own, while the command ran: its crossing is then not this one)
    const bool planKept = cleared == sentencePlansCleared_ && plan.dispatchAt == at;
    if (planKept && replayCrossing(plan.cross)) return;
    Cur c = in.cursor();
    if (planKept)
        crossAndKeep(c, plan.cross);
    else
        in.crossLineBreakHere(c);
}

// A remembered statement that begins with もし: what reading the word and
// dispatching it alone does, without reading it.
void Plans::runMoshi() {
    Interp& in = in_;
    pushesOnly_ = false;
    in.numberToken_ = false;
    const std::string& verb = in.wMoshi->name;  // (the word lives as long as the dictionary)
    if (!moshiSymbol_) moshiSymbol_ = in.words.symbol(verb);
    THashNode* w = in.words.find(moshiSymbol_, true);
    if (!w) {
        in.args.push(verb);
        in.dispatchSentence();
        return;
    }
    if (w->kind == kCommand && w->params().empty()) {
        // (what binding nothing does)
        in.bindingArgs_ = nullptr;
        sentenceDispatched_ = nullptr;
        in.itOmitted = false;
        if (w == in.wMoshi) {
            struct Running {
                Plans& plans;
                ~Running() { plans.moshiRunning_ = false; }
            } running{*this};
            moshiRunning_ = true;
            taken_.at = nullptr;
            in.runIfCommand(w, verb);
            moshiRunning_ = false;
            if (taken_.at) runBranch();
        } else {
            in.runBoundCommand(w, verb);
        }
    } else {
        in.executeWord(w, verb);
    }
    if (!in.args.empty()) in.tooManyArguments(verb);
}

bool Plans::takeBranch(uint8_t kind, const Pos& body) {
    if (!in_.fastPaths || in_.stepMode || body.text != in_.current.text) return false;
    taken_ = TakenBranch{kind, body.at, body.stop};
    return true;
}

// The remembered statements a branch runs without its block entered: those
// that store a variable (what they call runs in a frame of its own, which
// cannot see whether the block was entered; storing into anything else may
// run an event in this frame).
bool Plans::runsInPlace(const StepPlan& plan) {
    if (plan.push || plan.moshi || plan.member || plan.element || !plan.sym) return false;
    // (the others store only into such a variable: they check it before they run)
    if (!plan.callArgs && !plan.join && !plan.valueElement) return true;
    const THashNode* w = in_.words.lookup(plan.sym);
    return w && w->kind == kVariable && !w->locked && !w->hash;
}


// The branch taken by the もし just run (the position is at its chain's end):
// its remembered stores run where they stand, and at the body's end the chain's
// end is gone on from, as leaving the block would. At a step of another kind,
// or an error, the block is entered where the run has got to, and the general
// path goes on in it (an error is then the block's, as it would have been).
void Plans::runBranch() {
    Interp& in = in_;
    const TakenBranch branch = taken_;
    taken_.at = nullptr;
    // (the body and the chain's end are in the running text: only the place changes)
    const char* const exitAt = in.current.at;
    const char* const exitStop = in.current.stop;
    in.current.at = branch.at;
    in.current.stop = branch.stop;
    const auto enter = [&] {
        const char* at = in.current.at;
        in.enterBranch(branch.kind, Pos{in.current.text, branch.at, branch.stop},
                       Pos{in.current.text, exitAt, exitStop});
        in.current.at = at;
    };
    try {
        if (runStores()) {
            in.current.at = exitAt;
            in.current.stop = exitStop;
            return;
        }
    } catch (...) {
        enter();
        throw;
    }
    enter();
}

// Runs the remembered stores from the running place, crossing the line breaks
// between them: true at the block's end, false at a step of another kind.
bool Plans::runStores() {
    Interp& in = in_;
    for (int n = 0; n < 10000; ++n) {
        if (in.current.atEnd()) return true;
        if (in.stepMode || in.stopRequested || !in.args.empty()) return false;
        const char* at = in.current.at;
        const StepPlan* plan = planAt(at);
        StepSlot& slot = stepSlots_[slotOf(at)];
        if (!plan) {
            if (!crossBlankStep(slot)) return false;
            continue;
        }
        if (!plan->place.holds(in.current) || !runsInPlace(*plan)) return false;
        beginPlannedStep(at);
        in.current.at = plan->after;
        if (!runAssignmentPlan(*plan)) {
            in.current.at = at;  // (nothing was done: the step runs as usual)
            in.prevStep_ = nullptr;
            return false;
        }
    }
    return false;
}

namespace {

// The line break that ends a remembered statement that ran no other code is
// crossed with it.
void crossBreak(Interp& in, const char* nextLine, int lineAfter) {
    if (!nextLine || in.stepMode || in.stopRequested) return;
    in.current.at = nextLine;
    if (lineAfter >= 0) in.lineNo = lineAfter;
}

// The same, unless what the statement ran moved the position away from where
// the statement ended.
void crossBreakAfter(Interp& in, const char* nextLine, int lineAfter, const char* after,
                     const std::string* text) {
    if (in.current.at == after && in.current.text.get() == text) crossBreak(in, nextLine, lineAfter);
}

}  // namespace

// A remembered "variable = simple expression": the variable and the expression
// are found without reading either again. False when the general path must run.
bool Plans::runAssignment(const StepPlan& plan) {
    Interp& in = in_;
    // (a function called by the expression may change the plans: keep what is needed)
    std::shared_ptr<FastExpr> held;
    const FastExpr* expr = plan.expr.get();
    if (plan.exprReenters) held = plan.expr;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    // the variable is found before the value is worked out, as the general path does
    const char* after = in.current.at;
    // (plans are only for the program's own texts, which live for the whole run)
    const std::string* text = in.current.text.get();
    THashNode* w = in.words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    FastValue v;
    if (!runCompiled(*expr, true, v)) return false;
    if (v.isInt && v.inum > -1000000000000000LL && v.inum < 1000000000000000LL) {
        w->setInteger(v.inum);
        setMark(w->typeMark, 'e');
        setMark(in.lastType_, 'e');
    } else if (v.isNum) {
        w->setNumber(v.number());
        setMark(w->typeMark, 'e');
        setMark(in.lastType_, 'e');
    } else {
        w->setValue(std::move(v.text));
        setMark(w->typeMark, 's');
        setMark(in.lastType_, 's');
    }
    // (only when no function called by the expression moved the position)
    crossBreakAfter(in, nextLine, lineAfter, after, text);
    return true;
}

// A remembered "Hの、Kは、value" to a hash: the key is K's value (or K itself
// when K is nothing), the value its compiled form's, stored as the general
// path stores it. False (nothing changed) when the general path must run.
bool Plans::runMemberAssignment(const StepPlan& plan, bool ownerPushed) {
    Interp& in = in_;
    const MemberTarget* m = plan.member.get();
    const FastExpr* expr = plan.expr.get();
    // (a function the expression calls may change the plans: it is kept here)
    std::shared_ptr<FastExpr> held;
    if (plan.exprReenters) held = plan.expr;
    // (refused with nothing done, the owner's word is on the stack for the step after)
    const auto refuse = [&] {
        if (!ownerPushed) in.args.push(m->owner);
        return false;
    };
    THashNode* w = in.words.lookup(m->ownerSym);
    if (!w) return refuse();
    // a variable holds its members as key=value lines (unless its value names
    // another word, whose members they are then)
    const bool lines = w->kind == kVariable;
    if (lines ? w->locked || in.namedByValue(w) : w->kind != kHashWord || !w->hash) return refuse();
    // (the key is viewed where it is held unless the value runs code)
    std::string keyHeld;
    std::string_view key = m->keyWord;
    if (const THashNode* k = in.words.lookup(m->keySym)) {
        if (k->kind != kVariable) return refuse();
        key = k->getValue();
        if (plan.exprReenters) {
            keyHeld.assign(key);
            key = keyHeld;
        }
    }
    if (lines) {
        std::string value;
        if (m->digits) {
            // (what evaluating digits gives: the text as written, a number)
            value = m->raw;
            setMark(in.lastType_, 'e');
        } else if (!(expr && calculateWith(*expr, true, value))) {
            value = in.evaluate(m->raw);
        }
        if (ownerPushed) in.args.pop();
        in.setLineMember(w, key, value);
        return true;
    }
    if (m->digits) {
        // (what evaluating digits gives: the text as written, a number)
        if (ownerPushed) in.args.pop();
        THashNode* entry = w->hash->findOrAdd(key);
        entry->copyValue(m->raw);
        setMark(entry->typeMark, 'e');
        setMark(in.lastType_, 'e');
        return true;
    }
    FastValue v;
    const bool fast = expr && runCompiled(*expr, true, v);
    if (ownerPushed) in.args.pop();
    if (!fast) {
        // (nothing has run yet: the key stays what it was read as; the value's
        // text is copied, as reading it may run code that changes the plans)
        const std::string raw = m->raw;
        in.setHashEntry(w, std::string(key), raw);
        return true;
    }
    THashNode* entry = w->hash->findOrAdd(key);
    if (v.isInt && v.inum > -1000000000000000LL && v.inum < 1000000000000000LL) {
        entry->setInteger(v.inum);
        entry->typeMark = "e";
        setMark(in.lastType_, 'e');
    } else if (v.isNum) {
        entry->setNumber(v.number());
        entry->typeMark = "e";
        setMark(in.lastType_, 'e');
    } else {
        entry->setValue(std::move(v.text));
        entry->typeMark = "s";
        setMark(in.lastType_, 's');
    }
    return true;
}

// A remembered "A=A&…": the pieces are joined and appended where A stands.
// False (with nothing changed) when the general path must run.
bool Plans::runAppend(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* w = in.words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    std::shared_ptr<std::vector<StepPlan::Piece>> pieces = plan.append;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    std::string piece;
    if (!joinPieces(*pieces, piece)) return false;
    w->appendValue(piece);
    setMark(w->typeMark, 's');
    setMark(in.lastType_, 's');
    if (nextLine && !in.stepMode) {
        in.current.at = nextLine;
        if (lineAfter >= 0) in.lineNo = lineAfter;
    }
    return true;
}

// A remembered "A=B&「x」&…": the pieces joined are stored as the general path
// stores a text. False (nothing changed) when the general path must run.
bool Plans::runJoin(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* w = in.words.lookup(plan.sym);
    std::shared_ptr<std::vector<StepPlan::Piece>> pieces = plan.join;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    std::string value;
    if (!joinPieces(*pieces, value)) return false;
    std::string target = plan.target;
    in.lastType_ = "s";
    in.storeAssignment(target, w, std::move(value), "s");
    crossBreak(in, nextLine, lineAfter);
    return true;
}

bool Plans::joinPieces(const std::vector<StepPlan::Piece>& pieces, std::string& out) {
    Interp& in = in_;
    std::string& piece = out;
    for (const StepPlan::Piece& p : pieces) {
        if (p.callArgs) {
            // (only a command given its arguments' values: nothing it does is
            // seen before its value is joined)
            THashNode* f = in.words.find(p.sym, true);
            CommandCall::Result r;
            if (!f || f->kind != kCommand || !callWithValues(f, p.text, *p.callArgs, r))
                return false;
            piece += in.valueCallResult(r, nullptr);
            continue;
        }
        if (p.group || p.term) {
            for (TSymbol* sym : p.groupWords)
                if (THashNode* v = in.words.lookup(sym); v && v->kind != kVariable) return false;
            // (an element's owner that is nothing is read another way: the general path reads it)
            if (p.term && !in.words.lookup(p.groupWords.front())) return false;
            std::string value;
            if (p.group) {
                // (what calculating the group's text gives, its form not looked up again)
                if (p.code && calculateWith(*p.code, false, value))
                    piece += value;
                else
                    piece += in.calculate(p.text);
            } else if (std::string_view v; p.code && elementRead(p.code->rpn[0], value, v)) {
                piece += v;
            } else {
                Cur t{p.text.data(), p.text.data() + p.text.size()};
                piece += in.evaluateTerm(t);
            }
            continue;
        }
        if (!p.sym) {
            piece += p.text;
            continue;
        }
        THashNode* v = in.words.lookup(p.sym);
        if (!v) {
            piece += p.text;  // an unknown word stands for itself
        } else if (v->kind == kVariable) {
            piece += v->getValue();
        } else {
            return false;
        }
    }
    return true;
}

// A remembered "A=f(…)": the call runs with its arguments as read before, and
// its value is stored as the general path stores it. False (nothing done) when
// the name is no longer a function.
bool Plans::runCall(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* f = in.words.find(plan.callSym, true);
    if (!f || !(f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction)) return false;
    // the plan may change while the function runs: keep what is needed
    std::string target = plan.target, name = plan.callName;
    std::shared_ptr<CallArgs> callArgs = plan.callArgs;
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    const char* after = in.current.at;
    // (plans are only for the program's own texts, which live for the whole run)
    const std::string* text = in.current.text.get();
    THashNode* w = in.words.lookup(plan.sym);  // (plan is still what it was here)
    // (with its arguments known the call reads "(…)" only before anything runs)
    Cur g{plan.callGroup.data(), plan.callGroup.data() + plan.callGroup.size()};
    std::string value = in.callFunction(f, name, g, callArgs.get());
    in.storeAssignment(target, w, std::move(value), in.lastType_);
    // (only when the call left the position where it was)
    crossBreakAfter(in, nextLine, lineAfter, after, text);
    return true;
}

// A remembered "A#I=value": the value, then the indexes, are worked out as the
// general path works them out (each the general way where it must be), and
// the element is stored. True when the statement ran to its end.
bool Plans::runElementAssignment(const StepPlan& plan) {
    Interp& in = in_;
    // What code run here may change the plans: what is needed is held before
    // any runs (taking a share costs more than the rest of a plain statement).
    const ElementTarget* target = plan.element.get();
    std::shared_ptr<ElementTarget> heldTarget;
    std::shared_ptr<FastExpr> held;
    if (plan.exprReenters) {
        held = plan.expr;
        heldTarget = plan.element;
    }
    const FastExpr* expr = plan.expr.get();
    const FastExpr* valueElement = plan.valueElement.get();
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    const char* after = in.current.at;
    const std::string* text = in.current.text.get();
    std::string value;
    // an element's value is stored from where its table holds it, unless an
    // index is worked out the general way, which may run code that changes the
    // table (a remembered index runs nothing)
    std::string_view view;
    FastValue v;
    if (expr && runCompiled(*expr, true, v)) {
        if (v.isNum) {
            value = numToStr(v.number());
            setMark(in.lastType_, 'e');
        } else {
            value = std::move(v.text);
            setMark(in.lastType_, 's');
        }
        view = value;
    } else if (!(valueElement && elementRead(valueElement->rpn[0], value, view))) {
        // (nothing has run: the plan is as it was)
        std::string rest = plan.rest;
        if (!heldTarget) heldTarget = plan.element;
        value = in.evaluate(rest);
        view = value;
    }
    long long ix[2] = {0, 0};
    for (int k = 0; k < (target->two ? 2 : 1); ++k) {
        const ElementIndex& x = target->index[k];
        if (!indexValue(x, ix[k])) {
            if (view.data() != value.data()) {
                value.assign(view);
                view = value;
            }
            if (!heldTarget) heldTarget = plan.element;  // (nothing has run before this)
            ix[k] = asIntegerOr(in.evaluate(x.text), -1);
        }
    }
    in.storeElement(target->written, target->name, in.words.lookup(target->owner), ix[0], ix[1],
                    target->two, view);
    crossBreakAfter(in, nextLine, lineAfter, after, text);
    return true;
}

// A remembered "A=B#I": the element's value stored as the general path stores
// it. False (nothing done) when the element must be read the general way.
bool Plans::runElementCopy(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* w = in.words.lookup(plan.sym);
    std::string value;
    char mark;
    if (!elementText(plan.valueElement->rpn[0], value, mark)) return false;
    std::string type;
    if (mark) type.assign(1, mark);
    const char* nextLine = plan.nextLine;
    int lineAfter = plan.lineAfter;
    const char* after = in.current.at;
    const std::string* text = in.current.text.get();
    in.lastType_ = type;
    in.storeAssignment(plan.target, w, std::move(value), type);
    crossBreakAfter(in, nextLine, lineAfter, after, text);
    return true;
}

// A remembered "A=B" between plain variables: A takes B's value as it is held.
// False (nothing done) when either is anything else.
bool Plans::runCopy(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* w = in.words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    const THashNode* v = in.words.lookup(plan.copySym);
    if (!v || v->kind != kVariable || v->typeMark.size() > 1) return false;
    if (w != v) {
        w->copyValue(*v);
        w->typeMark = v->typeMark;
    }
    in.lastType_ = v->typeMark;
    crossBreak(in, plan.nextLine, plan.lineAfter);
    return true;
}

bool Plans::runConstant(const StepPlan& plan) {
    Interp& in = in_;
    THashNode* w = in.words.lookup(plan.sym);
    if (!w || w->kind != kVariable || w->locked || w->hash) return false;
    w->setValue(plan.constantText);
    setMark(w->typeMark, plan.constantMark);
    setMark(in.lastType_, plan.constantMark);
    crossBreak(in, plan.nextLine, plan.lineAfter);
    return true;
}

// The remembered member assignment: the key is expanded as the literal step
// expands it; while the owner is a hash it is written at once, otherwise the
// step goes on with the expanded key as it would have.
bool Plans::runMember(MemberPlan& plan) {
    Interp& in = in_;
    // (what runs meanwhile may change the plans: what is needed is kept here;
    // expanding the key reads the plan before it runs anything)
    std::string raw = plan.raw;
    TSymbol* rawSym = plan.rawSym;
    const char* particleEnd = plan.particleEnd;
    const char* after = plan.after;
    const std::string owner = plan.owner;
    TSymbol* ownerSym = plan.ownerSym;
    std::string key = expand(plan.key, plan.lit);
    THashNode* w = in.args.size() == 1 && in.args.items().back() == owner
                       ? in.words.lookup(ownerSym)
                       : nullptr;
    if (w && w->kind == kHashWord && w->hash) {
        in.args.pop();
        in.current.at = after;
        THashNode* v = rawSym ? in.words.lookup(rawSym) : nullptr;
        if (v && v->kind == kVariable)
            in.setHashEntry(w, key, *v);
        else
            in.setHashEntry(w, key, raw);
        return true;
    }
    Cur c{particleEnd, in.current.end()};
    in.processToken(Interp::quote(key) + "は", c, false);
    return true;
}

}  // namespace pola
