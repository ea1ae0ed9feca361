// A part that has no control of its own (yet): its properties kept as they were
// set. The console backend's parts are these; the window backend's parts are
// these until their kind has a control.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "core/backend.h"

namespace pola {

class PartRecord : public PartPeer {
  public:
    void set(std::string_view property, const std::string& value) override {
        properties_[std::string(property)] = value;
    }
    std::string get(std::string_view property) const override {
        auto it = properties_.find(std::string(property));
        return it == properties_.end() ? std::string() : it->second;
    }

  private:
    std::map<std::string, std::string> properties_;
};

}  // namespace pola
