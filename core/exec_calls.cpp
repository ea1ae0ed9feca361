// Function calls: "f(…)" in a statement or a calculation. The arguments are
// read once per place, pushed, bound and evaluated; a label may be given them
// directly; それ is kept aside while the function runs.
#include "core/exec_reading.h"
#include "core/foreign.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

std::shared_ptr<CallArgs> Interp::readCallArgs(Cur& c) {
    const char* from = c.at;
    std::string group = readGroup(c);
    auto out = std::make_shared<CallArgs>();
    out->length = static_cast<size_t>(c.at - from);
    // split at top-level commas
    std::vector<std::string> parts;
    {
        Cur g{group.data(), group.data() + group.size()};
        const char* s = g.at;
        int d = 0;
        while (!g.end()) {
            if (atLiteral(g)) {
                readLiteral(g);
                continue;
            }
            unsigned char ch = g.peek();
            if (isLead(ch)) {
                g.at += charLen(g.at, g.stop);
                continue;
            }
            if (ch == '(') ++d;
            if (ch == ')') --d;
            if ((ch == ',' || ch == 0xA4) && d == 0) {
                parts.emplace_back(s, g.at);
                s = g.at + 1;
            }
            ++g.at;
        }
        std::string last(s, g.stop);
        if (!parts.empty() || last.find_first_not_of(" \t") != std::string::npos)
            parts.push_back(last);
    }
    for (auto& a : parts) {
        CallArgs::Part part;
        Cur ac{a.data(), a.data() + a.size()};
        skipSpacing(ac);
        std::string_view rest(ac.at, static_cast<size_t>(ac.stop - ac.at));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        part.text.assign(rest);
        if (rest.empty()) {
            part.kind = CallArgs::AsWritten;
        } else if (atLiteral(ac)) {
            Cur probe = ac;
            readLiteral(probe);
            skipSpacing(probe);
            part.kind = probe.end() ? CallArgs::AsWritten : CallArgs::QuoteValue;
            if (part.kind == CallArgs::QuoteValue) part.join = plans_->joinOf(part.text);
            std::string_view inner;
            part.plainText = part.kind == CallArgs::AsWritten && plainLiteral(part.text, inner);
        } else if (ac.peek() == '(') {
            part.kind = CallArgs::QuoteValue;
            part.join = plans_->joinOf(part.text);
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
                        part.fast = plans_->compiled(part.text, true);
                        break;
                    }
                if (!part.fast) part.join = plans_->joinOf(part.text);
                if (!part.fast && !part.join) readLeadingCall(part);
            }
        }
        out->parts.push_back(std::move(part));
    }
    return out;
}

// An argument that begins with a call ("SQRT(I)", "何文字目(S,「x」)-1", the
// name written right before its "("), with nothing after it or a calculation
// going on from it: the call's name and arguments, and the rest, are read
// now, once.
void Interp::readLeadingCall(CallArgs::Part& part) {
    Cur c{part.text.data(), part.text.data() + part.text.size()};
    std::string name = readWord(c);
    if (name.empty() || c.peek() != '(') return;
    const char* open = c.at;
    try {
        QuietLog quiet(*this);  // (a fault in it is reported when it is called)
        readGroup(c);
        const char* close = c.at;
        skipSpacing(c);
        // (after the call: nothing, or an operator that makes the value's text the
        // first term of a calculation; "&" joins, which is read its own way)
        if (!c.end()) {
            const unsigned char ch = c.peek();
            if ((ch == '&' && c.ahead(1) != '&') || !isOperatorChar(ch)) return;
        }
        Cur g{open, close};
        part.callArgs = readCallArgs(g);
        part.callGroup.assign(open, close);
        part.callRest.assign(c.at, c.stop);
    } catch (const EPola&) {
        return;
    }
    part.callName = std::move(name);
    part.callSym = words.symbol(part.callName);
}

