/*
 * Carries one-line macros over Unix-domain stream sockets. The free functions find the private
 * socket folder, build or look up socket paths and send single lines, while EditorService listens
 * on one path from the event loop. start binds the socket and registers accept for readiness;
 * accept registers read for each new client; read splits the bytes at line feeds, keeps an
 * unfinished tail in that client's record and hands each complete line, parsed, to the onMacro
 * callback. drop and the destructor remove registrations and close descriptors, and the destructor
 * also removes the socket file.
 */
#include "host/editor_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pola {

namespace {

// A line longer than this is no macro: its sender is cut off.
constexpr size_t kLongestLine = 4096;
// More clients than this at once are turned away.
constexpr size_t kMostClients = 16;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL, which the memset has already put in place;
    // an empty path is refused too.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

EditorMacro parseEditorMacro(std::string_view text) {
    text = trim(text);
    size_t blank = 0;
    while (blank < text.size() && text[blank] != ' ' && text[blank] != '\t') ++blank;
    // Example: "  line  dazerud\n" trims to "line  dazerud", blank stops at 4, and the result is
    // command "line" with argument "dazerud" (the second trim drops the extra space).
    return EditorMacro{std::string(trim(text.substr(0, blank))),
                       std::string(trim(text.substr(blank)))};
}

std::string editorSocketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is taken; an empty or relative value falls through to the
    // folder under /tmp.
    if (runtime && *runtime == '/') return runtime;
    // a private folder of our own: made here, or one that is ours already
    std::string folder = "/tmp/polante-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat st;
    // lstat does not follow a link, so a link planted at this name is refused; the folder must be
    // a real directory of this user with no group or other permission bits.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077))
        return {};
    return folder;
}

std::string editorSocketPath(std::string_view program, long pid) {
    std::string folder = editorSocketFolder();
    if (folder.empty()) return {};
    return folder + "/" + std::string(program) + "-" + std::to_string(pid) + ".sock";
}

std::string editorListenerPath() {
    std::string folder = editorSocketFolder();
    return folder.empty() ? std::string() : folder + "/dazerud.sock";
}

std::string findScriptSocket(long pid) {
    std::string folder = editorSocketFolder();
    if (folder.empty()) return {};
    std::string tail = "-" + std::to_string(pid) + ".sock";
    std::string found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            // The name must be longer than the tail, so a file named only "-PID.sock" is skipped;
            // when several names match, the last one readdir gives wins.
            if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
                found = folder + "/" + n;
        }
        ::closedir(d);
    }
    return found;
}

bool sendEditorMacro(const std::string& path, std::string_view macro) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The socket is non-blocking, so a listener whose queue is full makes connect fail at once and
    // the send reports false.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    std::string line = std::string(macro) + "\n";
    size_t sent = 0;
    while (ok && sent < line.size()) {
        // MSG_NOSIGNAL turns a reader that has gone into an error return instead of a signal that
        // would end the process.
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure so the loop cannot spin without progress.
        if (n <= 0) {
            ok = false;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- the service

EditorService::EditorService(EventLoop& events, OnMacro onMacro)
    : events_(events), onMacro_(std::move(onMacro)) {}

EditorService::~EditorService() {
    while (!clients_.empty()) drop(clients_.begin()->first);
    if (watch_ >= 0) events_.unwatch(watch_);
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool EditorService::start(const std::string& path) {
    sockaddr_un addr;
    // A service that is already listening refuses a second start.
    if (fd_ >= 0 || !fillAddress(path, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // (the name holds this process's id: a file already there was left by an
    // ended process of the same id)
    ::unlink(path.c_str());
    // The mode is narrowed right after bind, before listen, so the socket is made owner-only
    // before it accepts connections.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    // The callback captures this; the destructor's unwatch is what keeps it from running after the
    // service is gone.
    watch_ = events_.watch(fd_, EventLoop::Readable, [this](unsigned) { accept(); });
    return true;
}

void EditorService::accept() {
    while (true) {
        // The listening socket is non-blocking, so the loop takes every waiting connection and
        // ends when accept4 fails with nothing left.
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Over the limit the connection is closed at once, and the loop goes on draining the
        // queue.
        if (clients_.size() >= kMostClients) {
            ::close(fd);
            continue;
        }
        Client& c = clients_[fd];
        c.watch = events_.watch(fd, EventLoop::Readable, [this, fd](unsigned) { read(fd); });
    }
}

void EditorService::read(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    std::vector<std::string> lines;
    bool ended = false;
    char buf[1024];
    while (true) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // No more data for now: the client stays registered with any partial line kept in pending.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of stream (0) or any other receive error ends the client.
        if (n <= 0) {
            ended = true;
            break;
        }
        std::string& pending = it->second.pending;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                lines.push_back(std::move(pending));
                pending.clear();
            } else {
                pending += buf[i];
            }
        }
        // Only the unfinished part is measured, after each chunk of up to 1024 bytes; complete
        // lines already collected from this read are still delivered.
        if (pending.size() > kLongestLine) {
            pending.clear();
            ended = true;
            break;
        }
    }
    if (ended) {
        // a last line without its line feed counts too
        if (!it->second.pending.empty()) lines.push_back(std::move(it->second.pending));
        // After drop the iterator and record are gone; only the local lines vector is used from
        // here.
        drop(fd);
    }
    // (a macro may wait in a dialog, where this service is called again: no
    // client record is held while macros run)
    for (const std::string& line : lines) onMacro_(parseEditorMacro(line));
}

void EditorService::drop(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    // Unknown descriptors are ignored above, so a second drop of the same fd does nothing.
    events_.unwatch(it->second.watch);
    ::close(fd);
    clients_.erase(it);
}

}  // namespace pola
