// The executor's side of a command call: what a handler asks of its call
// (core/command.h), answered from the interpreter.
#include "core/command.h"

#include <cmath>

#include "core/host_services.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

// Maps a value type to the mark that words and それ keep; Text gives "s", and valueTypeOf below
// reads any mark other than "e" or "hs" back as Text, so the three types round-trip.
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

// Takes the last count values off the interpreter's argument stack, moving them into args_ and
// shrinking the stack so they are consumed; e.g. five items and count 2 give base 3, args_[0] from
// items[3], args_[1] from items[4], and a stack of three. The size check comes before base is
// computed, so base cannot wrap below zero.
CommandCall::CommandCall(Interp& in, size_t count) : in_(in), count_(count) {
    auto& items = in.args.items();
    if (count > kMaxArguments || count > items.size()) argumentError();
    const size_t base = items.size() - count;
    for (size_t i = 0; i < count; ++i) args_[i] = std::move(items[base + i]);
    items.resize(base);
}

// Nothing is pushed here: each argument comes from given, results go to out instead of それ, and
// args_ starts empty and is filled only as texts are asked for.
CommandCall::CommandCall(Interp& in, const GivenValue* given, size_t count, Result& out)
    : in_(in), count_(count), given_(given), result_(&out) {
    if (count > kMaxArguments) argumentError();
}

CommandCall::~CommandCall() = default;

// A given value's text (a number's written the first time it is asked for).
std::string_view CommandCall::givenText(size_t i) const {
    // An empty args_[i] means the number's text is not yet written, so each number is formatted at
    // most once per call.
    if (!given_[i].number) return given_[i].text;
    if (args_[i].empty()) args_[i] = numToStr(given_[i].num);
    return args_[i];
}

// Indexes past count_ give the shared empty string; a given text is quoted, so evaluating raw(i)
// returns that text.
const std::string& CommandCall::raw(size_t i) const {
    static const std::string none;
    if (i >= count_) return none;
    // (given a value, the argument is written as what reads back as it)
    if (given_ && args_[i].empty())
        args_[i] = given_[i].type == ValueType::Number ? std::string(givenText(i))
                                                       : Interp::quote(given_[i].text);
    return args_[i];
}

// Only the first argument of a pushed call can be omitted, and only as the interpreter's itOmitted
// flag says.
bool CommandCall::omitted(size_t i) const {
    return i == 0 && !given_ && in_.itOmitted;
}

std::string CommandCall::text(size_t i) {
    if (given_ && i < count_) return std::string(givenText(i));
    return in_.evaluate(raw(i));
}

// For a pushed argument the type is the evaluator's last type mark, read right after evaluating
// it.
std::string CommandCall::text(size_t i, ValueType& type) {
    if (given_ && i < count_) {
        type = given_[i].type;
        return std::string(givenText(i));
    }
    std::string v = in_.evaluate(raw(i));
    type = valueTypeOf(in_.lastType());
    return v;
}

std::string_view CommandCall::textView(size_t i, std::string& holder) {
    if (given_ && i < count_) return givenText(i);
    return in_.valueView(raw(i), holder);
}

// Returns the word only when text is the very buffer the word holds (same data pointer and size),
// so its kept marks and counts belong to it; short texts, fast paths off or an index past count_
// give null.
const THashNode* CommandCall::longTextHolder(size_t i, std::string_view text) {
    if (!in_.fastPaths || i >= count_ || text.size() < CharMarks::kLongText) return nullptr;
    const THashNode* w = given_ ? given_[i].word : variable(i);
    if (!w) return nullptr;
    // (what the word keeps is of the text it holds: the view must be that text)
    const std::string& held = w->getValue();
    return held.data() == text.data() && held.size() == text.size() ? w : nullptr;
}

const CharMarks* CommandCall::charMarks(size_t i, std::string_view text, bool make) {
    const THashNode* w = longTextHolder(i, text);
    return w ? w->charMarks(make) : nullptr;
}

