// Drives the window backend's part peers without the part model: loads the
// backend's module, makes parts of every kind on the main window and reports
// on standard output (CP932).
//   wx_parts_driver MODULE aspects   every kind: aspects set, then read back
//   wx_parts_driver MODULE sample    one part of each kind on the shown main
//                                    window ("ready" once shown), until killed
//   wx_parts_driver MODULE events    a button and an edit; their events are
//                                    printed as they come, until killed
//   wx_parts_driver MODULE destroy   a button whose click handler retires and
//                                    frees its own part
//   wx_parts_driver MODULE fonts     the font configuration the backend chose
//   wx_parts_driver MODULE tabs      a tab page's pages added and removed, the
//                                    page its parts stand on, the tabs' side
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/clock.h"
#include "core/part_peer.h"
#include "gui/wx/wx_module.h"

using namespace pola;

namespace {

// Loads a window backend module by path, takes a Backend from its entry function and runs the mode
// named by the second argument against that backend's part factory, event loop and window. Each
// mode makes part peers with b.parts().create from a kind number, a name and an event callback,
// sets aspects on them, lets pending work run with processPending, and prints what get reads back.
// This table is indexed by kind number, so each entry is both the part's name and the label
// printed for that kind. The check tables pair an aspect with a value to write; the aspects mode
// writes and reads back every one, while sample writes only a few. The waiting modes never return;
// the others return a status, and main deletes the backend.
const char* const kKindNames[kPartKinds] = {
    "button", "edit",  "image",     "bar",     "combo", "list",     "memo",     "form",
    "grid",   "label", "check",     "track",   "anime", "menu",     "browser",  "panel",
    "source", "radio", "scrollbox", "tabpage", "tree",  "richedit", "splitter", "popup"};

// Formats one read value as a single output line. The cells flag wins over the lines flag: cells
// print as bracketed comma-separated rows, so {{"a","1"},{"b","2"}} gives "[a,1][b,2]". Lines are
// joined with "|". Otherwise the text is printed with CR and LF written as \r and \n, so a
// multi-line text stays on one line.
std::string show(const PeerValue& v, bool lines, bool cells) {
    std::string out;
    if (cells) {
        for (const auto& row : v.cells) {
            out += "[";
            for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + row[i];
            out += "]";
        }
        return out;
    }
    if (lines) {
        for (size_t i = 0; i < v.lines.size(); ++i) out += (i ? "|" : "") + v.lines[i];
        return out;
    }
    // A value with empty text prints its number instead, so a text aspect that reads back empty
    // shows as a number.
    if (v.text.empty()) return std::to_string(v.number);
    for (char ch : v.text) {
        if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

// One aspect to write and read back: name is the printed label; number, text and lines make up the
// value written.
struct Check {
    const char* name;
    Aspect aspect;
    long long number;
    const char* text;
    std::vector<std::string> lines;
};

// Starts from the number and adds the text only when one is given, so numeric checks keep an empty
// text and show prints their number; lines are always copied, even when empty.
PeerValue valueOf(const Check& c) {
    PeerValue v = PeerValue::of(c.number);
    if (c.text) v.text = c.text;
    v.lines = c.lines;
    return v;
}

// What every placed control has.
const std::vector<Check> kCommon = {
    {"Left", Aspect::Left, 12, nullptr, {}},
    {"Top", Aspect::Top, 34, nullptr, {}},
    {"Width", Aspect::Width, 150, nullptr, {}},
    {"Height", Aspect::Height, 90, nullptr, {}},
    {"Enabled", Aspect::Enabled, 0, nullptr, {}},
    {"Visible", Aspect::Visible, 0, nullptr, {}},
    {"Background", Aspect::Background, 0x336699, nullptr, {}},
    {"FontColour", Aspect::FontColour, 0x0000FF, nullptr, {}},
    {"FontSize", Aspect::FontSize, 14, nullptr, {}},
    {"FontName", Aspect::FontName, 0, "IPAPGothic", {}},
    {"FontStyle", Aspect::FontStyle, 3, nullptr, {}},
    {"Hint", Aspect::Hint, 0, "ヒント", {}},
    {"AcceptDrops", Aspect::AcceptDrops, 1, nullptr, {}},
    {"Layout", Aspect::Layout, 0, nullptr, {}},
    {"InputMode", Aspect::InputMode, 2, nullptr, {}},
};

// Order matters here: the selection set by the two checks before SelectedText is what SelectedText
// replaces, and the Text printed after all checks shows the outcome.
const std::vector<Check> kEdits = {
    {"Text", Aspect::Text, 0, "あいう漢字abc", {}},
    {"SelectionStart", Aspect::SelectionStart, 2, nullptr, {}},
    {"SelectionLength", Aspect::SelectionLength, 3, nullptr, {}},
    {"SelectedText", Aspect::SelectedText, 0, "表", {}},
    {"Editable", Aspect::Editable, 0, nullptr, {}},
};

// Shared by memo, rich edit and source editor. The text goes in as lines, so it is written through
// v.lines and shown joined with "|".
const std::vector<Check> kMemos = {
    {"Text", Aspect::Text, 0, nullptr, {"一行目", "second", "三"}},
    {"CaretLine", Aspect::CaretLine, 1, nullptr, {}},
    {"CaretColumn", Aspect::CaretColumn, 3, nullptr, {}},
    {"Wrap", Aspect::Wrap, 1, nullptr, {}},
    {"ScrollBars", Aspect::ScrollBars, 1, nullptr, {}},
    {"Editable", Aspect::Editable, 0, nullptr, {}},
};

// The checks particular to a kind. Kinds with no case here get none, so for them aspects only runs
// the common checks (when placed) and the retire check.
std::vector<Check> checksOf(int kind) {
    switch (kind) {
        case pkButton:
            return {{"Text", Aspect::Text, 0, "押す&ボタン", {}}};
        case pkEdit:
            return kEdits;
        case pkImage:
        case pkAnime:
            return {{"Stretch", Aspect::Stretch, 1, nullptr, {}},
                    {"Interval", Aspect::Interval, 250, nullptr, {}}};
        case pkBar:
        case pkTrack:
            return {{"Minimum", Aspect::Minimum, -5, nullptr, {}},
                    {"Maximum", Aspect::Maximum, 40, nullptr, {}},
                    {"Position", Aspect::Position, 17, nullptr, {}},
                    {"Vertical", Aspect::Vertical, 1, nullptr, {}}};
        case pkCombo:
            return {{"Items", Aspect::Items, 0, nullptr, {"りんご", "みかん", "ぶどう"}},
                    {"Selected", Aspect::Selected, 1, nullptr, {}},
                    {"Text", Aspect::Text, 0, "自由な文字", {}},
                    {"Sorted", Aspect::Sorted, 1, nullptr, {}}};
        case pkList:
            return {{"Items", Aspect::Items, 0, nullptr, {"一", "二", "三", "四"}},
                    {"Selected", Aspect::Selected, 2, nullptr, {}},
                    {"MultiSelect", Aspect::MultiSelect, 1, nullptr, {}},
                    {"SelectedItems", Aspect::SelectedItems, 0, nullptr, {"0", "3"}}};
        case pkMemo:
        case pkRichEdit:
            return kMemos;
        case pkSourceEditor:
            return kMemos;
        case pkForm:
            return {{"Text", Aspect::Text, 0, "フォームの題", {}},
                    {"ClientWidth", Aspect::ClientWidth, 300, nullptr, {}},
                    {"ClientHeight", Aspect::ClientHeight, 200, nullptr, {}},
                    {"Background", Aspect::Background, 0x00FF00, nullptr, {}}};
        case pkGrid:
            return {{"CurrentRow", Aspect::CurrentRow, 2, nullptr, {}},
                    {"CurrentColumn", Aspect::CurrentColumn, 1, nullptr, {}}};
        case pkLabel:
            return {{"Text", Aspect::Text, 0, "ラベル\\表", {}},
                    {"Transparent", Aspect::Transparent, 0, nullptr, {}}};
        case pkCheck:
            return {{"Text", Aspect::Text, 0, "確認", {}},
                    {"Checked", Aspect::Checked, 1, nullptr, {}}};
        case pkMenu:
            return {{"Text", Aspect::Text, 0, "開く", {}},
                    {"Checked", Aspect::Checked, 1, nullptr, {}},
                    {"Shortcut", Aspect::Shortcut, 0, "Ctrl+O", {}}};
        case pkPanel:
            return {{"Text", Aspect::Text, 0, "パネル", {}},
                    {"BorderStyle", Aspect::BorderStyle, 0, nullptr, {}}};
        case pkRadio:
            return {{"Items", Aspect::Items, 0, nullptr, {"松", "竹", "梅"}},
                    {"Selected", Aspect::Selected, 2, nullptr, {}},
                    {"Text", Aspect::Text, 0, "等級", {}}};
        case pkTabPage:
            return {{"Pages", Aspect::Pages, 0, nullptr, {"一頁", "二頁", "三頁"}},
                    {"ActivePage", Aspect::ActivePage, 1, nullptr, {}}};
        case pkTree:
            return {{"TreePaths",
                     Aspect::TreePaths,
                     0,
                     nullptr,
                     {"果物\\りんご", "果物\\みかん", "野菜", "野菜\\表\\裏"}},
                    {"TreeSelection", Aspect::TreeSelection, 4, nullptr, {}}};
        default:
            return {};
    }
}

// Forms, menus and popups are not placed on the main window, so they get neither the common
// position and font checks nor a position in sample.
bool placed(int kind) {
    return kind != pkForm && kind != pkMenu && kind != pkPopup;
}

// For each kind, makes a peer with no parent, then writes each check and reads it back. Pending
// work runs between the write and the read, so a value the toolkit applies later is seen. Output
// lines take the form "kind.name = value".
int aspects(Backend& b) {
    for (int kind = 0; kind < kPartKinds; ++kind) {
        std::unique_ptr<PartPeer> p =
            b.parts().create(kind, kKindNames[kind], nullptr, [](PartEvent&) {});
        std::vector<Check> checks = checksOf(kind);
        if (placed(kind)) checks.insert(checks.begin(), kCommon.begin(), kCommon.end());
        // Cells are set before the checks, so CurrentRow 2 and CurrentColumn 1 fall inside the
        // four-row, two-column table.
        if (kind == pkGrid) {
            PeerValue cells;
            cells.cells = {{"名前", "値"}, {"a", "1"}, {"b", "2"}, {"表", "3"}};
            p->set(Aspect::Cells, cells);
            std::printf("%s.Cells = %s\n", kKindNames[kind],
                        show(p->get(Aspect::Cells), false, true).c_str());
        }
        for (const Check& c : checks) {
            p->set(c.aspect, valueOf(c));
            b.events().processPending();
            bool lines = !c.lines.empty();
            std::printf("%s.%s = %s\n", kKindNames[kind], c.name,
                        show(p->get(c.aspect), lines, false).c_str());
        }
        // Text is printed again after all checks, since SelectedText and the later checks may have
        // changed it.
        if (kind == pkEdit || kind == pkMemo)
            std::printf("%s.Text = %s\n", kKindNames[kind],
                        show(p->get(Aspect::Text), false, false).c_str());
        // The handle number differs between runs, so only whether it is positive is printed.
        if (placed(kind) || kind == pkForm)
            std::printf("%s.Handle %s\n", kKindNames[kind],
                        p->get(Aspect::Handle).number > 0 ? "set" : "missing");
        // The retired peer is still held here, so it can be read after retiring; its Visible value
        // is printed.
        p->retire();
        std::printf("%s.retired Visible = %lld\n", kKindNames[kind],
                    p->get(Aspect::Visible).number);
    }
    // Aligned parts share the main window's client area (640 x 400): a bar
    // on top, a list on the left, a memo filling the rest.
    auto top = b.parts().create(pkPanel, "top", nullptr, [](PartEvent&) {});
    auto left = b.parts().create(pkList, "left", nullptr, [](PartEvent&) {});
    auto fill = b.parts().create(pkMemo, "fill", nullptr, [](PartEvent&) {});
    // Sizes are set first and layouts after, fill before left before top. The values 1, 3 and 5
    // place top, left and fill as the comment above describes. In a 640 x 400 area this gives top
    // at 0,0 640x50, left at 0,50 100x350 and fill at 100,50 540x350.
    top->set(Aspect::Height, PeerValue::of(50));
    left->set(Aspect::Width, PeerValue::of(100));
    fill->set(Aspect::Layout, PeerValue::of(5));
    left->set(Aspect::Layout, PeerValue::of(3));
    top->set(Aspect::Layout, PeerValue::of(1));
    b.events().processPending();
    for (auto* p : {top.get(), left.get(), fill.get()})
        std::printf("aligned %lld,%lld %lldx%lld\n", p->get(Aspect::Left).number,
                    p->get(Aspect::Top).number, p->get(Aspect::Width).number,
                    p->get(Aspect::Height).number);
    return 0;
}

// Flushes first, so a reader of standard output has everything printed so far before the loop
// blocks for good; the process ends only when killed.
void wait(Backend& b) {
    std::fflush(stdout);
    for (;;) b.events().waitEvents(1000);
}

// Lays parts out in a grid of six columns 105 apart and rows 98 apart: kind 13 goes to column 1,
// row 2, at Left 110, Top 201. Any kind that takes over 20 ms to make is reported on standard
// error.
int sample(Backend& b) {
    b.window().show();
    b.events().processPending();
    std::vector<std::unique_ptr<PartPeer>> parts;
    int64_t start = nowMs();
    for (int kind = 0; kind < kPartKinds; ++kind) {
        int64_t before = nowMs();
        auto p = b.parts().create(kind, kKindNames[kind], nullptr, [](PartEvent&) {});
        if (nowMs() - before > 20)
            std::fprintf(stderr, "%s made in %lld ms\n", kKindNames[kind],
                         (long long)(nowMs() - before));
        if (placed(kind)) {
            p->set(Aspect::Left, PeerValue::of(5 + (kind % 6) * 105));
            p->set(Aspect::Top, PeerValue::of(5 + (kind / 6) * 98));
            p->set(Aspect::Width, PeerValue::of(100));
            p->set(Aspect::Height, PeerValue::of(90));
        }
        // Only text, items, pages, tree paths, checked and position values are written here, not
        // the full check lists.
        for (const Check& c : checksOf(kind))
            if (c.aspect == Aspect::Text || c.aspect == Aspect::Items ||
                c.aspect == Aspect::Pages || c.aspect == Aspect::TreePaths ||
                c.aspect == Aspect::Checked || c.aspect == Aspect::Position)
                p->set(c.aspect, valueOf(c));
        if (kind == pkForm) p->set(Aspect::Visible, PeerValue::of(0));
        parts.push_back(std::move(p));
    }
    int64_t made = nowMs();
    // the main window paints a picture of the program's: blue
    static std::vector<uint8_t> blue(640 * 400 * 4);
    // Only the first byte of each four-byte pixel is set; the comment above calls the result blue.
    for (size_t i = 0; i < blue.size(); i += 4) blue[i] = 255;
    PeerValue picture;
    picture.picture = PixelView{640, 400, 640 * 4, blue.data()};
    b.parts().mainWindow().set(Aspect::Picture, picture);
    b.surface().display("not shown: the picture is the program's");
    b.events().processPending();
    std::fprintf(stderr, "24 parts made in %lld ms, shown in %lld ms more\n",
                 (long long)(made - start), (long long)(nowMs() - made));
    std::printf("ready\n");
    wait(b);
    return 0;
}

// Each callback prints the event's slot, key, state and position and flushes, so a reader
// following standard output sees every event as it comes.
int events(Backend& b) {
    b.window().show();
    // Returns a callback bound to the given label; the label is captured as a pointer to a string
    // literal, which outlives every callback.
    auto report = [](const char* who) {
        return [who](PartEvent& e) {
            std::printf("%s slot %d key %d state %u at %d,%d\n", who, e.slot, e.key, e.state, e.x,
                        e.y);
            std::fflush(stdout);
        };
    };
    auto button = b.parts().create(pkButton, "b", nullptr, report("button"));
    button->set(Aspect::Left, PeerValue::of(20));
    button->set(Aspect::Top, PeerValue::of(20));
    button->set(Aspect::Width, PeerValue::of(120));
    button->set(Aspect::Height, PeerValue::of(40));
    button->set(Aspect::Text, PeerValue::ofText("押す"));
    auto edit = b.parts().create(pkEdit, "e", nullptr, report("edit"));
    edit->set(Aspect::Left, PeerValue::of(20));
    edit->set(Aspect::Top, PeerValue::of(100));
    edit->set(Aspect::Width, PeerValue::of(200));
    edit->set(Aspect::Height, PeerValue::of(30));
    b.events().processPending();
    edit->focus();
    std::printf("ready\n");
    wait(b);
    return 0;
}

// The click handler retires its own peer and moves it into retired while its own event is still
// being handled. The owning pointer then becomes null, so later clicks return early. Freeing
// happens later, in the loop below.
int destroy(Backend& b) {
    b.window().show();
    std::unique_ptr<PartPeer> button;
    std::vector<std::unique_ptr<PartPeer>> retired;
    button = b.parts().create(pkButton, "b", nullptr, [&](PartEvent& e) {
        // Only slot 1 events act, and only while the button is still held.
        if (e.slot != 1 || !button) return;
        // the part goes from inside its own click: hidden now, freed after
        button->retire();
        retired.push_back(std::move(button));
        std::printf("retired\n");
        std::fflush(stdout);
    });
    button->set(Aspect::Left, PeerValue::of(20));
    button->set(Aspect::Top, PeerValue::of(20));
    button->set(Aspect::Width, PeerValue::of(120));
    button->set(Aspect::Height, PeerValue::of(40));
    b.events().processPending();
    std::printf("ready\n");
    std::fflush(stdout);
    // Waits up to a second at a time. Once something is retired, it is freed between waits and
    // pending work runs before "freed" is printed.
    for (;;) {
        b.events().waitEvents(1000);
        // the model frees retired parts between events
        if (!retired.empty()) {
            retired.clear();
            b.events().processPending();
            std::printf("freed\n");
            std::fflush(stdout);
        }
    }
}

// Adds three pages and prints them. A button is attached, the active page is set to 2 and a second
// button is attached. The mode then prints each button's page, removes page 1, and prints the
// pages, the active page and each button's page again.
int tabs(Backend& b) {
    auto none = [](PartEvent&) {};
    auto tab = b.parts().create(pkTabPage, "tabs", nullptr, none);
    for (const char* caption : {"一", "二", "三"})
        tab->act(Act::AddPage, PeerValue::ofText(caption));
    std::printf("pages %s\n", show(tab->get(Aspect::Pages), true, false).c_str());
    auto first = b.parts().create(pkButton, "first", nullptr, none);
    first->setParent(tab.get());
    tab->set(Aspect::ActivePage, PeerValue::of(2));
    auto last = b.parts().create(pkButton, "last", nullptr, none);
    last->setParent(tab.get());
    std::printf("on page %lld %lld\n", first->get(Aspect::OnPage).number,
                last->get(Aspect::OnPage).number);
    tab->act(Act::RemovePage, PeerValue::of(1));
    b.events().processPending();
    std::printf("removed: pages %s active %lld\n",
                show(tab->get(Aspect::Pages), true, false).c_str(),
                tab->get(Aspect::ActivePage).number);
    std::printf("on page %lld %lld\n", first->get(Aspect::OnPage).number,
                last->get(Aspect::OnPage).number);
    std::string sides = "side";
    // Each tab side is written, pending work runs and the side is read back. The output reads
    // "side 0 1 2 3 0" only if every side sticks, including the return to 0.
    for (long long side : {0, 1, 2, 3, 0}) {
        tab->set(Aspect::TabPosition, PeerValue::of(side));
        b.events().processPending();
        sides += " " + std::to_string(tab->get(Aspect::TabPosition).number);
    }
    std::printf("%s\n", sides.c_str());
    return 0;
}

}  // namespace

// Exits with 2 for too few arguments, a module that fails to load or an unknown mode. Exits with
// 77 when the entry symbol is missing or yields no backend; test harnesses such as Automake's
// treat 77 as skipped.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wx_parts_driver MODULE aspects|sample|events|destroy\n");
        return 2;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with a dlerror
    // message rather than at its first call.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto entry = reinterpret_cast<PolanteWxEntry>(dlsym(module, POLANTE_WX_ENTRY));
    Backend* backend = entry ? entry() : nullptr;
    if (!backend) {
        std::fprintf(stderr, "no display\n");
        return 77;
    }
    std::string mode = argv[2];
    int status = 2;
    if (mode == "aspects")
        status = aspects(*backend);
    else if (mode == "sample")
        status = sample(*backend);
    else if (mode == "events")
        status = events(*backend);
    else if (mode == "destroy")
        status = destroy(*backend);
    else if (mode == "tabs")
        status = tabs(*backend);
    else if (mode == "fonts") {
        // Prints the FONTCONFIG_FILE environment variable, or "(none)" when it is unset; no parts
        // are made in this mode.
        const char* conf = std::getenv("FONTCONFIG_FILE");
        std::printf("%s\n", conf ? conf : "(none)");
        status = 0;
    }
    // Reached only by modes that return; sample, events and destroy loop until the process is
    // killed.
    delete backend;
    return status;
}
