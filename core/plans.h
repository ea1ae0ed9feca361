// What the executor remembers, behind one seam.
//
// Program texts never change after preprocessing, so what a statement, a
// sentence, a member assignment, a call's arguments or a もし chain was read
// as at a place is read there once and replayed; compiled expressions and
// literal templates are kept by their text; a label of whole-number arithmetic
// and a ループ of whole-number assignments are read once into forms that run
// without the general step. A plan is good for a place while the text and the
// end of the block it was read in are the running ones (PlanPlace::holds): the
// same bytes reached as part of another block are another statement.
//
// The general path asks here at a step, at a call, at a loop's end, at the
// branch a もし chose and at a sentence's end (to remember it); it neither
// builds nor reads a plan itself.
// Interp::fastPaths = false switches all of it off: everything is then read
// every time, the reference the tests compare with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/preprocess.h"
#include "core/registry.h"
#include "core/words.h"

namespace pola {

class Interp;
struct CallArgs;
struct FastExpr;
struct Step;
struct ElementIndex;
struct ElementTarget;
struct MemberTarget;
struct CompiledForms;
struct IfChain;
struct WholeFunction;
struct WholeLoop;
struct LabelEntry;

// Where a plan was read: the text and the end of the block it was read in.
struct PlanPlace {
    const std::string* text = nullptr;  // (plans are made for the program's own texts only,
                                        // which live as long as the program)
    const char* end = nullptr;
    static PlanPlace of(const Pos& p) { return PlanPlace{p.text.get(), p.stop}; }
    // The one rule: a plan is good where its text and block end are the running ones.
    bool holds(const Pos& running) const {
        return text == running.text.get() && end == running.stop;
    }
};

// What a compiled expression worked out.
struct FastValue {
    long double frac = 0;  // the number, when a number but not isInt
    long long inum = 0;    // the number, when isInt
    bool isNum = false;
    bool isInt = false;
    std::string text;  // when not a number
    // (an integer is not also kept in extended precision: storing and reading
    // that back costs more than the calculation)
    long double number() const { return isInt ? static_cast<long double>(inum) : frac; }
};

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

// A piece of a chain joined by "&" ("A&「x」&(I%3)"), read once.
struct JoinPiece {
    std::string text;        // a constant, the word's name, or a group's inside
    TSymbol* sym = nullptr;  // a word
    // a group calculated, or an element read again, each time: the words
    // in it (each must still be a plain variable or unknown)
    std::vector<TSymbol*> groupWords;
    bool group = false;
    bool term = false;
    // the group's calculation or the term's element read, compiled (null: read in full)
    std::shared_ptr<FastExpr> code;
    // "f(…)": a command's call whose arguments run no code, read once (what a
    // command that reads only its arguments' values gives is joined; any other
    // function is called the general way)
    std::shared_ptr<CallArgs> callArgs;
};

// A literal that stays where it is (in a plan): its template is looked up once.
struct KeptLiteral {
    bool looked = false;
    std::shared_ptr<LiteralTemplate> tmpl;  // (none: the literal is expanded the general way)
};

class Plans {
  public:
    using Particles = std::vector<std::string>;

    explicit Plans(Interp& in);
    ~Plans();
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
    // Forgets everything (a new program).
    void clear();

    // ---- at a step (both in plans_inline.h)
    // Runs the step at the running place as remembered there (a whole sentence,
    // a pushed word, an assignment and the remembered steps after it): true.
    // False when the step must be read.
    inline bool atStep();
    // The same at a step that begins with a literal (a member assignment).
    inline bool atLiteralStep();
    // What a step read in full turned out to be, remembered for its place (each
    // checks whether it may be: only in the program's own texts, on one line).
    void rememberPush(const std::string& word, const Cur& after, bool unlessFunction = false);
    void rememberMoshi();  // a statement that begins with もし
    void rememberAssignment(const std::string& target, const std::string& rest);
    void rememberMember(const std::string& literal, const Cur& afterLiteral);
    // "Hの、Kは、value" to a hash, K a plain word: owner is "Hの" as pushed,
    // particleEnd is after "は", the value's text raw ends at after.
    void rememberMemberAssignment(const std::string& owner, const std::string& key,
                                  const char* particleEnd, const std::string& raw,
                                  const char* after);
    // At a sentence's end (its line break at `at`, before it is dispatched): a
    // sentence made of remembered pushes only is remembered whole.
    void sentenceEnds(const char* at);
    // The same at a word that ends its sentence at once (繰り返す, 反復, ループ:
    // their blocks follow), read as the step being read, before it is pushed.
    void sentenceEndsAtOnce(const std::string& verb);