std::string Interp::pushedArgument(const CallArgs::Part& part, bool* digits, long long* whole,
                                   bool* text) {
    const auto quoted = [&](std::string v) { return pushedText(std::move(v), text); };
    switch (part.kind) {
        case CallArgs::AsWritten:
            // (a literal with nothing to expand evaluates to its inside, which
            // binding leaves whole: it ends with its quote)
            if (part.plainText && text && fastPaths) {
                *text = true;
                return part.text.substr(1, part.text.size() - 2);
            }
            return part.text;
        case CallArgs::QuoteValue:
        case CallArgs::Value:
            if (std::string v; part.join && plans_->joinPieces(*part.join, v)) {
                setMark(lastType_, 's');
                return quoted(std::move(v));
            }
            if (part.kind == CallArgs::QuoteValue) return quoted(evaluate(part.text));
            break;
    }
    if (FastValue fv; part.fast && plans_->runCompiled(*part.fast, true, fv))
        return pushedValue(fv, digits, whole, text);
    if (part.callSym && fastPaths) {
        // what evaluating the argument does, the call's arguments read once: the
        // call's value, then a calculation with its text as the first term
        THashNode* f = words.find(part.callSym, true);
        if (f && (f->kind == kCommand || f->kind == kLabel || f->kind == kDllFunction)) {
            Cur g{part.callGroup.data(), part.callGroup.data() + part.callGroup.size()};
            std::string v = callFunction(f, part.callName, g, part.callArgs.get());
            if (!part.callRest.empty()) {
                std::string expr = lastType_ == "s" ? quote(v) : (v.empty() ? "``" : std::move(v));
                expr += part.callRest;
                v = calculate(expr, false);
            }
            return pushedComputed(std::move(v), text);
        }
    }
    return pushedComputed(evaluate(part.text), text);
}

std::string Interp::pushedValue(FastValue& fv, bool* digits, long long* whole, bool* text) {
    if (fv.isNum) {
        setMark(lastType_, 'e');
        // (digits: what the number is written as below 10^15)
        if (digits && fv.isInt && fv.inum >= 0 && fv.inum < 1000000000000000LL &&
            static_cast<long double>(fv.inum) == fv.number()) {
            *digits = true;
            *whole = fv.inum;
            return {};
        }
        return numToStr(fv.number());
    }
    setMark(lastType_, 's');
    return pushedText(std::move(fv.text), text);
}

// (An element is of type "e" when it begins with a digit, but "1,a" would
// read back as 1: only a number's text is pushed as it stands.)
std::string Interp::pushedComputed(std::string v, bool* text) {
    if (lastType_ == "s" || !(v.empty() || numberText(v, true)))
        return pushedText(std::move(v), text);
    return v;
}

// text: the caller takes a text value as it is (what its quoted form, pushed
// and evaluated, gives back) instead of the quoted form.
std::string Interp::pushedText(std::string v, bool* text) {
    if (!text || !quotesRaw(v)) return quote(v);
    *text = true;
    return v;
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
    // A text is taken as it is: its raw quoted form keeps no particle and
    // evaluates back to the text (a test checks that round trip on random values).
    std::string pushed[4];
    long long whole[4];
    bool digits[4] = {};
    bool text[4] = {};
    for (size_t i = 0; i < k; ++i)
        pushed[i] = pushedArgument(known.parts[i], &digits[i], &whole[i], &text[i]);
    itOmitted = false;
    callArguments.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // (binding runs nothing: each may be bound and read in turn)
        if (i >= k)
            callArguments[i].clear();
        else
            readPushed(pushed[i], digits[i], whole[i], text[i], ps[i], callArguments[i]);
    }
    return true;
}

