// The seam of what the executor remembers (see plans.h): the hooks the
// general path calls, what each remembers and where it looks it up. Running a
// remembered step is plan_steps.cpp; compiled expressions fastexpr.cpp; whole
// functions and loops whole.cpp.
#include "core/plans.h"

#include <cstring>

#include "core/exec_reading.h"
#include "core/fastexpr.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

Plans::Plans(Interp& in) : in_(in) {}

Plans::~Plans() = default;

void Plans::clear() {
    clearStepPlans();
    callPlans_.clear();
    clearIfPlans();
    scopePlans_.clear();
    blockPlans_.clear();
    compiledForms_.reset();
    templates_.clear();
    wholeFunctions_.reset();
    wholeLoops_.clear();
    clearLabelEntries();
}

void Plans::keepStepPlan(StepPlan&& plan) {
    StepPlan& kept = stepPlans_[stepStart_];
    kept = std::move(plan);
    stepSlots_[slotOf(stepStart_)] = StepSlot{stepStart_, &kept, {}};
}

void Plans::clearSentencePlans() {
    ++sentencePlansCleared_;
    sentencePlans_.clear();
    for (auto& s : sentenceSlots_) s = SentenceSlot{};
}

void Plans::clearStepPlans() {
    memberPlans_.clear();
    clearSentencePlans();
    sentencePushes_.clear();
    pushesOnly_ = false;
    stepPlans_.clear();
    for (auto& s : stepSlots_) s = StepSlot{};
}

// ------------------------------------------------------------------ at a step

// Whether what was read from the step's start to end may be remembered: read
// with the remembered forms on, in the program's own text, on one line.
bool Plans::rememberable(const char* end) const {
    const Interp& in = in_;
    if (!in.fastPaths || !stepStart_ || end <= stepStart_ || !in.isProgramText(in.current.text))
        return false;
    const size_t n = static_cast<size_t>(end - stepStart_);
    return !std::memchr(stepStart_, '\r', n) && !std::memchr(stepStart_, '\n', n);
}

void Plans::rememberPush(const std::string& word, const Cur& c, bool unlessFunction) {
    Interp& in = in_;
    if (!rememberable(c.at)) return;
    if (stepPlans_.size() > 50000) clearStepPlans();
    StepPlan plan;
    plan.place = PlanPlace::of(in.current);
    plan.target = word;
    if (unlessFunction) plan.unlessFunction = in.words.symbol(word);
    plan.after = c.at;
    plan.push = true;
    plan.atEnd = c.end();
    keepStepPlan(std::move(plan));
}

// (a statement that begins with もし is remembered as one: only the step reads
// a plain word with nothing pushed)
void Plans::rememberMoshi() {
    Interp& in = in_;
    if (!in.fastPaths || !in.isProgramText(in.current.text)) return;
    if (stepPlans_.size() > 50000) clearStepPlans();
    StepPlan plan;
    plan.place = PlanPlace::of(in.current);
    plan.after = in.current.at;
    plan.moshi = true;
    keepStepPlan(std::move(plan));
}

