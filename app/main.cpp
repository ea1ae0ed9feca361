// The program entry: chooses the backend and hands the command line to the host.
// The interpreter runs on a thread with a large stack, so deeply nested
// expressions end with the system's own errors rather than a stack overflow.
#include <pthread.h>

#include <string>
#include <vector>

#include "gui/console/console_backend.h"
#include "host/program.h"

namespace {

struct Run {
    std::vector<std::string> args;
    int status = 0;
};

void* runHost(void* p) {
    Run* run = static_cast<Run*>(p);
    pola::ConsoleBackend backend;
    pola::ProgramHost host(backend);
    run->status = host.run(run->args);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    run.args.assign(argv + 1, argv + argc);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024UL * 1024 * 1024);  // reserved, touched only as used
    pthread_t thread;
    if (pthread_create(&thread, &attr, runHost, &run) != 0) {
        runHost(&run);
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    return run.status;
}
