// The backend for scripts without a display: messages go to standard output,
// errors to standard error; a question is asked on standard error and answered
// by a line of standard input (its end cancels); parts are records of their properties, and the
// event loop serves timers, watched descriptors and posted work.
#pragma once
#include <cstdio>
#include <map>
#include <string>

#include "core/backend.h"
#include "gui/part_record.h"
#include "gui/console/console_events.h"

namespace pola {

class ConsoleBackend : public Backend,
                       private Dialogs,
                       private Surface,
                       private PartPeers,
                       private Clipboard,
                       private DebugWindow {
  public:
    ConsoleBackend(std::FILE* out = stdout, std::FILE* err = stderr, std::FILE* in = stdin)
        : out_(out), err_(err), in_(in) {
        // the main window's client area, as a window would start with it
        mainPart_.set(Aspect::ClientWidth, PeerValue::of(640));
        mainPart_.set(Aspect::ClientHeight, PeerValue::of(400));
        mainPart_.set(Aspect::Text, PeerValue::ofText("ぽらんて"));
    }
    bool isConsole() const override { return true; }
    EventLoop& events() override { return events_; }
    Dialogs& dialogs() override { return *this; }
    Surface& surface() override { return *this; }
    PartPeers& parts() override { return *this; }
    Clipboard& clipboard() override { return *this; }
    DebugWindow& debugWindow() override { return *this; }

  private:
    // dialogs
    void say(std::string_view message) override;
    bool ask(std::string_view prompt, std::string_view initial, std::string& answer) override;
    bool askYesNo(std::string_view question) override;
    int chooseButton(std::string_view question, std::span<const std::string_view> buttons) override;
    int askYesNoCancel(std::string_view question) override;
    bool chooseFromList(std::string_view message, std::span<const std::string> items,
                        std::string_view initial, bool typed, std::string& answer) override;
    bool editMemo(std::string& text) override;
    bool editItems(DialogForm& form) override;
    bool chooseColour(long long& colour) override;
    bool chooseFont(FontChoice& font) override;
    bool chooseOpenFiles(std::string_view filter, std::string_view initial,
                         std::vector<std::string>& paths) override;
    bool chooseSaveFile(std::string_view filter, std::string_view initial,
                        std::string_view defaultExtension, std::string& path) override;
    bool chooseFolder(std::string_view root, std::string& path) override;
    void messageBox(std::string_view text, std::string_view caption) override;
    ErrorChoice errorWindow(std::string_view log) override;
    void offerDebug(bool on) override { offerDebug_ = on; }
    bool offerDebug_ = false;
    // the debug window: a screen on standard error and a command read from
    // standard input (c: go on, s or an empty line: the next line, q: stop)
    DebugChoice show(DebugView& view) override;
    // the surface
    void display(std::string_view text) override;
    // parts: records of their properties
    std::unique_ptr<PartPeer> create(int kind, std::string_view name, PartPeer* parent,
                                     std::function<void(PartEvent&)> raise) override;
    PartPeer& mainWindow() override { return mainPart_; }
    void setMainWindowEvents(std::function<void(PartEvent&)> raise) override {
        mainPart_.raise = std::move(raise);
    }
    PartRecord mainPart_;
    // the clipboard: kept in the process (there is no display to share it with)
    std::string text() override { return clipboard_; }
    // (each replaces what the clipboard held, as on a display)
    void setText(std::string_view text) override {
        clipboard_.assign(text);
        clipPicture_ = {};
    }
    // A picture likewise stays in the process: a script can copy a picture
    // and paste it again within one run, and no other program sees it.
    bool picture(PixelBuffer& into) override {
        if (clipPicture_.bgrx.empty()) return false;
        into = clipPicture_;
        return true;
    }
    void setPicture(const PixelBuffer& picture) override {
        clipPicture_ = picture;
        clipboard_.clear();
    }

    std::FILE* out_;
    std::FILE* err_;
    std::FILE* in_;
    ConsoleEvents events_;
    std::string clipboard_;
    PixelBuffer clipPicture_;
    void writeLine(std::FILE* f, std::string_view cp932);
    // One line of standard input (UTF-8, its line break removed) as code page
    // 932; false at the end of input.
    bool readLine(std::string& line);
    // Lines up to one holding a single "." (joined by CR LF); false when the
    // input ends first.
    bool readLines(std::string& text);
    // A path typed in answer to prompt (relative to the current folder); false
    // at the end of input or on an empty line.
    bool readPath(std::string_view prompt, std::string_view initial, std::string& path);
};

}  // namespace pola
