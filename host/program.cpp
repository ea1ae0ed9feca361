#include "host/program.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/errors.h"
#include "core/interp.h"
#include "core/scriptfile.h"
#include "core/sjis.h"
#include "host/editor_service.h"
#include "host/families.h"
#include "library/text/jstring.h"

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
    : backend_(backend), in_(std::make_unique<Interp>()), parts_(backend, *this) {
    bindAllFamilies();
    in_->backend = &backend_;
    in_->host = this;
}

ProgramHost::~ProgramHost() {
    backend_.events().setTimer(kLabelTimer, -1, nullptr);
    if (!tempFolder_.empty()) {
        if (DIR* d = ::opendir(tempFolder_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") ::unlink((tempFolder_ + "/" + n).c_str());
            }
            ::closedir(d);
        }
        ::rmdir(tempFolder_.c_str());
    }
    if (!ownedResource_.empty()) {
        ::unlink(ownedResource_.c_str());
        // the folder made for it goes too, when nothing else is left in it
        size_t slash = ownedResource_.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            ::rmdir(ownedResource_.substr(0, slash).c_str());
    }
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
                                   // (called from the window system's loop: nothing may
                                   // escape into it; an error reaching it is dropped)
                                   try {
                                       if (timerLabel_ && !in_->stopRequested && handlersNow_)
                                           runHandlerNow(timerLabel_->labelPos());
                                       else if (timerLabel_ && !in_->stopRequested)
                                           in_->eventCall(timerLabel_->labelPos(), true);
                                   } catch (...) {
                                   }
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

bool ProgramHost::packedScript(const std::string& sys, const std::string& shown,
                               std::string& text) {
    auto at = findAppendedArchive(sys);
    if (!at) return false;
    resource_.open(sys, shown, *at);
    auto script = resource_.extract("polante.plw");
    if (!script) return false;
    text = std::move(*script);
    return true;
}

bool ProgramHost::locateScript(const std::vector<std::string>& args, int& status) {
    Interp& in = *in_;
    std::string exeSystem = executablePath();
    std::string exe = fromUtf8(exeSystem);
    std::string candidate;
    // a script given as "-" (standard input) or "-e TEXT", or read from a
    // packed archive: its text, already read
    bool given = false;
    std::string givenText;
    // A program made with a script appended runs that script, and its command
    // line belongs to the script alone: no option takes effect.
    bool ownArchive = false;
    if (args.empty() || args[0] != "-run") {
        try {
            ownArchive = packedScript(exeSystem, exe, givenText);
        } catch (const std::exception& e) {
            printErr(std::string("ファイルの展開に失敗しました。") + e.what());
            status = 2;
            return false;
        }
    }
    if (ownArchive) {
        in.archiveScript = true;
        candidate = "polante.plw";
    }
    for (size_t i = 0; i < args.size() && !ownArchive; ++i) {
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
        } else if (a == "-runtime") {
            // the script of another program made with a script appended
            if (i + 1 >= args.size()) continue;
            candidate = args[++i];
            in.runtimeMode = true;
            bool found = false;
            try {
                found = args[0] != "-run" &&
                        packedScript(toSystemPath(candidate), candidate, givenText);
            } catch (const std::exception&) {
            }
            if (!found) {
                backend_.dialogs().messageBox("指定されたプログラムファイルは壊れています。",
                                              "プログラムの実行エラー");
                status = 2;
                return false;
            }
            given = true;
            in.archiveScript = true;
        } else if (a == "-resource") {
            if (i + 1 >= args.size()) continue;
            const std::string& path = args[++i];
            try {
                resource_.open(toSystemPath(path), path);
            } catch (const std::exception&) {
                printErr("リソースファイルの取り込みに失敗しました。");
                status = 2;
                return false;
            }
            // deleted at the end only when a runtime made it for this run
            const char* handed = std::getenv(kHandedResource);
            if (handed && *handed && resource_.path() == handed) ownedResource_ = handed;
            ::unsetenv(kHandedResource);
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
    if (ownArchive) given = true;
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
    if (in.besideExe || ownArchive)
        start.commandLineStart = 0;
    else if (in.runtimeMode)
        start.commandLineStart = in.archiveScript ? 2 : 3;
    else
        start.commandLineStart = 1;
    bool fromArchive = in.archiveScript;
    if (start.commandLineStart < start.commandLine.size() && (!given || fromArchive))
        start.scriptFolder = folderOf(start.commandLine[start.commandLineStart]);
    // The folder writes may go to without asking, and the name security.ini
    // knows the script by: the start parameter's, or, when that is an option
    // ("-console a.plw"), the script's own (set up before the working folder
    // changes: the folder may be relative).
    std::string startName = start.commandLineStart < start.commandLine.size()
                                ? start.commandLine[start.commandLineStart]
                                : std::string();
    std::string permitted = start.scriptFolder;
    if (!startName.empty() && startName[0] == '-' && !given) {
        startName = candidate;
        permitted = folderOf(candidate);
    }
    permission_.setUp(securityLevel_, permitted, startName, start.runtimeFolder);
    if (candidate.empty()) {
        printUsage(stderr);
        status = 2;
        return false;
    }
    std::string ext = lowerAscii(candidate.substr(candidate.find_last_of('.') == std::string::npos
                                                      ? candidate.size()
                                                      : candidate.find_last_of('.')));
    if (!given && (ext == ".exe" || ext == ".scr")) return false;
    if (fromArchive) candidate = "polante.plw";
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

// ---------------------------------------------------------------- parts

PartPeer* ProgramHost::partPeer(THashNode* part) {
    TObjNode* r = parts_.recordOf(part);
    return r ? r->peer : nullptr;
}

int ProgramHost::partKind(THashNode* part) {
    TObjNode* r = parts_.recordOf(part);
    return r && r->peer ? r->kind : -1;
}

THashNode* ProgramHost::findWord(std::string_view name) {
    if (THashNode* w = in_->find(name)) return w;
    return in_->find(name, true);
}

THashNode* ProgramHost::addPartWord(const std::string& name, int number) {
    NodePtr node = in_->words.newWord(name, kPart);
    node->number = number;
    THashNode* word = node.get();
    in_->words.add(std::move(node));
    return word;
}

void ProgramHost::removeWord(std::string_view name) {
    if (!name.empty()) in_->words.global.remove(name, false);
}

std::string ProgramHost::evaluate(std::string_view text) {
    return in_->evaluate(text);
}

std::string ProgramHost::expandLiteral(std::string_view text) {
    return in_->expandLiteral(text);
}

void ProgramHost::pointAt(std::string_view variable, THashNode* part) {
    THashNode* v = variable == "そ" ? in_->vSo : in_->find(variable);
    if (v && part && v != part) v->copyFrom(*part);
}

void ProgramHost::setVariable(std::string_view name, std::string value) {
    if (THashNode* v = in_->find(name)) v->setValue(std::move(value));
}

std::string ProgramHost::variable(std::string_view name) {
    THashNode* v = in_->find(name);
    return v ? v->getValue() : std::string();
}

void ProgramHost::setResult(std::string value, std::string_view mark) {
    in_->setResult(std::move(value), mark);
}

void ProgramHost::warning(std::string_view message) {
    in_->warning(message);
}

void ProgramHost::runEvent(const Pos& entry) {
    if (in_->stopRequested) return;
    if (handlersNow_ > 0)
        runHandlerNow(entry);
    else
        in_->eventCall(entry, false);
}

bool ProgramHost::waitWhile(const std::function<bool()>& waiting) {
    Interp& in = *in_;
    // (a window to wait for stays open: the parts on it are the event sources)
    if (backend_.window().exists()) backend_.window().stayOpen();
    struct Now {
        int& n;
        explicit Now(int& count) : n(count) { ++n; }
        ~Now() { --n; }
    } now(handlersNow_);
    while (waiting()) {
        if (in.stopRequested || closed_) return false;
        if (!backend_.events().waitEvents(100)) return false;
    }
    return true;
}

bool ProgramHost::stopping() {
    return in_->stopRequested || closed_;
}

void ProgramHost::runHandlerNow(const Pos& entry) {
    Interp& in = *in_;
    in.words.pushScope();
    try {
        in.runNested(entry);
    } catch (...) {
        in.words.popScope();
        throw;
    }
    in.words.popScope();
}

DrawingPlace& ProgramHost::place() {
    return in_->place.settled();
}

// ---------------------------------------------------------------- packed files

const std::string& ProgramHost::tempFolder() {
    if (tempFolder_.empty()) {
        const char* t = std::getenv("TMPDIR");
        std::string folder = std::string(t && *t ? t : "/tmp") + "/polante-XXXXXX";
        if (::mkdtemp(folder.data())) tempFolder_ = folder;
    }
    return tempFolder_;
}

std::string ProgramHost::packedFilePath(std::string_view name) {
    if (!resource_.isOpen() || !resource_.has(name)) return {};
    // the entry's name as one file name in the private folder
    std::string upper = fileMixName(name), flat;
    for (size_t i = 0; i < upper.size(); ++i) {
        char ch = upper[i];
        if (isLead(ch) && i + 1 < upper.size()) {
            flat += ch;
            flat += upper[++i];
        } else if (ch == ':' || ch == '\\' || ch == '/') {
            flat += "__";
        } else {
            flat += ch;
        }
    }
    if (flat.empty() || flat == "." || flat == "..") flat = "_" + flat;
    std::string file = toSystemPath(flat);
    if (file.size() > 240) file = "entry-" + std::to_string(std::hash<std::string>{}(upper));
    const std::string& folder = tempFolder();
    std::string path = folder + "/" + file;
    if (folder.empty() || (!fileExists(path) && !resource_.extractToFile(name, path)))
        raise("実行ファイルに梱包されている\"" + std::string(name) + "\"の展開に失敗しました。");
    return fromUtf8(path);
}

bool ProgramHost::allowWrite(std::string_view target, std::string_view question) {
    return permission_.check(target, question, backend_.dialogs());
}

bool ProgramHost::runsInConsole(const std::vector<std::string>& args) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return true;
    if ((args.empty() || args[0] != "-run") && findAppendedArchive(executablePath())) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-console" || a == "-h" || a == "--help" || a == "--version") return true;
        // (the parameters these options take are not options)
        if (a == "-runtime" || a == "-resource" || a == "-security" || a == "-e") ++i;
    }
    return false;
}

namespace {

// "-console" before the script's name is this runtime's choice of backend, not
// a parameter of the script: the script sees its command line, and the folder
// of its start parameter ("母艦のパス"), as they are without it.
void dropConsoleOption(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-console") {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i--));
            continue;
        }
        // (the parameters these options take are not options)
        if (a == "-runtime" || a == "-resource" || a == "-security" || a == "-e") {
            ++i;
            continue;
        }
        if (a.empty() || a[0] != '-' || a == "-") break;
    }
}

}  // namespace

