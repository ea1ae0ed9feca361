// Regular expressions over Shift-JIS text, written as the commands
//
//   m/pattern/flags            match            flags: i m s x g o
//   s/pattern/replacement/flags  substitution   flags: i m s x g o r
//   tr/search/replacement/flags  translation    flags: c d s r
//
// The delimiter is any printable ASCII sign other than "\" (the brackets ( [ {
// < close with their partners, and then s and tr may open the second part with
// a delimiter of its own). A backslash before the delimiter makes it part of
// the text. For match and split, text that is not an m-command ("m" followed
// directly by a delimiter, so "max" is not one) is a plain pattern with no flags.
//
// Flags: i ignores case, m lets ^ and $ match at every line, s lets . match a
// line break, x allows spaces and comments in the pattern, g substitutes every
// match (o and r are accepted and change nothing). The replacement may use $&
// for the match, $1, ${12} or \1 for a group, $` and $' for the text before and
// after it, the escapes \n \r \t \f \e \a \0, and the case changes \U \L \E \u
// \l. Translation lists take ranges (a-z, ぁ-ん, in character code order); c
// translates every character not listed, d deletes listed characters that
// have no counterpart, s squeezes runs of one translated character.
//
// Matching runs on a backtracking engine with the Shift_JIS encoding: no match
// ever begins or ends inside a character. A pattern that backtracks without
// end is stopped with an error instead of running on.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pola::perlre {

// A command or pattern the layer or the engine cannot run (the message is the
// user's: the engine's own words, or ours).
class RegexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether a pattern is an m-command rather than a plain pattern.
bool isMatchCommand(std::string_view pattern);

struct MatchResult {
    bool matched = false;
    // the whole match, then every group of the pattern (empty when a group took
    // no part in the match); empty without a match
    std::vector<std::string> groups;
    size_t groupCount = 0;  // groups in the pattern
};
// The first match of an m-command or plain pattern.
MatchResult match(std::string_view text, std::string_view pattern);

struct SubstResult {
    size_t substitutions = 0;
    std::string output;
    size_t groupCount = 0;
};
SubstResult substitute(std::string_view text, std::string_view command);

struct TransResult {
    size_t count = 0;  // characters found in the search list
    std::string output;
};
TransResult translate(std::string_view text, std::string_view command);

// The pieces between matches of an m-command or plain pattern, each followed by
// the texts of the pattern's groups. At most `limit` pieces are cut (the last
// one holds the rest of the text); a limit of 0 cuts without end and drops
// empty pieces at the end. A match at the very start that is empty cuts
// nothing, so an empty piece never begins the list unless a separator does.
std::vector<std::string> split(std::string_view text, std::string_view pattern, size_t limit);

}  // namespace pola::perlre
