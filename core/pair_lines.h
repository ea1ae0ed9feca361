// A text of "key=value" lines: what a plain variable holds when it is used as
// the owner of members ("Xの、キーは、値" where X is not a hash). A line ends at
// CR LF, CR or LF, and the text ends at its first NUL byte. A line is a key's
// when the text before its first "=" is the key.
#pragma once
#include <string>
#include <string_view>

namespace pola::pairs {

// The value on the key's first line; false when no line is the key's.
bool valueOf(std::string_view text, std::string_view key, std::string_view& value);

// Sets the key's line: the first line of the key becomes "key=value" (it goes
// when value is empty), or "key=value" is added after the last line when the
// key has none; every line of the result ends with CR LF. False when the
// result is the text itself followed by out (the text was already so written
// and only a line is added); true when out is the whole result.
bool setValue(std::string_view text, std::string_view key, std::string_view value,
              std::string& out);

// The keys (the text before each line's first "="), one per line, each ending with CR LF.
std::string keys(std::string_view text);

}  // namespace pola::pairs
