// The interpreter: its state (the word dictionary, the argument stack, the
// run-control stack, …) and the statement executor that walks the
// preprocessed text one sentence at a time.
//
// The executor's files, by concern: exec_loop.cpp (the loop, the step, tokens
// and sentences), exec_bind.cpp (binding), exec_values.cpp (evaluation),
// exec_literals.cpp, exec_assign.cpp, exec_calls.cpp, flow.cpp (run control),
// conditions.cpp (もし, ?, 条件分岐), calc.cpp (the calculator); plans.h is what
// is remembered by place and by text, with fastexpr.cpp and whole.cpp behind it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/backend.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/plans.h"
#include "core/preprocess.h"
#include "core/registry.h"
#include "core/words.h"

namespace pola {

class Interp;
struct FastExpr;
struct JoinPiece;

// The arguments of a function call, read once: each is pushed as written, as
// its value quoted, or as its value (quoted when it is text).
struct CallArgs {
    enum Kind : uint8_t { AsWritten, QuoteValue, Value };
    struct Part {
        Kind kind = AsWritten;
        std::string text;
        std::shared_ptr<FastExpr> fast;  // a simple expression's compiled form
        std::shared_ptr<const std::vector<JoinPiece>> join;  // pieces joined by "&"
        // a literal as written with nothing to expand: its value is the text
        // between its quotes
        bool plainText = false;
        // one that begins with a call ("SQRT(I)", "F(X)-1"): the function's name
        // and symbol, its "(…)", its arguments, and the calculation after it
        // (none: the call alone), read once
        TSymbol* callSym = nullptr;
        std::string callName, callGroup, callRest;
        std::shared_ptr<CallArgs> callArgs;
    };
    std::vector<Part> parts;
    size_t length = 0;  // the bytes of "(…)"
    // (kept by Plans: the particles these arguments were last bound to, none
    // of which an argument ended with)
    mutable const void* boundPlain = nullptr;
    // (kept by Plans: the particles of the command whose values these arguments
    // were found to give as written: each as written is a literal, a number or
    // a name, and none ends with its particle)
    mutable const void* valuesFor = nullptr;
};

// The interpreter state.
struct TPolaBase {
    std::string fileName;
    TextPtr source;
    bool runtimeMode = false;
    bool archiveScript = false;
    bool besideExe = false;
    bool debug = false;
    int lineNo = 0;
    THashPl words;
    ArgumentStack args;
    TRunControlStack control;
    std::vector<void*> dlls;
    int condResult = -1;
    bool stopRequested = false;
    bool callForm = false;
    bool itOmitted = false;
    std::string caseValue;
    bool showErrors = true;
    THashNode* errorLabel = nullptr;
    Pos errorPos;
    bool stepMode = false;
    Pos current;
    // Direct references to words the executor uses all the time.
    THashNode* vSoshite = nullptr;
    THashNode* vNoClose = nullptr;
    THashNode* vCount = nullptr;
    THashNode* vErrorMessage = nullptr;
    THashNode* vErrorLine = nullptr;
    THashNode* vSore = nullptr;
    // The variable それ was last made to mirror by a text append (see
    // THashNode::appendAndMirror; compared, never followed).
    const THashNode* soreMirrors = nullptr;
    THashNode* vSo = nullptr;
    THashNode* wMoshi = nullptr;
    THashNode* wNaraba = nullptr;
    THashNode* wNara = nullptr;
    THashNode* wChigaeba = nullptr;
    THashNode* wDenakereba = nullptr;
};

// What a kind of run-control record is, on entering, going round and leaving
// (the table is flow.cpp's).
struct RunKindRule {
    bool branch;  // a もし or 条件分岐 block: it keeps no file; 抜ける and 続ける pass through it
    bool call;   // a label's call or an event: no nested block; leaving it returns where
                 // it came from and gives the file back
    bool scope;  // a scope of local words was opened for it: leaving it closes the scope
    // A loop, at the end of its block (its record on top): goes round in place
    // (true), or is done.
    bool (*goRound)(Interp& in, TRunControl& top);
    bool leftAtEnd;  // the end of its block leaves it (a scope is left by ここまで only)
};
const RunKindRule& runKindRule(uint8_t kind);

class Interp : public TPolaBase, public ErrorSink {
  public:
    Interp();
    ~Interp() override;
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // ---- the host's side
    Backend* backend = &nullBackend();
    HostServices* host = &nullHost();
    std::string errorLog;
    // the command line and the folders ("母艦のパス", the runtime's own)
    StartValues start;
    // Prepares a run: clears the dictionary, registers the vocabulary,
    // preprocesses the source and collects its labels.
    void prepare(std::string_view sourceText);
    // Adds every command and system variable to the dictionary.
    void registerVocabulary();
    // Runs from the start of the source until the top level returns.
    void runTopLevel();

