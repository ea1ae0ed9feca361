// The two hooks the statement loop calls at every step, defined where the
// step can inline them (a call of its own at every step would cost the loop a
// few per cent). Only exec_loop.cpp includes this.
#pragma once
#include "core/fastexpr.h"
#include "core/interp.h"
#include "core/plans.h"

namespace pola {

inline bool Plans::atStep() {
    Interp& in = in_;
    sentenceDispatched_ = nullptr;
    stepStart_ = in.current.at;
    if (in.args.empty()) {
        // a sentence begins: one of plain words read before is pushed at once
        if (!sentencePlans_.empty() && !in.stepMode) {
            const SentencePlan* plan = sentencePlanAt(in.current.at);
            if (plan && plan->place.holds(in.current) && pushedAsBefore(*plan)) {
                runSentence(*plan);
                // (the remembered steps that follow, a label's body for one, run on)
                if (in.args.empty()) runOn();
                return true;
            }
        }
        sentenceStart_ = in.current.at;
        sentencePushes_.clear();
        pushesOnly_ = in.fastPaths;
    }
    if (!stepPlans_.empty()) {
        const StepPlan* found = planAt(in.current.at);
        if (found && found->place.holds(in.current)) {
            if (found->push) {
                if (!found->unlessFunction || !namesFunction(found->unlessFunction)) {
                    runPush(*found);
                    return true;
                }
            } else if (found->member) {
                // "Hの、Kは、…": the owner was pushed by the step before
                if (in.args.size() == 1 && in.args.items().back() == found->member->owner) {
                    runStatement(*found);
                    return true;
                }
            } else if (in.args.empty()) {
                runStatement(*found);
                return true;
            } else if (found->element && in.args.size() == 1 &&
                       in.args.items().back() == found->element->name) {
                // "A#I=…": the owner's name was pushed by the step before
                runStatement(*found);
                return true;
            }
        }
    }
    // any other step: the sentence is not one of plain words only
    pushesOnlyBeforeStep_ = pushesOnly_;
    pushesOnly_ = false;
    return false;
}

inline bool Plans::atLiteralStep() {
    Interp& in = in_;
    if (memberPlans_.empty()) return false;
    auto it = memberPlans_.find(in.current.at);
    if (it == memberPlans_.end() || !it->second.place.holds(in.current) || !runMember(it->second))
        return false;
    // (the remembered steps that follow, such as a loop's end, run on)
    if (in.args.empty()) runOn();
    return true;
}

}  // namespace pola