// The same text at the same place is the same statement: what it reads is
// remembered, so the next round goes straight to the assignment.
void Plans::rememberAssignment(const std::string& t, const std::string& rest) {
    Interp& in = in_;
    if (!rememberable(in.current.at)) return;
    if (stepPlans_.size() > 50000) clearStepPlans();
    StepPlan plan;
    plan.place = PlanPlace::of(in.current);
    plan.target = t;
    plan.rest = rest;
    plan.after = in.current.at;
    if (t.find('#') == std::string::npos) {
        plan.expr = compiled(rest, true);
        plan.exprReenters = plan.expr && reenters(*plan.expr);
        if (!plan.expr) plan.append = readAppend(t, rest);
        if (!plan.expr && !plan.append) {
            // a lone function call
            Cur r{rest.data(), rest.data() + rest.size()};
            skipSpacing(r);
            std::string name = readWord(r);
            if (!name.empty() && r.peek() == '(') {
                Cur g = r;
                try {
                    auto callArgs = in.readCallArgs(g);
                    Cur after = g;
                    skipSpacing(after);
                    if (after.end()) {
                        plan.callSym = in.words.symbol(name);
                        plan.callName = std::move(name);
                        plan.callGroup.assign(r.at, g.at);
                        plan.callArgs = std::move(callArgs);
                    }
                } catch (const std::exception&) {
                }
            }
        }
        if (!plan.expr && !plan.append && !plan.callArgs)
            plan.copySym = in.plainWordSymbol(rest);  // "A=B"
        if (!plan.expr && !plan.append && !plan.callArgs && !plan.copySym) {
            // "A=1", "A=「x」": what evaluating the value gives is fixed
            std::string_view inner;
            const bool digits =
                !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
            if (digits || plainLiteral(rest, inner)) {
                plan.constant = true;
                plan.constantMark = digits ? 'e' : 's';
                plan.constantText.assign(digits ? std::string_view(rest) : inner);
            }
        }
        if (!plan.expr && !plan.append && !plan.callArgs && !plan.copySym && !plan.constant)
            plan.valueElement = loneElement(rest);  // "A=B#I"
        if (!plan.expr && !plan.append && !plan.callArgs && !plan.copySym && !plan.constant &&
            !plan.valueElement)
            plan.join = readJoin(t, rest);  // "A=B&「x」"
        if (plan.expr || plan.append || plan.callArgs || plan.copySym || plan.constant ||
            plan.valueElement || plan.join)
            plan.sym = in.words.symbol(t);
    } else {
        plan.element = readElementTarget(t);
        if (plan.element) {
            plan.expr = compiled(rest, true);
            plan.exprReenters = plan.expr && reenters(*plan.expr);
            if (!plan.expr) plan.valueElement = loneElement(rest);
        }
    }
    if (plan.expr || plan.append || plan.callArgs || plan.copySym || plan.constant ||
        plan.valueElement || plan.join) {
        // a line break right after the statement is crossed with it
        Cur after = in.cursor();
        skipSpacing(after);
        if (after.peek() == '\r' || after.peek() == '\n') {
            plan.lineAfter = crossLineBreak(after);
            plan.nextLine = after.at;
        }
    }
    keepStepPlan(std::move(plan));
}

// The compiled inside of a text that is one parenthesised group and nothing
// else, which evaluating it calculates (null: not such a text).
std::shared_ptr<FastExpr> Plans::wholeGroup(const std::string& text) {
    Cur c{text.data(), text.data() + text.size()};
    skipSpacing(c);
    if (c.peek() != '(') return nullptr;
    std::string inside;
    try {
        inside = readGroup(c);
    } catch (const std::exception&) {
        return nullptr;
    }
    skipSpacing(c);
    return c.end() ? compiled(inside, false) : nullptr;
}

// An element target's owner and indexes (null when it is no plain word with
// one or two indexes).
std::shared_ptr<ElementTarget> Plans::readElementTarget(const std::string& t) {
    const size_t hashAt = elementHashAt(t);
    if (hashAt == std::string::npos) return nullptr;
    auto target = std::make_shared<ElementTarget>();
    target->written = t;
    std::string idx[2];
    target->two = Interp::splitElementTarget(t, hashAt, target->name, idx[0], idx[1]);
    if (!in_.plainWordSymbol(target->name)) return nullptr;
    target->owner = in_.words.symbol(target->name);
    for (int k = 0; k < (target->two ? 2 : 1); ++k) {
        ElementIndex& ix = target->index[k];
        const std::string& text = idx[k];
        ix.text = text;
        // (as evaluating the index text reads it: digits as written, a plain
        // variable's value, a simple expression, or else the general way)
        bool digits = !text.empty() && text.size() <= 18;
        for (unsigned char ch : text)
            if (!isDigitC(ch)) digits = false;
        if (digits) {
            ix.kind = ElementIndex::Whole;
            ix.value = asIntegerOr(text, -1);
        } else if (TSymbol* sym = in_.plainWordSymbol(text)) {
            ix.kind = ElementIndex::Word;
            ix.sym = sym;
        } else if ((ix.expr = compiled(text, true)) && !reenters(*ix.expr)) {
            ix.kind = ElementIndex::Expr;
            ix.argument = true;
        } else if ((ix.expr = wholeGroup(text)) && !reenters(*ix.expr)) {
            ix.kind = ElementIndex::Expr;  // "(J+1)": its inside, calculated
        } else {
            ix.expr = nullptr;
            ix.kind = ElementIndex::Text;
        }
    }
    return target;
}

