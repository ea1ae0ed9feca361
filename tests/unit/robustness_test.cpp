// Hostile scripts: whatever the input, the runtime answers with its own error
// (exit status 1) or runs (0); it never crashes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

class Scripts : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/polante-robust-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    // Writes the bytes as a script and runs it; returns the exit status (a run
    // that hangs is killed; the limit is generous: the sanitizer build under
    // load reads the 10 MB script in about a minute).
    int run(const std::string& bytes, std::string* err = nullptr) {
        std::string path = dir_ + "/t.plw";
        std::ofstream(path, std::ios::binary) << bytes;
        return runFile(path, err);
    }
    int runFile(const std::string& path, std::string* err = nullptr) {
        std::string cmd = std::string("timeout 300 ") + POLANTE_EXE + " -console " + path +
                          " >/dev/null 2>" + dir_ + "/err </dev/null";
        int raw = std::system(cmd.c_str());
        if (err) {
            std::ifstream f(dir_ + "/err", std::ios::binary);
            err->assign(std::istreambuf_iterator<char>(f), {});
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    std::string dir_;
};

// Standard error is UTF-8; the literals of this file are code page 932.
std::string u8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

bool ranOrFailedCleanly(int status) {
    return status == 0 || status == 1;
}

TEST_F(Scripts, MalformedInputGetsAnErrorOrRuns) {
    const std::string cases[] = {
        std::string("\"unclosed\r\n"),
        std::string("{unclosed comment\r\n"),
        std::string("`unclosed raw\r\n"),
        std::string("@@#unclosed\r\n"),
        std::string("/* unclosed block\r\n"),
        std::string("A=1\r\n\x82"),                  // a lone lead byte at the end
        std::string("A=\"a\0b\"\r\nA\0=2\r\n", 15),  // NUL bytes
        std::string("((((\r\n"),
        std::string(")))))\r\n"),
        std::string("#\r\n#\r\n"),
        std::string("A#(#)#は\r\n"),
        std::string("もし\r\n"),
        std::string("もし、1ならば\r\n違えば\r\n"),
        std::string("3回\r\n"),
        std::string("ここから\r\n"),
        std::string("*\r\n*\r\n"),
        std::string("?\r\n"),
        std::string("「x」&\r\n"),
        std::string("A=$\r\n$=A\r\n"),
        std::string("(1/0)を、表示\r\n(2^99999)を、表示\r\n(-1)^0.5を、表示\r\n"),
    };
    for (const auto& c : cases) EXPECT_TRUE(ranOrFailedCleanly(run(c))) << c;
}

TEST_F(Scripts, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        std::string s(2000, '\0');
        for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
        int st = run(s);
        EXPECT_TRUE(ranOrFailedCleanly(st)) << "round " << round << " status " << st;
    }
}

TEST_F(Scripts, DeepNestingEndsWithTheSystemsError) {
    std::string parens(5000, '(');
    parens += "1";
    parens += std::string(5000, ')');
    EXPECT_EQ(run(parens + "を、表示\r\n"), 0);
    std::string sums(5000, '(');  // a calculation inside every group
    for (int i = 0; i < 5000; ++i) sums += "1+";
    sums += "1" + std::string(5000, ')') + "を、表示\r\n";
    EXPECT_EQ(run(sums), 0);
    std::string deeper(6000, '(');
    deeper += "1" + std::string(6000, ')') + "を、表示\r\n";
    std::string err;
    EXPECT_EQ(run(deeper, &err), 1);
    EXPECT_NE(err.find(u8(u8"括弧の入れ子が深すぎます。")), std::string::npos) << err;

    std::string ifs;
    for (int i = 0; i < 100000; ++i) ifs += "もし、1ならば(\r\n";
    ifs += "「中」を、表示\r\n";
    for (int i = 0; i < 100000; ++i) ifs += ")\r\n";
    EXPECT_EQ(run(ifs, &err), 1);

    std::string loops;
    for (int i = 0; i < 100000; ++i) loops += "1回、";
    loops += "「中」を、表示\r\n";
    EXPECT_EQ(run(loops, &err), 1);
    EXPECT_NE(err.find(u8(u8"制御構文の入れ子が深すぎます。")), std::string::npos) << err;
}

// A loop that ignores an error every round keeps only the latest reports: the
// error window at the end shows a bounded log that ends with the last error.
TEST_F(Scripts, IgnoredErrorsKeepTheLogBounded) {
    std::string err;
    EXPECT_EQ(run("エラーを無視\r\n20000回\r\n"
                  "  「{回数}番目の長い長い長い長い長い長い長い長い長い長い長い誤り」を、未定義で動かす\r\n"
                  "ここまで\r\nエラーを警告\r\n最後の未定義\r\n",
                  &err),
              1);
    EXPECT_LT(err.size(), 2u << 20);  // (about 4 MB when every report was kept)
    EXPECT_NE(err.find(u8(u8"20000番目")), std::string::npos);
    EXPECT_EQ(err.find(u8(u8"\"`1番目")), std::string::npos);
    EXPECT_NE(err.find(u8(u8"\"最後の未定義\"は未定義の命令です。")), std::string::npos);
}

TEST_F(Scripts, LargeScriptRuns) {
    std::string big;
    big.reserve(11 << 20);
    while (big.size() < (10u << 20)) big += "A=「ぽらんてのテキスト」&「連結」\r\n";
    big += "Aを、表示\r\n";
    EXPECT_EQ(run(big), 0);
}

TEST_F(Scripts, UnreadableScriptExitsTwo) {
    std::string err;
    EXPECT_EQ(runFile(dir_ + "/missing.plw", &err), 2);
    EXPECT_NE(err.find(u8(u8"起動ファイル「")), std::string::npos);
    EXPECT_NE(err.find(u8(u8"」が読込めません。")), std::string::npos);
}

}  // namespace
