// The file commands against the system's own tools: on a real folder tree
// (Japanese names, a name that is not UTF-8, a read-only and a hidden file, a
// dot folder, a link loop), the runtime's recursive listings, sizes, dates and
// attributes agree with find; deleting moves into the Trash as the
// freedesktop.org layout has it; the folder variables follow the XDG settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/oracle.h"

namespace {

// Reinterprets a u8 literal's bytes as char so it can be joined with std::string paths; the UTF-8
// bytes are passed through unchanged.
std::string u8s(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

std::string run(const std::string& command) {
    return pola::oracle::commandOutput(command);
}

// Splits output into lines, dropping a trailing carriage return and every empty line, so CRLF
// output and blank lines do not affect the listing comparison.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any script or command reads it; binary mode keeps the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test gets a fresh directory from mkdtemp, and TearDown removes it whether the test passed
// or not.
class Tree : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/polante-files-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Write permission is given back recursively first, so anything a test made read-only
        // cannot stop rm -rf from removing the tree.
        run("chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'");
    }
    // Runs a script (UTF-8) in console mode with the environment given first.
    std::string script(const std::string& text, const std::string& env = "") {
        // The script is written into the test directory and run from there. The env assignments
        // prefix the command, so they apply only to that one process. Stderr is merged into the
        // output so runtime errors appear in assertion messages.
        writeFile(dir + "/t.plw", text);
        return run("cd '" + dir + "' && " + env +
                   " '" POLANTE_EXE "' -console -security low t.plw 2>&1");
    }
};

// Seconds since the epoch as the runtime writes a file's date.
std::string localDate(double epoch) {
    // Fractional seconds are dropped and the time is formatted in the local zone as YYYY/MM/DD
    // HH:MM:SS, the form the script prints for a file's date.
    time_t t = static_cast<time_t>(epoch);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char out[32];
    strftime(out, sizeof out, "%Y/%m/%d %H:%M:%S", &tmv);
    return out;
}

TEST_F(Tree, ListingsSizesDatesAndAttributesAgreeWithFind) {
    std::string t = dir + "/tree";
    // The empty entry creates the root first; mkdir is not recursive, so each parent must come
    // before its child, as "/sub" does before "/sub/deep".
    for (const std::string& d :
         std::vector<std::string>{"", "/sub", "/sub/deep", "/" + u8s(u8"表ソ能"), "/.dot", "/a b"})
        ASSERT_EQ(mkdir((t + d).c_str(), 0755), 0) << d;
    writeFile(t + "/one.txt", "1");
    writeFile(t + "/sub/two.csv", std::string(70000, 'x'));
    writeFile(t + "/sub/deep/" + u8s(u8"能.txt"), "333");
    writeFile(t + "/" + u8s(u8"表ソ能") + "/" + u8s(u8"ソ"), "");
    writeFile(t + "/.dot/in.txt", "not listed: dot folders are not entered");
    writeFile(t + "/.hidden", "hh");
    writeFile(t + "/a b/read only", "ro");
    chmod((t + "/a b/read only").c_str(), 0444);
    // sub/loop points back at tree; find without -L does not follow it, so the runtime must list
    // it as a folder and not walk into it.
    ASSERT_EQ(symlink("..", (t + "/sub/loop").c_str()), 0);  // a loop
    // A link to a file is expected as a file with its target's size, date and mode, since stat
    // below follows the link.
    ASSERT_EQ(symlink("one.txt", (t + "/link.txt").c_str()), 0);
    // UTIME_OMIT leaves the access time alone; only the modification time is set, to 1000000000
    // seconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09
    utimensat(AT_FDCWD, (t + "/one.txt").c_str(), times, 0);

    std::string out =
        script(u8s(u8"場所=「") + t + u8s(u8"/」\n") + u8s(u8"全ファイル列挙(場所)を、反復(\n") +
               u8s(u8"  F=それ\n") +
               u8s(u8"  "
                   u8"「F\t{F}\t{ファイルサイズ(F)}\t{ファイル日時(F)}\t{ファイル属性取得(F)}"
                   u8"」を、表示\n") +
               ")\n" + u8s(u8"全フォルダ列挙(場所)を、反復(\n") + u8s(u8"  F=それ\n") +
               u8s(u8"  「D\t{F}\t{ファイル属性取得(F)}」を、表示\n") + ")\n");
    std::vector<std::string> ours = lines(out);

    // the oracle: find, not entering folders whose names begin with "."
    std::string prune = "-mindepth 1 \\( -type d -name '.*' -prune \\) -o ";
    std::vector<std::string> theirs;
    for (const std::string& l : lines(run(
             "find '" + t + "' " + prune +
             "\\( -type f -o \\( -type l ! -xtype d \\) \\) -printf '%p\\t%s\\t%T@\\t%m\\n'"))) {
        std::istringstream f(l);
        std::string path, size, when, mode;
        std::getline(f, path, '\t');
        std::getline(f, size, '\t');
        std::getline(f, when, '\t');
        std::getline(f, mode, '\t');
        std::string name = path.substr(path.find_last_of('/') + 1);
        // the file's own mode (find reports the link's for a link)
        struct stat st;
        // Attribute bits: 1 when the owner cannot write, 2 when the name starts with '.', 128 when
        // neither applies. For example "read only" (0444) gives 1, .hidden gives 2, and one.txt
        // gives 128.
        stat(path.c_str(), &st);
        int bits = (st.st_mode & S_IWUSR) ? 0 : 1;
        if (name[0] == '.') bits |= 2;
        struct stat ts;
        stat(path.c_str(), &ts);
        theirs.push_back("F\t" + path + "\t" + std::to_string(ts.st_size) + "\t" +
                         localDate(static_cast<double>(ts.st_mtime)) + "\t" +
                         std::to_string(bits ? bits : 128));
        (void)size, (void)when, (void)mode;
    }
    // Real folders and links to folders, such as sub/loop, are all expected with attribute 16.
    for (const std::string& l : lines(run("find '" + t + "' " + prune +
                                          "\\( -type d -o -xtype d \\) -printf 'D\\t%p\\t16\\n'")))
        theirs.push_back(l);
    // Both listings are sorted because only their contents are compared, not the order the runtime
    // walks in.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << out;
    // the date find reports, independently of stat
    EXPECT_NE(out.find("one.txt\t1\t" + localDate(1000000000) + "\t128"), std::string::npos) << out;
}