// The pieces of "A=A&…" when each is a number, a literal without expressions
// or a plain word (read as appendInPlace reads them); null otherwise.
std::shared_ptr<std::vector<Plans::StepPlan::Piece>> Plans::readAppend(const std::string& t,
                                                                       const std::string& rest) {
    Cur c{rest.data(), rest.data() + rest.size()};
    if (!appendChainStart(c, t)) return nullptr;
    auto pieces = std::make_shared<std::vector<StepPlan::Piece>>();
    return readPieces(c, false, *pieces) ? pieces : nullptr;
}

// The pieces of "A=B&「x」&…" (a value of two or more pieces joined, each one
// readAppend takes; not an append to A itself, which appends in place).
std::shared_ptr<std::vector<Plans::StepPlan::Piece>> Plans::readJoin(const std::string& t,
                                                                     const std::string& rest) {
    Cur c{rest.data(), rest.data() + rest.size()};
    {
        Cur probe = c;
        if (appendChainStart(probe, t)) return nullptr;
    }
    skipSpacing(c);
    if (c.end()) return nullptr;
    auto pieces = std::make_shared<std::vector<StepPlan::Piece>>();
    return readPieces(c, true, *pieces) && pieces->size() >= 2 ? pieces : nullptr;
}

std::shared_ptr<const std::vector<JoinPiece>> Plans::joinOf(const std::string& text) {
    if (!in_.fastPaths) return nullptr;
    return readJoin(std::string(), text);
}

namespace {
// Whether working out a call's arguments runs no code: each is as written (a
// literal, a number, a name), a calculation that calls nothing, or pieces
// joined (which call nothing).
bool argumentsRunNoCode(const CallArgs& args) {
    for (const CallArgs::Part& p : args.parts) {
        if (p.kind == CallArgs::AsWritten || p.join) continue;
        if (p.kind == CallArgs::Value && p.fast && !Plans::reenters(*p.fast)) continue;
        return false;
    }
    return true;
}
}  // namespace