    // ---- at binding
    // A remembered sentence bound before to these particles, its words the same:
    // bound as it was (true). Otherwise the binding that follows is remembered
    // by rememberBinding.
    bool bindAsBefore(const Particles& ps);
    void rememberBinding(const Particles& ps);
    // A remembered call's arguments that lost no particle when bound to these
    // particles before: binding them again changes nothing (true).
    bool callBoundAsBefore(const CallArgs* known, const Particles& ps) const;
    void rememberCallBinding(const CallArgs* known, const Particles& ps, bool plain);

    // ---- at a call
    // The arguments of the call whose "(" is at c, read once per place in the
    // program's own texts (null elsewhere: the caller reads them).
    std::shared_ptr<CallArgs> callArgumentsAt(const Cur& c);
    // A label called from a calculation, its arguments in callArguments, run as
    // a whole when its body is whole-number arithmetic on its own locals; false,
    // with nothing done, when the general call must run.
    bool runWholeCall(THashNode* label);
    // A command called in a calculation with its arguments read (known): when
    // its handler reads only their values, it is given them and run, and what
    // it set comes into out instead of それ: true. False, with nothing run,
    // when the general call must run.
    bool callWithValues(THashNode* command, std::string_view name, const CallArgs& known,
                        CommandCall::Result& out);
    // Just before a called label's body runs (nothing pushed): the declarations
    // of locals and reads of arguments it opens with are done in one go, as
    // their statements would do them, and the run goes on after them. Nothing
    // is done when it does not open so, or the statements must run themselves.
    void enterLabel(THashNode* label);

    // ---- at a loop's end
    // The value of a ループ's condition (its compiled form kept on the record).
    long double loopCondition(TRunControl& rec);
    // A ループ or 繰り返す of whole-number assignments goes round in registers
    // from a round's end where it goes on; true when it ended there (false: the next
    // round runs the general way, after any rounds made here).
    bool loopRounds(TRunControl& rec);

    // ---- at a もし
    // The chain of conditions read before at the running place (null: none). It
    // stays in the plans until they change: code run meanwhile may drop it.
    const std::shared_ptr<IfChain>* ifChainHere();
    void rememberIfChain(const char* at, std::shared_ptr<IfChain> chain);
    // Whether the もし whose chain is about to be read is one a remembered
    // statement runs; asked once, as the chain begins (a もし that its
    // conditions run is another).
    bool claimBranch() {
        const bool claimed = moshiRunning_;
        moshiRunning_ = false;
        return claimed;
    }
    // The branch such a もし chose is left to the plans (true): once the command
    // is over, its remembered assignments run where they stand, and its block
    // is entered only when a step of another kind comes. False, with nothing
    // done: the caller enters the block.
    bool takeBranch(uint8_t kind, const Pos& body);

    // ---- at a block
    // The block that begins at c (a construct's body: "(…)" or the rest of the
    // statement), as read before in the running text: c moves after it, the
    // line is the one its reading left (true). False when not known.
    bool blockHere(Cur& c, Pos& body);
    void rememberBlock(const char* from, const Cur& after, const Pos& body, int line);

    // ---- at a ここから
    // Where the scope that begins at c ends (after its ここまで), found before in
    // the running block; null when not known (the caller scans).
    const char* scopeEndAt(const Cur& c) const;
    // The ends a scan found: the scope it was made for and those nested in it.
    void rememberScopeEnds(const std::vector<std::pair<const char*, const char*>>& ends);