int ProgramHost::run(const std::vector<std::string>& argvUtf8) {
    std::vector<std::string> args;
    for (auto& a : argvUtf8) args.push_back(fromUtf8(a));
    // (a program made with its script appended takes no option: its command
    // line is the script's)
    if (!((args.empty() || args[0] != "-run") && findAppendedArchive(executablePath())))
        dropConsoleOption(args);
    int status = 0;
    if (!locateScript(args, status)) return status;
    Interp& in = *in_;
    backend_.dialogs().offerDebug(in.debug);
    if (in.debug || in.stepMode) startEditorService();
    std::string sourceText = *in.source;
    scriptText_ = sourceText;
    try {
        in.prepare(sourceText);
        parts_.start();
    } catch (const std::exception& e) {
        if (in.errorLog.empty()) in.errorLog = e.what();
        backend_.dialogs().errorWindow(in.errorLog);
        return 1;
    }
    MainWindow& window = backend_.window();
    if (window.exists()) {
        window.setCloseCheck([this] {
            try {
                return closeRequest();
            } catch (...) {
                // a close check that fails lets the window close
                in_->stopRequested = true;
                closed_ = true;
                return true;
            }
        });
        // The window comes on the screen before the first run, unless the
        // script shows it itself (its text names the command that does).
        if (jstr::find(*in.source, "母艦浮上") == std::string::npos) window.show();
        backend_.events().processPending();
    }
    try {
        in.runTopLevel();
    } catch (const std::exception& e) {
        if (in.errorLog.empty()) {
            std::string text = in.errorText("システムエラー:") + e.what();
            if (window.exists())
                backend_.dialogs().messageBox(text, "");
            else
                printErr(text);
        }
        return 1;
    }
    // A script that waits ("待機") or made parts keeps its window until the
    // window is closed; one that ran to its end lives on only while an event
    // source remains, as in the console.
    if (window.exists() && !in.stopRequested && !closed_ &&
        (in.current.none() || parts_.list().size() > 1))
        window.stayOpen();
    else
        editor_.reset();  // (its socket alone keeps no program waiting)
    eventLoop();
    window.close();
    return in.endedByError ? 1 : 0;
}

