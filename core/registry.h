// The built-in vocabulary: every command name with its argument pattern and
// handler id, and the system variables; the handler table the command families
// fill; and the adding of all of them to a dictionary before every run.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"
#include "core/words.h"

namespace pola {

struct VocabEntry {
    const char* name;
    const char* pattern;
    int id;
    const char* family;  // the command family that holds its handler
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

// Fills the handler table from a family's table; aliases of a name share its
// handler. A name the vocabulary lacks, or gives to another family, is a fault
// of the family: the program stops at once.
void bindFamily(const CommandFamily& family);
Handler handlerFor(int id);
// Whether the command's handler reads its arguments' values only (its family's
// table says so).
bool readsValues(int id);
// The id of a command name as registered (-1 when the name is not a command).
int commandId(std::string_view name);

// A command's form for a remembered sentence: it is given the arguments as they
// were bound the last time (nothing is pushed or popped) and does what the
// handler would; it returns false, having done nothing, when the handler must
// run instead (an argument it does not take this way, an error to report).
struct BoundCache {
    TSymbol* sym = nullptr;  // the symbol of a name among the arguments
    const std::string* name = nullptr;  // the bound word it is the symbol of
};
using BoundForm = bool (*)(Interp&, const std::vector<std::string>& bound, BoundCache& cache);
struct BoundFormEntry {
    const char* name;
    BoundForm form;
};
void bindBoundForms(std::span<const BoundFormEntry> table);
BoundForm boundFormFor(int id);

// What the computed system variables are made of ("母艦のパス", the command line, …).
struct StartValues {
    std::string scriptFolder;
    std::string runtimeFolder;
    std::vector<std::string> commandLine;  // parameter 0 is the runtime's own path
    size_t commandLineStart = 1;
};

// Where the folder system variables (デスクトップのパス … マイピクチャーのパス) get
// their values: a function of the variable's management number, set by the
// program at start-up (the file library knows the platform's folders).
using FolderSource = std::string (*)(int number);
void setFolderSource(FolderSource source);

// Adds every command and system variable to a dictionary.
void addVocabulary(THashPl& words, const StartValues& start);
// The system variables alone; used marks the management numbers taken so far.
void addSystemVariables(THashPl& words, const StartValues& start, std::array<bool, 256>& used);

}  // namespace pola