    // ---- calculations and literals, kept by their text
    // The compiled form of a simple expression (null when it is not one).
    std::shared_ptr<FastExpr> compiled(std::string_view text, bool asArgument);
    // Whether running the expression may run other code (groups, calls).
    static bool reenters(const FastExpr& code);
    // Runs a compiled expression; false (nothing run) when the general path must.
    bool runCompiled(const FastExpr& code, bool asArgument, FastValue& out);
    // A calculation through its compiled form; false when the general path must run.
    bool calculateCompiled(std::string_view text, bool asArgument, std::string& result);
    // The same through a compiled form at hand.
    bool calculateWith(const FastExpr& code, bool asArgument, std::string& result);
    // The value of an element step and the mark it reads with; false when the
    // general path must read it (the owner or an index word is not a variable).
    bool elementText(const Step& s, std::string& out, char& mark);
    // The same without a copy where the table holds the text as it is: out
    // views the table, or the text written into held.
    bool elementRead(const Step& s, std::string& held, std::string_view& out);
    // A hash member step's key ("Hの 「k{I}」", "Hの K"); false when reading it
    // would run code (the general path reads it).
    bool memberKey(const Step& s, std::string& key);
    // An element index's value; false when the general path must work it out.
    bool indexValue(const ElementIndex& x, long long& out);
    // A text that is one element term ("A#I", "A#(J+1)#2") read once (null: not one).
    std::shared_ptr<FastExpr> loneElement(std::string_view text);
    // A value of two or more pieces joined by "&", read once (null: not one).
    std::shared_ptr<const std::vector<JoinPiece>> joinOf(const std::string& text);
    // The pieces' texts joined; false when one must be read the general way
    // (what was worked out runs no code).
    bool joinPieces(const std::vector<JoinPiece>& pieces, std::string& out);
    // The template of a literal with expressions, read once by its text (null:
    // none, or not kept).
    std::shared_ptr<LiteralTemplate> templateOf(std::string_view text);
    // The value of a literal kept in a plan (its template looked up the first
    // time); kept and text are read before anything runs.
    std::string expand(KeptLiteral& kept, std::string_view text);
    // The same when expanding it only reads variables (each expression in it is
    // a variable's name); false, with nothing done, otherwise.
    bool expandIfReadOnly(KeptLiteral& kept, std::string_view text, std::string& out);

  private:
    Interp& in_;

    // A line break crossed once at a place: where the crossing ended and the
    // line it began (-1: none).
    struct LineCrossing {
        PlanPlace place;
        const char* to = nullptr;
        int line = -1;
    };
    // Moves past the line break as crossed before; false when it was not
    // crossed from this text and block.
    bool replayCrossing(const LineCrossing& crossed);
    // Crosses the line break at c and moves there, remembering the crossing.
    void crossAndKeep(Cur& c, LineCrossing& keep);

    // A step by the place where it begins: a plain word pushed, or a plain
    // assignment (its target and the value's text).
    struct StepPlan {
        PlanPlace place;
        std::string target;  // the assignment's target, or the word pushed
        std::string rest;
        const char* after = nullptr;
        bool push = false;   // a plain word that is only pushed
        // … while this word names no function ("(" follows it: it would be called)
        TSymbol* unlessFunction = nullptr;
        bool atEnd = false;  // … at the end of its text (one more step follows)
        // A plain variable given a simple expression: both read once.
        TSymbol* sym = nullptr;
        std::shared_ptr<FastExpr> expr;
        bool exprReenters = false;  // (the expression calls out or reads a group)
        // the line break that ends the statement, crossed with it
        const char* nextLine = nullptr;
        int lineAfter = -1;
        // "A=A&…" over constants and plain words: the pieces, read once
        using Piece = JoinPiece;
        std::shared_ptr<std::vector<Piece>> append;
        // "A=B&「x」&…": the pieces of the value, read once
        std::shared_ptr<std::vector<Piece>> join;
        // "A=f(…)": the function's name and its arguments, read once
        std::string callName;
        TSymbol* callSym = nullptr;
        std::string callGroup;
        std::shared_ptr<CallArgs> callArgs;
        // "A=B": the variable whose value is taken
        TSymbol* copySym = nullptr;
        // "A=1", "A=「x」": a value that is its own text (digits, or a literal
        // with nothing to expand), and the mark evaluating it gives
        bool constant = false;
        char constantMark = 0;
        std::string constantText;
        // a statement that begins with もし (read as the sentence of that word alone)
        bool moshi = false;
        // "A#I=…": the element assigned
        std::shared_ptr<ElementTarget> element;
        // "…=A#I": the value is one element
        std::shared_ptr<FastExpr> valueElement;
        // "Hの、Kは、…": the hash entry assigned (its owner pushed by the step before)
        std::shared_ptr<MemberTarget> member;
    };
    // A sentence of plain words ending at its line break ("Nを、ローカル変数"):
    // the words pushed and where it is dispatched, read once.
    struct SentencePlan {
        PlanPlace place;
        std::vector<std::string> words;  // the verb last
        std::vector<TSymbol*> unlessFunctions;  // words pushed only while they name no function
        TSymbol* verb = nullptr;
        const char* dispatchAt = nullptr;
        // the arguments as bound the last time, and the particles they were bound to
        mutable const void* boundFor = nullptr;
        mutable std::vector<std::string> bound;
        mutable bool boundItOmitted = false;
        mutable BoundCache cache;    // the command's bound form's
        mutable LineCrossing cross;  // the line break after the sentence (from dispatchAt)
        bool atOnce = false;         // the verb ends it at once: its command reads on from there
    };
    // "Hの、「key」は、value": the key's literal and the value's text, read once
    struct MemberPlan {
        PlanPlace place;
        std::string lit;
        const char* particleEnd = nullptr;  // after "は"
        std::string owner;                  // "Hの" as pushed
        TSymbol* ownerSym = nullptr;
        std::string raw;
        TSymbol* rawSym = nullptr;  // the value is one plain word
        KeptLiteral key;
        const char* after = nullptr;
    };
    struct CallPlan {
        PlanPlace place;
        std::shared_ptr<CallArgs> args;
    };
    struct IfPlan {
        PlanPlace place;
        std::shared_ptr<IfChain> chain;
    };

