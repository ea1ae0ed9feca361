// The commands that act on one kind of part: tab pages, the browser, trees,
// grids, the rich edit and the source editor, the editing commands of the
// text parts, and the window messages a script sends to its parts.
//
// They find their part by the word the script wrote ("by word"), except
// "メッセージ送信", which looks the part up by name.
#include "core/backend.h"
#include "core/command.h"
#include "core/csvdb.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "gui/ini_text.h"
#include "gui/parts.h"
#include "gui/rtf_writer.h"
#include "gui/window_messages.h"
#include "library/media/notation.h"
#include "library/text/file_search.h"
#include "library/text/file_stream.h"
#include "library/text/folders.h"
#include "library/text/paths.h"

namespace pola {

namespace {

constexpr const char* kReadWriteFailed = "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。";
// the kinds the editing commands act on
constexpr unsigned kEditingKinds =
    kindBit(pkEdit) | kindBit(pkMemo) | kindBit(pkRichEdit) | kindBit(pkSourceEditor);
constexpr unsigned kLineKinds = kindBit(pkMemo) | kindBit(pkRichEdit) | kindBit(pkSourceEditor);

PartModel& model(CommandCall& c) {
    PartModel* m = c.host().partModel();
    if (!m) throw PlainError("部品を扱えません。");
    return *m;
}

// The name of the word an argument names: as written, back quotes removed; a
// literal gives its value.
std::string wordName(CommandCall& c, size_t i) {
    std::string_view raw = trimBlanksView(c.raw(i));
    if (raw.size() >= 2 && raw.front() == '`' && raw.back() == '`')
        return std::string(raw.substr(1, raw.size() - 2));
    if (raw.starts_with("「") || raw.starts_with("『") || raw.starts_with("\""))
        return std::string(trimBlanksView(c.text(i)));
    return std::string(raw);
}

// The part an argument names by word, of one of the kinds (else the argument
// error with the hint).
TObjNode& byWord(CommandCall& c, size_t i, unsigned kinds, std::string_view hint) {
    std::string name = wordName(c, i);
    THashNode* w = c.find(name);
    if (!w) raise(format("部品\"%s\"が特定できません。", {name}));
    if (w->kind != kPart) raise(format("\"%s\"は、部品ではありません。", {name}));
    TObjNode* r = model(c).recordOf(w);
    if (!r || !r->peer) raise(format("部品\"%s\"が特定できません。", {name}));
    if (!kindIn(r->kind, kinds)) c.argumentError(hint);
    return *r;
}

PartPeer& tabs(CommandCall& c) {
    return *byWord(c, 0, kindBit(pkTabPage), "タブページ部品を指定してください。").peer;
}
PartPeer& browser(CommandCall& c) {
    return *byWord(c, 0, kindBit(pkBrowser), "ブラウザ部品を指定してください。").peer;
}
TObjNode& tree(CommandCall& c) {
    return byWord(c, 0, kindBit(pkTree), {});
}
TObjNode& sourceEditor(CommandCall& c) {
    return byWord(c, 0, kindBit(pkSourceEditor), {});
}
TObjNode& richEdit(CommandCall& c) {
    return byWord(c, 0, kindBit(pkRichEdit), "リッチエディタ部品を指定してください。");
}

// The part of an editing command: a word that is not a living part, and a
// part of another kind, each have their own message.
PartPeer& editing(CommandCall& c) {
    std::string name = wordName(c, 0);
    THashNode* w = c.find(name);
    if (!w) raise(format("部品\"%s\"が特定できません。", {name}));
    TObjNode* r = w->kind == kPart ? model(c).recordOf(w) : nullptr;
    if (!r || !r->peer) raise("引数に部品名を指定してください。");
    if (!kindIn(r->kind, kEditingKinds))
        raise(std::string(kindName(r->kind)) + "では、使えない命令");
    return *r->peer;
}

// A part's whole text (a memo's lines joined by CR LF).
std::string textOf(const TObjNode& r) {
    PeerValue v = r.peer->get(Aspect::Text);
    if (!kindIn(r.kind, kLineKinds)) return v.text;
    std::string all;
    for (size_t i = 0; i < v.lines.size(); ++i) all += (i ? "\r\n" : "") + v.lines[i];
    return all;
}

// A name to be read, with its bytes: a copy packed into the program, else as
// given when it is absolute, else the first that exists of the current
// folder, the script's folder and the runtime's (empty: none).
std::string searched(CommandCall& c, const std::string& name, std::string& bytes) {
    std::string path = searchedFile(c, name);
    std::string sys = paths::toSystem(path);
    return !sys.empty() && readFileBytes(sys, bytes) ? path : std::string();
}

// ---------------------------------------------------------------- tab pages

// (a peer that cannot add or remove a page has its pages rewritten)
void cmdAddTab(CommandCall& c) {
    std::string caption = c.text(1);
    PartPeer& p = tabs(c);
    if (p.act(Act::AddPage, PeerValue::ofText(caption)).number == 1) return;
    PeerValue pages = p.get(Aspect::Pages);
    pages.lines.push_back(caption);
    p.set(Aspect::Pages, pages);
}

// (the parts on the page go with it)
void cmdRemoveTab(CommandCall& c) {
    long long index = c.integer(1);
    model(c).removePage(byWord(c, 0, kindBit(pkTabPage), "タブページ部品を指定してください。"),
                        index);
}

void cmdEnableTabs(CommandCall& c) {
    bool on = c.number(1) == 1;
    tabs(c).set(Aspect::Enabled, PeerValue::of(on ? 1 : 0));
}

// "上" top, "下" bottom, "左" left, "右" right; anything else changes nothing.
void cmdTabPosition(CommandCall& c) {
    std::string side = trimBlanks(c.text(1));
    PartPeer& p = tabs(c);
    static const char* const kSides[] = {"上", "下", "左", "右"};
    for (long long i = 0; i < 4; ++i)
        if (side == kSides[i]) return p.set(Aspect::TabPosition, PeerValue::of(i));
}

// ---------------------------------------------------------------- browser

void cmdBrowserForward(CommandCall& c) {
    browser(c).act(Act::BrowserForward, {});
}

void cmdBrowserBack(CommandCall& c) {
    browser(c).act(Act::BrowserBack, {});
}

// (a peer that cannot read the body gives the document it shows)
void cmdReadHtml(CommandCall& c) {
    PartPeer& p = browser(c);
    PeerValue v = p.act(Act::ReadHtml, {});
    c.setText(v.number == 1 ? std::move(v.text) : p.get(Aspect::Html).text);
}

void cmdWriteHtml(CommandCall& c) {
    std::string html = c.text(1);
    browser(c).set(Aspect::Html, PeerValue::ofText(std::move(html)));
}

// ---------------------------------------------------------------- trees

void cmdAddTreeItems(CommandCall& c) {
    std::string paths = c.text(1);
    model(c).addTreeItems(tree(c), paths);
}

void cmdExpandTree(CommandCall& c) {
    std::string path = c.text(1);
    model(c).treeNode(tree(c), Act::ExpandPath, std::move(path));
}

void cmdCollapseTree(CommandCall& c) {
    std::string path = c.text(1);
    model(c).treeNode(tree(c), Act::CollapsePath, std::move(path));
}

void cmdDeleteTreeItem(CommandCall& c) {
    std::string path = c.text(1);
    model(c).treeNode(tree(c), Act::DeletePath, std::move(path));
}

// ---------------------------------------------------------------- grid

void cmdGridRowSelect(CommandCall& c) {
    bool on = trimBlanksView(c.text(1)) == "1";
    PartPeer& p = *byWord(c, 0, kindBit(pkGrid), "グリッド部品を指定してください。").peer;
    p.set(Aspect::RowSelect, PeerValue::of(on));
}

// ---------------------------------------------------------------- rich edit

// The selection takes the drawing commands' text settings.
void cmdRichEditStyle(CommandCall& c) {
    PartPeer& p = *richEdit(c).peer;
    media::FontSetting f =
        media::parseFontSetting(c.systemVariable("文字書体"), c.systemVariable("文字サイズ"));
    uint32_t colour = media::colourFromText(c.systemVariable("文字色"));
    unsigned style = (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0);
    p.act(Act::ApplyTextStyle, PeerValue::ofLines({f.name, std::to_string(f.points),
                                                   std::to_string(colour), std::to_string(style)}));
}

// The runs of a rich edit: its own, or its text in the part's font.
std::vector<rtf::Run> runsOf(const TObjNode& r) {
    PartPeer& p = *r.peer;
    std::vector<rtf::Run> runs;
    for (const auto& cell : p.act(Act::StyledRuns, {}).cells) {
        if (cell.size() < 5) continue;
        runs.push_back({cell[0], cell[1], static_cast<int>(toNumber(cell[2])),
                        static_cast<uint32_t>(toNumber(cell[3])),
                        static_cast<unsigned>(toNumber(cell[4]))});
    }
    if (!runs.empty()) return runs;
    rtf::Run run;
    run.text = textOf(r);
    run.font = p.get(Aspect::FontName).text;
    if (run.font.empty()) run.font = "ＭＳ Ｐゴシック";
    long long points = p.get(Aspect::FontSize).number;
    run.points = points > 0 ? static_cast<int>(points) : 9;
    run.colour = static_cast<uint32_t>(p.get(Aspect::FontColour).number);
    run.style = static_cast<unsigned>(p.get(Aspect::FontStyle).number);
    runs.push_back(std::move(run));
    return runs;
}

void cmdSaveRichEdit(CommandCall& c) {
    std::string file = c.text(1);
    int number = richEdit(c).number;
    if (!c.host().allowWrite(file, "\"" + file + "\"へファイル保存します。よろしいですか？"))
        return;
    // (the question may have let events run: the part is looked up again)
    TObjNode* still = model(c).list().get(number);
    if (!still || !still->peer) raise(format("部品\"%s\"が特定できません。", {wordName(c, 0)}));
    std::string sys = paths::toSystem(file);
    if (sys.empty() || !writeFileBytes(sys, rtf::write(runsOf(*still)), false))
        raise(format(kReadWriteFailed, {file}));
}

// ---------------------------------------------------------------- source editor

// The settings a source editor keeps, by key in the settings file.
struct EditorSetting {
    const char* key;
    Aspect aspect;
    bool text;
};
const EditorSetting kEditorSettings[] = {
    {"font", Aspect::FontName, true},
    {"size", Aspect::FontSize, false},
    {"colour", Aspect::FontColour, false},
    {"background", Aspect::Background, false},
    {"tabwidth", Aspect::TabWidth, false},
    {"wrap", Aspect::Wrap, false},
    {"linenumbers", Aspect::LineNumbers, false},
};

void cmdEditorSettings(CommandCall& c) {
    sourceEditor(c).peer->act(Act::EditorSettings, {});
}

void cmdSaveEditorSettings(CommandCall& c) {
    std::string file = c.text(1);
    int number = sourceEditor(c).number;
    if (!c.host().allowWrite(file, "エディタの設定を、\"" + file + "\"に書きこみます。")) return;
    TObjNode* still = model(c).list().get(number);
    if (!still || !still->peer) raise(format("部品\"%s\"が特定できません。", {wordName(c, 0)}));
    ini::Pairs pairs;
    for (const EditorSetting& s : kEditorSettings) {
        PeerValue v = still->peer->get(s.aspect);
        pairs.emplace_back(s.key, s.text ? v.text : std::to_string(v.number));
    }
    std::string sys = paths::toSystem(file), old;
    if (!sys.empty()) readFileBytes(sys, old);
    if (sys.empty() || !writeFileBytes(sys, ini::withSection(old, still->name, pairs), false))
        raise(format(kReadWriteFailed, {file}));
}

void cmdLoadEditorSettings(CommandCall& c) {
    std::string file = c.text(1);
    TObjNode& r = sourceEditor(c);
    std::string bytes;
    if (searched(c, file, bytes).empty()) return;
    std::string name = r.name;
    PartPeer& p = *r.peer;
    for (auto& [key, value] : ini::section(bytes, name)) {
        for (const EditorSetting& s : kEditorSettings) {
            if (key != s.key) continue;
            if (s.text) {
                if (!value.empty()) p.set(s.aspect, PeerValue::ofText(value));
                continue;
            }
            long long n = static_cast<long long>(toNumber(value));
            // (a size or a tab width below 1 would leave nothing to read)
            if ((s.aspect == Aspect::FontSize || s.aspect == Aspect::TabWidth) && n < 1) continue;
            p.set(s.aspect, PeerValue::of(n));
        }
    }
}

// ---------------------------------------------------------------- editing

void cmdUndo(CommandCall& c) {
    editing(c).act(Act::Undo, {});
}

// (a peer without a clipboard of its own gives the text to put there)
void cmdCut(CommandCall& c) {
    PeerValue v = editing(c).act(Act::Cut, {});
    if (v.number == 1) c.backend().clipboard().setText(v.text);
}

void cmdCopy(CommandCall& c) {
    PeerValue v = editing(c).act(Act::Copy, {});
    if (v.number == 1) c.backend().clipboard().setText(v.text);
}

void cmdPaste(CommandCall& c) {
    PartPeer& p = editing(c);
    p.act(Act::Paste, PeerValue::ofText(c.backend().clipboard().text()));
}

void cmdSelectAll(CommandCall& c) {
    editing(c).act(Act::SelectAll, {});
}

// ---------------------------------------------------------------- window messages

// A part as the window messages see it.
class PartTarget : public winmsg::MessageTarget {
  public:
    PartTarget(PartModel& m, TObjNode& r) : model_(m), number_(r.number), kind_(r.kind) {}
    Family family() const override {
        switch (kind_) {
            case pkEdit:
            case pkMemo:
            case pkRichEdit:
            case pkSourceEditor:
                return Family::Edit;
            case pkList:
                return Family::List;
            case pkCombo:
                return Family::Combo;
            case pkForm:
                return Family::Form;
            case pkButton:
            case pkLabel:
            case pkCheck:
            case pkPanel:
                return Family::Caption;
            default:
                return Family::Other;
        }
    }
    std::string text() override { return textOf(part()); }
    void setText(const std::string& text) override {
        if (kindIn(kind_, kLineKinds))
            peer().set(Aspect::Text, textLines(text));
        else
            peer().set(Aspect::Text, PeerValue::ofText(text));
    }
    void selection(long long& start, long long& length) override {
        start = peer().get(Aspect::SelectionStart).number;
        length = peer().get(Aspect::SelectionLength).number;
    }
    void select(long long start, long long length) override {
        peer().set(Aspect::SelectionStart, PeerValue::of(start));
        peer().set(Aspect::SelectionLength, PeerValue::of(length));
    }
    void replaceSelection(const std::string& text) override {
        peer().set(Aspect::SelectedText, PeerValue::ofText(text));
    }
    long long itemCount() override {
        return static_cast<long long>(peer().get(Aspect::Items).lines.size());
    }
    long long cursor() override { return peer().get(Aspect::Selected).number; }
    void setCursor(long long index) override {
        peer().set(Aspect::Selected, PeerValue::of(index));
        if (kind_ != pkCombo) return;
        std::vector<std::string> items = peer().get(Aspect::Items).lines;
        if (index >= 0 && index < static_cast<long long>(items.size()))
            peer().set(Aspect::Text, PeerValue::ofText(items[static_cast<size_t>(index)]));
    }
    void close() override { peer().act(Act::Close, {}); }

