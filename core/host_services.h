// What the language core and the libraries ask of the program around it: the
// close request, the close handler and the label timer, the values and
// properties of parts (the part model lives above core, in gui/), files packed
// into the executable and the permission to write files. The host provides one at start-up;
// until then, and in tests that run the interpreter alone, the null one does
// nothing and parts read as empty.
#pragma once
#include <string>
#include <string_view>

#include "core/backend.h"

namespace pola {

struct THashNode;
class PartPeer;
class PartModel;
class Debugger;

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

    // A part's value (what reading its name gives) and its properties; a read
    // leaves its type mark ("s", "e") in mark, or leaves mark as it was.
    virtual std::string partValue(THashNode* /*part*/, std::string& /*mark*/) { return {}; }
    virtual void setPartValue(THashNode* /*part*/, const std::string& /*value*/) {}
    virtual std::string partProperty(THashNode* /*part*/, const std::string& /*property*/,
                                     std::string& /*mark*/) {
        return {};
    }
    virtual void setPartProperty(THashNode* /*part*/, const std::string& /*property*/,
                                 const std::string& /*raw*/) {}
    // The control of a part word and its kind (null and -1 when the word
    // names no living part): what the drawing commands draw on.
    virtual PartPeer* partPeer(THashNode* /*part*/) { return nullptr; }
    virtual int partKind(THashNode* /*part*/) { return -1; }
    // An event property used as a verb ("ボタン1の、クリックした時"): its value in それ.
    virtual void readEventProperty(const std::string& /*owner*/, std::string_view /*property*/) {}
    // The part model, for the part commands (null: the program has no parts).
    virtual PartModel* partModel() { return nullptr; }

    // A file packed into the running executable: the path of a temporary copy
    // of it, or empty when the name is not packed (the caller then uses the name
    // as given). Commands that open files ask this before they look at the disk.
    virtual std::string packedFilePath(std::string_view /*name*/) { return {}; }
    // The permission check before a command writes, deletes, renames or moves a
    // file (target: a path, or "*" for an operation without one); question is
    // what the user is asked. False: the command does nothing and says nothing.
    virtual bool allowWrite(std::string_view /*target*/, std::string_view /*question*/) {
        return true;
    }

    // ---- the debugger
    // The debugger, for its commands (null: the program has none).
    virtual Debugger* debugger() { return nullptr; }
    // A line end reached while stepping line by line: the debug window.
    virtual void lineEnd() {}
    // What follows the error window's choice (for Debug, the debug window);
    // false when the run ends.
    virtual bool goOnAfterError(ErrorChoice choice) { return choice != ErrorChoice::End; }
    // "_P" on a word: the debug window opens with the row of the word of that
    // name selected; false when the program has no debug window (the caller
    // then shows the value).
    virtual bool showWordInDebugger(std::string_view /*name*/) { return false; }
};

// The host that does nothing.
HostServices& nullHost();

}  // namespace pola
