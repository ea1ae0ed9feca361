/*
 * Hosts the interpreter for one run: the constructor registers every command family and publishes
 * itself through g_host, which the host commands use to reach the close handler and the timer
 * label. run sends the arguments through locateScript, prepares and runs the script's top level,
 * then waits for events until a stop or an accepted close. Closing always goes through
 * closeRequest, which may run the script's close handler first. The destructor clears g_host only
 * while it still names that host.
 */
#include "host/polahost.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/registry.h"
#include "core/scriptfile.h"
#include "core/sjis.h"

namespace pola {

void registerDialogCommands();
void registerDrawingCommands();
void registerStringsCommands();
void registerCodesCommands();
void registerNumbersCommands();

namespace {

// The one live host; set by the constructor and read by おわり, 終了処理設定 and the timer's callback.
TfrmPola* g_host = nullptr;
// The backend timer id that タイマー設定 and タイマー解除 share, so a new setting replaces the previous one.
constexpr int kLabelTimer = 1;

std::string executablePath() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

void printErr(const std::string& cp932) {
    std::string u = toUtf8(cp932) + "\n";
    std::fwrite(u.data(), 1, u.size(), stderr);
}

// ---------------------------------------------------------------- commands

void cmdEnd(Interp& in) {
    // Clearing the frame and position makes the running statements stop before the host is asked
    // to close; a refused close leaves the script idle rather than resuming.
    in.control.clearFrame();
    in.current = Pos{};
    if (g_host) g_host->closeRequest();
}

void cmdIdle(Interp& in) {
    in.control.clearFrame();
    in.current = Pos{};
}

void cmdWait(Interp& in) {
    long double sec = in.popNumber();
    // Seconds become rounded milliseconds (1.5 gives 1500); a negative wait counts as 0.
    long long ms = std::llround(sec * 1000);
    if (ms < 0) ms = 0;
    int64_t deadline = nowMs() + ms;
    // Pending events are handled once even for a zero wait; the loop then sleeps at most 100 ms
    // per turn so a stop is noticed quickly.
    if (in.backend) in.backend->processPending();
    while (nowMs() < deadline && !in.stopRequested) {
        if (in.backend) in.backend->processPending();
        int64_t left = deadline - nowMs();
        sleepMs(left < 100 ? left : 100);
    }
}

void cmdCloseHandler(Interp& in) {
    std::string raw = in.popRaw();
    // A label name installs the handler and sets vNoClose to "1"; any other argument is evaluated,
    // and only an empty value clears the handler.
    THashNode* w = in.find(raw);
    if (w && w->kind == kLabel) {
        g_host->closeHandler = w;
        in.vNoClose->setValue("1");
        return;
    }
    std::string v = in.evaluate(raw);
    if (!v.empty()) raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {v}));
    g_host->closeHandler = nullptr;
    in.vNoClose->setValue("0");
}

void cmdTimerSet(Interp& in) {
    std::string name = in.popRaw();
    // A name starting with a backquote or double quote is an expression that yields the label's
    // name.
    if (!name.empty() && (name[0] == '`' || name[0] == '"')) name = in.evaluate(name);
    long double sec = in.popNumber();
    // An empty name cancels the timer: an interval of -1 with no callback.
    if (name.empty()) {
        g_host->timerLabel = Pos{};
        if (in.backend) in.backend->setTimer(kLabelTimer, -1, nullptr);
        return;
    }
    THashNode* w = in.find(name);
    if (!w || w->kind != kLabel)
        raise(format("未定義のラベル\"%s\"に、ジャンプしようとしました。", {name}));
    long long ms = std::llround(sec * 1000);
    if (ms < 0) ms = 0;
    g_host->timerLabel = w->labelPos();
    Interp* ip = &in;
    if (in.backend)
        in.backend->setTimer(kLabelTimer, static_cast<int>(std::min<long long>(ms, 0x7FFFFFFF)),
                             [ip] {
                                 if (g_host && !ip->stopRequested)
                                     ip->eventCall(g_host->timerLabel, true);
                             });
}

void cmdTimerStop(Interp& in) {
    if (in.backend) in.backend->setTimer(kLabelTimer, -1, nullptr);
}

}  // namespace

void registerHostCommands() {
    bindCommands({
        {"おわり", cmdEnd},
        {"待機", cmdIdle},
        {"待つ", cmdWait},
        {"終了処理設定", cmdCloseHandler},
        {"タイマー設定", cmdTimerSet},
        {"タイマー解除", cmdTimerStop},
    });
}

void registerAllCommands() {
    // The static flag keeps registration to once per process, however many hosts are made.
    static bool done = false;
    if (done) return;
    done = true;
    registerCoreCommands();
    registerDialogCommands();
    registerDrawingCommands();
    registerStringsCommands();
    registerCodesCommands();
    registerNumbersCommands();
    registerHostCommands();
}

