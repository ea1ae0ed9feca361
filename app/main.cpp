// The program entry: chooses the backend and hands the command line to the host.
// The interpreter runs on a thread with a large stack, so deeply nested
// expressions end with the system's own errors rather than a stack overflow;
// the window system runs on that thread too.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/console/console_backend.h"
#include "host/program.h"
#ifdef POLANTE_WX
#include "gui/wx/wx_module.h"
#endif

namespace {

struct Run {
    std::vector<std::string> args;
    int status = 0;
};

#ifdef POLANTE_WX
// The window backend from its module beside the executable; null when the
// module is missing or no display can be opened (the run is then a console run).
std::unique_ptr<pola::Backend> windowBackend() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return nullptr;
    std::string path(buf, static_cast<size_t>(n));
    path.resize(path.find_last_of('/') + 1);
    path += POLANTE_WX_MODULE;
    // (never unloaded: the toolkit cannot be)
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<PolanteWxEntry>(::dlsym(module, POLANTE_WX_ENTRY));
    return std::unique_ptr<pola::Backend>(entry ? entry() : nullptr);
}
#endif

// Scripts name the fonts of Windows (ＭＳ ゴシック, メイリオ…) when they draw,
// in a window or not: the project's font configuration gives them the
// Japanese fonts installed. It is found beside the executable (a program as
// shipped), else in the source tree it was built from; a user's own
// FONTCONFIG_FILE is left as it is.
void useProjectFonts() {
    if (std::getenv("FONTCONFIG_FILE")) return;
    const std::string name = "polante-fonts.conf";
    std::vector<std::string> places;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string dir(buf, static_cast<size_t>(n));
        dir.resize(dir.find_last_of('/') + 1);
        places.push_back(dir + name);
        places.push_back(dir + "fonts/" + name);
    }
    std::string source = __FILE__;  // …/app/main.cpp
    size_t cut = source.rfind("app/");
    if (cut != std::string::npos) places.push_back(source.substr(0, cut) + "scripts/fonts/" + name);
    for (const std::string& p : places)
        if (::access(p.c_str(), R_OK) == 0) {
            ::setenv("FONTCONFIG_FILE", p.c_str(), 0);
            return;
        }
}

void* runHost(void* p) {
    Run* run = static_cast<Run*>(p);
#ifdef POLANTE_WX
    // (the small runtime, built without the window backend, is always a console)
    if (!pola::ProgramHost::runsInConsole(run->args)) {
        if (std::unique_ptr<pola::Backend> windows = windowBackend()) {
            {
                pola::ProgramHost host(*windows);
                run->status = host.run(run->args);
            }
            return nullptr;
        }
    }
#endif
    pola::ConsoleBackend backend;
    pola::ProgramHost host(backend);
    run->status = host.run(run->args);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    run.args.assign(argv + 1, argv + argc);
    useProjectFonts();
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