// Without a holder the text is counted directly; with one, built marks are used if present, else
// the count the word keeps.
size_t CommandCall::charCount(size_t i, std::string_view text) {
    const THashNode* w = longTextHolder(i, text);
    if (!w) return pola::charCount(text);
    if (const CharMarks* marks = w->charMarks(false)) return pola::charCount(text, marks);
    return w->charCountKept();
}

bool CommandCall::keptLineCount(size_t i, std::string_view text, size_t& lines) {
    const THashNode* w = longTextHolder(i, text);
    return w && w->lineCountKept(lines);
}

long double CommandCall::number(size_t i) {
    if (given_ && i < count_) return given_[i].number ? given_[i].num : toNumber(given_[i].text);
    return toNumber(text(i));
}

long long CommandCall::integer(size_t i) {
    return truncToInt64(number(i));
}

// The argument's raw text is looked up as a name; an empty text or a word that is not a variable
// gives null.
THashNode* CommandCall::variable(size_t i) {
    const std::string& r = raw(i);
    THashNode* w = r.empty() ? nullptr : in_.find(r);
    return w && w->kind == kVariable ? w : nullptr;
}

// Nothing is written when the argument names no variable or names それ itself.
void CommandCall::writeBack(size_t i, std::string value, ValueType type) {
    THashNode* w = variable(i);
    if (!w || w == in_.vSore) return;
    in_.assignVariable(w, std::move(value), typeMarkOf(type));
}

THashNode* CommandCall::word(size_t i, bool create) {
    return in_.wordNamed(raw(i), create);
}

// Marks the result set, so valueCallResult takes it instead of それ, and clears the integer and
// number flags that would override the text.
void CommandCall::keep(std::string value, const char* mark) {
    result_->set = true;
    result_->integer = result_->number = false;
    result_->text = std::move(value);
    result_->mark = mark;
}

void CommandCall::setText(std::string value) {
    if (given_) return keep(std::move(value), "s");
    in_.setResult(std::move(value), "s");
}

void CommandCall::copyText(std::string_view value) {
    if (given_) return keep(std::string(value), "s");
    in_.copyTextResult(value);
}

// Whole values go through setInteger (3.0 becomes 3); with given values, 2.5 is kept as num with
// mark "e" and empty text.
void CommandCall::setNumber(long double value) {
    if (wholeNumber(value)) return setInteger(static_cast<long long>(value));
    if (given_) {
        keep({}, "e");
        result_->number = true;
        result_->num = value;
        return;
    }
    in_.setResult(numToStr(value), "e");
}

// With given values, magnitudes from 10^15 on are kept as decimal text, e.g. 1000000000000000 with
// mark "e"; -10^15 itself also takes the text path because of the <= test.
void CommandCall::setInteger(long long value) {
    if (given_) {
        // (as それ keeps it: a number from 10^15 on is kept as its text)
        if (value <= -1000000000000000LL || value >= 1000000000000000LL)
            return keep(std::to_string(value), "e");
        result_->set = result_->integer = true;
        result_->number = false;
        result_->value = value;
        result_->mark = "e";
        return;
    }
    in_.setResultInteger(value);
}

void CommandCall::setTruth(bool value) {
    if (given_) return keep(value ? "1" : "0", "e");
    in_.setResult(value ? "1" : "0", "e");
}

void CommandCall::setResult(std::string value, ValueType type) {
    if (given_) return keep(std::move(value), typeMarkOf(type));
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

// Hash words give their entries' text as Hash; parts ask the host, whose mark starts as "s" and
// may be changed; anything else gives the stored value and its own mark.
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

// Parts are set through the host, which is passed no type.
void CommandCall::assign(THashNode* w, std::string value, ValueType type) {
    if (w->kind == kPart) return in_.host->setPartValue(w, value);
    in_.assignVariable(w, std::move(value), typeMarkOf(type));
}

// Refuses anything but an unlocked variable without a hash; with それ present the piece is also
// mirrored into それ, passing whether それ already mirrors this word, and the word is recorded as the
// one それ mirrors.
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

// Clears the control frame and resets the current position, so nothing further runs.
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

// place() hands back the drawing place after settled(); placeOwing() hands back the place as it
// stands.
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