    // ---- executor
    void runLoop();
    void executeStep();
    // verb: the verb's symbol when the caller holds it (a remembered sentence)
    void dispatchSentence(TSymbol* verb = nullptr);
    void executeWord(THashNode* word, std::string_view calledAs);
    void callCommand(THashNode* word, std::string_view calledAs);
    // The same, with its arguments already bound on the stack.
    void runBoundCommand(THashNode* word, std::string_view calledAs);
    // The same for a command given its arguments' values: its result is kept
    // in the call, not in それ (see CommandCall).
    void runCommandWithValues(THashNode* word, std::string_view calledAs, const GivenValue* given,
                              size_t count, CommandCall::Result& out);
    void runIfCommand(THashNode* word, std::string_view calledAs);
    template <typename Work>
    void asCommand(THashNode* word, std::string_view calledAs, Work&& work);
    [[noreturn]] void tooManyArguments(std::string_view verb);
    std::string evaluate(std::string_view text);
    void appendTerm(Cur& c, std::string& out);
    std::string evaluateTerm(Cur& c, size_t limit = 0);
    // known: the call's arguments already read (a compiled expression keeps them).
    // whole: when given, a result held as a whole number of type "e" is put
    // there instead of being written as text (the text returned is then empty);
    // so is a command's fraction, as the number its text reads back as.
    struct WholeResult {
        bool given = false;
        long long value = 0;
        bool fraction = false;  // (then the number is this)
        long double number = 0;
    };
    std::string callFunction(THashNode* word, std::string_view name, Cur& c,
                             const struct CallArgs* known = nullptr, WholeResult* whole = nullptr);
    std::string valueCallResult(CommandCall::Result& r, WholeResult* whole);
    std::shared_ptr<CallArgs> readCallArgs(Cur& c);
    void readLeadingCall(CallArgs::Part& part);
    // A label's arguments given straight to it (what pushing, binding and
    // evaluating them would give); false, with nothing run, when they are not
    // one per parameter.
    bool labelArgumentsDirect(THashNode* label, const CallArgs& known);
    // The text pushing a call's argument gives. digits, when given, is set for a
    // whole number below 10^15 pushed as its digits (whole: the number; the text
    // returned is then empty); text, when given, is set for a text value, which
    // is then returned as it is instead of quoted.
    std::string pushedArgument(const CallArgs::Part& part, bool* digits = nullptr,
                               long long* whole = nullptr, bool* text = nullptr);
    // What pushing an argument gives when its compiled form worked it out as fv.
    std::string pushedValue(struct FastValue& fv, bool* digits, long long* whole, bool* text);
    std::string pushedText(std::string v, bool* text);
    // A value just worked out (of lastType) as an argument entry: a number's
    // text as it stands, anything else quoted (see pushedText).
    std::string pushedComputed(std::string v, bool* text = nullptr);
    // What an argument pushed as pushedArgument gave it (pushed, digits, whole,
    // text) is once bound to its particle and read: its value, into to (which
    // may be pushed), with the mark reading it leaves.
    void readPushed(std::string& pushed, bool digits, long long whole, bool text,
                    std::string_view particle, std::string& to);
    std::string expandLiteral(std::string_view text);
    static std::string quote(std::string_view value);
    // Whether quote gives the raw form (`…`), which reads back as the value.
    static bool quotesRaw(std::string_view value);
    // cached: whether the text may be kept in compiled form (not for texts
    // built from values, which are seldom the same twice).
    std::string calculate(std::string_view expression, bool cached = true);
    // A calculation read as a number (what toNumber(calculate(…)) gives).
    long double calculateNumber(std::string_view expression, const FastExpr* code = nullptr);
    // What is remembered by place and by text (see plans.h); tests turn it off
    // (with the few shortcuts of the general path) to compare results.
    bool fastPaths = true;
    Plans& plans() { return *plans_; }
    // Calls of labels run as a whole (see Plans::runWholeCall): tests count them.
    uint64_t wholeCalls = 0;
    // how many ループ rounds ran in registers
    uint64_t wholeRounds = 0;
    // Binds the arguments on the stack to a pattern (commands and labels).
    void bindArguments(std::string_view pattern, std::string_view name,
                       const THashNode* owner = nullptr);
    void bindByParticle(const std::vector<std::string>& ps, std::string_view pattern,
                        std::string_view name);
    // Whether a written name stands for a value (the owner rule); the value if so.
    bool ownerValue(std::string_view text, std::string& value);