// A name that is not UTF-8 comes back with its byte escaped, as %[xE9], and a backslash as %[5C].
// Reading by that escaped name must still open the real file, so each printed line pairs an escape
// with that file's contents.
TEST_F(Tree, ANameThatIsNotUtf8IsListedAndOpenedByItsEscape) {
    writeFile(dir + "/caf\xE9.txt", "latin");
    writeFile(dir + "/a\\b", "backslash");
    std::string out =
        script(u8s(u8"「.」へ、作業フォルダ変更\n") + u8s(u8"ファイル列挙(「./」)を、反復(\n") +
               u8s(u8"  F=それ\n") + u8s(u8"  Xに、Fを、読む\n") +
               u8s(u8"  「{F}={X}」を、表示\n") + ")\n");
    EXPECT_NE(out.find("caf%[xE9].txt=latin"), std::string::npos) << out;
    EXPECT_NE(out.find("a%[5C]b=backslash"), std::string::npos) << out;
}

TEST_F(Tree, DeletingMovesIntoTheTrash) {
    std::string d = dir + "/work";
    mkdir(d.c_str(), 0755);
    mkdir((d + "/folder").c_str(), 0755);
    writeFile(d + "/folder/in.txt", "in");
    writeFile(d + "/" + u8s(u8"表 1.txt"), "first");
    writeFile(d + "/x.tmp", "x");
    writeFile(d + "/y.tmp", "y");
    std::string data = dir + "/data";
    // XDG_DATA_HOME places the Trash at data/Trash, inside the test directory.
    std::string env = "XDG_DATA_HOME='" + data + "'";
    // This deletes a single file, a folder given with a trailing slash, and a wildcard pattern
    // that matches two files.
    script(u8s(u8"「") + d + "/" + u8s(u8"表 1.txt") + u8s(u8"」を、ファイル削除\n") + u8s(u8"「") +
               d + u8s(u8"/folder/」を、ファイル削除\n") + u8s(u8"「") + d +
               u8s(u8"/*.tmp」を、ファイル削除\n"),
           env);
    std::string trash = data + "/Trash";
    EXPECT_EQ(readFile(trash + "/files/" + u8s(u8"表 1.txt")), "first");
    EXPECT_EQ(readFile(trash + "/files/folder/in.txt"), "in");
    EXPECT_EQ(readFile(trash + "/files/x.tmp"), "x");
    EXPECT_EQ(readFile(trash + "/files/y.tmp"), "y");
    struct stat st;
    EXPECT_NE(stat((d + "/folder").c_str(), &st), 0);
    std::string info = readFile(trash + "/info/" + u8s(u8"表 1.txt") + ".trashinfo");
    // the path percent-encoded, byte by byte of its UTF-8
    EXPECT_NE(info.find("[Trash Info]\nPath=" + d + "/%E8%A1%A8%201.txt\nDeletionDate="),
              std::string::npos)
        << info;
    // a second entry of the same name gets a name of its own
    writeFile(d + "/x.tmp", "again");
    script(u8s(u8"「") + d + u8s(u8"/x.tmp」を、ファイル削除\n"), env);
    EXPECT_EQ(readFile(trash + "/files/x.tmp"), "x");
    EXPECT_EQ(readFile(trash + "/files/x.tmp.2"), "again");
    EXPECT_NE(readFile(trash + "/info/x.tmp.2.trashinfo").find("Path=" + d + "/x.tmp\n"),
              std::string::npos);
}

TEST_F(Tree, FolderVariablesFollowTheXdgSettings) {
    std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0755);
    mkdir(config.c_str(), 0755);
    // The settings file has a comment line, a $HOME path that must be expanded and an absolute
    // path; Documents is not listed, so it falls back to $HOME/Documents.
    writeFile(config + "/user-dirs.dirs", "# a comment\nXDG_DESKTOP_DIR=\"$HOME/" + u8s(u8"机") +
                                              "\"\nXDG_MUSIC_DIR=\"/srv/music\"\n");
    // The pictures folder comes from the environment variable rather than from the file.
    std::string env = "HOME='" + home + "' XDG_CONFIG_HOME='" + config + "' XDG_DATA_HOME='" + dir +
                      "/data' XDG_PICTURES_DIR='/pics' TMPDIR='" + dir + "/tmp'";
    std::string out = script(
        u8s(u8"デスクトップのパスを、表示\nマイドキュメントのパスを、表示\nマイミュージックのパスを"
            u8"、表示\n") +
            u8s(u8"マイピクチャーのパスを、表示\nTEMPのパスを、表示\nWINDOWSのパスを、表示\n") +
            u8s(u8"特殊フォルダ取得(16)を、表示\n特殊フォルダ取得(999)を、表示\n"),
        env);
    // Every path ends with a slash. Special folder 16 prints the same desktop path, and 999 prints
    // an empty line.
    std::string expected = home + "/" + u8s(u8"机") + "/\n" + home +
                           "/Documents/\n/srv/music/\n/pics/\n" + dir + "/tmp/\n" + dir +
                           "/data/polante/Windows/\n" + home + "/" + u8s(u8"机") + "/\n\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
