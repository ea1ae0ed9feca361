// A command called in a calculation ("文字数(T)", "何文字目(S,「x」)") whose
// family's table says it reads only its arguments' values: the arguments are
// worked out as pushing, binding and reading them would work them out, and
// handed to the handler as values; its result comes back without passing
// through それ, which the general call sets and then gives back to the caller
// (callFunction takes it from there).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exec_reading.h"
#include "core/fastexpr.h"
#include "core/interp.h"
#include "core/plans.h"
#include "core/registry.h"

namespace pola {

namespace {

// An argument as written that reads back as itself, a number: digits, without
// a leading zero, below 10^15.
bool plainDigits(std::string_view t) {
    return digitsOnly(t) && (t.size() == 1 || t[0] != '0');
}

// What kind of argument as written a part is, once the text was found to be a
// literal, a number or a name (the three begin differently).
enum class Written : uint8_t { Literal, Number, Name };
Written writtenAs(std::string_view t) {
    if (t[0] == '"') return Written::Literal;
    return isDigitC(static_cast<unsigned char>(t[0])) ? Written::Number : Written::Name;
}

}  // namespace

bool Plans::callWithValues(THashNode* w, std::string_view name, const CallArgs& known,
                           CommandCall::Result& out) {
    Interp& in = in_;
    if (!in.fastPaths || !in.vSore || !readsValues(w->number) || !handlerFor(w->number))
        return false;
    const Particles& ps = in.particlesOf(w);
    const size_t k = known.parts.size();
    // (one argument for each place: none is left out for それ to fill)
    if (k == 0 || k != ps.size() || k > CommandCall::kMaxArguments || in.args.size() + k > 5000)
        return false;
    // An argument as written is read by the handler, after all are pushed: it
    // must be one whose reading runs nothing (a literal with nothing to expand,
    // a number, a variable's name) and that binding leaves as it is. What the
    // text alone decides is checked once for these particles.
    if (known.valuesFor != &ps) {
        std::string_view inner;
        for (size_t i = 0; i < k; ++i) {
            const CallArgs::Part& p = known.parts[i];
            if (p.kind == CallArgs::AsWritten &&
                (p.text.empty() || matchParticle(p.text, ps[i]) ||
                 !(plainLiteral(p.text, inner) || plainDigits(p.text) || plainName(p.text))))
                return false;
        }
        known.valuesFor = &ps;
    }
    THashNode* named[CommandCall::kMaxArguments] = {};
    bool pushes = false;
    for (size_t i = 0; i < k; ++i) {
        const CallArgs::Part& p = known.parts[i];
        if (p.kind != CallArgs::AsWritten)
            pushes = true;
        else if (writtenAs(p.text) == Written::Name && !(named[i] = in.plainVariable(p.text)))
            return false;
    }
    std::string held[CommandCall::kMaxArguments];
    GivenValue given[CommandCall::kMaxArguments];
    if (pushes) {
        // what pushing gives, in turn (this may run code, as pushing does)
        bool digits[CommandCall::kMaxArguments] = {};
        bool text[CommandCall::kMaxArguments] = {};
        bool fraction[CommandCall::kMaxArguments] = {};
        long long wholes[CommandCall::kMaxArguments] = {};
        for (size_t i = 0; i < k; ++i) {
            const CallArgs::Part& p = known.parts[i];
            if (p.kind == CallArgs::AsWritten) continue;
            // a calculation's fraction is given as the number its text reads back
            // as (the handler reads that number from the text pushing writes)
            if (FastValue fv;
                p.kind == CallArgs::Value && !p.join && p.fast && runCompiled(*p.fast, true, fv)) {
                long double back;
                if (fv.isNum && !fv.isInt && readBackNumber(fv.frac, back)) {
                    given[i] = GivenValue{{}, ValueType::Number, true, back, nullptr};
                    fraction[i] = true;
                    continue;
                }
                held[i] = in.pushedValue(fv, &digits[i], &wholes[i], &text[i]);
                continue;
            }
            held[i] = in.pushedArgument(p, &digits[i], &wholes[i], &text[i]);
        }
        // then each as the handler reads it (nothing runs from here on)
        for (size_t i = 0; i < k; ++i) {
            if (known.parts[i].kind == CallArgs::AsWritten) {
                // (a word the pushes made into something else is read as the handler would)
                if (named[i]) named[i] = in.plainVariable(known.parts[i].text);
                continue;
            }
            if (fraction[i]) continue;
            in.readPushed(held[i], digits[i], wholes[i], text[i], ps[i], held[i]);
            given[i] = GivenValue{held[i], valueTypeOf(in.lastType_), false, 0, nullptr};
        }
    }
    for (size_t i = 0; i < k; ++i) {
        const CallArgs::Part& p = known.parts[i];
        if (p.kind != CallArgs::AsWritten) continue;
        if (THashNode* v = named[i])
            given[i] = GivenValue{v->getValue(), valueTypeOf(v->typeMark), false, 0, v};
        else if (const Written w = writtenAs(p.text); w == Written::Literal)
            given[i] = GivenValue{std::string_view(p.text).substr(1, p.text.size() - 2),
                                  ValueType::Text, false, 0, nullptr};
        else if (w == Written::Number)
            given[i] = GivenValue{p.text, ValueType::Number, false, 0, nullptr};
        else
            given[i] = GivenValue{in.valueView(p.text, held[i]), valueTypeOf(in.lastType_), false,
                                  0, nullptr};
    }
    in.itOmitted = false;
    in.bindingArgs_ = &known;
    in.runCommandWithValues(w, name, given, k, out);
    return true;
}

}  // namespace pola
