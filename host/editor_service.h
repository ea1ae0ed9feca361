// The editor's command service: a script's editor (or any program) asks the
// running script for its line, pauses it or ends it by sending macros, one per
// line, to a Unix-domain stream socket; the runtime tells the editor which
// line to show by sending it "row N" the same way.
//
// The sockets lie in one private folder: $XDG_RUNTIME_DIR, or /tmp/polante-UID
// (made with mode 0700) when that is not set. A running script listens at
// PROGRAM-PID.sock (PROGRAM: its executable's name, such as polante), so two
// scripts never share one; the editor listens at dazerud.sock. The client
// polante-editor finds a script's socket by its process id. A script listens
// only when started for debugging ("-debug", "-linestop"), while its top level
// runs and, in a window, while its main window stays open.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/backend.h"

namespace pola {

// A macro: its command word and its argument, each trimmed ("line dazerud").
struct EditorMacro {
    std::string command, argument;
};
// Splits a macro's text at its first blank (space or tab).
EditorMacro parseEditorMacro(std::string_view text);

// The folder of the sockets (empty when none can be had safely).
std::string editorSocketFolder();
// Where the script of that program and process listens.
std::string editorSocketPath(std::string_view program, long pid);
// Where the editor listens.
std::string editorListenerPath();
// The socket of a running script found by its process id (empty: none).
std::string findScriptSocket(long pid);
// Sends one macro (a line feed is added) to the socket at path; false when
// nobody listens there.
bool sendEditorMacro(const std::string& path, std::string_view macro);

// A listening socket on the event loop: each line a client sends is handed
// over as a macro. The socket file goes with the service.
class EditorService {
  public:
    using OnMacro = std::function<void(const EditorMacro&)>;
    EditorService(EventLoop& events, OnMacro onMacro);
    ~EditorService();
    EditorService(const EditorService&) = delete;
    EditorService& operator=(const EditorService&) = delete;
    // Listens at path (a file left there by a process that ended is replaced);
    // false when the socket cannot be made.
    bool start(const std::string& path);
    const std::string& path() const { return path_; }

  private:
    struct Client {
        int watch = -1;
        std::string pending;  // the part of a line read so far
    };
    EventLoop& events_;
    OnMacro onMacro_;
    std::string path_;
    int fd_ = -1;
    int watch_ = -1;
    std::map<int, Client> clients_;  // by descriptor
    void accept();
    void read(int fd);
    void drop(int fd);
};

}  // namespace pola