void ProgramHost::eventLoop() {
    Interp& in = *in_;
    while (!in.stopRequested && !closed_) {
        if (backend_.events().waitEvents(1000) || closeRequest()) continue;
        // A refused close: a window stays for the user to close it; in the
        // console, with nothing left to wait for, the program ends all the same.
        if (backend_.window().exists())
            backend_.window().stayOpen();
        else if (!backend_.events().waitEvents(1000))
            break;
    }
}

// ---------------------------------------------------------------- the debugger

void ProgramHost::lineEnd() {
    if (debugger_.show()) endRun();
}

bool ProgramHost::goOnAfterError(ErrorChoice choice) {
    if (choice == ErrorChoice::Continue) return true;
    if (choice == ErrorChoice::End) return false;
    return !debugger_.show();
}

bool ProgramHost::showWordInDebugger(std::string_view name) {
    if (debugger_.show(name)) endRun();
    return true;
}

int ProgramHost::currentLine() {
    return in_->currentLine();
}

std::string ProgramHost::sourceText() {
    return scriptText_;
}

std::vector<uint8_t> ProgramHost::runControlKinds() {
    std::vector<uint8_t> kinds;
    TRunControlStack& control = in_->control;
    for (size_t i = 0; i < control.depth(); ++i) kinds.push_back(control.peek(i)->kind);
    return kinds;
}

