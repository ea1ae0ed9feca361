/*
 * Picks a window from a list in two passes. The first pass takes an exact title match, needing the
 * class name to be equal as well when classToo is set. The second pass takes, in list order, the
 * first title that begins with the text at a character boundary or matches it as a wildcard
 * pattern.
 */
#include "library/media/window_search.h"

#include <optional>

#include "core/sjis.h"
#include "library/text/wildcard.h"

namespace pola::media {

namespace {

// Whether text begins with prefix, the prefix ending between two characters.
bool beginsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = 0;
    while (at < prefix.size()) at += isLead(text[at]) && at + 1 < text.size() ? 2 : 1;
    return at == prefix.size();
}

}  // namespace

int findTopWindow(std::span<const DisplayWindows::TopWindow> windows, std::string_view title,
                  bool classToo) {
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].title == title && (!classToo || windows[i].className == title))
            return static_cast<int>(i);
    // (a pattern the wildcard language cannot read matches nothing)
    std::optional<wildcard::Pattern> pattern;
    try {
        pattern.emplace(title);
    } catch (const wildcard::WildcardError&) {
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        if (beginsWith(windows[i].title, title)) return static_cast<int>(i);
        // A pattern that throws while matching is dropped, and the windows after it are then tried
        // by prefix only.
        try {
            if (pattern && pattern->wholeMatch(windows[i].title)) return static_cast<int>(i);
        } catch (const wildcard::WildcardError&) {
            pattern.reset();
        }
    }
    return -1;
}

}  // namespace pola::media
