// Dialog commands. Each asks the backend's dialogs, which show a real dialog
// in a window or ask on the console.
#include "core/backend.h"
#include "core/command.h"
#include "core/words.h"

namespace pola {

namespace {

// A cancelled dialog leaves in それ the value and type of "ダイアログキャンセルの値".
void cancelled(CommandCall& c) {
    THashNode* w = c.find("ダイアログキャンセルの値");
    if (!w) return c.setText({});
    ValueType type;
    std::string v = c.valueOf(w, &type);
    c.setResult(std::move(v), type);
}

void cmdSay(CommandCall& c) {
    c.backend().dialogs().say(c.text(0));
}

void cmdAsk(CommandCall& c) {
    std::string prompt = c.omitted(0) ? std::string("入力してください。") : c.text(0);
    std::string answer;
    if (!c.backend().dialogs().ask(prompt, c.systemVariable("ダイアログ初期値"), answer))
        return cancelled(c);
    if (answer.empty()) {
        // an empty answer keeps the type それ had
        ValueType type;
        THashNode* it = c.find("それ");
        if (it) c.valueOf(it, &type);
        return c.setResult({}, it ? type : ValueType::Text);
    }
    unsigned char first = static_cast<unsigned char>(answer[0]);
    bool number = first == '$' || (first >= '0' && first <= '9');
    c.setResult(std::move(answer), number ? ValueType::Number : ValueType::Text);
}

void cmdYesNo(CommandCall& c) {
    c.setResult(c.backend().dialogs().askYesNo(c.text(0)) ? "1" : "0", ValueType::Number);
}

const CommandEntry kCommands[] = {
    {"言う", cmdSay},
    {"尋ねる", cmdAsk},
    {"二択", cmdYesNo},
};

}  // namespace

extern const CommandFamily dialogCommands{"dialogs", kCommands};

}  // namespace pola