// Reads the pieces of a chain joined by "&" to its end (first: the cursor is
// at the first piece, not at an "&"); false when a piece is not one a plan takes.
bool Plans::readPieces(Cur& c, bool first, std::vector<StepPlan::Piece>& out) {
    auto* pieces = &out;
    try {
        for (int at; (at = first ? 1 : nextAppendPiece(c)) != 0;) {
            first = false;
            if (at < 0) return false;
            unsigned char ch = c.peek();
            StepPlan::Piece piece;
            if (ch == '(') {
                std::string inside = readGroup(c);
                std::vector<std::string> words;
                if (!plainGroupWords(inside, words)) return false;
                for (const std::string& word : words) piece.groupWords.push_back(in_.words.symbol(word));
                piece.code = compiled(inside, false);
                piece.text = std::move(inside);
                piece.group = true;
            } else if (atLiteral(c)) {
                const char* from = c.at;
                std::string lit = readLiteral(c);
                // expressions inside make the literal's text change (0x7B may be a trail byte: no
                // matter)
                if (std::memchr(from, '{', static_cast<size_t>(c.at - from)) ||
                    lit.find("｛") != std::string::npos)
                    return false;
                piece.text = in_.expandLiteral(lit);
            } else if (ch == '$' || isDigitC(ch)) {
                piece.text = readNumber(c);
            } else {
                if (!(isLead(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      ch == '_'))
                    return false;
                const char* from = c.at;
                piece.text = readWord(c);
                if (piece.text.empty() || endsWithChar(piece.text, "の")) return false;
                if (c.peek() == '(') {
                    piece.callArgs = in_.readCallArgs(c);
                    if (!argumentsRunNoCode(*piece.callArgs)) return false;
                    piece.sym = in_.words.symbol(piece.text);
                    pieces->push_back(std::move(piece));
                    continue;
                }
                Cur probe = c;
                skipBlanks(probe);
                if (probe.peek() == '#') {
                    // an element read: the term is read again each time, its words checked
                    std::vector<std::string> words{piece.text};
                    if (!plainElementIndexes(c, words)) return false;
                    for (const std::string& word : words)
                        piece.groupWords.push_back(in_.words.symbol(word));
                    piece.text.assign(from, c.at);
                    piece.term = true;
                    piece.code = loneElement(piece.text);
                } else {
                    piece.sym = in_.words.symbol(piece.text);
                }
            }
            pieces->push_back(std::move(piece));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// "Hの、「key」は、value" whose text allows it: the literal, the owner and the
// value's text are remembered at the literal's place.
void Plans::rememberMember(const std::string& lit, const Cur& afterLiteral) {
    Interp& in = in_;
    if (!in.fastPaths || in.args.size() != 1 || !in.isProgramText(in.current.text)) return;
    const std::string& owner = in.args.items().back();
    if (owner.size() <= 2 || !endsWithChar(owner, "の") || owner == "その") return;
    Cur c = afterLiteral;
    skipBlanks(c);
    if (c.peek() == '&') return;
    if (readWord(c) != "は") return;
    const char* particleEnd = c.at;
    skipSpacing(c);
    if (c.peek() == '=' || c.peek() == '&') return;
    std::string raw;
    try {
        raw = in.readStatementRest(c);
    } catch (const std::exception&) {
        return;
    }
    if (!rememberable(c.at)) return;  // (continued over a line break)
    MemberPlan plan;
    plan.place = PlanPlace::of(in.current);
    plan.lit = lit;
    plan.particleEnd = particleEnd;
    plan.owner = owner;
    plan.ownerSym = in.words.symbol(std::string_view(owner).substr(0, owner.size() - 2));
    plan.raw = trimSpacing(raw);
    plan.rawSym = in.plainWordSymbol(plan.raw);
    plan.after = c.at;
    if (memberPlans_.size() > 50000) memberPlans_.clear();
    memberPlans_[stepStart_] = std::move(plan);
}

void Plans::rememberMemberAssignment(const std::string& owner, const std::string& key,
                                     const char* particleEnd, const std::string& raw,
                                     const char* after) {
    Interp& in = in_;
    if (!rememberable(after)) return;
    if (key.empty() || key.find('#') != std::string::npos || endsWithChar(key, "の") ||
        !in.plainWordSymbol(key))
        return;
    if (stepPlans_.size() > 50000) clearStepPlans();
    StepPlan plan;
    plan.place = PlanPlace::of(in.current);
    plan.target = key;
    plan.rest = raw;
    plan.after = after;
    auto m = std::make_shared<MemberTarget>();
    m->owner = owner;
    m->ownerSym = in.words.symbol(std::string_view(owner).substr(0, owner.size() - 2));
    m->keyWord = key;
    m->keySym = in.words.symbol(key);
    m->raw = raw;
    m->digits = !raw.empty() && raw.find_first_not_of("0123456789") == std::string::npos;
    m->particleEnd = particleEnd;
    plan.member = std::move(m);
    plan.expr = compiled(raw, true);
    plan.exprReenters = plan.expr && reenters(*plan.expr);
    keepStepPlan(std::move(plan));
}

void Plans::sentenceEnds(const char* at) {
    Interp& in = in_;
    if (!(pushesOnlyBeforeStep_ && sentencePushes_.size() == in.args.size() && !in.stepMode))
        return;
    keepSentence(at, nullptr);
}

void Plans::sentenceEndsAtOnce(const std::string& verb) {
    Interp& in = in_;
    if (!(pushesOnlyBeforeStep_ && sentencePushes_.size() == in.args.size() && !in.stepMode &&
          !sentencePushes_.empty()))
        return;
    // the step read the word alone, and the command reads on from where it stopped
    const char* text = in.current.text ? in.current.text->data() : nullptr;
    if (!text || stepStart_ < text || stepStart_ > in.current.at) return;
    Cur c{stepStart_, in.current.stop};
    skipSpacing(c);
    if (readWord(c) != verb) return;
    skipSpacing(c);
    if (c.at != in.current.at) return;
    keepSentence(in.current.at, &verb);
}

void Plans::keepSentence(const char* dispatchAt, const std::string* atOnce) {
    Interp& in = in_;
    if (sentencePlans_.size() > 50000) clearSentencePlans();
    SentencePlan plan;
    plan.place = PlanPlace::of(in.current);
    for (const StepPlan* p : sentencePushes_) {
        plan.words.push_back(p->target);
        if (p->unlessFunction) plan.unlessFunctions.push_back(p->unlessFunction);
    }
    if (atOnce) plan.words.push_back(*atOnce);
    plan.verb = in.words.symbol(plan.words.back());
    plan.dispatchAt = dispatchAt;
    plan.atOnce = atOnce != nullptr;
    SentencePlan& kept = sentencePlans_[sentenceStart_];
    kept = std::move(plan);
    sentenceSlots_[slotOf(sentenceStart_)] = SentenceSlot{sentenceStart_, &kept};
}

// ------------------------------------------------------------------ at binding

// (binding depends only on the particles and the words)
bool Plans::bindAsBefore(const Particles& ps) {
    Interp& in = in_;
    const SentencePlan* sentence = sentenceDispatched_;
    sentenceDispatched_ = nullptr;
    sentenceBeingBound_ = nullptr;
    if (!sentence || in.callForm) return false;
    const auto& st = in.args.items();
    if (st.size() + 1 != sentence->words.size()) return false;
    for (size_t i = 0; i < st.size(); ++i)
        if (st[i] != sentence->words[i]) return false;
    if (sentence->boundFor == &ps) {
        in.args.items() = sentence->bound;
        in.itOmitted = sentence->boundItOmitted;
        return true;
    }
    sentenceBeingBound_ = sentence;
    return false;
}

void Plans::rememberBinding(const Particles& ps) {
    const SentencePlan* sentence = sentenceBeingBound_;
    sentenceBeingBound_ = nullptr;
    if (!sentence || in_.args.size() > 16) return;
    sentence->boundFor = &ps;
    sentence->bound = in_.args.items();
    sentence->boundItOmitted = in_.itOmitted;
    sentence->cache = BoundCache{};  // (what it knew was of the words bound before)
}

bool Plans::callBoundAsBefore(const CallArgs* known, const Particles& ps) const {
    return known && known->parts.size() == ps.size() && known->boundPlain == &ps;
}

void Plans::rememberCallBinding(const CallArgs* known, const Particles& ps, bool plain) {
    // (arguments pushed as written or quoted are the same texts next time)
    if (!plain || !known || known->parts.size() != ps.size()) return;
    for (const CallArgs::Part& part : known->parts)
        if (part.kind == CallArgs::Value) return;
    known->boundPlain = &ps;
}

// ------------------------------------------------------------------ at a call

std::shared_ptr<CallArgs> Plans::callArgumentsAt(const Cur& c) {
    Interp& in = in_;
    const TextPtr& t = in.current.text;
    if (!(in.fastPaths && t && c.at >= t->data() && c.at < t->data() + t->size() &&
          in.isProgramText(t)))
        return nullptr;
    auto it = callPlans_.find(c.at);
    if (it != callPlans_.end() && it->second.place.holds(in.current)) return it->second.args;
    Cur read = c;
    std::shared_ptr<CallArgs> args = in.readCallArgs(read);
    if (callPlans_.size() > 50000) callPlans_.clear();
    callPlans_[c.at] = CallPlan{PlanPlace::of(in.current), args};
    return args;
}

// ------------------------------------------------------------------ at a もし

const std::shared_ptr<IfChain>* Plans::ifChainHere() {
    if (!in_.fastPaths) return nullptr;
    const char* at = in_.current.at;
    IfSlot& slot = ifSlots_[slotOf(at)];
    if (slot.at != at || !slot.plan) {
        auto it = ifPlans_.find(at);
        if (it == ifPlans_.end()) return nullptr;
        slot = IfSlot{at, &it->second};
    }
    if (!slot.plan->place.holds(in_.current)) return nullptr;
    return &slot.plan->chain;
}

void Plans::clearIfPlans() {
    ifPlans_.clear();
    for (IfSlot& slot : ifSlots_) slot = IfSlot{};
}

void Plans::rememberIfChain(const char* at, std::shared_ptr<IfChain> chain) {
    if (!in_.fastPaths || !in_.isProgramText(in_.current.text)) return;
    if (ifPlans_.size() > 20000) clearIfPlans();
    ifPlans_[at] = IfPlan{PlanPlace::of(in_.current), std::move(chain)};
}

// ------------------------------------------------------------------ at a block

bool Plans::blockHere(Cur& c, Pos& body) {
    if (!in_.fastPaths || blockPlans_.empty() || c.stop != in_.current.end()) return false;
    auto it = blockPlans_.find(c.at);
    if (it == blockPlans_.end() || !it->second.place.holds(in_.current)) return false;
    const BlockPlan& b = it->second;
    body = Pos{in_.current.text, b.start, b.end};
    c.at = b.after;
    if (b.line >= 0) in_.lineNo = b.line;
    return true;
}

void Plans::rememberBlock(const char* from, const Cur& after, const Pos& body, int line) {
    Interp& in = in_;
    if (!in.fastPaths || after.stop != in.current.end() || body.text != in.current.text ||
        !in.isProgramText(in.current.text))
        return;
    if (blockPlans_.size() > 50000) blockPlans_.clear();
    blockPlans_[from] = BlockPlan{PlanPlace::of(in.current), body.at, body.stop, after.at, line};
}

// ------------------------------------------------------------------ at a ここから

const char* Plans::scopeEndAt(const Cur& c) const {
    if (!in_.fastPaths) return nullptr;
    auto it = scopePlans_.find(c.at);
    if (it == scopePlans_.end() || !it->second.place.holds(in_.current)) return nullptr;
    return it->second.end;
}

void Plans::rememberScopeEnds(const std::vector<std::pair<const char*, const char*>>& ends) {
    if (!in_.fastPaths || !in_.isProgramText(in_.current.text)) return;
    if (scopePlans_.size() + ends.size() > 50000) scopePlans_.clear();
    for (const auto& [from, to] : ends) scopePlans_[from] = ScopePlan{PlanPlace::of(in_.current), to};
}

// ------------------------------------------------------------------ at a loop's end

long double Plans::loopCondition(TRunControl& rec) {
    if (!rec.conditionRead) {
        rec.conditionCode = compiled(rec.condition, false);
        rec.conditionCallsOut = rec.conditionCode && reenters(*rec.conditionCode);
        rec.conditionRead = true;
    }
    if (rec.conditionCode && !rec.conditionCallsOut) {
        FastValue whole;
        if (runCompiled(*rec.conditionCode, false, whole) && whole.isInt &&
            whole.inum > -1000000000000000LL && whole.inum < 1000000000000000LL) {
            // a whole number worked out in registers: what calculateNumber gives
            // (from the integer: reading the extended number back stalls)
            in_.setLastTypeNumber();
            return static_cast<long double>(whole.inum);
        }
        return in_.calculateNumber(rec.condition, rec.conditionCode.get());
    }
    // the record may move meanwhile (a function in the condition runs loops)
    const std::string cond = rec.condition;
    std::shared_ptr<FastExpr> code = rec.conditionCode;
    return in_.calculateNumber(cond, code.get());
}

// ------------------------------------------------------------------ literals

std::shared_ptr<LiteralTemplate> Plans::templateOf(std::string_view text) {
    // (only literals with expressions: quoted values passed along are plain and
    // seldom the same twice)
    if (!(in_.fastPaths && text.size() < 256 && !text.empty() && text[0] != '`' &&
          (text.find('{') != std::string_view::npos || text.find("｛") != std::string_view::npos)))
        return nullptr;
    auto it = templates_.find(text);
    if (it != templates_.end()) return it->second;
    if (templates_.size() > 20000) templates_.clear();
    std::shared_ptr<LiteralTemplate> t = in_.readTemplate(text);
    templates_.emplace(std::string(text), t);
    return t;
}

std::shared_ptr<LiteralTemplate> Plans::lookUpOnce(KeptLiteral& kept, std::string_view text) {
    if (!kept.looked) {
        kept.looked = true;
        kept.tmpl = templateOf(text);
    }
    return kept.tmpl;
}

bool Plans::expandIfReadOnly(KeptLiteral& kept, std::string_view text, std::string& out) {
    if (!kept.looked) lookUpOnce(kept, text);
    const LiteralTemplate* t = kept.tmpl.get();
    if (!t) return false;
    for (const LiteralTemplate::Piece& p : t->pieces) {
        if (!p.expression) continue;
        const THashNode* w = p.word ? in_.words.lookup(p.word) : nullptr;
        if (!w || w->kind != kVariable) return false;
    }
    out = in_.expandTemplate(*t);
    return true;
}

std::string Plans::expand(KeptLiteral& kept, std::string_view text) {
    // (the template is looked up before anything runs: the kept literal may go meanwhile)
    if (std::shared_ptr<LiteralTemplate> t = lookUpOnce(kept, text)) return in_.expandTemplate(*t);
    return in_.expandLiteral(text);
}

}  // namespace pola
