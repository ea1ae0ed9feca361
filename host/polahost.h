// The host around the interpreter: the command line, locating the script, the
// first run, the event loop after it and the close check.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/interp.h"

namespace pola {

class TfrmPola {
  public:
    explicit TfrmPola(Backend& backend);
    ~TfrmPola();
    // Runs the program; returns the process exit status.
    int run(const std::vector<std::string>& argv);
    Interp& interp() { return *in_; }

    // The close check: runs the close handler once and decides whether to close.
    bool closeRequest();
    THashNode* closeHandler = nullptr;
    Pos timerLabel;
    bool closed = false;

  private:
    Backend& backend_;
    std::unique_ptr<Interp> in_;
    int securityLevel_ = -1;
    bool locateScript(const std::vector<std::string>& args, int& status);
};

// The host's own commands (おわり, 待機, 待つ, タイマー設定 …).
void registerHostCommands();
// Every module's commands, once per process.
void registerAllCommands();

}  // namespace pola