namespace {

DebugWord debugWord(const THashNode& w) {
    DebugWord d;
    d.name = w.name;
    d.value = w.kind == kHashWord && w.hash ? w.hash->entriesText() : w.getValue();
    d.type = w.typeMark;
    d.level = w.number;
    d.kind = w.kind;
    return d;
}

// (variables, parts and hashes: the words a variable table lists)
bool listed(const THashNode& w) {
    return w.kind == kVariable || w.kind == kPart || w.kind == kHashWord;
}

}  // namespace

std::vector<DebugWord> ProgramHost::globalWords() {
    std::vector<DebugWord> out;
    for (const THashNode* w : in_->words.global.all())
        if (listed(*w)) out.push_back(debugWord(*w));
    return out;
}

std::vector<DebugWord> ProgramHost::localWords() {
    std::vector<DebugWord> out;
    for (const THashNode* w : in_->words.localWords())
        if (listed(*w)) out.push_back(debugWord(*w));
    return out;
}

void ProgramHost::setStepMode(bool on) {
    in_->stepMode = on;
}

// Nothing more of the script runs: the stop flag makes every statement loop
// return, and the main window closes once they have (the program's end, in
// run), never from inside a running statement.
void ProgramHost::endRun() {
    Interp& in = *in_;
    in.stopRequested = true;
    in.current = Pos{};
    closed_ = true;
}

void ProgramHost::startEditorService() {
    std::string exe = executablePath();
    std::string program = exe.substr(exe.find_last_of('/') + 1);
    if (program.empty()) program = "polante";
    std::string path = editorSocketPath(program, static_cast<long>(::getpid()));
    if (path.empty()) return;
    auto service = std::make_unique<EditorService>(
        backend_.events(), [this](const EditorMacro& m) { editorMacro(m); });
    if (service->start(path)) editor_ = std::move(service);
}

void ProgramHost::reportLine(int line) {
    std::string listener = editorListenerPath();
    if (!listener.empty()) sendEditorMacro(listener, "row " + std::to_string(line));
}

// A macro from the editor (called from the event loop, possibly while a
// statement waits): nothing here may escape into the loop.
void ProgramHost::editorMacro(const EditorMacro& m) {
    Interp& in = *in_;
    try {
        if (m.command == "line") {
            if (m.argument.empty())
                backend_.dialogs().messageBox("実行ライン:" + std::to_string(in.currentLine()), "");
            else if (m.argument == "dazerud")
                reportLine(in.currentLine());
        } else if (m.command == "pause") {
            // (the window's stop ends the run here too: a stop that let the
            // script run on would say it had stopped when it had not)
            if (!in.stopRequested && debugger_.show()) endRun();
        } else if (m.command == "break") {
            if (in.stopRequested) return;
            if (m.argument == "dazerud") reportLine(in.currentLine());
            // (a debug window that is up closes at once; the statements under
            // it unwind and the program ends from run, as after any stop)
            endRun();
            debugger_.dismiss();
        }
    } catch (...) {
    }
}

}  // namespace pola