    // ---- what command calls are made of
    // The value of an argument as written; a lone variable's value is seen
    // where it is held: the view lasts only until anything else runs (holder
    // keeps any other value).
    std::string_view valueView(std::string_view raw, std::string& holder);
    // The word an argument names (create: a new global variable when none).
    THashNode* wordNamed(std::string_view raw, bool create);
    THashNode* plainVariable(std::string_view text);
    void setResult(std::string value, std::string_view typeMark);
    // A text result copied into the room それ's text already has.
    void copyTextResult(std::string_view value);
    // A whole-number result, kept as a number until its text is wanted.
    void setResultInteger(long long value);
    const std::string& lastType() const { return lastType_; }
    void setLastType(std::string_view t) {
        if (t.size() == 1)
            setMark(lastType_, t[0]);  // (an equal mark is not written again)
        else
            lastType_.assign(t);
    }
    void setLastTypeNumber() { setMark(lastType_, 'e'); }
    // The name under which the running command was called.
    std::string_view commandName() const { return commandName_; }
    // "\"%s\"命令の引数に誤りがあります。" + detail, for the running command.
    [[noreturn]] void argumentError(std::string_view detail = {});

    // ---- words
    THashNode* find(std::string_view name, bool normalise = false) const {
        return words.find(name, normalise);
    }
    // A new global variable (kind 3) at the current run-control level.
    THashNode* newGlobalVariable(std::string_view name, std::string value = {}, int level = -2);
    void assignVariable(THashNode* word, std::string value, std::string_view type);

    // ---- control
    int depth() const { return static_cast<int>(control.depth()); }
    // Moves the position; texts are kept alive by the position.
    void jump(const Pos& p) {
        // within the same text only the place changes (no count of owners to touch)
        if (current.text == p.text) {
            current.at = p.at;
            current.stop = p.stop;
        } else {
            current = p;
        }
    }
    Pos here() const { return current; }
    Cur cursor() const { return Cur{current.at, current.end()}; }
    void setCursor(const Cur& c) { current.at = c.at; }
    // At the end of a block's text, the construct of the top record decides
    // where to go on: its loop goes round, or it is left (on after it, back
    // from a call).
    void atBlockEnd();
    // Leaves the construct of the top record: on after it, or back where a call
    // came from; its scope closes.
    void leaveTop();
    // Drops the top record (closing its scope) without going anywhere.
    void dropTop();
    // Runs the statement loop in a new run-control frame from p until it returns.
    void runNested(const Pos& p);
    // Reads a block (a parenthesised group or the rest of the statement) at the position.
    Pos readBlock(Cur& c);
    void checkNesting();
    // Rest of the statement up to CR, LF or ";" (literals and groups whole).
    std::string readStatementRest(Cur& c);
    void skipStatementRest(Cur& c);

    // ---- errors
    std::string errorText(std::string_view message) override;
    std::string errorTextAtLine(std::string_view message, int line) override;
    // The log keeps the latest reports: past kErrorLogLimit bytes the oldest go,
    // whole reports at a time, so a loop that ignores an error every round
    // cannot fill the memory.
    static constexpr size_t kErrorLogLimit = 1 << 20;
    void appendLog(std::string_view text) override;
    // While one lives, errors raised are not logged: a scan that reads past a
    // fault already reported (or reported later by the statement itself).
    struct QuietLog {
        Interp& in;
        explicit QuietLog(Interp& i) : in(i) { ++in.quietLog_; }
        ~QuietLog() { --in.quietLog_; }
        QuietLog(const QuietLog&) = delete;
        QuietLog& operator=(const QuietLog&) = delete;
    };
    void warning(std::string_view message);
    // Handles an error that escaped a step (error label, error window or nothing).
    void handleError(const std::exception& e, bool isPola);
    int currentLine();

    // ---- events (label timer, part events): run a label now or after the running step
    void eventCall(const Pos& label, bool timer);

    // ---- control flow (conditions, loops, labels)
    void ifStatement();
    void questionStatement();
    void timesLoop(const std::string& countText);
    void caseLabel(const std::string& caseText);
    void dropFrameRecords();
    // argumentsReady: callArguments already hold the call's arguments
    void labelCallNested(THashNode* label, std::string_view calledAs, bool argumentsReady = false);
    void labelCall(THashNode* label, std::string_view calledAs, bool argumentsReady = false);
    std::string runLabelForValue(THashNode* label);
    void registerLabels(const TextPtr& text, std::string_view file);
    // Enters a block: pushes the record and moves into its body.
    void enterBlock(TRunControl&& rec);
    // The same for a もし or 条件分岐 block (its record is made where it stands).
    void enterBranch(uint8_t kind, const Pos& body, const Pos& exit);

    THashNode* currentCommand = nullptr;

    // Extra interpreter-wide slots that library modules keep (argument array, …).
    std::vector<std::string> callArguments;
    std::vector<TextPtr> sources;  // the main text and the included ones
    // Whether a text is one of the program's own (what is remembered by place
    // is kept for those only, so texts run once by ぽらんてする are not kept alive).
    bool isProgramText(const TextPtr& t) const {
        for (auto& s : sources)
            if (s == t) return true;
        return false;
    }
    bool endedByError = false;  // the error window chose to end the run
    DrawingPlace place;          // (reset when a script starts running)

