// What the language core asks of the program around it: the close request, the
// close handler and the label timer, and the values and properties of parts
// (the part model lives above core, in gui/). The host provides one at start-up;
// until then, and in tests that run the interpreter alone, the null one does
// nothing and parts read as empty.
#pragma once
#include <string>
#include <string_view>

namespace pola {

struct THashNode;

class HostServices {
  public:
    virtual ~HostServices() = default;
    // "おわり", or an error the user chose to end on: the close check (the close
    // handler runs first and may refuse).
    virtual void requestClose() {}
    // The label the close check runs first (null: none).
    virtual void setCloseHandler(THashNode* /*label*/) {}
    // The one-shot label timer: runs label after ms (null label: stops it).
    virtual void setLabelTimer(THashNode* /*label*/, long long /*ms*/) {}

    // A part's value (what reading its name gives) and its properties.
    virtual std::string partValue(THashNode* /*part*/) { return {}; }
    virtual void setPartValue(THashNode* /*part*/, const std::string& /*value*/) {}
    virtual std::string partProperty(THashNode* /*part*/, const std::string& /*property*/) {
        return {};
    }
    virtual void setPartProperty(THashNode* /*part*/, const std::string& /*property*/,
                                 const std::string& /*raw*/) {}
    // An event property used as a verb ("ボタン1の、クリックした時"): its value in それ.
    virtual void readEventProperty(const std::string& /*owner*/, std::string_view /*property*/) {}
};

// The host that does nothing.
HostServices& nullHost();

}  // namespace pola
