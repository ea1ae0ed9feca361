// Functions of shared libraries declared by a script (DLL宣言 and its kin).
#pragma once
#include <string>
#include <string_view>

namespace pola {

class Interp;
struct THashNode;

// The type letter of a C type name ("int" -> "i"); "" when a name has none.
std::string typeLetter(const std::string& type);
size_t countQuestionMarks(std::string_view s);
// Loads the library, finds the function and adds it as a word named wordName
// that takes the argument pattern; style says how its arguments and result pass.
void declareFunction(Interp& in, const std::string& library, const std::string& function,
                     const std::string& wordName, const std::string& pattern,
                     const std::string& style);
// Calls a declared function with the arguments on the stack; its result goes to それ.
void callDeclaredFunction(Interp& in, THashNode* fn);

}  // namespace pola
