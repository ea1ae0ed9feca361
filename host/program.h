// The program around the interpreter: the command line, locating the script,
// the first run, the event loop after it and the close check. It owns the
// interpreter and serves it (the host services: closing, the close handler,
// the label timer, parts).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/host_services.h"
#include "gui/parts.h"

namespace pola {

class Interp;

class ProgramHost : public HostServices {
  public:
    explicit ProgramHost(Backend& backend);
    ~ProgramHost() override;
    // Runs the program; returns the process exit status.
    int run(const std::vector<std::string>& argv);
    Interp& interp() { return *in_; }

    // The close check: runs the close handler once and decides whether to close.
    bool closeRequest();

    // ---- host services
    void requestClose() override;
    void setCloseHandler(THashNode* label) override;
    void setLabelTimer(THashNode* label, long long ms) override;
    std::string partValue(THashNode* part) override { return parts_.value(part); }
    void setPartValue(THashNode* part, const std::string& value) override {
        parts_.setValue(part, value);
    }
    std::string partProperty(THashNode* part, const std::string& property) override {
        return parts_.property(part, property);
    }
    void setPartProperty(THashNode* part, const std::string& property,
                         const std::string& raw) override {
        parts_.setProperty(part, property, raw);
    }

  private:
    Backend& backend_;
    std::unique_ptr<Interp> in_;
    PartModel parts_;
    THashNode* closeHandler_ = nullptr;
    THashNode* timerLabel_ = nullptr;
    bool closed_ = false;
    int securityLevel_ = -1;
    bool locateScript(const std::vector<std::string>& args, int& status);
};

}  // namespace pola
