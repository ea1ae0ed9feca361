// Part events through the real interpreter: a console peer is acted on as a
// user would (its raise function), and the handler bound to the slot runs.
#include "gui/parts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/interp.h"
#include "core/sjis.h"
#include "gui/console/console_backend.h"
#include "gui/part_record.h"
#include "host/program.h"

using namespace pola;

namespace {

// A program on the console whose standard output is kept in a file.
class Program {
  public:
    Program() : out_(std::tmpfile()), backend_(out_, out_), host_(backend_) {}
    ~Program() { std::fclose(out_); }
    // Runs a script to its end or to "待機".
    void run(const std::string& script) {
        Interp& in = host_.interp();
        std::string text;
        for (char ch : script) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        in.prepare(text);
        host_.startParts();
        in.runTopLevel();
    }
    // What the program printed, taken away.
    std::string printed() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) s.append(buf, n);
        // (emptied, not replaced: the backend keeps writing to this very file)
        std::rewind(out_);
        EXPECT_EQ(::ftruncate(fileno(out_), 0), 0);
        return fromUtf8(s);
    }
    PartRecord* record(const std::string& name) {
        THashNode* w = host_.interp().find(name);
        return w ? dynamic_cast<PartRecord*>(host_.partPeer(w)) : nullptr;
    }
    // The user acts on a part.
    void act(const std::string& name, int slot, unsigned state = 0) {
        PartRecord* r = record(name);
        ASSERT_NE(r, nullptr) << name;
        ASSERT_TRUE(r->raise);
        PartEvent e;
        e.slot = slot;
        e.x = 3;
        e.y = 4;
        e.state = state;
        r->raise(e);
    }
    // Work the loop has waiting (the peers of destroyed parts are freed there).
    void settle() { backend_.events().processPending(); }
    Interp& interp() { return host_.interp(); }
    ProgramHost& host() { return host_; }

  private:
    std::FILE* out_;
    ConsoleBackend backend_;
    ProgramHost host_;
};

}  // namespace

TEST(PartEvents, AClickRunsTheBoundLabelOrCodeText) {
    Program p;
    p.run(
        "ボタン1を、ボタンとして、作成\n"
        "ボタン2を、ボタンとして、作成\n"
        "ボタン1の、クリックした時は、押した\n"
        "ボタン2の、クリックした時は、「二番:{マウスX}」を、表示\n"
        "待機\n"
        "*押した\n"
        "(イベントオブジェクトの 名前)を、表示\n"
        "戻る\n");
    EXPECT_EQ(p.printed(), "");
    p.act("ボタン1", slotClick);
    p.act("ボタン2", slotClick);
    // a double click has no handler: nothing runs
    p.act("ボタン1", slotDoubleClick);
    // the mouse variables are set even for a slot without a handler
    p.act("ボタン2", slotMouseDown, PartEvent::Shift | PartEvent::Left);
    p.act("ボタン2", slotClick);
    EXPECT_EQ(p.printed(), "ボタン1\n二番:0\n二番:3\n");
    EXPECT_EQ(p.interp().find("押された特殊キー")->getValue(), "Shift\r\nLeft");
}

TEST(PartEvents, TheMainWindowsOwnEventsReachItsHandlers) {
    Program p;
    p.run(
        "母艦の、マウス押した時は、「母艦:{マウスY}」を、表示\n"
        "母艦の、変更した時は、「大きさ」を、表示\n"
        "待機\n");
    p.act("母艦", slotMouseDown);
    p.act("母艦", slotChange);
    EXPECT_EQ(p.printed(), "母艦:4\n大きさ\n");
}

TEST(PartEvents, AHandlerMayDestroyOrRebindItsOwnPart) {
    Program p;
    p.run(
        "ボタン1を、ボタンとして、作成\n"
        "ボタン2を、ボタンとして、作成\n"
        "ボタン1の、クリックした時は、消す\n"
        "ボタン2の、クリックした時は、替える\n"
        "待機\n"
        "*消す\n"
        "ボタン1の、部品破壊\n"
        "「消した」を、表示\n"
        "戻る\n"
        "*替える\n"
        "ボタン2の、クリックした時は、(「替えた後」を、表示)\n"
        "「替えた」を、表示\n"
        "戻る\n");
    PartRecord* gone = p.record("ボタン1");
    ASSERT_NE(gone, nullptr);
    p.act("ボタン1", slotClick);
    // the part is gone at once; its peer lives until the loop frees it
    EXPECT_EQ(p.interp().find(("ボタン1")), nullptr);
    EXPECT_EQ(gone->get(Aspect::Visible).number, 0);
    PartEvent late;
    late.slot = slotClick;
    gone->raise(late);  // an event of a destroyed part runs nothing
    p.settle();
    p.act("ボタン2", slotClick);
    p.act("ボタン2", slotClick);
    EXPECT_EQ(p.printed(), "消した\n替えた\n替えた後\n");
}

TEST(PartEvents, DestroyingAContainerTakesThePartsOnItAlong) {
    Program p;
    p.run(
        "パネル1を、パネルとして、作成\n"
        "ボタン1を、ボタンとして、作成\n"
        "パネル1の、アイテムは、「ボタン1」\n"
        "(パネル1の アイテム)を、表示\n"
        "パネル1の、部品破壊\n"
        "「{ボタン1}」を、表示\n");
    // (ボタン1 is no word any more: it reads as its own name)
    EXPECT_EQ(p.printed(), "ボタン1\n\nボタン1\n");
    EXPECT_EQ(p.record("ボタン1"), nullptr);
    p.settle();
}

TEST(PartEvents, DroppedFilesFillAnEditWithoutAHandler) {
    Program p;
    p.run("エディタ1を、エディタとして、作成\nリスト1を、リストとして、作成\n待機\n");
    for (const char* name : {"エディタ1", "リスト1"}) {
        PartRecord* r = p.record(name);
        ASSERT_NE(r, nullptr);
        PartEvent e;
        e.slot = slotFilesDropped;
        e.files = {"/tmp/a.txt", " /tmp/b.txt "};
        r->raise(e);
    }
    EXPECT_EQ(p.record("エディタ1")->get(Aspect::Text).text, "/tmp/a.txt\r\n/tmp/b.txt");
    EXPECT_EQ(p.record("リスト1")->get(Aspect::Items).lines.size(), 2u);
    EXPECT_EQ(p.interp().find(("イベントの値"))->getValue(), "/tmp/a.txt\r\n/tmp/b.txt");
}

TEST(PartEvents, TheHandlerCanBeFoundWithoutRunningIt) {
    Program p;
    p.run("メモ1を、メモとして、作成\nメモ1の、イベントは、「走った」を、表示\n待機\n");
    THashNode* w = p.interp().find(("メモ1"));
    ASSERT_NE(w, nullptr);
    PartModel& m = *p.host().partModel();
    EXPECT_FALSE(m.handlerOf(w->number, slotMain).none());
    // a memo has no main slot: the click stays unbound
    EXPECT_TRUE(m.handlerOf(w->number, slotClick).none());
    EXPECT_EQ(p.printed(), "");
}
