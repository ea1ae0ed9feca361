// Main-window commands: the main window's state, border, icon, tray icon and
// pointer, its place kept in an INI file; forms as windows (their state,
// shown, closed, shown as the script's modal dialog); placing parts (in front,
// behind, centred, onto another part, rounded); and the menus. On the console
// there is no window: what a part records is still set and reads back, and
// what only a screen has does nothing.
//
// Parts are named in two ways. By word: the argument names a part's word
// (back quotes around it removed): "部品…が特定できません。" when there is no
// such word, "…は、部品ではありません。" for another word, the argument error
// with a hint for a part of the wrong kind. By name: the part list is
// searched by the name as written, else by the argument's value: "部品…は、
// 作成されていません。" when there is none.
#include <unistd.h>

#include <cstdlib>

#include "core/backend.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "core/words.h"
#include "gui/app_icon.h"
#include "gui/ini_text.h"
#include "gui/parts.h"
#include "library/text/file_stream.h"
#include "library/text/folders.h"
#include "library/text/jstring.h"
#include "library/text/paths.h"
#include "library/text/file_search.h"

namespace pola {

namespace {

constexpr const char* kReadWriteFailed = "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。";

PartModel& model(CommandCall& c) {
    PartModel* m = c.host().partModel();
    if (!m) throw PlainError("部品を扱えません。");
    return *m;
}

PartPeer& mainPeer(CommandCall& c) {
    return c.backend().parts().mainWindow();
}

void setMain(CommandCall& c, Aspect a, long long n) {
    mainPeer(c).set(a, PeerValue::of(n));
}

// A name as written; a literal gives its value.
std::string written(CommandCall& c, size_t i) {
    const std::string& raw = c.raw(i);
    if (!raw.empty() &&
        (raw[0] == '"' || raw.starts_with("「") || raw.starts_with("『")))
        return c.text(i);
    std::string_view t = trimBlanksView(raw);
    if (t.size() >= 2 && t.front() == '`' && t.back() == '`') t = t.substr(1, t.size() - 2);
    return std::string(t);
}

// The part an argument names by word.
TObjNode& byWord(CommandCall& c, size_t i) {
    std::string name = written(c, i);
    THashNode* w = c.find(name);
    if (!w) raise(format("部品\"%s\"が特定できません。", {name}));
    if (w->kind != kPart) raise(format("\"%s\"は、部品ではありません。", {name}));
    TObjNode* r = model(c).recordOf(w);
    if (!r || !r->peer) c.argumentError();
    return *r;
}

// The part an argument names by name.
TObjNode& byName(CommandCall& c, size_t i) {
    std::string name(trimBlanksView(c.raw(i)));
    TObjNode* r = model(c).byName(name);
    if (!r || !r->peer) raise(format("部品\"%s\"は、作成されていません。", {name}));
    return *r;
}

TObjNode& formByWord(CommandCall& c, size_t i) {
    TObjNode& r = byWord(c, i);
    if (r.kind != pkForm) c.argumentError("引数にフォームを指定してください。");
    return r;
}

// ---------------------------------------------------------------- the main window

void cmdShowMainWindow(CommandCall& c) {
    c.backend().window().show();
}

void cmdMaximiseMain(CommandCall& c) {
    setMain(c, Aspect::WindowState, 2);
}

void cmdMinimiseMain(CommandCall& c) {
    setMain(c, Aspect::WindowState, 0);
    setMain(c, Aspect::BorderStyle, 2);
    setMain(c, Aspect::WindowState, 1);
}

void cmdRestoreMain(CommandCall& c) {
    mainPeer(c).act(Act::FullScreen, PeerValue::of(0));
    setMain(c, Aspect::WindowState, 0);
    c.backend().window().showCursor(true);
    setMain(c, Aspect::StayOnTop, 0);
    setMain(c, Aspect::BorderStyle, 2);
}

void cmdFullScreen(CommandCall& c) {
    mainPeer(c).act(Act::FullScreen, PeerValue::of(1));
}

// 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool window
void cmdMainStyle(CommandCall& c) {
    long long style = c.integer(0);
    if (style < 0 || style > 5) c.argumentError();
    setMain(c, Aspect::BorderStyle, style);
}

// (the pointer is shown or hidden; the main window's input method is left to
// the user, or asked for direct letters)
void cmdCursor(CommandCall& c) {
    c.backend().window().showCursor(c.number(0) != 0);
}

void cmdTrayIcon(CommandCall& c) {
    c.backend().window().showTrayIcon(c.number(0) != 0);
}

// A file to read: packed into the program, or found in the current folder,
// the script's or the runtime's (empty: none).
std::string foundFile(CommandCall& c, const std::string& name) {
    if (name.empty()) return {};
    std::string f = searchedFile(c, name);
    std::string sys = paths::toSystem(f);
    return !sys.empty() && ::access(sys.c_str(), R_OK) == 0 ? f : std::string();
}

// The image part a name stands for: as written, else in half-width
// characters (full-width letters and digits written for half-width ones).
TObjNode* imageNamed(CommandCall& c, const std::string& name) {
    for (const std::string& n : {name, jstr::toHalfWidth(name)})
        if (TObjNode* part = model(c).list().findByName(n); part && part->peer)
            return part->kind == pkImage ? part : nullptr;
    return nullptr;
}

// "母艦アイコン": an icon (or picture) file, else the picture an image part
// shows (saved as an icon file first, in a private temporary folder).
void cmdMainIcon(CommandCall& c) {
    std::string arg = c.text(0);
    IconPicture icon;
    std::string file = foundFile(c, arg);
    bool read = false;
    if (!file.empty()) {
        read = readIconFile(paths::toSystem(file), icon);
    } else if (TObjNode* part = imageNamed(c, arg)) {
        // an image showing an icon file gives that icon
        std::string shown(trimBlanksView(part->recorded));
        std::string shownFile = foundFile(c, shown);
        if (!shownFile.empty() && lowerAscii(paths::extensionPart(shownFile)) == ".ico")
            read = readIconFile(paths::toSystem(shownFile), icon);
        if (!read) {
            const char* t = std::getenv("TMPDIR");
            std::string folder = std::string(t && *t ? t : "/tmp") + "/polante-icon-XXXXXX";
            if (::mkdtemp(folder.data())) {
                std::string ico = folder + "/pl.ico";
                read = saveIconOfPart(*part->peer, ico) && readIconFile(ico, icon);
                ::unlink(ico.c_str());
                ::rmdir(folder.c_str());
            }
        }
    }
    if (!read) raise(format(kReadWriteFailed, {arg}));
    c.backend().window().setIcon(icon.view());
}

// ---------------------------------------------------------------- the main window's place

// An INI file's path: relative names lie in the current folder.
std::string iniPath(const std::string& name) {
    return paths::isAbsolute(name) ? name : paths::absolute(name, folders::current());
}

void cmdSavePlace(CommandCall& c) {
    std::string name = c.text(0);
    if (name.empty()) return;
    std::string file = iniPath(name);
    if (!c.host().allowWrite(file, "INIファイル\"" + name + "\"にフォーム情報を保存します。"))
        return;
    PartPeer& main = mainPeer(c);
    long long state = main.get(Aspect::WindowState).number;
    // the bounds of the window in its normal state
    if (state != 0) {
        main.set(Aspect::WindowState, PeerValue::of(0));
        c.backend().events().processPending();
    }
    ini::Pairs values = {
        {"state", std::to_string(state)},
        {"top", std::to_string(main.get(Aspect::Top).number)},
        {"left", std::to_string(main.get(Aspect::Left).number)},
        {"height", std::to_string(main.get(Aspect::Height).number)},
        {"width", std::to_string(main.get(Aspect::Width).number)},
    };
    if (state != 0) main.set(Aspect::WindowState, PeerValue::of(state));
    std::string sys = paths::toSystem(file), text;
    if (::access(sys.c_str(), F_OK) == 0 && !readFileBytes(sys, text))
        raise(format(kReadWriteFailed, {name}));
    // (other keys of the section stay)
    ini::Pairs pairs = ini::section(text, "frmPola");
    for (auto& [key, value] : values) {
        bool found = false;
        for (auto& [k, v] : pairs)
            if (lowerAscii(k) == key) {
                v = value;
                found = true;
            }
        if (!found) pairs.emplace_back(key, value);
    }
    if (sys.empty() || !writeFileBytes(sys, ini::withSection(text, "frmPola", pairs), false))
        raise(format(kReadWriteFailed, {name}));
}

void cmdRestorePlace(CommandCall& c) {
    std::string name = c.text(0);
    if (name.empty()) return;
    std::string sys = paths::toSystem(iniPath(name)), text;
    // (a file that is not there leaves every bound as it is)
    if (::access(sys.c_str(), F_OK) == 0 && !readFileBytes(sys, text))
        raise(format(kReadWriteFailed, {name}));
    ini::Pairs pairs = ini::section(text, "frmPola");
    auto value = [&](std::string_view key, std::string& out) {
        for (auto& [k, v] : pairs)
            if (lowerAscii(k) == key) {
                out = v;
                return true;
            }
        return false;
    };
    PartPeer& main = mainPeer(c);
    static const struct {
        const char* key;
        Aspect aspect;
    } kBounds[] = {{"top", Aspect::Top},
                   {"left", Aspect::Left},
                   {"height", Aspect::Height},
                   {"width", Aspect::Width}};
    for (auto& b : kBounds) {
        std::string v;
        if (!value(b.key, v)) continue;
        long double n = toNumber(v);
        if (n < -1000000 || n > 1000000) raise(format(kReadWriteFailed, {name}));
        main.set(b.aspect, PeerValue::of(static_cast<long long>(n)));
    }
    std::string state;
    if (value("state", state)) {
        long long s = static_cast<long long>(toNumber(state));
        if (s >= 0 && s <= 2) main.set(Aspect::WindowState, PeerValue::of(s));
    }
}

// ---------------------------------------------------------------- forms

// "最大化", "最小化", "フォーム元のサイズ"
void windowState(CommandCall& c, long long state) {
    TObjNode& r = byWord(c, 0);
    if (r.kind != pkForm) raise(format("部品\"%s\"は、\"%s\"ではありません。", {r.name, "フォーム"}));
    r.peer->set(Aspect::WindowState, PeerValue::of(state));
}

void cmdMaximise(CommandCall& c) {
    windowState(c, 2);
}

void cmdMinimise(CommandCall& c) {
    windowState(c, 1);
}

void cmdRestore(CommandCall& c) {
    windowState(c, 0);
}

void cmdShowForm(CommandCall& c) {
    TObjNode& r = formByWord(c, 0);
    if (r.number == 0) return c.backend().window().show();
    r.peer->set(Aspect::Visible, PeerValue::of(1));
    r.peer->act(Act::ToFront, {});
}

void cmdCloseForm(CommandCall& c) {
    TObjNode& r = formByWord(c, 0);
    // the main window: the program's own close (its close handler decides)
    if (r.number == 0) return c.host().requestClose();
    model(c).closeForm(r);
}

void cmdShowModal(CommandCall& c) {
    TObjNode& r = formByWord(c, 0);
    if (r.number == 0) c.argumentError("引数にフォームを指定してください。");
    model(c).showModal(r);
}

// ---------------------------------------------------------------- placement

void cmdToFront(CommandCall& c) {
    TObjNode& r = byName(c, 0);
    if (r.kind == pkForm)
        r.peer->set(Aspect::StayOnTop, PeerValue::of(1));
    else
        r.peer->act(Act::ToFront, {});
}

void cmdToBack(CommandCall& c) {
    TObjNode& r = byName(c, 0);
    if (r.kind == pkForm) r.peer->set(Aspect::StayOnTop, PeerValue::of(0));
    r.peer->act(Act::ToBack, {});
}

// Centring is (container - size) div 2 each way: a form on the screen, a part
// on a panel in the panel's outer size, a part on a form (or the main window)
// in its client area; parts on other containers stay.
void cmdCentre(CommandCall& c) {
    TObjNode& r = byName(c, 0);
    if (r.kind == pkMenu || r.kind == pkPopup) return;
    PartPeer& p = *r.peer;
    long long width = 0, height = 0;
    if (r.kind == pkForm) {
        int w = 0, h = 0;
        c.backend().window().screenSize(w, h);
        if (w <= 0 || h <= 0) return;
        width = w;
        height = h;
    } else {
        TObjNode* parent = model(c).list().get(r.parent);
        if (!parent || !parent->peer) return;
        if (parent->kind == pkPanel) {
            width = parent->peer->get(Aspect::Width).number;
            height = parent->peer->get(Aspect::Height).number;
        } else if (parent->kind == pkForm) {
            width = parent->peer->get(Aspect::ClientWidth).number;
            height = parent->peer->get(Aspect::ClientHeight).number;
        } else {
            return;
        }
    }
    p.set(Aspect::Left, PeerValue::of((width - p.get(Aspect::Width).number) / 2));
    p.set(Aspect::Top, PeerValue::of((height - p.get(Aspect::Height).number) / 2));
}

// "乗せる", "乗せ換える": the first part onto the second (a form, the main
// window, a panel, a scroll box, or a tab page's active page).
void cmdPutOnto(CommandCall& c) {
    TObjNode& part = byWord(c, 0);
    TObjNode& onto = byWord(c, 1);
    constexpr unsigned kHolders =
        kindBit(pkForm) | kindBit(pkPanel) | kindBit(pkScrollBox) | kindBit(pkTabPage);
    if (!kindIn(onto.kind, kHolders))
        c.argumentError("パネルとフォームなど以外には乗せられません。");
    auto refused = [&] { raise(part.name + "を、" + onto.name + "へ、親変更に失敗。"); };
    // a window of its own, a menu or the main window goes onto nothing, and
    // no part goes onto itself or onto a part that stands on it
    if (part.number == 0 || part.kind == pkForm || part.kind == pkMenu || part.kind == pkPopup)
        refused();
    for (TObjNode* up = &onto; up && up->number != 0; up = model(c).list().get(up->parent))
        if (up == &part) refused();
    part.parent = onto.number;
    part.peer->setParent(onto.peer);
}

void cmdRoundCorners(CommandCall& c) {
    long long size = c.integer(0);
    TObjNode& r = byWord(c, 1);
    r.peer->act(Act::RoundCorners, PeerValue::of(std::max(0LL, size)));
}

// "その単語に特定": それ… "そ" refers to the word named (or to the word the
// argument's value names).
void cmdPointAt(CommandCall& c) {
    std::string name(trimBlanksView(c.raw(0)));
    THashNode* w = c.find(name);
    if (!w) {
        name = c.evaluate(c.raw(0));
        w = c.find(name);
    }
    if (!w) raise(format("部品\"%s\"は、作成されていません。", {name}));
    THashNode* so = c.find("そ");
    if (so && so != w) so->copyFrom(*w);
}

// ---------------------------------------------------------------- menus

void cmdMakeMenu(CommandCall& c) {
    model(c).makeMenuItem(nullptr, written(c, 0));
}

void cmdAddMenu(CommandCall& c) {
    PartModel& m = model(c);
    bool omitted = c.omitted(0);
    TObjNode* parent = m.menuParent(omitted ? std::string() : written(c, 0), omitted);
    m.makeMenuItem(parent, written(c, 1));
}

void cmdMakeMenuPaths(CommandCall& c) {
    model(c).makeMenuPaths(c.text(0));
}

const CommandEntry kCommands[] = {
    {"母艦浮上", cmdShowMainWindow},
    {"母艦最大化", cmdMaximiseMain},
    {"母艦最小化", cmdMinimiseMain},
    {"母艦元のサイズ", cmdRestoreMain},
    {"母艦全画面化", cmdFullScreen},
    {"母艦スタイル設定", cmdMainStyle},
    {"母艦アイコン", cmdMainIcon},
    {"タスクトレイへアイコン表示", cmdTrayIcon},
    {"カーソル表示", cmdCursor},
    {"フォームの位置記録", cmdSavePlace},
    {"フォームの位置復元", cmdRestorePlace},
    {"最大化", cmdMaximise},
    {"最小化", cmdMinimise},
    {"フォーム元のサイズ", cmdRestore},
    {"フォーム表示", cmdShowForm},
    {"フォーム閉じる", cmdCloseForm},
    {"ダイアログ表示", cmdShowModal},
    {"最前面", cmdToFront},
    {"最背面", cmdToBack},
    {"中央へ移動", cmdCentre},
    {"乗せる", cmdPutOnto},
    {"乗せ換える", cmdPutOnto},
    {"オブジェクト丸く", cmdRoundCorners},
    {"その単語に特定", cmdPointAt},
    {"メニュー作成", cmdMakeMenu},
    {"メニュー追加", cmdAddMenu},
    {"メニューパス作成", cmdMakeMenuPaths},
};

}  // namespace

extern const CommandFamily mainWindowCommands{"mainwindow", kCommands};

}  // namespace pola
