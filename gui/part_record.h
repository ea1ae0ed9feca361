// A part without a control of its own: its aspects kept as they were set. The
// console backend's parts are these; the window backend keeps one beside each
// control for the aspects its control has no use for.
#pragma once
#include <functional>
#include <map>

#include "core/part_peer.h"

namespace pola {

class PartRecord : public PartPeer {
  public:
    void set(Aspect aspect, const PeerValue& value) override { aspects_[aspect] = value; }
    PeerValue get(Aspect aspect) const override {
        auto it = aspects_.find(aspect);
        return it == aspects_.end() ? PeerValue() : it->second;
    }
    bool focus() override { return true; }

    // What a user's act on the part reports (the console delivers none: a
    // test acts as the user through it).
    std::function<void(PartEvent&)> raise;

  private:
    std::map<Aspect, PeerValue> aspects_;
};

}  // namespace pola
