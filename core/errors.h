// Interpreter errors. An EPola carries a message already formatted with the
// script file name and line ("[エラー] file(n行目): message"); creating one
// appends it to the run's error log. Any other exception that escapes a command
// is an ordinary error and gets wrapped with the command's name.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace pola {

// Where errors are formatted and logged: the running interpreter.
class ErrorSink {
  public:
    virtual ~ErrorSink() = default;
    virtual std::string errorText(std::string_view message) = 0;
    // The same, for a message that belongs to a known line (preprocessing errors).
    virtual std::string errorTextAtLine(std::string_view message, int line) = 0;
    virtual void appendLog(std::string_view text) = 0;
};
void setErrorSink(ErrorSink* sink);
ErrorSink* errorSink();

class EPola : public std::exception {
  public:
    // From a finished (already formatted) message; logs it.
    explicit EPola(std::string formatted);
    const char* what() const noexcept override { return msg_.c_str(); }
    const std::string& message() const { return msg_; }

  private:
    std::string msg_;
};

// An ordinary failure with a message of its own (not formatted with a line).
class PlainError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when the program was asked to end (おわり, or the error window's
// "end") inside a run nested in a statement: a label called from a
// calculation, an included or evaluated text. What called it stops as well, so
// nothing more runs. Not an error: no handler reports it; the statement loop
// that catches it ends.
struct RunEnded {};

// Formats message with the current file and line, logs it and throws EPola.
[[noreturn]] void raise(std::string_view message);
[[noreturn]] void raiseAtLine(std::string_view message, int line);

// Replaces each "%s" in order by the arguments (no other directives).
std::string format(std::string_view fmt, std::initializer_list<std::string_view> args);

}  // namespace pola
