// The table of contents of the command library: every family, in one list.
#pragma once
#include <span>

#include "core/command.h"

namespace pola {

std::span<const CommandFamily* const> commandFamilies();
// Fills the handler table from every family (once per process).
void bindAllFamilies();

}  // namespace pola
