// The packed archive's commands: an archive built from a list of files, one
// entry of an archive read as text, and programs made of the runtime with a
// script and its files appended.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/scriptfile.h"
#include "core/sjis.h"
#include "host/filemix.h"

namespace pola {

namespace {

// The lines of a list (CR, LF or CR LF; a final break opens no further line).
std::vector<std::string> listLines(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(at, end - at));
        at =
            end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                ? end + 2
                : end + 1;
    }
    return out;
}

std::string fileNameOf(std::string_view path) {
    return std::string(path.substr(folderOf(path).size()));
}

[[noreturn]] void readWriteFailed(std::string_view name) {
    raise(format("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {name}));
}

// A file the script reads: a copy of the packed one when the program carries it.
std::string readablePath(CommandCall& c, const std::string& name) {
    std::string packed = c.host().packedFilePath(name);
    return packed.empty() ? name : packed;
}

std::string runtimeFolder() {
    std::string exe = fromUtf8(runtimeExecutable());
    return folderOf(exe);
}

// A script named for a program: as given when absolute, else the first that
// exists in the current folder, the script's folder ("母艦のパス") and the
// runtime's folder.
std::string findScript(CommandCall& c, const std::string& name) {
    if (isAbsolutePath(name) || name.find(':') != std::string::npos) return name;
    for (const std::string& folder :
         {std::string(), c.systemVariable("母艦のパス"), runtimeFolder()}) {
        std::string path = folder + name;
        if (fileExists(toSystemPath(path))) return path;
    }
    return name;
}

void cmdMixFiles(CommandCall& c) {
    std::string list = trimBlanks(c.text(0));
    std::string dest = trimBlanks(c.text(1));
    if (!c.host().allowWrite(dest, "\"" + dest + "\"へ保存します。")) return;
    // lines of path,name,flag are accepted as well as path=name=flag
    for (char& ch : list)
        if (ch == ',') ch = '=';
    bool plain = list.find('=') == std::string::npos;
    TFileMixWriter writer;
    for (std::string& line : listLines(list)) {
        if (trimBlanksView(line).empty()) continue;  // a blank line names no file
        if (plain)
            writer.add(line, fileNameOf(line), 0);
        else
            writer.items().push_back(std::move(line));
    }
    if (!writer.write(toSystemPath(dest)))
        readWriteFailed(writer.error().empty() ? dest : writer.error());
}

void cmdMixExtract(CommandCall& c) {
    std::string archive = c.text(0);
    std::string name = c.text(1);
    TFileMixReader reader;
    reader.open(toSystemPath(readablePath(c, archive)), archive);
    auto text = reader.extract(name);
    if (!text) raise(format("ファイル\"%s\"が、ありません。", {name}));
    c.setText(std::move(*text));
}

// Copies a file whole, made beside the target and renamed over it, so a
// target that is a link to the source, or a module a running program has
// loaded, is replaced rather than written through.
bool copyWhole(const std::string& from, const std::string& to) {
    std::string bytes;
    if (!readWholeFile(from, bytes)) return false;
    std::string temp = to + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ok = n > 0;
        at += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Whether two system paths name one folder.
bool sameFolder(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.empty() ? "." : a.c_str(), &sa) == 0 &&
           ::stat(b.empty() ? "." : b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A made program opens windows through the window module beside it, and
// finds the fonts that stand in for the Windows font names through the fonts
// configuration beside it: both go with it when the runtime has them (a
// runtime without them makes programs that run in the console).
void copyCompanions(const std::string& programPath, bool mini) {
    std::string exe = runtimeExecutable();
    std::string here = exe.substr(0, exe.find_last_of('/') + 1);
    size_t slash = programPath.find_last_of('/');
    std::string there =
        slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    if (sameFolder(here, there)) return;
    // (the small runtime never opens a window)
    std::string module = here + "polante_wx.so";
    if (!mini && fileExists(module)) copyWhole(module, there + "polante_wx.so");
    const std::string fonts = "polante-fonts.conf";
    std::string source = __FILE__;  // (the runtime of a build tree: the sources' copy)
    size_t cut = source.rfind("host/");
    std::vector<std::string> places = {here + fonts, here + "fonts/" + fonts};
    if (cut != std::string::npos)
        places.push_back(source.substr(0, cut) + "scripts/fonts/" + fonts);
    for (const std::string& place : places)
        if (fileExists(place)) {
            std::string folder = there + "fonts";
            ::mkdir(folder.c_str(), 0755);
            copyWhole(place, folder + "/" + fonts);
            return;
        }
}

void makeProgram(CommandCall& c, bool mini) {
    std::string script = c.text(0);
    std::string list = c.text(1);
    std::string out = trimBlanks(c.text(2));
    std::string path = findScript(c, script);
    if (!fileExists(toSystemPath(path))) raise("ファイル\"" + path + "\"がありません。");
    std::string stub =
        mini ? toSystemPath(runtimeFolder() + kMiniRuntimeName) : runtimeExecutable();
    if (!fileExists(stub)) raise("ファイル\"" + fromUtf8(stub) + "\"がありません。");
    if (!c.host().allowWrite(out, "\"" + out + "\"へ保存します。")) return;
    TFileMixWriter writer;
    writer.add(path, "polante.plw", 1);
    for (std::string& line : listLines(list)) {
        if (trimBlanksView(line).empty()) continue;
        if (line.find('=') != std::string::npos)
            writer.items().push_back(std::move(line));
        else
            writer.add(line, fileNameOf(line), 1);
    }
    if (!writePackedExecutable(toSystemPath(out), stub, writer))
        readWriteFailed(writer.error().empty() ? out : writer.error());
    copyCompanions(toSystemPath(out), mini);
}

void cmdMakeProgram(CommandCall& c) {
    makeProgram(c, false);
}

void cmdMakeMiniProgram(CommandCall& c) {
    makeProgram(c, true);
}

const CommandEntry kCommands[] = {
    {"ファイル合成", cmdMixFiles},
    {"合成ファイル取り出す", cmdMixExtract},
    {"ぽらんて実行ファイル作成", cmdMakeProgram},
    {"ぽらんてミニ実行ファイル作成", cmdMakeMiniProgram},
};

}  // namespace

extern const CommandFamily packingCommands{"packing", kCommands};

}  // namespace pola
