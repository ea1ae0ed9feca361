// The backend for scripts without a display: messages go to standard output,
// errors to standard error, and the event loop serves timers only.
#pragma once
#include <cstdio>
#include <functional>
#include <map>

#include "core/backend.h"
#include "core/clock.h"

namespace pola {

class ConsoleBackend : public Backend {
  public:
    ConsoleBackend(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
    bool isConsole() const override { return true; }
    void say(std::string_view message) override;
    void display(std::string_view text) override;
    ErrorChoice errorWindow(std::string_view log) override;
    void messageBox(std::string_view text, std::string_view caption) override;
    void processPending() override;
    bool waitEvents(int timeoutMs) override;
    void setTimer(int id, int intervalMs, std::function<void()> fire) override;
    void requestClose() override { closeRequested = true; }
    bool closeRequested = false;

  private:
    struct Timer {
        int64_t due;
        std::function<void()> fire;
    };
    std::FILE* out_;
    std::FILE* err_;
    std::map<int, Timer> timers_;
    void writeLine(std::FILE* f, std::string_view cp932);
};

}  // namespace pola