    // The type mark an element's value reads with: 'e' when it begins like a
    // number, 's' otherwise, none (0) when it is empty.
    static char elementMark(std::string_view v);

  private:
    // A file name's room kept from the last call that returned: the next call
    // writes its label's file name into it, so a call allocates no name.
    std::string spareFileName_;
    friend class Plans;
    friend struct Calculator;
    friend struct WordConstructs;
    std::string lastType_;
    std::string_view commandName_;  // the running command's name, as called
    std::unique_ptr<Plans> plans_;
    int quietLog_ = 0;
    const char* prevStep_ = nullptr;  // where the last step began (a step must move on)
    bool numberToken_ = false;        // the token being processed is a number or a group as written
    bool elementToken_ = false;       // … an element target read at the step's "#"
    int nestedLoops_ = 0;
    // names read as plain variables before, with their symbols (a name's symbol
    // stays what it is; the word it stands for is looked up each time)
    struct NameSlot {
        std::string name;
        TSymbol* sym = nullptr;
    };
    static constexpr size_t kNameSlots = 64;
    NameSlot nameSlots_[kNameSlots];
    // the particles of patterns, read once
    std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>
        patternCache_;
    const std::vector<std::string>& particlesOf(std::string_view pattern);
    // The same for a command's or a label's own pattern.
    const std::vector<std::string>& particlesOf(const THashNode* owner);
    struct PatternSlot {
        const char* at = nullptr;
        std::string text;
        const std::vector<std::string>* particles = nullptr;
    };
    PatternSlot patternSlots_[256];
    std::vector<std::string> bindScratch_;
    const CallArgs* bindingArgs_ = nullptr;  // the call's arguments, for the binding next

    // Crosses the line break at c and moves there; the line it began (-1: none).
    int crossLineBreakHere(Cur& c);
    // A literal read into a template (null: it has a bare term or no end, and
    // is expanded the general way each time).
    std::shared_ptr<LiteralTemplate> readTemplate(std::string_view text);
    std::string expandTemplate(const LiteralTemplate& t);
    // the symbol of a text that is one plain word (not "…の")
    TSymbol* plainWordSymbol(std::string_view text);
    void processToken(std::string token, Cur& c, bool plainWord);
    void assignment(std::string target, Cur& c, bool plainWord = false);
    // The value written as rest assigned to target (a variable or an element).
    void assignWritten(const std::string& target, const std::string& rest);
    // What an assignment does with its value: w is what the target stood for
    // before the value was worked out.
    void storeAssignment(const std::string& target, THashNode* w, std::string value,
                         const std::string& typeMark);
    void assignElement(const std::string& target, size_t hashAt, const std::string& rest);
    bool appendInPlace(THashNode* w, const std::string& t, const std::string& rest);
    void memberAssignment(std::string target, Cur& c, bool plainWord = false);
    void setHashEntry(THashNode* w, const std::string& key, const std::string& raw);
    void setHashEntry(THashNode* w, const std::string& key, const THashNode& value);
    std::string memberRead(THashNode* owner, Cur& c);
    // The other word a variable's value names (a variable's members are then
    // that word's), or null.
    THashNode* namedByValue(THashNode* w);
    // A variable's member: its key's line of the value set (key=value lines).
    void setLineMember(THashNode* w, std::string_view key, std::string_view value);
    std::string elementRead(THashNode* word, Cur& c);
    // An element of a variable's table view: row i, or (two) cell i, j; empty
    // past the end and for a negative index.
    std::string elementOf(THashNode* word, long long i, long long j, bool two);
    // An element target "name#i[#j]" cut into its name and index texts (the
    // second index begins at the first "#" outside parentheses; a "は" after
    // the last is dropped); true when it has two.
    static bool splitElementTarget(const std::string& t, size_t hashAt, std::string& name,
                                   std::string& idx, std::string& idx2);
    // Stores value in name's element as an element assignment does (w: what
    // the name stands for, null when nothing). value may view a cell of the
    // same table.
    void storeElement(const std::string& t, const std::string& name, THashNode* w, long long i,
                      long long j, bool two, std::string_view value);
    std::string readIndex(Cur& c);
    std::string particleChain(std::string token, Cur& c);
    std::string ampChain(Cur& c);
    void undefinedCommand(std::string verb);
    void abandonStatement();
};

// Lets the executor use the control commands' bound forms (once per process).
void bindControlBoundForms();

// A raw literal's text without its backquotes, doubled backquotes made single.
std::string unquoteRaw(std::string_view text);
bool endsWithChar(std::string_view s, std::string_view suffix);
bool startsWith(std::string_view s, std::string_view prefix);

}  // namespace pola
