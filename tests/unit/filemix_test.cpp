// The packed archive: its layout, the writer and the reader, hostile archives,
// finding an archive appended to an executable, and programs made by the
// runtime that run from a folder where no runtime is installed.
#include "host/filemix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/errors.h"
#include "host/cipher.h"
#include "tests/unit/test_files.h"

using namespace pola;
namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::string& s, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// Standard output is UTF-8; the literals of this file are code page 932.
std::string u8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

class FileMix : public InTempFolder {
  protected:
    // A source path for the writer (the tests' folders are ASCII).
    std::string src(const std::string& name) { return (dir_ / name).string(); }
    // Runs a shell command in a folder; its standard output and exit status.
    int run(const fs::path& in, const std::string& cmd, std::string* out = nullptr,
            const std::string& env = "") {
        std::string line = "cd '" + in.string() + "' && " + env + " timeout 60 " + cmd + " >'" +
                           (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() +
                           "' </dev/null";
        int raw = std::system(line.c_str());
        if (out) *out = slurp(dir_ / "stdout");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
};

TEST_F(FileMix, LayoutEncipheringAndLookup) {
    std::string plain("A's bytes\0with a NUL\r\n", 22), picture(500, 'B');
    spit(dir_ / "a.txt", plain);
    spit(dir_ / "b.bmp", picture);
    TFileMixWriter w;
    w.add(src("a.txt"), "a.txt", 0);
    w.add(src("b.bmp"), "B.bmp", 257);  // a flag is taken modulo 256: 1, enciphered
    ASSERT_TRUE(w.write(src("x.fmx")));
    std::string arc = slurp(dir_ / "x.fmx");
    ASSERT_EQ(arc.substr(0, 4), "fMix");
    EXPECT_EQ(arc[4], 1);
    EXPECT_EQ(arc[5] | arc[6] << 8, 2);
    EXPECT_EQ(le32(arc, 7), arc.size());  // the total size is the file's
    EXPECT_EQ(arc.substr(11, 6), std::string("A.TXT\0", 6));
    EXPECT_EQ(le32(arc, 11 + 256), 11u + 265 * 2);  // the first data follow the table
    uint32_t bAt = le32(arc, 11 + 265 + 256), bSize = le32(arc, 11 + 265 + 260);
    EXPECT_EQ(arc[11 + 265 + 264], 1);
    EXPECT_EQ(bSize, picture.size());
    EXPECT_NE(arc.substr(bAt, bSize), picture);  // stored enciphered

    TFileMixReader r;
    r.open(src("x.fmx"), "x.fmx");
    EXPECT_EQ(r.extract("A.TXT").value(), plain);
    EXPECT_EQ(r.extract("b.BMP").value(), picture);  // deciphered
    EXPECT_FALSE(r.extract("c.txt").has_value());
    EXPECT_FALSE(r.has("a.tx"));
    ASSERT_TRUE(r.copyWhole(src("copy.fmx")));
    EXPECT_EQ(slurp(dir_ / "copy.fmx"), arc);
}

TEST_F(FileMix, NamesDuplicatesAndLongNames) {
    spit(dir_ / "1", "first");
    spit(dir_ / "2", "second");
    std::string longName(300, 'n');
    TFileMixWriter w;
    w.items() = {src("1") + "=same.txt=0", src("2") + "=SAME.TXT=0", "",
                 src("1") + "=" + longName + "=0", src("2") + "=ａｂ.txt=1"};
    ASSERT_TRUE(w.write(src("x.fmx")));
    TFileMixReader r;
    r.open(src("x.fmx"), "x.fmx");
    EXPECT_EQ(r.extract("Same.Txt").value(), "second");  // the later entry wins
    // a name is kept to 255 bytes
    EXPECT_EQ(r.extract(std::string(255, 'N')).value(), "first");
    EXPECT_FALSE(r.has(longName));
    // full-width letters are upper-cased as well
    EXPECT_EQ(r.extract("ＡＢ.TXT").value(), "second");
    EXPECT_EQ(r.extract("ａＢ.txt").value(), "second");
}

TEST_F(FileMix, WriterFailures) {
    spit(dir_ / "1", "x");
    struct Case {
        std::string item;
        bool ok;
    } cases[] = {
        {src("1") + "=a=255", true},
        {src("1") + "=a=abc", true},  // not a number: stored as is
        {src("1") + "=a=256", false},
        {src("missing") + "=a=0", false},
        {src("1"), true},  // no name: an empty one
    };
    for (const Case& c : cases) {
        TFileMixWriter w;
        w.items() = {c.item};
        EXPECT_EQ(w.write(src("x.fmx")), c.ok) << c.item;
    }
    TFileMixWriter w;
    w.items() = {src("1") + "=a=0"};
    EXPECT_FALSE(w.write(src("no/such/folder/x.fmx")));
}

TEST_F(FileMix, HostileArchivesAreRefusedWithTheFormatError) {
    auto record = [](std::string name, uint32_t off, uint32_t size, int flag) {
        std::string r(265, '\0');
        r.replace(0, name.size(), name);
        for (int i = 0; i < 4; ++i) {
            r[256 + i] = static_cast<char>(off >> (8 * i));
            r[260 + i] = static_cast<char>(size >> (8 * i));
        }
        r[264] = static_cast<char>(flag);
        return r;
    };
    auto header = [](int count) {
        return std::string("fMix\x01", 5) + static_cast<char>(count & 0xFF) +
               static_cast<char>(count >> 8) + std::string(4, '\0');
    };
    const std::string cases[] = {
        "",
        "fMi",
        "fMix\x01",                                     // a short header
        "fMiy" + std::string(7, '\0'),                  // another mark
        header(2) + record("A", 0, 0, 0),               // one record of two
        header(0xFFFF),                                 // 65535 records claimed
        header(1) + record("A", 276, 10, 0) + "short",  // data past the end
        header(1) + record("A", 0xFFFFFFF0u, 0x20, 0),  // offset + size wraps
        header(1) + record("A", 0, 0xFFFFFFFFu, 1),     // a 4 GiB entry
    };
    for (const std::string& bytes : cases) {
        spit(dir_ / "bad", bytes);
        TFileMixReader r;
        try {
            r.open(src("bad"), "bad");
            ADD_FAILURE() << "opened: " << bytes.size() << " bytes";
        } catch (const PlainError& e) {
            EXPECT_NE(std::string(e.what()).find("TFileMixHeader"), std::string::npos);
        }
        EXPECT_FALSE(r.isOpen());
    }
    TFileMixReader r;
    EXPECT_THROW(r.open(src("no-such-file"), "no-such-file"), PlainError);
    spit(dir_ / "ok", header(0));
    EXPECT_THROW(r.open(src("ok"), "ok", 12), PlainError);  // begins past the end
    r.open(src("ok"), "ok");
    EXPECT_TRUE(r.names().empty());
}

TEST_F(FileMix, MutatedArchivesNeverReadPastTheFile) {
    spit(dir_ / "a", std::string(300, 'a'));
    spit(dir_ / "b", std::string(40, 'b'));
    TFileMixWriter w;
    w.items() = {src("a") + "=A=1", src("b") + "=B=0"};
    ASSERT_TRUE(w.write(src("x.fmx")));
    std::string good = slurp(dir_ / "x.fmx");
    std::mt19937 rnd(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int edits = 1 + static_cast<int>(rnd() % 4);
        for (int e = 0; e < edits; ++e) bytes[rnd() % 560] = static_cast<char>(rnd());
        if (rnd() % 4 == 0) bytes.resize(rnd() % bytes.size());
        spit(dir_ / "m", bytes);
        TFileMixReader r;
        try {
            r.open(src("m"), "m");
        } catch (const PlainError&) {
            continue;
        }
        for (const std::string& name : r.names()) {
            auto data = r.extract(name);
            ASSERT_TRUE(data.has_value());
            EXPECT_LE(data->size(), bytes.size());
        }
    }
}

TEST_F(FileMix, ArchiveAppendedToAnElfExecutable) {
    std::string exe = POLANTE_EXE;
    uint64_t size = fs::file_size(exe);
    // the runtime as built: its image is the whole file, nothing follows
    EXPECT_EQ(executableImageEnd(exe).value_or(0), size);
    EXPECT_FALSE(findAppendedArchive(exe).has_value());
    spit(dir_ / "d", "data");
    TFileMixWriter w;
    w.add(src("d"), "d.txt", 1);
    ASSERT_TRUE(writePackedExecutable(src("packed"), exe, w));
    struct stat st;
    ASSERT_EQ(::stat(src("packed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(findAppendedArchive(src("packed")).value_or(0), size);
    TFileMixReader r;
    r.open(src("packed"), "packed", size);
    EXPECT_EQ(r.extract("D.TXT").value(), "data");
    r.copyWhole(src("cut.fmx"));
    EXPECT_EQ(slurp(dir_ / "cut.fmx"), slurp(dir_ / "packed").substr(size));
    // a packed program as the stub: its own archive is left out
    TFileMixWriter w2;
    w2.add(src("d"), "e.txt", 0);
    ASSERT_TRUE(writePackedExecutable(src("again"), src("packed"), w2));
    r.open(src("again"), "again", findAppendedArchive(src("again")).value_or(0));
    EXPECT_FALSE(r.has("d.txt"));
    EXPECT_TRUE(r.has("e.txt"));
    // a failure leaves nothing behind
    TFileMixWriter bad;
    bad.add(src("missing"), "m", 0);
    EXPECT_FALSE(writePackedExecutable(src("broken"), exe, bad));
    EXPECT_FALSE(fs::exists(dir_ / "broken"));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find("broken"), std::string::npos);
}

TEST_F(FileMix, BrokenExecutableHeadersFindNothing) {
    std::string elf = slurp(POLANTE_EXE);
    std::string cases[] = {
        elf.substr(0, 40),      // cut inside the file header
        elf.substr(0, 4096),    // the tables lie past the end
        "MZ",                   // a PE stub cut short
        std::string(100, 'f'),  // no executable at all
    };
    // a section table offset far past the end
    std::string far = elf.substr(0, 64);
    for (int i = 0; i < 8; ++i) far[0x28 + i] = static_cast<char>(0x7F);
    for (const std::string& bytes : {cases[0], cases[1], cases[2], cases[3], far}) {
        spit(dir_ / "x", bytes + "fMix");
        EXPECT_FALSE(findAppendedArchive(src("x")).has_value());
    }
}

TEST_F(FileMix, MutatedExecutableHeadersNeverCrash) {
    // a small executable of the system, its headers and tables mutated at random
    std::string elf = slurp("/usr/bin/true");
    if (elf.size() < 4096 || elf.compare(1, 3, "ELF") != 0) GTEST_SKIP() << "no small ELF file";
    std::mt19937 rnd(9);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = elf;
        int edits = 1 + static_cast<int>(rnd() % 8);
        for (int e = 0; e < edits; ++e) {
            // the file header, or anywhere (the tables)
            size_t at = rnd() % 2 ? rnd() % 64 : rnd() % bytes.size();
            bytes[at] = static_cast<char>(rnd());
        }
        if (rnd() % 5 == 0) bytes.resize(rnd() % bytes.size());
        spit(dir_ / "m", bytes + "fMix");
        auto at = findAppendedArchive(src("m"));
        if (at) {
            EXPECT_LE(*at, bytes.size() + 4);
        }
    }
}

TEST_F(FileMix, ArchiveAppendedToAPeImage) {
    // a minimal image: the header at 64, one section whose raw data end at 500
    std::string pe(500, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = 64;
    pe[64 + 6] = 1;
    size_t last = 64 + 248;
    pe[last + 16] = 100;                            // raw size
    pe[last + 20] = static_cast<char>(400 & 0xFF);  // raw offset 400
    pe[last + 21] = static_cast<char>(400 >> 8);
    spit(dir_ / "x.exe", pe);
    EXPECT_FALSE(findAppendedArchive(src("x.exe")).has_value());
    spit(dir_ / "d", "data");
    TFileMixWriter w;
    w.add(src("d"), "d", 0);
    ASSERT_TRUE(w.write(src("a.fmx")));
    spit(dir_ / "y.exe", pe + slurp(dir_ / "a.fmx"));
    ASSERT_EQ(findAppendedArchive(src("y.exe")).value_or(0), 500u);
    TFileMixReader r;
    r.open(src("y.exe"), "y.exe", 500);
    EXPECT_EQ(r.extract("d").value(), "data");
}

// The commands: lists of plain paths or of path,name,flag lines; a source
// that is missing is an error; a refused permission writes nothing.
TEST_F(FileMix, CommandsBuildAndReadArchives) {
    fs::create_directories(dir_ / "sub");
    spit(dir_ / "x.txt", "ex");
    spit(dir_ / "y.txt", "why");
    spit(dir_ / "sub" / "z.bin", "zed");
    spit(dir_ / "mix.plw",
         "「x.txt{改行}{改行}sub/z.bin{改行}」を、「plain.fmx」へ、ファイル合成\r\n"
         "「x.txt,X1,1{改行}y.txt,Y1,0」を、「comma.fmx」へ、ファイル合成\r\n"
         "「plain.fmx」から、「z.bin」を、合成ファイル取り出す。それを、表示\r\n"
         "「comma.fmx」から、「x1」を、合成ファイル取り出す。それを、表示\r\n"
         "「nope.txt」を、「missing.fmx」へ、ファイル合成\r\n");
    std::string out;
    EXPECT_EQ(run(dir_, std::string(POLANTE_EXE) + " -console mix.plw", &out), 1);
    EXPECT_EQ(out, "zed\nex\n");
    EXPECT_NE(slurp(dir_ / "stderr").find("nope.txt"), std::string::npos);
    TFileMixReader r;
    r.open(src("plain.fmx"), "plain.fmx");
    std::string plain = slurp(dir_ / "plain.fmx");
    EXPECT_EQ(plain[5], 2);  // blank lines and the final line break open no entry
    EXPECT_EQ(plain.substr(11, 6), std::string("X.TXT\0", 6));
    EXPECT_EQ(plain.substr(11 + 265, 6), std::string("Z.BIN\0", 6));
    EXPECT_EQ(plain[11 + 264], 0);  // plain paths are stored as they are
    r.open(src("comma.fmx"), "comma.fmx");
    EXPECT_EQ(r.extract("Y1").value(), "why");
    EXPECT_EQ(slurp(dir_ / "comma.fmx")[11 + 264], 1);

    // at the high level nothing is written and nothing is said
    spit(dir_ / "refused.plw",
         "「x.txt」を、「refused.fmx」へ、ファイル合成\r\n"
         "「mix.plw」と、「」から、「refused-prog」へ、ぽらんて実行ファイル作成\r\n"
         "「済み」を、表示\r\n");
    EXPECT_EQ(run(dir_, std::string(POLANTE_EXE) + " -console -security high refused.plw", &out),
              0);
    EXPECT_EQ(out, u8(u8"済み\n"));
    EXPECT_FALSE(fs::exists(dir_ / "refused.fmx"));
    EXPECT_FALSE(fs::exists(dir_ / "refused-prog"));
    // a program of a script that is not there
    spit(dir_ / "noscript.plw", "「nope.plw」と、「」から、「p」へ、ぽらんて実行ファイル作成\r\n");
    EXPECT_EQ(run(dir_, std::string(POLANTE_EXE) + " -console noscript.plw", &out), 1);
    EXPECT_NE(slurp(dir_ / "stderr").find(u8(u8"ファイル\"nope.plw\"がありません。")),
              std::string::npos);
}

// A program made by the runtime runs from a folder without a runtime, reads a
// file packed into it, and leaves its command line to the script.
TEST_F(FileMix, MadeProgramRunsOnItsOwn) {
    fs::path make = dir_ / "make", away = dir_ / "away", tmp = dir_ / "tmp";
    fs::create_directories(make);
    fs::create_directories(away);
    fs::create_directories(tmp);
    spit(make / "app.plw",
         "Aに、「data.dat」を、暗号解除して読込。Aを、言う\r\n"
         "コマンドライン引数を、言う\r\n"
         "「書いた」を、「out.dat」へ、暗号化して保存\r\n");
    // the small runtime is built beside the full one
    bool mini = fs::exists(fs::path(POLANTE_EXE).parent_path() / "polante_mini");
    spit(make / "make.plw",
         std::string("「梱包された文」を、「data.dat」へ、暗号化して保存\r\n"
                     "「app.plw」と、「data.dat」から、「prog」へ、ぽらんて実行ファイル作成\r\n") +
             (mini ? "「app.plw」と、「data.dat」から、「mini」へ、ぽらんてミニ実行ファイル作成\r\n"
                   : ""));
    std::string out;
    int st = run(make, std::string(POLANTE_EXE) + " -console make.plw", &out);
    ASSERT_EQ(st, 0) << slurp(dir_ / "stderr");
    std::vector<std::string> made = {"prog"};
    if (mini) made.push_back("mini");
    for (const std::string& name : made) {
        fs::copy_file(make / name, away / name);
        fs::permissions(away / name, fs::perms::owner_all);
        // the options are the script's: no high security, no script named
        std::string env = "TMPDIR='" + tmp.string() + "'";
        st = run(away, "./" + name + " -security high -e x -debug", &out, env);
        EXPECT_EQ(st, 0) << slurp(dir_ / "stderr");
        EXPECT_EQ(out, u8(u8"梱包された文\n") + fs::canonical(away / name).string() +
                           "\n-security\nhigh\n-e\nx\n-debug\n")
            << name;
        EXPECT_TRUE(fs::exists(away / "out.dat")) << name;  // written at the default level
        fs::remove(away / "out.dat");
        EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder of packed copies is left";
    }
    // "-run" first: the packed script is passed over for the one named
    spit(away / "other.plw", "「別の台本」を、言う\r\n");
    st = run(away, "./prog -run other.plw", &out);
    EXPECT_EQ(out, u8(u8"別の台本\n"));
    // another runtime runs the program's script
    st = run(away, std::string(POLANTE_EXE) + " -console -runtime prog", &out);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), u8(u8"梱包された文"));
}

// "-resource": an archive a parent runtime hands over; deleted at the end only
// when the runtime made it for this run.
TEST_F(FileMix, ResourceArchiveIsDeletedOnlyWhenHandedOver) {
    spit(dir_ / "data.dat", encipherTextFile("資源の文"));
    TFileMixWriter w;
    w.add(src("data.dat"), "data.dat", 1);
    ASSERT_TRUE(w.write(src("res.fmx")));
    fs::path work = dir_ / "work";
    fs::create_directories(work);
    spit(work / "r.plw", "Aに、「data.dat」を、暗号解除して読込。Aを、言う\r\n");
    std::string out;
    std::string cmd =
        std::string(POLANTE_EXE) + " -console -resource '" + src("res.fmx") + "' r.plw";
    EXPECT_EQ(run(work, cmd, &out), 0) << slurp(dir_ / "stderr");
    EXPECT_EQ(out, u8(u8"資源の文\n"));
    EXPECT_TRUE(fs::exists(dir_ / "res.fmx"));  // a file the user named stays
    fs::path handed = dir_ / "handed";
    fs::create_directories(handed);
    fs::copy_file(dir_ / "res.fmx", handed / "res.fmx");
    std::string env = "POLANTE_HANDED_RESOURCE='" + (handed / "res.fmx").string() + "'";
    cmd = std::string(POLANTE_EXE) + " -console -resource '" + (handed / "res.fmx").string() +
          "' r.plw";
    EXPECT_EQ(run(work, cmd, &out, env), 0);
    EXPECT_EQ(out, u8(u8"資源の文\n"));
    EXPECT_FALSE(fs::exists(handed));
    // an archive that cannot be read stops the start
    spit(dir_ / "bad.fmx", "nope");
    cmd = std::string(POLANTE_EXE) + " -console -resource '" + src("bad.fmx") + "' r.plw";
    EXPECT_EQ(run(work, cmd, &out), 2);
    EXPECT_NE(slurp(dir_ / "stderr").find(u8(u8"リソースファイルの取り込みに失敗しました。")),
              std::string::npos);
}

}  // namespace
