// Internet commands: mail, FTP, HTTP and TCP. So far the mailbox reader.
#include "core/command.h"
#include "core/words.h"
#include "library/text/codec.h"

namespace pola {

namespace {

void cmdMailboxCut(CommandCall& c) {
    THashNode* w = c.word(0, false);
    if (w->locked) {  // a read-only word cannot give its message away
        c.setText({});
        return;
    }
    std::string box = c.valueOf(w);
    std::string msg = codec::mailboxCut(box);
    c.assign(w, std::move(box), ValueType::Text);
    c.setText(std::move(msg));
}

const CommandEntry kCommands[] = {
    {"MBXメッセージ取得", cmdMailboxCut},
};

}  // namespace

extern const CommandFamily internetCommands{"internet", kCommands};

}  // namespace pola