    bool rememberable(const char* end) const;
    // The sentence of the pushes read so far, remembered where it began: dispatched
    // at dispatchAt, or at once after the word atOnce (when given).
    void keepSentence(const char* dispatchAt, const std::string* atOnce);

    // ---- running what is remembered
    void beginPlannedStep(const char* at);
    void runPush(const StepPlan& plan);
    // Whether the word names a command, a label or a library function.
    bool namesFunction(TSymbol* word) const;
    // Whether the sentence's words are still pushed as they were when it was read.
    bool pushedAsBefore(const SentencePlan& plan) const {
        for (TSymbol* w : plan.unlessFunctions)
            if (namesFunction(w)) return false;
        return true;
    }
    void runStatement(const StepPlan& plan);
    void runOn();
    void runSentence(const SentencePlan& plan);
    void runMoshi();
    bool runsInPlace(const StepPlan& plan);
    // The plan of the step, or of the sentence, that begins at a place (null:
    // none), through the small tables in front of the maps: a loop goes round
    // the same few places, and places without a plan are remembered too (a new
    // plan updates its place).
    const StepPlan* planAt(const char* at) {
        StepSlot& slot = stepSlots_[slotOf(at)];
        if (slot.at != at) {
            auto it = stepPlans_.find(at);
            slot = StepSlot{at, it == stepPlans_.end() ? nullptr : &it->second, {}};
        }
        return slot.plan;
    }
    const SentencePlan* sentencePlanAt(const char* at) {
        SentenceSlot& slot = sentenceSlots_[slotOf(at)];
        if (slot.at != at) {
            auto it = sentencePlans_.find(at);
            slot = SentenceSlot{at, it == sentencePlans_.end() ? nullptr : &it->second};
        }
        return slot.plan;
    }
    struct StepSlot;
    [[gnu::always_inline]] bool crossBlankStep(StepSlot& slot);
    [[gnu::always_inline]] void crossBlankAfter();
    void runBranch();
    bool runStores();
    bool runAssignmentPlan(const StepPlan& plan);
    [[gnu::noinline]] bool runLiteralMember(const StepPlan& push);
    bool runAssignment(const StepPlan& plan);
    bool runAppend(const StepPlan& plan);
    bool runCall(const StepPlan& plan);
    bool runCopy(const StepPlan& plan);
    bool runConstant(const StepPlan& plan);
    bool runElementAssignment(const StepPlan& plan);
    bool runElementCopy(const StepPlan& plan);
    // (ownerPushed: the owner's word is on the argument stack, as the step
    // before left it; otherwise it is put there only when the plan is refused)
    bool runMemberAssignment(const StepPlan& plan, bool ownerPushed = true);
    std::shared_ptr<ElementTarget> readElementTarget(const std::string& target);
    std::shared_ptr<FastExpr> wholeGroup(const std::string& text);
    bool runMember(MemberPlan& plan);
    std::shared_ptr<std::vector<StepPlan::Piece>> readAppend(const std::string& target,
                                                             const std::string& rest);
    std::shared_ptr<std::vector<StepPlan::Piece>> readJoin(const std::string& target,
                                                           const std::string& rest);
    bool readPieces(Cur& c, bool first, std::vector<StepPlan::Piece>& out);
    bool runJoin(const StepPlan& plan);
    void keepStepPlan(StepPlan&& plan);
    void clearSentencePlans();
    void clearStepPlans();
    // The machines behind runCompiled (fastexpr.cpp).
    [[gnu::noinline]] bool runMachines(const FastExpr& code, bool asArgument, FastValue& out);
    [[gnu::noinline]] bool runStackMachine(const FastExpr& code, bool asArgument, FastValue& out);
    // A kept literal's template, looked up the first time (runs nothing).
    std::shared_ptr<LiteralTemplate> lookUpOnce(KeptLiteral& kept, std::string_view text);

