/*
 * Lists every command family in one static table, hands it out as a span, and binds each family
 * into the handler table once. bindAllFamilies then sets the folder source, after all families are
 * bound.
 */
#include "host/families.h"

#include "core/registry.h"
#include "library/text/folders.h"

namespace pola {

// the language (core/)
extern const CommandFamily baseCommands, controlCommands, foreignCommands;
// text and data (library/text/)
extern const CommandFamily stringCommands, codeCommands, numberCommands, dateCommands,
    regexCommands, xmlCommands, tableCommands, fileCommands;
// graphics, sound and printing (library/media/)
extern const CommandFamily drawingCommands, imageCommands;
// network and system (library/system/)
extern const CommandFamily internetCommands;
// parts and dialogs (gui/)
extern const CommandFamily dialogCommands, mainWindowCommands, partCommands;
extern const CommandFamily partVerbCommands;
extern const CommandFamily debuggerCommands;
// the program around the script (host/)
extern const CommandFamily programCommands, packingCommands, cipherCommands;

namespace {

// bindAllFamilies binds the families in the order they appear here.
const CommandFamily* const kFamilies[] = {
    &baseCommands,     &controlCommands, &foreignCommands, &stringCommands,
    &codeCommands,     &numberCommands,  &dateCommands,    &drawingCommands,
    &internetCommands, &dialogCommands,  &programCommands, &regexCommands,
    &xmlCommands,      &tableCommands,   &fileCommands,
    &packingCommands,  &cipherCommands,  &mainWindowCommands, &partCommands,
    &imageCommands,    &debuggerCommands,
    &partVerbCommands,
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const CommandFamily* const> commandFamilies() {
    return kFamilies;
}

void bindAllFamilies() {
    // The function-local static is initialised on the first call only, so later calls bind nothing
    // again.
    static const bool done = [] {
        for (const CommandFamily* f : kFamilies) bindFamily(*f);
        setFolderSource(folders::ofVariable);
        return true;
    }();
    (void)done;
}

}  // namespace pola
