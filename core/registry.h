// The built-in vocabulary: every command name with its argument pattern and
// handler id, the system variables, and the handler table that library modules
// fill with their commands.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/interp.h"

namespace pola {

struct VocabEntry {
    const char* name;
    const char* pattern;
    int id;
};
struct SysVarEntry {
    const char* name;
    const char* initial;
    int number;
    const char* type;
    bool readOnly;
};

constexpr int kHandlerSlots = 601;

const std::vector<VocabEntry>& vocabulary();
const std::vector<SysVarEntry>& systemVariables();

// A module lists its commands by name; aliases of a name share its handler.
struct CommandBinding {
    const char* name;
    Handler fn;
};
void bindCommands(std::initializer_list<CommandBinding> table);
Handler handlerFor(int id);
// Bound forms of commands (for remembered sentences), named like commands.
struct BoundFormBinding {
    const char* name;
    BoundForm fn;
};
void bindBoundForms(std::initializer_list<BoundFormBinding> table);
BoundForm boundFormFor(int id);
// The id of a command name as registered (-1 when the name is not a command).
int commandId(std::string_view name);

// Fills the dictionary with every command and system variable.
void registerVocabulary(Interp& in);
// The system variables alone; used marks the management numbers taken so far.
void registerSystemVariables(Interp& in, std::array<bool, 256>& used);

// Registers the language core's own commands (called once by the host).
void registerCoreCommands();
void registerControlCommands();
void registerDllCommands();

}  // namespace pola
