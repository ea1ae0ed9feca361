// The executor's side of a command call: what a handler asks of its call
// (core/command.h), answered from the interpreter.
#include "core/command.h"

#include <cmath>

#include "core/host_services.h"
#include "core/interp.h"

namespace pola {

const char* typeMarkOf(ValueType t) {
    switch (t) {
        case ValueType::Number:
            return "e";
        case ValueType::Hash:
            return "hs";
        case ValueType::Text:
            break;
    }
    return "s";
}

ValueType valueTypeOf(std::string_view mark) {
    if (mark == "e") return ValueType::Number;
    if (mark == "hs") return ValueType::Hash;
    return ValueType::Text;
}

CommandCall::CommandCall(Interp& in, size_t count) : in_(in), count_(count) {
    auto& items = in.args.items();
    if (count > kMaxArguments || count > items.size()) argumentError();
    const size_t base = items.size() - count;
    for (size_t i = 0; i < count; ++i) args_[i] = std::move(items[base + i]);
    items.resize(base);
}

CommandCall::~CommandCall() = default;

const std::string& CommandCall::raw(size_t i) const {
    static const std::string none;
    return i < count_ ? args_[i] : none;
}

bool CommandCall::omitted(size_t i) const {
    return i == 0 && in_.itOmitted;
}

std::string CommandCall::text(size_t i) {
    return in_.evaluate(raw(i));
}

std::string CommandCall::text(size_t i, ValueType& type) {
    std::string v = in_.evaluate(raw(i));
    type = valueTypeOf(in_.lastType());
    return v;
}

std::string_view CommandCall::textView(size_t i, std::string& holder) {
    return in_.valueView(raw(i), holder);
}

long double CommandCall::number(size_t i) {
    return toNumber(text(i));
}

long long CommandCall::integer(size_t i) {
    return truncToInt64(number(i));
}

THashNode* CommandCall::variable(size_t i) {
    const std::string& r = raw(i);
    THashNode* w = r.empty() ? nullptr : in_.find(r);
    return w && w->kind == kVariable ? w : nullptr;
}

void CommandCall::writeBack(size_t i, std::string value, ValueType type) {
    THashNode* w = variable(i);
    if (!w || w == in_.vSore) return;
    in_.assignVariable(w, std::move(value), typeMarkOf(type));
}

THashNode* CommandCall::word(size_t i, bool create) {
    return in_.wordNamed(raw(i), create);
}

void CommandCall::setText(std::string value) {
    in_.setResult(std::move(value), "s");
}

void CommandCall::copyText(std::string_view value) {
    in_.copyTextResult(value);
}

void CommandCall::setNumber(long double value) {
    if (wholeNumber(value)) return in_.setResultInteger(static_cast<long long>(value));
    in_.setResult(numToStr(value), "e");
}

void CommandCall::setInteger(long long value) {
    in_.setResultInteger(value);
}

void CommandCall::setTruth(bool value) {
    in_.setResult(value ? "1" : "0", "e");
}

void CommandCall::setResult(std::string value, ValueType type) {
    in_.setResult(std::move(value), typeMarkOf(type));
}

std::string_view CommandCall::name() const {
    return in_.commandName();
}

void CommandCall::argumentError(std::string_view detail) {
    in_.argumentError(detail);
}

THashNode* CommandCall::find(std::string_view name) {
    return in_.find(name);
}

THashNode* CommandCall::newVariable(std::string_view name) {
    return in_.newGlobalVariable(name);
}

std::string CommandCall::valueOf(THashNode* w, ValueType* type) {
    ValueType t = valueTypeOf(w->typeMark);
    std::string v;
    if (w->kind == kHashWord && w->hash) {
        v = w->hash->entriesText();
        t = ValueType::Hash;
    } else if (w->kind == kPart) {
        std::string mark = "s";
        v = in_.host->partValue(w, mark);
        t = valueTypeOf(mark);
    } else {
        v = w->getValue();
    }
    if (type) *type = t;
    return v;
}

void CommandCall::assign(THashNode* w, std::string value, ValueType type) {
    if (w->kind == kPart) return in_.host->setPartValue(w, value);
    in_.assignVariable(w, std::move(value), typeMarkOf(type));
}

bool CommandCall::appendTextAsResult(THashNode* w, std::string_view piece) {
    if (w->kind != kVariable || w->locked || w->hash) return false;
    in_.setLastType("s");
    if (!in_.vSore) {
        w->appendValue(piece);
    } else {
        w->appendAndMirror(piece, *in_.vSore, in_.soreMirrors == w);
        in_.soreMirrors = w;
        in_.vSore->typeMark = "s";
    }
    w->typeMark = "s";
    return true;
}

std::string CommandCall::evaluate(std::string_view text) {
    return in_.evaluate(text);
}

std::string CommandCall::systemVariable(std::string_view name) {
    THashNode* w = in_.find(name);
    return w ? w->getValue() : std::string();
}

void CommandCall::stopRunning() {
    in_.control.clearFrame();
    in_.current = Pos{};
}

Backend& CommandCall::backend() {
    return *in_.backend;
}

HostServices& CommandCall::host() {
    return *in_.host;
}

DrawingPlace& CommandCall::place() {
    return in_.place.settled();
}

DrawingPlace& CommandCall::placeOwing() {
    return in_.place;
}

bool CommandCall::stopRequested() const {
    return in_.stopRequested;
}

}  // namespace pola
