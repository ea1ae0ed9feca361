// The interpreter's life (made, prepared for a program, run from the top) and
// how errors are reported: the line they name, the log, the error window, an
// error label that takes over.
#include "core/interp.h"

#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

#include "core/registry.h"
#include "core/sjis.h"

namespace pola {

// ------------------------------------------------------------------ life

Interp::Interp() : plans_(std::make_unique<Plans>(*this)) {
    caseValue = "\\~未定義";
    setErrorSink(this);
    bindControlBoundForms();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

Interp::~Interp() {
    if (errorSink() == this) setErrorSink(nullptr);
    words.clear();
    for (void* h : dlls) dlclose(h);
}

void Interp::registerVocabulary() {
    addVocabulary(words, start);
    auto& g = words.global;
    vSoshite = g.findExact("そして");
    vNoClose = g.findExact("終了不可能");
    vCount = g.findExact("回数");
    vErrorMessage = g.findExact("エラーメッセージ");
    vErrorLine = g.findExact("エラー行");
    vSore = g.findExact("それ");
    soreMirrors = nullptr;
    vSo = g.findExact("そ");
    wMoshi = g.find("もし", true);
    wNaraba = g.find("ならば", true);
    wNara = g.find("なら", true);
    wChigaeba = g.find("違えば", true);
    wDenakereba = g.find("でなければ", true);
}

void Interp::prepare(std::string_view sourceText) {
    errorLog.clear();
    current = Pos{};
    lineNo = 0;
    condResult = -1;
    control.clearAll();
    args.clear();
    words.clear();
    sources.clear();
    plans_->clear();
    registerVocabulary();
    auto text = std::make_shared<const std::string>(preprocess(sourceText));
    source = text;
    sources.push_back(text);
    registerLabels(text, fileName);
}

void Interp::runTopLevel() {
    current = Pos{source, source->data()};
    runLoop();
}

// ------------------------------------------------------------------ errors

int Interp::currentLine() {
    if (!current.none()) {
        int l = lineAfter(current.at, current.textEnd());
        if (l >= 0) {
            lineNo = l;
            return l;
        }
    }
    return lineNo;
}

static std::string baseName(std::string_view path) {
    size_t k = path.find_last_of('/');
    // a whole-character backslash also separates folders
    size_t b = std::string_view::npos;
    const char* p = path.data();
    const char* e = p + path.size();
    for (const char* q = p; q < e; q += charLen(q, e))
        if (*q == '\\') b = static_cast<size_t>(q - p);
    if (b != std::string_view::npos && (k == std::string_view::npos || b > k)) k = b;
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string Interp::errorTextAtLine(std::string_view message, int line) {
    if (vErrorLine) {
        vErrorLine->setValue(std::to_string(line));
    }
    std::string out = "[エラー] ";
    out += baseName(fileName);
    out += '(';
    out += std::to_string(line);
    out += "行目): ";
    out += message;
    return out;
}

std::string Interp::errorText(std::string_view message) {
    return errorTextAtLine(message, currentLine());
}

void Interp::appendLog(std::string_view text) {
    if (quietLog_) return;
    errorLog.append(text);
    if (errorLog.size() <= kErrorLogLimit) return;
    // drop down to three quarters of the limit (not one report per append),
    // at the end of a report
    size_t cut = errorLog.find("\r\n", errorLog.size() - kErrorLogLimit / 4 * 3);
    cut = cut == std::string::npos ? errorLog.size() - kErrorLogLimit / 4 * 3 : cut + 2;
    errorLog.erase(0, cut);
}

void Interp::warning(std::string_view message) {
    std::string out = "[注　意] ";
    out += baseName(fileName);
    out += '(';
    out += std::to_string(currentLine());
    out += "行目): ";
    out += message;
    out += "\r\n";
    appendLog(out);
    if (!debug) return;
    // (the warning comes from inside a statement: ending only sets the stop
    // flag, and the loops unwind before the window closes)
    if (!host->goOnAfterError(backend->dialogs().errorWindow(errorLog))) {
        endedByError = true;
        stopRequested = true;
        current = Pos{};
        host->requestClose();
    }
}

void Interp::argumentError(std::string_view detail) {
    raise(format("\"%s\"命令の引数に誤りがあります。", {commandName_}) + std::string(detail));
}

void Interp::handleError(const std::exception& e, bool isPola) {
    std::string msg = e.what();
    if (vErrorMessage) vErrorMessage->setValue(msg);
    if (errorLabel) {
        // the label starts with a clean argument stack: what the failed statement
        // had pushed would otherwise be taken by the label's first sentence
        errorPos = current;
        args.clear();
        current = errorLabel->labelPos();
        fileName = errorLabel->typeMark;
        return;
    }
    abandonStatement();
    if (!showErrors) return;
    if (!isPola && errorLog.find_first_not_of(" \t\r\n") == std::string::npos)
        errorLog = errorText(msg) + "\r\n" + "特定できないシステムエラーです(ToT)";
    // Ending (at once, or from the debug window the user went on to) sets the
    // stop flag and leaves the position nowhere: every statement loop running
    // unwinds, and the main window closes only after that.
    if (!host->goOnAfterError(backend->dialogs().errorWindow(errorLog))) {
        endedByError = true;
        stopRequested = true;
        current = Pos{};
        host->requestClose();
    }
}

}  // namespace pola
