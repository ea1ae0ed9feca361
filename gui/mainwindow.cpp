// Main-window commands: showing, placing and shaping the main window, its menus
// and icon. On the console there is no window and each does nothing.
#include "core/backend.h"
#include "core/command.h"

namespace pola {

namespace {

// "母艦浮上": shows the main window (its mere presence in the script kept it
// hidden at start).
void cmdShowMainWindow(CommandCall& c) {
    c.backend().window().show();
}

const CommandEntry kCommands[] = {
    {"母艦浮上", cmdShowMainWindow},
};

}  // namespace

extern const CommandFamily mainWindowCommands{"mainwindow", kCommands};

}  // namespace pola