void Interp::readPushed(std::string& pushed, bool digits, long long whole, bool text,
                        std::string_view particle, std::string& to) {
    if (digits) {
        setMark(lastType_, 'e');
        to.clear();
        appendInteger(to, whole);
    } else if (text) {
        setMark(lastType_, 's');
        if (&to != &pushed) to = std::move(pushed);
    } else {
        if (size_t m = matchParticle(pushed, particle)) pushed.resize(pushed.size() - m);
        to = evaluate(pushed);
    }
}

// What a command given values set, as the caller of a general call takes it
// from それ (which the general call gives back afterwards).
std::string Interp::valueCallResult(CommandCall::Result& r, WholeResult* whole) {
    std::string result;
    if (!r.set) {
        // (a handler that sets nothing leaves それ as the caller's)
        long long integer;
        if (whole && vSore->numberOnly() && vSore->typeMark == "e" && vSore->getInteger(integer)) {
            whole->given = true;
            whole->value = integer;
        } else {
            result = vSore->getValue();
        }
        lastType_ = vSore->typeMark;
        return result;
    }
    lastType_ = r.mark;
    if (r.number) {
        long double back;
        if (whole && readBackNumber(r.num, back)) {
            whole->given = whole->fraction = true;
            whole->number = back;
        } else {
            result = numToStr(r.num);
        }
    } else if (!r.integer) {
        result = std::move(r.text);
    } else if (whole) {
        whole->given = true;
        whole->value = r.value;
    } else {
        appendInteger(result, r.value);
    }
    return result;
}

std::string Interp::callFunction(THashNode* w, std::string_view name, Cur& c, const CallArgs* known,
                                 WholeResult* whole) {
    if (!(w->kind == kCommand || w->kind == kLabel || w->kind == kDllFunction)) {
        args.push(std::string(name));
        return {};
    }
    if (c.peek() != '(')
        raise(format("関数\"%s\"の呼び出しで、引数の()は、すぐ後ろに書いてください。", {name}));
    // The arguments of a call in the program's own text are read once.
    std::shared_ptr<CallArgs> held;
    if (!known) {
        held = plans_->callArgumentsAt(c);
        if (!held) {
            const char* at = c.at;
            held = readCallArgs(c);
            c.at = at;
        }
        known = held.get();
    }
    c.at += known->length;
    if (CommandCall::Result r; w->kind == kCommand && plans_->callWithValues(w, name, *known, r))
        return valueCallResult(r, whole);
    const bool ready = w->kind == kLabel && fastPaths && labelArgumentsDirect(w, *known);
    if (!ready)
        for (const CallArgs::Part& part : known->parts) args.push(pushedArgument(part));
    // それ is promised back to the caller: its value is moved aside only if the
    // function changes it (see THashNode::Promise)
    THashNode::Held savedValue;
    THashNode::Promise promise{vSore, &savedValue, false, THashNode::promised};
    struct Promising {
        THashNode::Promise& p;
        bool on;
        void end() {
            if (on) THashNode::promised = p.outer;
            on = false;
        }
        ~Promising() { end(); }
    } promising{promise, vSore != nullptr};
    if (vSore) THashNode::promised = &promise;
    std::string savedType = vSore ? vSore->typeMark : std::string();
    bool savedForm = callForm;
    callForm = true;
    try {
        if (w->kind == kCommand) {
            bindingArgs_ = known;
            callCommand(w, name);
        } else if (w->kind == kLabel) {
            if (!(ready && plans_->runWholeCall(w))) labelCallNested(w, name, ready);
        } else {
            callDeclaredFunction(*this, w);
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
        // (unchanged, the value is still the caller's: the result is a copy of it)
        result = promise.kept ? vSore->takeValue() : vSore->getValue();
    }
    if (vSore) {
        lastType_ = vSore->typeMark;
        if (promise.kept) vSore->restoreValue(std::move(savedValue));
        vSore->typeMark = std::move(savedType);
        // (only now: taking the result and giving the value back are changes
        // the promise of a call around this one must not keep)
        promising.end();
    } else {
        lastType_.clear();
    }
    return result;
}

}  // namespace pola
