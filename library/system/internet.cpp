// Internet commands: mail, FTP, HTTP and TCP, and the names of this machine
// and its user. So far the mailbox reader and the names.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/command.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/codec.h"
#include "library/text/jstring.h"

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

// (at most 255 characters, as the names are given elsewhere)
std::string shortName(const char* utf8) {
    std::string s = fromUtf8(utf8 ? utf8 : "");
    return charCount(s) > 255 ? std::string(jstr::charSlice(s, 1, 255)) : s;
}

void cmdUserName(CommandCall& c) {
    const passwd* pw = getpwuid(geteuid());
    c.setText(shortName(pw ? pw->pw_name : std::getenv("USER")));
}

void cmdComputerName(CommandCall& c) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    c.setText(shortName(host));
}

const CommandEntry kCommands[] = {
    {"MBXメッセージ取得", cmdMailboxCut},
    {"ユーザー名取得", cmdUserName},
    {"コンピューター名取得", cmdComputerName},
};

}  // namespace

extern const CommandFamily internetCommands{"internet", kCommands};

}  // namespace pola
