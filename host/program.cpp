#include "host/program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/interp.h"
#include "core/scriptfile.h"
#include "core/sjis.h"
#include "host/families.h"

namespace pola {

namespace {

// the event loop's timer that runs the label timer
constexpr int kLabelTimer = 1;

std::string executablePath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

void printErr(const std::string& cp932) {
    std::string u = toUtf8(cp932) + "\n";
    std::fwrite(u.data(), 1, u.size(), stderr);
}

void printUsage(std::FILE* to) {
    static const char* const kUsage =
        "使い方: polante [オプション] スクリプト.plw [スクリプトへの引数…]\n"
        "        polante [オプション] -              スクリプトを標準入力から読む\n"
        "        polante [オプション] -e テキスト    テキストをスクリプトとして実行する\n"
        "\n"
        "オプション (スクリプトの名前より前に):\n"
        "  -console            画面を使わないコンソールモードで実行する\n"
        "                      (DISPLAY も WAYLAND_DISPLAY もなければ、いつもこのモード)\n"
        "  -debug              エラーのとき、すぐにエラーウィンドウを出す\n"
        "  -linestop           一行ずつ実行する\n"
        "  -security 水準      ファイルを書き換える命令の許可: low, mid, high\n"
        "  -h, --help          この説明を表示する\n"
        "  --version           版を表示する\n"
        "\n"
        "コンソールモードでは、「言う」と「表示」は標準出力に、問い合わせは標準エラー出力と\n"
        "標準入力に、エラーは標準エラー出力に出る。\n"
        "終了状態: 0 正常に終わった、1 スクリプトのエラーで終わった、\n"
        "          2 スクリプトが見つからない・読めない\n";
    std::string u = toUtf8(kUsage);
    std::fwrite(u.data(), 1, u.size(), to);
}

}  // namespace

// ---------------------------------------------------------------- host

ProgramHost::ProgramHost(Backend& backend)
    : backend_(backend), in_(std::make_unique<Interp>()), parts_(backend) {
    bindAllFamilies();
    in_->backend = &backend_;
    in_->host = this;
}

ProgramHost::~ProgramHost() {
    backend_.events().setTimer(kLabelTimer, -1, nullptr);
}

void ProgramHost::requestClose() {
    if (in_->endedByError) {
        closed_ = true;
        return;
    }
    closeRequest();
}

void ProgramHost::setCloseHandler(THashNode* label) {
    closeHandler_ = label;
    in_->vNoClose->setValue(label ? "1" : "0");
}

void ProgramHost::setLabelTimer(THashNode* label, long long ms) {
    timerLabel_ = label;
    if (!label) return backend_.events().setTimer(kLabelTimer, -1, nullptr);
    if (ms < 0) ms = 0;
    backend_.events().setTimer(kLabelTimer, static_cast<int>(std::min<long long>(ms, 0x7FFFFFFF)),
                               [this] {
                                   if (timerLabel_ && !in_->stopRequested)
                                       in_->eventCall(timerLabel_->labelPos(), true);
                               });
}

bool ProgramHost::closeRequest() {
    Interp& in = *in_;
    if (closeHandler_) {
        Pos remembered = in.current;
        THashNode* label = closeHandler_;
        closeHandler_ = nullptr;
        in.vNoClose->setValue("0");
        in.control.pushFrame();
        in.current = label->labelPos();
        in.runLoop();
        in.control.popFrame();
        if (in.vNoClose->getValue() == "1") {
            in.current = remembered;
            return false;
        }
    } else if (in.vNoClose->getValue() == "1") {
        return false;
    }
    in.current = Pos{};
    in.stopRequested = true;
    closed_ = true;
    return true;
}

bool ProgramHost::locateScript(const std::vector<std::string>& args, int& status) {
    Interp& in = *in_;
    std::string candidate;
    // a script given as "-" (standard input) or "-e TEXT": its text, already read
    bool given = false;
    std::string givenText;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (candidate.empty() && (a == "--help" || a == "-h")) {
            printUsage(stdout);
            return false;
        } else if (candidate.empty() && a == "--version") {
            std::string v = toUtf8("ぽらんて for Linux ") + POLANTE_VERSION + "\n";
            std::fwrite(v.data(), 1, v.size(), stdout);
            return false;
        } else if (candidate.empty() && a == "-e" && i + 1 < args.size()) {
            candidate = a;
            given = true;
            givenText = args[++i];
        } else if (candidate.empty() && a == "-") {
            candidate = a;
            given = true;
            std::string raw;
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) raw.append(buf, n);
            // (read as a file is: UTF-8 or Shift-JIS, whichever it is)
            givenText = std::move(raw);
        } else if (a == "-debug") {
            in.debug = true;
        } else if (a == "-linestop") {
            in.stepMode = true;
        } else if (a == "-runtime" || a == "-resource") {
            ++i;  // packed archives are opened by the archive module
        } else if (a == "-security") {
            if (i + 1 < args.size()) {
                std::string lv = lowerAscii(args[++i]);
                if (lv == "low")
                    securityLevel_ = 0;
                else if (lv == "mid")
                    securityLevel_ = 1;
                else if (lv == "high")
                    securityLevel_ = 2;
            }
        } else if (!a.empty() && a[0] == '-') {
            // other options (such as -console) are not the host's
        } else if (candidate.empty()) {
            candidate = a;
        }
    }
    std::string exe = fromUtf8(executablePath());
    if (candidate.empty()) {
        std::string beside = exe;
        size_t dot = beside.find_last_of('.');
        size_t slash = beside.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            beside.resize(dot);
        beside += ".plw";
        if (fileExists(toSystemPath(beside))) {
            candidate = beside;
            in.besideExe = true;
        }
    }
    StartValues& start = in.start;
    start.runtimeFolder = folderOf(exe);
    // the command-line parameters as the script sees them
    start.commandLine.clear();
    start.commandLine.push_back(exe);
    for (auto& a : args) start.commandLine.push_back(a);
    start.commandLineStart = in.besideExe ? 0 : 1;
    if (start.commandLineStart < start.commandLine.size() && !given)
        start.scriptFolder = folderOf(start.commandLine[start.commandLineStart]);
    if (candidate.empty()) {
        printUsage(stderr);
        status = 2;
        return false;
    }
    std::string ext = lowerAscii(candidate.substr(candidate.find_last_of('.') == std::string::npos
                                                      ? candidate.size()
                                                      : candidate.find_last_of('.')));
    if (!given && (ext == ".exe" || ext == ".scr")) return false;
    std::string text;
    int badLine = 0;
    ScriptFault fault = given ? decodeScript(std::move(givenText), text, &badLine)
                              : readScript(candidate, text, &badLine);
    if (fault != ScriptFault::None) {
        std::string name = candidate == "-" ? "標準入力" : candidate;
        std::string where = "起動ファイル「" + name + "」";
        if (fault == ScriptFault::NoShiftJis)
            printErr(where + "の" + std::to_string(badLine) +
                     "行目に、Shift_JISで表せない文字があります。");
        else if (fault == ScriptFault::BadUtf8)
            printErr(where + "の" + std::to_string(badLine) +
                     "行目は、UTF-8として正しくありません。");
        else
            printErr(where + "が読込めません。");
        status = 2;
        return false;
    }
    in.fileName = candidate == "-" ? "標準入力" : candidate;
    std::string folder = given ? std::string() : folderOf(candidate);
    if (!folder.empty()) {
        std::string sys = toSystemPath(folder);
        if (::chdir(sys.c_str()) != 0) {
            // the script still runs from the current folder
        }
    }
    in.source = std::make_shared<const std::string>(std::move(text));
    return true;
}

int ProgramHost::run(const std::vector<std::string>& argvUtf8) {
    std::vector<std::string> args;
    for (auto& a : argvUtf8) args.push_back(fromUtf8(a));
    int status = 0;
    if (!locateScript(args, status)) return status;
    Interp& in = *in_;
    std::string sourceText = *in.source;
    try {
        in.prepare(sourceText);
    } catch (const std::exception& e) {
        if (in.errorLog.empty()) in.errorLog = e.what();
        backend_.dialogs().errorWindow(in.errorLog);
        return 1;
    }
    try {
        in.runTopLevel();
    } catch (const std::exception& e) {
        if (in.errorLog.empty()) printErr(in.errorText("システムエラー:") + e.what());
        return 1;
    }
    // the event loop: runs while an event source remains
    while (!in.stopRequested && !closed_) {
        if (!backend_.events().waitEvents(1000)) {
            if (!closeRequest()) {
                // a refused close with nothing left to wait for ends all the same
                if (!backend_.events().waitEvents(1000)) break;
            }
        }
    }
    return in.endedByError ? 1 : 0;
}

}  // namespace pola