    // ---- the step being read
    const char* stepStart_ = nullptr;
    // the sentence being read: its start; whether it is, so far, made of
    // remembered pushes only (and was, before the step being read in full);
    // its pushes while it is
    const char* sentenceStart_ = nullptr;
    bool pushesOnly_ = false;
    bool pushesOnlyBeforeStep_ = false;
    std::vector<const StepPlan*> sentencePushes_;
    // the remembered sentence whose verb is dispatched now, and the one whose
    // binding is under way
    const SentencePlan* sentenceDispatched_ = nullptr;
    const SentencePlan* sentenceBeingBound_ = nullptr;
    TSymbol* moshiSymbol_ = nullptr;  // (symbols live as long as the dictionary)
    // runMoshi's もし is about to read its chain (until it claims the branch);
    // the branch it chose, once taken: its body in the running text
    bool moshiRunning_ = false;
    struct TakenBranch {
        uint8_t kind = 0;
        const char* at = nullptr;
        const char* stop = nullptr;
    } taken_;

    // ---- what is remembered
    std::unordered_map<const char*, StepPlan> stepPlans_;
    std::unordered_map<const char*, SentencePlan> sentencePlans_;
    uint64_t sentencePlansCleared_ = 0;  // (a plan still exists when this is unchanged)
    std::unordered_map<const char*, MemberPlan> memberPlans_;
    std::unordered_map<const char*, CallPlan> callPlans_;
    std::unordered_map<const char*, IfPlan> ifPlans_;
    struct ScopePlan {
        PlanPlace place;
        const char* end = nullptr;
    };
    std::unordered_map<const char*, ScopePlan> scopePlans_;
    struct BlockPlan {
        PlanPlace place;
        const char* start = nullptr;  // the body
        const char* end = nullptr;
        const char* after = nullptr;  // where the reading ended
        int line = -1;                // the line a crossed line break began (-1: none)
    };
    std::unordered_map<const char*, BlockPlan> blockPlans_;
    // small tables in front of the maps (a loop goes round the same few places;
    // places without a plan are remembered too: a new plan updates its place)
    struct StepSlot {
        const char* at = nullptr;
        const StepPlan* plan = nullptr;
        LineCrossing cross;  // a line break at the place
    };
    struct SentenceSlot {
        const char* at = nullptr;
        const SentencePlan* plan = nullptr;  // none: no plan at that place
    };
    static constexpr size_t kSlots = 256;
    // the slot of a place in the program text (places close together differ)
    static size_t slotOf(const char* at) { return (reinterpret_cast<uintptr_t>(at) >> 1) % kSlots; }
    StepSlot stepSlots_[kSlots];
    SentenceSlot sentenceSlots_[kSlots];
    struct IfSlot {
        const char* at = nullptr;
        IfPlan* plan = nullptr;  // (found ones only: a new plan is found in the map)
    };
    IfSlot ifSlots_[kSlots];
    void clearIfPlans();
    // by their text
    std::shared_ptr<CompiledForms> compiledForms_;
    std::unordered_map<std::string, std::shared_ptr<LiteralTemplate>, StringHash, std::equal_to<>>
        templates_;
    // labels whose bodies are whole-number arithmetic (null: not such a label),
    // and ループs of whole-number assignments by their body's place
    std::shared_ptr<std::unordered_map<const THashNode*, std::shared_ptr<WholeFunction>>>
        wholeFunctions_;
    std::unordered_map<const char*, std::shared_ptr<WholeLoop>> wholeLoops_;
    // labels' openings, by the label, with a small table in front
    std::unordered_map<const THashNode*, std::shared_ptr<LabelEntry>> labelEntries_;
    struct LabelSlot {
        const THashNode* label = nullptr;
        LabelEntry* entry = nullptr;
    };
    LabelSlot labelSlots_[kSlots];
    void clearLabelEntries();
};

}  // namespace pola
