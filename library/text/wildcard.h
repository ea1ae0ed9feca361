// The runtime's wildcard language, character-aware for Shift-JIS.
//
//   ?        any one character          #        one character beginning with a digit
//   *        the shortest run after which the rest matches (never retried longer)
//   [a-z]    one character of a class ([!…] negates; "\n" stands for codes 10-13,
//            "\t" for a tab)
//   [*…]     zero or more, [+…] one or more characters of a class, stopping before
//            the literal character that follows the bracket
//   [=ab|c]  the first alternative that fits, longest first
//   ( )      capture the text between them
//   \n \t    CR LF, a tab; "\" before any other character makes it literal
//
// A match always starts at the beginning of the subject; a prefix match need not
// use up the subject, a whole match must. A character is never split: the
// subject and the pattern are both read a whole character at a time.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pola::wildcard {

// A pattern the language cannot read or match (the message is the user's).
class WildcardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PrefixMatch {
    bool matched = false;
    std::string matchedPart;  // the subject before the place where the match ended
    std::string rest;         // the subject after it (the whole subject on failure)
    std::vector<std::string> captures;
};

class Pattern {
  public:
    // Compiles a pattern; throws WildcardError for a malformed bracket.
    explicit Pattern(std::string_view pattern);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    PrefixMatch prefixMatch(std::string_view text) const;
    bool wholeMatch(std::string_view text) const;

    struct Element;

  private:
    std::vector<Element> elements_;
};

bool wholeMatch(std::string_view text, std::string_view pattern);
PrefixMatch prefixMatch(std::string_view text, std::string_view pattern);

}  // namespace pola::wildcard
