// Image plug-ins: libraries beside the runtime that read formats it does not
// know. A plug-in built for the tests (tests/plugin) reads a tiny format; a
// library without the decoder's entry points and a file that is no library
// at all are passed over with their reasons recorded. Then the runtime itself,
// copied beside them, reads a picture through the plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/media/plugins.h"
#include "tests/unit/test_files.h"

using namespace pola;
using namespace pola::media;
namespace fs = std::filesystem;

namespace {

// A picture of the test format: 2 x 2, red, green / blue, white.
std::string tinyPicture() {
    return std::string("TPC1\x02\x02", 6) + std::string("\xFF\x00\x00\x00\xFF\x00", 6) +
           std::string("\x00\x00\xFF\xFF\xFF\xFF", 6);
}

// A folder of plug-ins: the two libraries built for the tests and a file
// that only has the name of one.
fs::path pluginFolder() {
    static fs::path dir = [] {
        char tmpl[] = "/tmp/polante-plugins-XXXXXX";
        fs::path d = mkdtemp(tmpl);
        for (const char* name : {"test_picture.spi", "not_plugin.spi"})
            fs::copy_file(fs::path(POLANTE_PLUGIN_DIR) / name, d / name);
        spit(d / "broken.SPI", "not a library");
        return d;
    }();
    return dir;
}

bool recorded(const std::string& start) {
    const auto& errors = pluginLoadErrors();
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.rfind(start, 0) == 0; });
}

}  // namespace

TEST(ImagePlugins, KeepsPluginsAndRecordsWhyOthersWereNot) {
    fs::path dir = pluginFolder();
    loadPlugins(dir.string() + "/");
    EXPECT_EQ(pluginPatterns(), std::vector<std::string>{"*.tpc"});
    EXPECT_TRUE(recorded("not_plugin.spi: not an image plug-in"));
    EXPECT_TRUE(recorded("broken.SPI: "));
    EXPECT_TRUE(pluginListsExtension(".TPC"));
    EXPECT_TRUE(pluginListsExtension(".tpc"));
    EXPECT_FALSE(pluginListsExtension(".tp"));
    fs::remove_all(dir);
}

TEST(ImagePlugins, DecodesThroughThePluginThatTakesTheBytes) {
    fs::path dir = pluginFolder();
    loadPlugins(dir.string() + "/");
    std::string bytes = tinyPicture();
    DecodedPicture out;
    ASSERT_TRUE(decodeWithPlugins(
        Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out));
    ASSERT_EQ(out.pixels.width(), 2);
    ASSERT_EQ(out.pixels.height(), 2);
    EXPECT_EQ(out.pixels.colour(0, 0), 0x0000FFu);  // red (colours are 0xBBGGRR)
    EXPECT_EQ(out.pixels.colour(1, 0), 0x00FF00u);
    EXPECT_EQ(out.pixels.colour(0, 1), 0xFF0000u);
    EXPECT_EQ(out.pixels.colour(1, 1), 0xFFFFFFu);
    // bytes no plug-in takes, and a picture the plug-in fails on
    for (std::string other : {std::string("XXXX\x02\x02", 6), bytes.substr(0, 10)}) {
        other.resize(std::max<size_t>(other.size(), 8), '\0');
        DecodedPicture none;
        EXPECT_FALSE(decodeWithPlugins(
            Bytes(reinterpret_cast<const uint8_t*>(other.data()), other.size()), none));
    }
    fs::remove_all(dir);
}

// The runtime loads the plug-ins beside it when a script reads a picture of
// their format: shown, listed among the formats, and the errors of a file the
// plug-in cannot read and of a format nobody reads.
TEST(ImagePlugins, RuntimeReadsPicturesThroughThem) {
    char tmpl[] = "/tmp/polante-plugrun-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy_file(POLANTE_EXE, dir / "polante");
    fs::permissions(dir / "polante", fs::perms::owner_all);
    fs::copy_file(fs::path(POLANTE_PLUGIN_DIR) / "test_picture.spi", dir / "test_picture.spi");
    spit(dir / "a.tpc", tinyPicture());
    spit(dir / "short.tpc", tinyPicture().substr(0, 9));
    spit(dir / "a.xyz", "?");
    auto run = [&](const std::string& script, std::string& out, std::string& err) {
        spit(dir / "t.plw", script);
        std::string cmd =
            "cd '" + dir.string() + "' && timeout 60 ./polante -console t.plw >out 2>err";
        int raw = std::system(cmd.c_str());
        out = slurp(dir / "out");
        err = slurp(dir / "err");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    auto u8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    std::string out, err;
    EXPECT_EQ(run("画像対応形式取得。それを、表示\r\n"
                  "「(0,0)」へ、移動\r\n"
                  "「a.tpc」を、画像表示\r\n"
                  "母艦の「(0,1)」を、座標色取得。それを、表示\r\n"
                  "「short.tpc」を、画像表示\r\n",
                  out, err),
              1);
    EXPECT_EQ(out, "*.BMP;*.ICO;*.JPG;*.JPEG;*.PNG;*.MAG;*.TPC\n16711680\n");
    EXPECT_NE(err.find(u8(u8"\"short.tpc\"が読込めません。Susie PlugInの読み込みエラー。")),
              std::string::npos)
        << err;
    EXPECT_EQ(run("「a.xyz」を、画像表示\r\n", out, err), 1);
    EXPECT_NE(err.find(u8(u8"\"a.xyz\"が読込めません。未対応のファイル形式です。")),
              std::string::npos)
        << err;
    fs::remove_all(dir);
}
