// The program entry: chooses the backend and hands the command line to the host.
#include <string>
#include <vector>

#include "gui/console/console_backend.h"
#include "host/polahost.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pola::ConsoleBackend backend;
    pola::TfrmPola host(backend);
    return host.run(args);
}