  private:
    PartModel& model_;
    int number_, kind_;
    // (looked up at each use: a message may run events that destroy the part)
    TObjNode& part() {
        TObjNode* r = model_.list().get(number_);
        if (!r || !r->peer) throw PlainError("部品が破壊されています。");
        return *r;
    }
    PartPeer& peer() { return *part().peer; }
};

void cmdSendMessage(CommandCall& c) {
    winmsg::MessageText message = winmsg::parseMessageText(c.text(1));
    std::string name(trimBlanksView(c.raw(0)));
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`')
        name = name.substr(1, name.size() - 2);
    PartModel& m = model(c);
    TObjNode* r = m.byName(name);
    if (!r || !r->peer) raise(format("部品\"%s\"が特定できません。", {name}));
    THashNode* variable = nullptr;
    std::string lParamText;
    if (!message.variable.empty()) {
        variable = c.find(message.variable);
        if (!variable) variable = c.newVariable(message.variable);
        if (variable->kind != kVariable) c.argumentError();
        lParamText = c.valueOf(variable);
    }
    PartTarget target(m, *r);
    bool wrote = false;
    long long result = 0;
    try {
        result = winmsg::send(message, target, lParamText, wrote);
    } catch (const EPola&) {
        throw;
    } catch (const std::exception&) {
        c.argumentError();
    }
    if (wrote && variable) c.assign(variable, std::move(lParamText), ValueType::Text);
    c.setInteger(result);
}

const CommandEntry kCommands[] = {
    {"タブ追加", cmdAddTab},
    {"タブ削除", cmdRemoveTab},
    {"タブ有効変更", cmdEnableTabs},
    {"タブ位置変更", cmdTabPosition},
    {"ブラウザ進む", cmdBrowserForward},
    {"ブラウザ戻る", cmdBrowserBack},
    {"ブラウザHTML取得", cmdReadHtml},
    {"ブラウザHTML書く", cmdWriteHtml},
    {"ツリーアイテム追加", cmdAddTreeItems},
    {"ツリー展開", cmdExpandTree},
    {"ツリー折りたたむ", cmdCollapseTree},
    {"ツリーアイテム削除", cmdDeleteTreeItem},
    {"グリッド一行選択変更", cmdGridRowSelect},
    {"リッチエディタ選択属性変更", cmdRichEditStyle},
    {"リッチエディタ保存", cmdSaveRichEdit},
    {"元に戻す実行", cmdUndo},
    {"選択文字列切り取り", cmdCut},
    {"選択文字列コピー", cmdCopy},
    {"選択文字列貼り付け", cmdPaste},
    {"全て選択を実行", cmdSelectAll},
    {"Tエディタ設定", cmdEditorSettings},
    {"Tエディタ設定を保存", cmdSaveEditorSettings},
    {"Tエディタ設定を読込", cmdLoadEditorSettings},
    {"メッセージ送信", cmdSendMessage},
};

}  // namespace

extern const CommandFamily partVerbCommands{"partverbs", kCommands};

}  // namespace pola
