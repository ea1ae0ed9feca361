// The program around the interpreter: the command line, locating the script
// (a packed archive appended to the runtime's own file comes first), the first
// run, the event loop after it and the close check. It owns the interpreter
// and serves it (the host services: closing, the close handler, the label
// timer, parts, the packed files and the write permission).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/host_services.h"
#include "gui/debugger.h"
#include "gui/parts.h"
#include "host/editor_service.h"
#include "host/filemix.h"
#include "host/security.h"

namespace pola {

class Interp;

class ProgramHost : public HostServices, private PartScript, private DebugScript {
  public:
    explicit ProgramHost(Backend& backend);
    ~ProgramHost() override;
    // Runs the program; returns the process exit status.
    int run(const std::vector<std::string>& argv);
    // Whether a run with these parameters (UTF-8, the program's name left
    // out) is a console run: there is no display, or the option "-console"
    // is given. A program made with a script appended takes no options, so
    // only the display decides for it.
    static bool runsInConsole(const std::vector<std::string>& argv);
    Interp& interp() { return *in_; }

    // The close check: runs the close handler once and decides whether to close.
    bool closeRequest();

    // ---- host services
    void requestClose() override;
    void setCloseHandler(THashNode* label) override;
    void setLabelTimer(THashNode* label, long long ms) override;
    std::string partValue(THashNode* part, std::string& mark) override {
        return parts_.value(part, mark);
    }
    void setPartValue(THashNode* part, const std::string& value) override {
        parts_.setValue(part, value);
    }
    std::string partProperty(THashNode* part, const std::string& property,
                             std::string& mark) override {
        return parts_.property(part, property, mark);
    }
    void setPartProperty(THashNode* part, const std::string& property,
                         const std::string& raw) override {
        parts_.setProperty(part, property, raw);
    }
    PartPeer* partPeer(THashNode* part) override;
    int partKind(THashNode* part) override;
    void readEventProperty(const std::string& owner, std::string_view property) override {
        parts_.readPropertyAsVerb(owner, property);
    }
    PartModel* partModel() override { return &parts_; }
    Debugger* debugger() override { return &debugger_; }
    void lineEnd() override;
    bool goOnAfterError(ErrorChoice choice) override;
    bool showWordInDebugger(std::string_view name) override;
    // A new run's parts: only the main window, "母艦" (after the vocabulary is registered).
    void startParts() { parts_.start(); }
    std::string packedFilePath(std::string_view name) override;
    bool allowWrite(std::string_view target, std::string_view question) override;

    // The environment variable a runtime sets when it hands a copy of its
    // archive to a runtime it starts ("-resource PATH"): the started runtime
    // deletes PATH (and the folder made for it) at its end only when the
    // variable names that very path, so a file a user names is never deleted.
    static constexpr const char* kHandedResource = "POLANTE_HANDED_RESOURCE";

  private:
    Backend& backend_;
    std::unique_ptr<Interp> in_;
    PartModel parts_;
    THashNode* closeHandler_ = nullptr;
    THashNode* timerLabel_ = nullptr;
    bool closed_ = false;
    // the script as written (the debug window shows it)
    std::string scriptText_;
    // the debugger (it keeps its filter and its log for the whole run)
    Debugger debugger_{*this, backend_};
    // the editor's command service, while a run started for debugging lasts
    std::unique_ptr<EditorService> editor_;
    void startEditorService();
    void editorMacro(const EditorMacro& macro);
    // Tells the editor listening beside us to show a line.
    void reportLine(int line);
    int securityLevel_ = -1;
    WritePermission permission_;
    // the archive the script and its files are read from
    TFileMixReader resource_;
    // a handed-over archive this run deletes at its end (file-system path)
    std::string ownedResource_;
    // the private folder of the copies of packed files (file-system path;
    // made at the first copy, removed with everything in it at the end)
    std::string tempFolder_;
    bool locateScript(const std::vector<std::string>& args, int& status);
    // The life after the first run: events until the program ends.
    void eventLoop();
    // Opens the archive appended to an executable and reads its script;
    // false when it has none or no script (the archive stays open).
    // (sys: the file-system path; shown: the name messages give)
    bool packedScript(const std::string& sys, const std::string& shown, std::string& text);
    const std::string& tempFolder();

    // ---- what the part model asks of the interpreter
    THashNode* findWord(std::string_view name) override;
    THashNode* addPartWord(const std::string& name, int number) override;
    void removeWord(std::string_view name) override;
    std::string evaluate(std::string_view text) override;
    std::string expandLiteral(std::string_view text) override;
    void pointAt(std::string_view variable, THashNode* part) override;
    void setVariable(std::string_view name, std::string value) override;
    std::string variable(std::string_view name) override;
    void setResult(std::string value, std::string_view mark) override;
    void warning(std::string_view message) override;
    void runEvent(const Pos& entry) override;
    void runHandlerNow(const Pos& entry) override;
    bool waitWhile(const std::function<bool()>& waiting) override;
    bool stopping() override;
    // while a modal form waits: events run their handlers to their end at once
    int handlersNow_ = 0;
    DrawingPlace& place() override;
    HostServices& host() override { return *this; }

    // ---- what the debugger asks of the interpreter
    int currentLine() override;
    std::string sourceText() override;
    std::vector<uint8_t> runControlKinds() override;
    std::vector<DebugWord> globalWords() override;
    std::vector<DebugWord> localWords() override;
    void setStepMode(bool on) override;
    void endRun() override;
    void showLineInEditor(int line) override { reportLine(line); }
};

}  // namespace pola
