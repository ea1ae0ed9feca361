// Runs one script test: the runtime in console mode on NAME.plw, from the
// script's folder. Beside the script: NAME.out (the exact standard output),
// NAME.err (lines standard error must contain), NAME.stderr (the exact
// standard error, where what is left out matters), NAME.status (the exit status,
// 0 when absent), NAME.args (further parameters, one per line), NAME.in
// (standard input) and NAME.cmdline (the runtime's whole parameter list, one
// per line, in place of "-console NAME.plw" and NAME.args; "{script}" stands
// for NAME.plw).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: script_runner RUNTIME SCRIPT.plw\n";
        return 2;
    }
    std::string runtime = argv[1];
    std::string script = argv[2];
    std::string base = script.substr(0, script.size() - 4);
    std::string dir = script.substr(0, script.find_last_of('/'));
    std::string name = script.substr(script.find_last_of('/') + 1);
    char tmpl[] = "/tmp/polante-script-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string tmp = tmpl;
    // the test library beside this program is found by the platform loader
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string here = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    here = here.substr(0, here.find_last_of('/'));
    std::string cmd = "cd " + shellQuote(dir) + " && LD_LIBRARY_PATH=" + shellQuote(here) + " " +
                      shellQuote(runtime);
    std::string args;
    if (readFile(base + ".cmdline", args)) {
        std::istringstream ls(args);
        std::string line;
        while (std::getline(ls, line)) cmd += " " + shellQuote(line == "{script}" ? name : line);
    } else if (cmd += " -console " + shellQuote(name); readFile(base + ".args", args)) {
        std::istringstream ls(args);
        std::string line;
        while (std::getline(ls, line))
            if (!line.empty()) cmd += " " + shellQuote(line);
    }
    std::string in;
    cmd += readFile(base + ".in", in) ? " < " + shellQuote(base + ".in") : " < /dev/null";
    cmd += " > " + tmp + "/out 2> " + tmp + "/err";
    int raw = std::system(cmd.c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::string out, err, expected;
    readFile(tmp + "/out", out);
    readFile(tmp + "/err", err);
    std::system(("rm -rf " + tmp).c_str());
    bool failed = false;
    if (readFile(base + ".out", expected) && out != expected) {
        std::cerr << "standard output differs\n--- expected\n"
                  << expected << "--- actual\n"
                  << out << "---\n";
        failed = true;
    }
    std::string needles;
    if (readFile(base + ".err", needles)) {
        std::istringstream ls(needles);
        std::string line;
        while (std::getline(ls, line)) {
            if (line.empty()) continue;
            if (err.find(line) == std::string::npos) {
                std::cerr << "standard error lacks: " << line << "\n";
                failed = true;
            }
        }
    }
    std::string exactErr;
    if (readFile(base + ".stderr", exactErr) && err != exactErr) {
        std::cerr << "standard error differs\n--- expected\n" << exactErr << "---\n";
        failed = true;
    }
    int expectedStatus = 0;
    std::string st;
    if (readFile(base + ".status", st)) expectedStatus = std::atoi(st.c_str());
    if (status != expectedStatus) {
        std::cerr << "exit status " << status << ", expected " << expectedStatus << "\n";
        failed = true;
    }
    if (failed) std::cerr << "--- standard error\n" << err;
    return failed ? 1 : 0;
}
