// Which top-level window a title names: the window whose title (and, when
// asked, whose class name as well) equals the text; else, in the order the
// display lists them (the frontmost first), the first whose title begins with
// the text or matches it as a wildcard pattern. Used by the capture of other
// windows, and by any command that finds a window by its title.
#pragma once
#include <span>
#include <string_view>

#include "core/backend.h"

namespace pola::media {

// The index of the window found; -1 when none is.
int findTopWindow(std::span<const DisplayWindows::TopWindow> windows, std::string_view title,
                  bool classToo);

}  // namespace pola::media
