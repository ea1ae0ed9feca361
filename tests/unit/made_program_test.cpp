// A made program takes along what lets it open windows and find the fonts
// scripts name: the window module and the fonts configuration go beside it
// (the small runtime's programs never open a window: no module), replacing
// what lies there without writing through a link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "tests/unit/test_files.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

class MadeProgram : public InTempFolder {
  protected:
    int make(const std::string& script) {
        spit(dir_ / "make.plw", script);
        spit(dir_ / "app.plw", "「やあ」と、言う\r\n");
        std::string line = "cd '" + dir_.string() + "' && timeout 60 " + POLANTE_EXE +
                           " -console -security low make.plw >out 2>err </dev/null";
        int raw = std::system(line.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    fs::path runtimeFolder_ = fs::path(POLANTE_EXE).parent_path();
    fs::path fontsSource_ = fs::path(POLANTE_SOURCE_DIR) / "scripts/fonts/polante-fonts.conf";
};

}  // namespace

TEST_F(MadeProgram, TakesTheWindowModuleAndTheFonts) {
    fs::create_directories(dir_ / "dist" / "mini");
    bool hasMini = fs::exists(runtimeFolder_ / "polante_mini");
    ASSERT_EQ(
        make("「app.plw」と、「」から、「dist/prog」へ、ぽらんて実行ファイル作成\r\n"s +
             (hasMini
                  ? "「app.plw」と、「」から、「dist/mini/p」へ、ぽらんてミニ実行ファイル作成\r\n"
                  : "")),
        0)
        << slurp(dir_ / "err");
    ASSERT_TRUE(fs::exists(dir_ / "dist/prog"));
    // the module goes along when the runtime has one (a build with windows)
    fs::path module = runtimeFolder_ / "polante_wx.so";
    EXPECT_EQ(fs::exists(dir_ / "dist/polante_wx.so"), fs::exists(module));
    if (fs::exists(module)) {
        EXPECT_EQ(slurp(dir_ / "dist/polante_wx.so"), slurp(module));
    }
    EXPECT_EQ(slurp(dir_ / "dist/fonts/polante-fonts.conf"), slurp(fontsSource_));
    if (hasMini) {
        EXPECT_FALSE(fs::exists(dir_ / "dist/mini/polante_wx.so"));
        EXPECT_TRUE(fs::exists(dir_ / "dist/mini/fonts/polante-fonts.conf"));
    }
    // the program runs on its own, in the console
    std::string run = "cd '" + (dir_ / "dist").string() +
                      "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 ./prog >run.txt 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(slurp(dir_ / "dist/run.txt"), reinterpret_cast<const char*>(u8"やあ\n"));
}

TEST_F(MadeProgram, ReplacesALinkInsteadOfWritingThroughIt) {
    fs::path module = runtimeFolder_ / "polante_wx.so";
    if (!fs::exists(module)) GTEST_SKIP() << "built without the window module";
    std::string before = slurp(module);
    fs::create_symlink(module, dir_ / "polante_wx.so");
    fs::create_directories(dir_ / "fonts");
    spit(dir_ / "fonts/polante-fonts.conf", "old");
    ASSERT_EQ(make("「app.plw」と、「」から、「prog」へ、ぽらんて実行ファイル作成\r\n"), 0)
        << slurp(dir_ / "err");
    EXPECT_FALSE(fs::is_symlink(dir_ / "polante_wx.so"));
    EXPECT_EQ(slurp(dir_ / "polante_wx.so"), before);
    EXPECT_EQ(slurp(module), before);
    EXPECT_EQ(slurp(dir_ / "fonts/polante-fonts.conf"), slurp(fontsSource_));
    // nothing is left half made
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".so."), std::string::npos) << e.path();
}
