// The write permission: what lies inside the script's folder (links and ".."
// resolved, paths that do not exist yet too), the four answers, the settings
// file, and the file that holds the settings, which scripts never touch.
#include "host/security.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/backend.h"

using namespace pola;
namespace fs = std::filesystem;

namespace {

// Answers the button question with the answers queued (-1: the window closed).
class Answers : public Dialogs {
  public:
    std::deque<int> answers;
    std::vector<std::string> asked, warned;
    void say(std::string_view) override {}
    bool ask(std::string_view, std::string_view, std::string&) override { return false; }
    bool askYesNo(std::string_view) override { return false; }
    int chooseButton(std::string_view q, std::span<const std::string_view> buttons) override {
        EXPECT_EQ(buttons.size(), 4u);
        asked.emplace_back(q);
        if (answers.empty()) return -1;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void messageBox(std::string_view text, std::string_view) override { warned.emplace_back(text); }
    ErrorChoice errorWindow(std::string_view) override { return ErrorChoice::End; }
};

enum { kYes, kNo, kYesToAll, kNoToAll };

class Permission : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/polante-security-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = fs::canonical(tmpl);
        script_ = dir_ / "s";
        fs::create_directories(script_ / "sub");
        fs::create_directories(dir_ / "o");
        fs::create_directories(dir_ / "s2");
        fs::create_directory_symlink(dir_ / "o", script_ / "link");
        fs::create_symlink(dir_ / "o" / "new.txt", script_ / "dangling");
        fs::create_symlink(script_ / "loop", script_ / "loop");
        old_ = fs::current_path();
        fs::current_path(script_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    std::string in(const char* rel) { return (script_ / rel).string(); }
    std::string out(const char* rel) { return (dir_ / rel).string(); }
    fs::path dir_, script_, old_;
};

}  // namespace

TEST_F(Permission, InsideTheScriptFolderOnlyAfterResolvingThePath) {
    struct Case {
        std::string target;
        bool inside;
    } cases[] = {
        {in("a.txt"), true},
        {in("sub/new/deeper/x.txt"), true},  // folders not made yet
        {in("sub/../a.txt"), true},
        {"a.txt", true},  // relative: where the write lands
        {"sub\\a.txt", true},
        {script_.string(), true},
        {out("o/a.txt"), false},
        {in("../o/a.txt"), false},
        {"../o/a.txt", false},
        {in("link/a.txt"), false},  // a link out of the folder
        {in("dangling"), false},    // a link to a file not made yet, outside
        {in("loop"), false},        // a link to itself
        {in("nothere/../../o/x"), false},
        {out("s2/a.txt"), false},  // a sibling whose name begins the same
        {"/etc/passwd", false},
        {"*", false},
        {in("*.txt"), false},
    };
    for (const Case& c : cases) {
        Answers d;
        WritePermission p;
        p.setUp(1, script_.string() + "/", "t.plw", "/nonexistent/");
        EXPECT_EQ(p.check(c.target, "q", d), c.inside) << c.target;
        EXPECT_EQ(d.asked.size(), c.inside ? 0u : 1u) << c.target;
    }
}

TEST_F(Permission, NoScriptFolderMeansTheStartingFolderNotEverywhere) {
    Answers d;
    WritePermission p;
    p.setUp(1, "", "t.plw", "/nonexistent/");
    EXPECT_TRUE(p.check("a.txt", "q", d));
    EXPECT_FALSE(p.check("/etc/polante-test", "q", d));
    EXPECT_FALSE(p.check("/tmp/polante-test", "q", d));
    EXPECT_EQ(d.asked.size(), 2u);
}

TEST_F(Permission, AnswersAndLevels) {
    Answers d;
    WritePermission p;
    p.setUp(1, script_.string() + "/", "t.plw", "/nonexistent/");
    d.answers = {kYes, kNo, -1, kYesToAll};
    EXPECT_TRUE(p.check(out("o/1"), "\"1\"へ保存します。", d));
    EXPECT_FALSE(p.check(out("o/2"), "q", d));
    EXPECT_FALSE(p.check(out("o/3"), "q", d));  // the window closed
    EXPECT_EQ(p.level(), 1);
    EXPECT_TRUE(p.check(out("o/4"), "q", d));
    EXPECT_EQ(p.level(), 0);
    EXPECT_TRUE(p.check(out("o/5"), "q", d));  // not asked again
    ASSERT_EQ(d.asked.size(), 4u);
    EXPECT_EQ(d.asked[0], "\"1\"へ保存します。");

    Answers e;
    WritePermission q;
    q.setUp(1, script_.string() + "/", "t.plw", "/nonexistent/");
    e.answers = {kNoToAll};
    EXPECT_FALSE(q.check("*", "q", e));
    EXPECT_EQ(q.level(), 2);
    EXPECT_FALSE(q.check(in("a.txt"), "q", e));  // even inside, and silently
    EXPECT_EQ(e.asked.size(), 1u);

    Answers f;
    WritePermission low, high;
    low.setUp(0, script_.string() + "/", "t.plw", "/nonexistent/");
    high.setUp(2, script_.string() + "/", "t.plw", "/nonexistent/");
    EXPECT_TRUE(low.check("/etc/polante-test", "q", f));
    EXPECT_FALSE(high.check(in("a.txt"), "q", f));
    EXPECT_TRUE(f.asked.empty());
}

TEST_F(Permission, TheSettingsFileIsNeverTouched) {
    for (int level : {0, 1}) {
        Answers d;
        WritePermission p;
        p.setUp(level, script_.string() + "/", "t.plw", "/nonexistent/");
        EXPECT_FALSE(p.check(in("security.ini"), "q", d));
        EXPECT_FALSE(p.check("sub\\Security.Ini", "q", d));
        EXPECT_EQ(d.warned.size(), 2u);
        EXPECT_EQ(d.warned[0], "このプログラムは、\"security.ini\"を、操作出来ません！");
        EXPECT_TRUE(d.asked.empty());
    }
    Answers d;
    WritePermission high;
    high.setUp(2, script_.string() + "/", "t.plw", "/nonexistent/");
    EXPECT_FALSE(high.check("security.ini", "q", d));
    EXPECT_TRUE(d.warned.empty());  // high refuses before anything is said
}

TEST_F(Permission, LevelFromTheSettingsFile) {
    fs::path runtime = dir_ / "rt";
    fs::create_directories(runtime);
    auto levelWith = [&](const std::string& local, const std::string& beside,
                         const std::string& start) {
        fs::remove(script_ / "security.ini");
        fs::remove(runtime / "security.ini");
        if (!local.empty()) std::ofstream(script_ / "security.ini") << local;
        if (!beside.empty()) std::ofstream(runtime / "security.ini") << beside;
        Answers d;
        d.answers = {kNo};
        WritePermission p;
        p.setUp(-1, script_.string() + "/", start, runtime.string() + "/");
        p.check(out("o/x"), "q", d);
        return d.asked.empty() ? p.level() : 1;
    };
    // the script folder's file, in the section of the start name's file name
    EXPECT_EQ(levelWith("[t.plw]\r\nsecurity=low\r\n", "", "dir/t.plw"), 0);
    EXPECT_EQ(levelWith("; settings\n[T.PLW]\n  Security = High\n", "", "t.plw"), 2);
    // a local file without the key is mid, without looking further
    EXPECT_EQ(levelWith("[other]\nsecurity=low\n", "[t.plw]\nsecurity=low\n", "t.plw"), 1);
    // the runtime's file, in the section of the start name as given
    EXPECT_EQ(levelWith("", "[dir/t.plw]\nsecurity=L\n", "dir/t.plw"), 0);
    EXPECT_EQ(levelWith("", "[t.plw]\nsecurity=low\n", "dir/t.plw"), 1);
    EXPECT_EQ(levelWith("", "", "t.plw"), 1);
}

TEST(Settings, FirstLetterDecides) {
    struct Case {
        const char* value;
        int level;
    } cases[] = {{"high", 2}, {"H", 2},   {"hoge", 2}, {"low", 0}, {" l", 0},
                 {"mid", 1},  {"max", 1}, {"", 1},     {"ｈ", 1},  {"1", 1}};
    for (const Case& c : cases) EXPECT_EQ(levelOfSetting(c.value), c.level) << c.value;
}
