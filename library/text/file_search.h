// Where the commands that read a file find it: a copy packed into the program,
// else the name as given when it is absolute, else the first that exists of
// the current folder, the script's folder and the runtime's folder.
#pragma once
#include <string>

namespace pola {

class CommandCall;

// The search over the folders only (the name as given when none holds it).
std::string searchedName(CommandCall& c, const std::string& name);
// A packed copy first, then the search over the folders.
std::string searchedFile(CommandCall& c, const std::string& name);

}  // namespace pola
