// polante-editor: a script's editor, from the command line. It sends a macro
// to a running script that was started for debugging ("-debug" or
// "-linestop"), found by its process id or by its socket's path:
//
//   polante-editor PID|SOCKET line [dazerud]    the running line
//   polante-editor PID|SOCKET pause             the debug window
//   polante-editor PID|SOCKET break [dazerud]   ends the script
//
// and stands in for the editor the runtime tells which line to show:
//
//   polante-editor listen [COUNT]   prints each line received ("row N"),
//                                   ending after COUNT of them
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sjis.h"
#include "host/editor_service.h"

namespace {

void say(std::FILE* to, const std::string& cp932) {
    std::string u = pola::toUtf8(cp932) + "\n";
    std::fwrite(u.data(), 1, u.size(), to);
    std::fflush(to);
}

int usage() {
    say(stderr,
        "使い方: polante-editor プロセスID|ソケット line|pause|break [dazerud]\n"
        "        polante-editor listen [行数]");
    return 2;
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Serves the editor's socket, printing each line received.
int listen(long count) {
    std::string path = pola::editorListenerPath();
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        say(stderr, "ソケットを置くフォルダがありません。");
        return 1;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 8) != 0) {
        say(stderr, "「" + path + "」で待てません。");
        return 1;
    }
    long seen = 0;
    while (count <= 0 || seen < count) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::string line;
        char ch;
        while ((count <= 0 || seen < count) && ::read(c, &ch, 1) == 1) {
            if (ch != '\n') {
                line += ch;
                continue;
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            line.clear();
            ++seen;
        }
        ::close(c);
    }
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string first = argv[1];
    if (first == "listen") return listen(argc > 2 ? std::atol(argv[2]) : 0);
    if (argc < 3) return usage();
    std::string path = allDigits(first) ? pola::findScriptSocket(std::atol(first.c_str())) : first;
    if (path.empty()) {
        say(stderr, "プロセス " + first + " のソケットが見つかりません。");
        return 1;
    }
    std::string macro = argv[2];
    for (int i = 3; i < argc; ++i) macro += std::string(" ") + argv[i];
    if (!pola::sendEditorMacro(path, macro)) {
        say(stderr, "「" + path + "」に送れません。");
        return 1;
    }
    return 0;
}