// ---------------------------------------------------------------- host

TfrmPola::TfrmPola(Backend& backend) : backend_(backend), in_(std::make_unique<Interp>()) {
    registerAllCommands();
    in_->backend = &backend_;
    // A close from the interpreter ends the event loop in run.
    in_->onClose = [this] { closed = true; };
    g_host = this;
}

TfrmPola::~TfrmPola() {
    if (g_host == this) g_host = nullptr;
}

bool TfrmPola::closeRequest() {
    Interp& in = *in_;
    if (closeHandler) {
        Pos remembered = in.current;
        THashNode* label = closeHandler;
        // The handler is cleared before it runs, so a close requested inside it does not run it
        // again; vNoClose is reset so the handler must set "1" itself to refuse.
        closeHandler = nullptr;
        in.vNoClose->setValue("0");
        in.control.pushFrame();
        in.current = label->labelPos();
        in.runLoop();
        in.control.popFrame();
        // A refused close puts the script back where it was.
        if (in.vNoClose->getValue() == "1") {
            in.current = remembered;
            return false;
        }
    } else if (in.vNoClose->getValue() == "1") {
        return false;
    }
    in.current = Pos{};
    in.stopRequested = true;
    closed = true;
    return true;
}

bool TfrmPola::locateScript(const std::vector<std::string>& args, int& status) {
    Interp& in = *in_;
    std::string candidate;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-debug") {
            in.debug = true;
        } else if (a == "-linestop") {
            in.stepMode = true;
        } else if (a == "-runtime" || a == "-resource") {
            // The parameter of these options is skipped so it is not taken for the script.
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
    // With no script named, the executable's path with its extension replaced gives the script:
    // /opt/app/tool.bin becomes /opt/app/tool.plw; a dot before the last slash is no extension.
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
    in.runtimeFolder = folderOf(exe);
    // the command-line parameters as the script sees them
    in.commandLine.clear();
    in.commandLine.push_back(exe);
    for (auto& a : args) in.commandLine.push_back(a);
    // A script beside the executable has the executable itself as its start parameter; otherwise
    // the first argument is.
    in.commandLineStart = in.besideExe ? 0 : 1;
    if (in.commandLineStart < in.commandLine.size())
        in.scriptFolder = folderOf(in.commandLine[in.commandLineStart]);
    if (candidate.empty()) return false;
    std::string ext = lowerAscii(candidate.substr(candidate.find_last_of('.') == std::string::npos
                                                      ? candidate.size()
                                                      : candidate.find_last_of('.')));
    // Such a candidate returns false with status left at 0.
    if (ext == ".exe" || ext == ".scr") return false;
    std::string text;
    int badLine = 0;
    if (!readScriptLines(candidate, text, &badLine)) {
        if (badLine)
            printErr("起動ファイル「" + candidate + "」の" + std::to_string(badLine) +
                     "行目に、Shift_JISで表せない文字があります。");
        else
            printErr("起動ファイル「" + candidate + "」が読込めません。");
        // Status 2 marks a script that cannot be read.
        status = 2;
        return false;
    }
    in.fileName = candidate;
    std::string folder = folderOf(candidate);
    if (!folder.empty()) {
        std::string sys = toSystemPath(folder);
        // Relative paths in the script then resolve against its own folder.
        if (::chdir(sys.c_str()) != 0) {
            // the script still runs from the current folder
        }
    }
    in.source = std::make_shared<const std::string>(std::move(text));
    return true;
}

int TfrmPola::run(const std::vector<std::string>& argvUtf8) {
    std::vector<std::string> args;
    for (auto& a : argvUtf8) args.push_back(fromUtf8(a));
    int status = 0;
    if (!locateScript(args, status)) return status;
    Interp& in = *in_;
    std::string sourceText = *in.source;
    try {
        // Errors while preparing are shown in the error window, and the run ends with status 1
        // before anything executes.
        in.prepare(sourceText);
    } catch (const std::exception& e) {
        if (in.errorLog.empty()) in.errorLog = e.what();
        backend_.errorWindow(in.errorLog);
        return 1;
    }
    try {
        in.runTopLevel();
    } catch (const std::exception& e) {
        // A message is printed only when the interpreter has not already logged the error.
        if (in.errorLog.empty()) printErr(in.errorText("システムエラー:") + e.what());
        return 1;
    }
    // the event loop: runs while an event source remains
    while (!in.stopRequested && !closed) {
        if (!backend_.waitEvents(1000)) {
            // When waiting yields nothing, a close is tried; a refused close gets one more wait
            // and the loop ends if that too yields nothing.
            if (!closeRequest()) {
                // a refused close with nothing left to wait for ends all the same
                if (!backend_.waitEvents(1000)) break;
            }
        }
    }
    return in.endedByError ? 1 : 0;
}

}  // namespace pola
