// INI text: lines "[section]" and "key=value" below them. One section read
// as its pairs, or put into a text whose other sections and lines stay as
// they were (a section already there is replaced where it stands; a new one
// goes at the end). Section names compare without regard to ASCII case;
// lines end in CR LF when written. Nothing here touches a file.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pola::ini {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of a section, in order (empty: none, or no such section).
Pairs section(std::string_view text, std::string_view name);
// The text with the section's pairs replaced by these.
std::string withSection(std::string_view text, std::string_view name, const Pairs& pairs);

}  // namespace pola::ini
