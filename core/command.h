// What a command handler sees: its call. A handler is a free function in the
// file of its family; it reads its arguments by their place in the command's
// pattern, sets its result, and reaches the few runtime services a library
// needs, all through this one object. It never sees the interpreter.
//
//   void cmdLeft(CommandCall& c) {
//       std::string s = c.text(0);           // "?の"
//       long long n = c.integer(1);          // "?だけ"
//       c.setText(leftChars(s, n));
//   }
//
// Each family file ends in its table of names and handlers (CommandEntry); the
// argument patterns are the vocabulary's, so a table names commands only.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pola {

class Interp;
class Backend;
class HostServices;
struct THashNode;
struct CharMarks;

// The drawing position (a new part without coordinates is placed there too)
// and whether lines and parts are centred.
struct DrawingPlace {
    int x = 10, y = 10;
    bool centring = false;
    // Drawing still to be done that moves the place (printed lines waiting
    // on the console): done before the place is read.
    std::function<void()> owed;
    DrawingPlace& settled() {
        if (owed) {
            std::function<void()> draw = std::move(owed);
            owed = nullptr;
            draw();
        }
        return *this;
    }
};

// The type mark a value travels with.
enum class ValueType : uint8_t {
    Text,    // "s"
    Number,  // "e"
    Hash,    // "hs": the text of a hash's entries
};
const char* typeMarkOf(ValueType t);
ValueType valueTypeOf(std::string_view mark);

// An argument given to a command as its value, and the type it is read with
// (see CommandCall's second constructor).
// (no initialisers: a call's array of them is made for nothing, and each one
// given is written whole)
struct GivenValue {
    std::string_view text;
    ValueType type;
    // a calculated number that is not whole: the number its text reads back
    // as (the text is written only when it is asked for)
    bool number;
    long double num;
    // the variable whose value the text is, as it holds it (null: none)
    const THashNode* word;
};

class CommandCall {
  public:
    // Takes the command's arguments off the argument stack (they were bound to
    // its pattern just before): argument i is pattern item i.
    CommandCall(Interp& in, size_t count);
    // Given its arguments' values (a command its family's table marks as
    // reading only their values, called in a calculation): nothing is taken
    // off the stack, and the result goes into out instead of それ.
    struct Result;
    CommandCall(Interp& in, const GivenValue* given, size_t count, Result& out);
    ~CommandCall();
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;

    // ---- arguments, by their place in the pattern
    // (a value is worked out when it is asked for, running whatever the
    // argument calls, each time it is asked for)
    size_t count() const { return count_; }
    // Whether the sentence left the argument out (the binder gave それ for it).
    bool omitted(size_t i) const;
    // The argument as written, without its particle.
    const std::string& raw(size_t i) const;
    std::string text(size_t i);
    std::string text(size_t i, ValueType& type);
    // The value without a copy where it is held (a variable's own text): the
    // view lasts until anything else runs; holder keeps any other value.
    std::string_view textView(size_t i, std::string& holder);
    // Where the characters of argument i's text begin (text: what textView
    // gave), when it is long and is the value a variable holds as it is; null
    // otherwise. Valid while the view is. (make: false, only when they are
    // there already; counting is quicker than marking.)
    const CharMarks* charMarks(size_t i, std::string_view text, bool make = true);
    // The number of characters of argument i's text as textView gave it (which
    // must hold no NUL): a long text a variable holds as it is is counted from
    // its marks, or from what was counted before it last grew by appends.
    size_t charCount(size_t i, std::string_view text);
    // The lines of argument i's text as textView gave it, kept across appends
    // when it is long and the value a variable holds as it is; false when not
    // known so (a NUL or a quote in it: the caller counts).
    bool keptLineCount(size_t i, std::string_view text, size_t& lines);
    long double number(size_t i);
    // The number truncated toward zero (clamped to 64 bits).
    long long integer(size_t i);
    // The variable the argument names as one plain word (null when it names
    // none); its value is the argument's value.
    THashNode* variable(size_t i);
    // Writes value into the variable the argument names, if it names one
    // (それ itself only ever holds the command's result).
    void writeBack(size_t i, std::string value, ValueType type = ValueType::Text);
    // The word the argument names (a part, a hash, a variable); create makes a
    // global variable of that name when there is none, otherwise it is an error.
    THashNode* word(size_t i, bool create);

    // ---- the result, left in それ
    void setText(std::string value);
    // A text result copied where それ holds its text (for a long text that
    // stays where it is).
    void copyText(std::string_view value);
    void setNumber(long double value);
    void setInteger(long long value);
    void setTruth(bool value);
    void setResult(std::string value, ValueType type);

    // ---- errors
    // The name under which the command was called.
    std::string_view name() const;
    // "\"name\"命令の引数に誤りがあります。" + detail.
    [[noreturn]] void argumentError(std::string_view detail = {});

    // ---- words and values
    THashNode* find(std::string_view name);
    // A new global variable of that name (an existing global one is replaced).
    THashNode* newVariable(std::string_view name);
    // A word's value whatever it is (a variable, a hash's entries, a part's value).
    std::string valueOf(THashNode* word, ValueType* type = nullptr);
    // Stores a value into a word (a part takes it as its value).
    void assign(THashNode* word, std::string value, ValueType type);
    // Appends text to a plain variable's value where it is held, and the result
    // (それ, type text) becomes the variable's new text; repeated on the same
    // variable, neither is copied whole. False, with nothing done, for any other word.
    bool appendTextAsResult(THashNode* word, std::string_view piece);
    // The value of a text as the script would read it (a name, an expression).
    std::string evaluate(std::string_view text);
    // The value of a system variable (empty when there is none).
    std::string systemVariable(std::string_view name);

    // ---- services
    // The running code stops here: the statement loop returns (to the event
    // loop, or to the program's end when nothing is left to wait for).
    void stopRunning();
    Backend& backend();
    HostServices& host();
    // Whether the run was asked to stop (a long wait ends early).
    bool stopRequested() const;
    // Where the next printed line or placed part goes, shared by the drawing
    // and the part commands.
    DrawingPlace& place();
    // The place with what is owed to it still owed (for a command that adds to it).
    DrawingPlace& placeOwing();

    // The interpreter, for the language core's own commands only (its header
    // is core's; nothing above core includes it).
    Interp& interp() { return in_; }

    static constexpr size_t kMaxArguments = 6;

    // A call given values: the result the handler set (none: it set nothing).
    struct Result {
        bool set = false;
        bool integer = false;  // a whole number (value), otherwise text
        long long value = 0;
        bool number = false;  // a number that is not whole (num), its text not yet written
        long double num = 0;
        std::string text;
        const char* mark = "s";
    };

  private:
    Interp& in_;
    size_t count_;
    mutable std::string args_[kMaxArguments];
    const GivenValue* given_ = nullptr;
    Result* result_ = nullptr;
    std::string_view givenText(size_t i) const;
    void keep(std::string value, const char* mark);
    // The variable that holds argument i's text, as textView gave it, when it is
    // long (what the variable keeps of it serves then); null otherwise.
    const THashNode* longTextHolder(size_t i, std::string_view text);
};

using Handler = void (*)(CommandCall&);

// One line of a family's table. values: the handler reads its arguments'
// values only (text, textView, number, integer), and sets a result; called in
// a calculation, it may then be given the values instead of the arguments.
struct CommandEntry {
    const char* name;
    Handler handler;
    bool values = false;
};
constexpr bool kReadsValues = true;

// A family of commands: a name for reports and its table.
struct CommandFamily {
    const char* name;
    std::span<const CommandEntry> commands;
};

}  // namespace pola
