// Dialog commands. Each asks the backend's dialogs, which show a real dialog
// in a window or ask on the console; the texts they take and give are worked
// out in gui/dialog_answers.
#include <cstdlib>

#include "core/backend.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "core/words.h"
#include "gui/dialog_answers.h"
#include "library/media/draw_support.h"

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

// The backend's dialogs, told the caption, the input mode and the font the
// script set (the text settings the drawing commands write with).
Dialogs& dialogs(CommandCall& c) {
    Dialogs& d = c.backend().dialogs();
    DialogLook look;
    look.title = c.systemVariable("ダイアログタイトル");
    look.inputMode = std::atoi(c.systemVariable("ダイアログIMEの状態").c_str());
    // (the console shows no fonts: it does not ask the font system for them)
    if (!c.backend().isConsole()) {
        media::TextFont font = media::textFont(c);
        look.fontName = fromUtf8(font.family);
        look.fontPoints = font.points;
        look.bold = font.bold;
        look.italic = font.italic;
        look.underline = font.underline;
        look.fontColour = font.colour;
    }
    d.setLook(look);
    return d;
}

// (the console prints the whole text as it is; a window shows it cut to a
// size that fits, its tabs expanded)
void cmdSay(CommandCall& c) {
    std::string message = c.text(0);
    if (!c.backend().isConsole())
        message = shownMessage(message, media::tabWidth(c));
    dialogs(c).say(message);
}

void cmdAsk(CommandCall& c) {
    std::string prompt = c.omitted(0) ? std::string("入力してください。") : c.text(0);
    std::string answer;
    if (!dialogs(c).ask(prompt, c.systemVariable("ダイアログ初期値"), answer)) return cancelled(c);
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
    std::string question = c.text(0);
    c.setResult(dialogs(c).askYesNo(question) ? "1" : "0", ValueType::Number);
}

void cmdYesNoCancel(CommandCall& c) {
    std::string question = c.text(0);
    int answer = dialogs(c).askYesNoCancel(question);
    if (answer < 0 || answer > 2) answer = 2;
    c.setResult(std::to_string(answer), ValueType::Number);
}

// The message and the list of choices; typed: any text may be the answer.
void choose(CommandCall& c, bool typed) {
    std::string message = c.text(0);
    std::vector<std::string> items = splitChoices(c.text(1));
    std::string initial = c.systemVariable("ダイアログ初期値");
    c.setText({});
    std::string answer;
    if (!dialogs(c).chooseFromList(message, items, initial, typed, answer)) return cancelled(c);
    c.setText(std::move(answer));
}

void cmdChooseOrType(CommandCall& c) {
    choose(c, true);
}

void cmdChooseFromList(CommandCall& c) {
    choose(c, false);
}

void cmdChooseButton(CommandCall& c) {
    std::string message = c.text(0);
    std::vector<std::string> captions = buttonChoices(c.text(1));
    Dialogs& d = dialogs(c);
    if (captions.empty()) {
        d.say(message);
        return c.setText({});
    }
    std::vector<std::string_view> views(captions.begin(), captions.end());
    int chosen = d.chooseButton(message, views);
    if (chosen < 0 || static_cast<size_t>(chosen) >= captions.size()) return cancelled(c);
    c.setText(std::move(captions[static_cast<size_t>(chosen)]));
}

void cmdMemo(CommandCall& c) {
    std::string text = c.text(0);
    if (!dialogs(c).editMemo(text)) return cancelled(c);
    c.setText(std::move(text));
}

void cmdItems(CommandCall& c) {
    DialogForm form = parseForm(c.text(0));
    if (!dialogs(c).editItems(form)) return cancelled(c);
    c.setText(formText(form));
}

void cmdColour(CommandCall& c) {
    long long colour = 0;
    if (!dialogs(c).chooseColour(colour)) return cancelled(c);
    c.setInteger(colour);
}

void cmdFont(CommandCall& c) {
    FontChoice font;
    font.name = "ＭＳ Ｐゴシック";
    font.size = 9;
    if (!dialogs(c).chooseFont(font)) return cancelled(c);
    c.setText(describeFont(font));
}

void cmdOpenFile(CommandCall& c) {
    std::string filter = fileFilter(c.text(0));
    std::vector<std::string> paths;
    if (!dialogs(c).chooseOpenFiles(filter, c.systemVariable("ダイアログ初期値"), paths) ||
        paths.empty())
        return cancelled(c);
    std::string out;
    for (const std::string& p : paths) {
        if (!out.empty()) out += "\r\n";
        out += trimBlanks(p);
    }
    c.setText(std::move(out));
}

void cmdSaveFile(CommandCall& c) {
    std::string filter = fileFilter(c.text(0));
    std::string path;
    if (!dialogs(c).chooseSaveFile(filter, c.systemVariable("ダイアログ初期値"),
                                   defaultExtension(filter), path) ||
        path.empty())
        return cancelled(c);
    c.setText(std::move(path));
}

void cmdFolder(CommandCall& c) {
    std::string path;
    if (!dialogs(c).chooseFolder({}, path) || path.empty()) return cancelled(c);
    c.setText(withFolderEnd(path));
}

void cmdFolderUnder(CommandCall& c) {
    std::string root = c.text(0);
    std::string path;
    if (!dialogs(c).chooseFolder(root, path) || path.empty()) return cancelled(c);
    c.setText(withFolderEnd(path));
}

void cmdDialogRect(CommandCall& c) {
    DialogRect rect;
    std::string error;
    if (!readDialogRect(c.text(0), rect, error)) raise(error);
    c.backend().dialogs().place(rect);
}

const CommandEntry kCommands[] = {
    {"言う", cmdSay},
    {"尋ねる", cmdAsk},
    {"二択", cmdYesNo},
    {"三択", cmdYesNoCancel},
    {"どれか尋ねる", cmdChooseOrType},
    {"リストから選択", cmdChooseFromList},
    {"ボタンで選択", cmdChooseButton},
    {"メモ記入", cmdMemo},
    {"項目記入", cmdItems},
    {"色選択", cmdColour},
    {"フォント選択", cmdFont},
    {"読込ファイル選択", cmdOpenFile},
    {"書込ファイル選択", cmdSaveFile},
    {"フォルダ選択", cmdFolder},
    {"フォルダ拡張選択", cmdFolderUnder},
    {"ダイアログサイズ設定", cmdDialogRect},
};

}  // namespace

extern const CommandFamily dialogCommands{"dialogs", kCommands};

}  // namespace pola
