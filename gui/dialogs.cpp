// Dialog commands. Each asks the backend's dialogs, which show a real dialog
// in a window or print and read on the console.
#include "core/backend.h"
#include "core/command.h"

namespace pola {

namespace {

void cmdSay(CommandCall& c) {
    c.backend().dialogs().say(c.text(0));
}

const CommandEntry kCommands[] = {
    {"言う", cmdSay},
};

}  // namespace

extern const CommandFamily dialogCommands{"dialogs", kCommands};

}  // namespace pola
