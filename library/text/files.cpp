// The file commands: whole files and the clipboard, copying, moving, renaming
// and deleting, folders, attributes, dates and sizes, listings, path strings,
// and open file handles. Paths reach the disk through library/text/paths.h,
// folders and trees through library/text/folders.h, handles read and write
// through library/text/file_stream.h.
//
// Every command that changes the disk asks the host first (allowWrite); a
// refusal makes it do nothing and say nothing. Commands that read a file ask
// for a copy packed into the program first, then look for the name along the
// search path.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/backend.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/text/file_search.h"
#include "library/text/file_stream.h"
#include "library/text/folders.h"
#include "library/text/paths.h"

namespace pola {

namespace {

constexpr const char* kReadWriteFailed = "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。";
constexpr const char* kNoFile = "ファイル\"%s\"が、ありません。";

// Why a system call failed, in the user's words.
std::string fileErrorReason(int err) {
    switch (err) {
        case ENOENT:
            return "ファイルまたはフォルダがありません。";
        case EACCES:
        case EPERM:
            return "アクセスが拒否されました。";
        case ENOTDIR:
            return "フォルダではありません。";
        case EISDIR:
            return "フォルダです。";
        case EEXIST:
            return "既にあります。";
        case ENOSPC:
            return "ディスクに空きがありません。";
        case EROFS:
            return "読み取り専用のファイルシステムです。";
        case ENAMETOOLONG:
            return "名前が長すぎます。";
        case EWOULDBLOCK:
            return "ほかのプログラムが使用中です。";
        default:
            return "エラー番号" + std::to_string(err) + "。";
    }
}

std::string sys(std::string_view path) {
    return paths::toSystem(path);
}

// A pattern holding a NUL byte names nothing (the system would read a shorter
// name, and an empty folder part would be the current folder).
bool namesNothing(std::string_view pattern) {
    return pattern.find('\0') != std::string_view::npos;
}

bool exists(std::string_view path, struct stat& st) {
    std::string s = sys(path);
    return !s.empty() && ::stat(s.c_str(), &st) == 0;
}

// A relative name of a file to be deleted lies in the script's folder.
std::string inScriptFolder(CommandCall& c, const std::string& name) {
    if (name.empty() || paths::isAbsolute(name)) return name;
    return c.systemVariable("母艦のパス") + name;
}

bool isClipboard(CommandCall& c, size_t i) {
    return c.raw(i) == "クリップボード";
}

// ---------------------------------------------------------------- whole files and clipboard

// The variable, the file ("?に,?を").
void cmdRead(CommandCall& c) {
    THashNode* target = c.word(0, true);
    if (isClipboard(c, 1)) {
        c.assign(target, c.backend().clipboard().text(), ValueType::Text);
        return;
    }
    std::string name = searchedFile(c, c.text(1));
    std::string bytes;
    if (!readFileBytes(sys(name), bytes)) raise(format(kReadWriteFailed, {name}));
    c.assign(target, std::move(bytes), ValueType::Text);
}

// The text, the file ("?を,?へ").
void cmdWrite(CommandCall& c) {
    if (isClipboard(c, 1)) {
        c.backend().clipboard().setText(c.text(0));
        return;
    }
    // A long text is written from where it is held when working out the file
    // name cannot run anything (a variable, a raw literal): the name is then
    // read first and the text only after the permission check, since the view
    // of it lasts only until something else runs.
    const std::string& raw = c.raw(1);
    bool plainName = c.variable(1) || (raw.size() >= 2 && raw.front() == '`' && raw.back() == '`');
    std::string holder;
    if (!plainName) holder = c.text(0);
    std::string name = c.text(1);
    if (!c.host().allowWrite(name, "\"" + name + "\"へ書き込みます。")) return;
    std::string_view text = plainName ? c.textView(0, holder) : std::string_view(holder);
    if (!writeFileBytes(sys(name), text, false)) raise(format(kReadWriteFailed, {name}));
}

// The text, the file ("?を,?へ").
void cmdAppend(CommandCall& c) {
    std::string text = c.text(0);
    if (isClipboard(c, 1)) {
        Clipboard& clip = c.backend().clipboard();
        clip.setText(clip.text() + text);
        return;
    }
    std::string name = searchedName(c, c.text(1));
    if (!c.host().allowWrite(name, "ファイル\"" + name + "\"へ文字列を追加します。")) return;
    struct stat st;
    if (!exists(name, st)) raise(format(kNoFile, {name}));
    if (!writeFileBytes(sys(name), text, true)) raise(format(kReadWriteFailed, {name}));
}

// The text ("?を").
void cmdClipboardSet(CommandCall& c) {
    c.backend().clipboard().setText(c.text(0));
}

void cmdClipboardGet(CommandCall& c) {
    c.setText(c.backend().clipboard().text());
}

// ---------------------------------------------------------------- copying, moving, deleting

// The source, the destination ("?から,?へ").
void cmdCopy(CommandCall& c) {
    std::string from = trimBlanks(c.text(0));
    std::string to = trimBlanks(c.text(1));
    if (!folders::hasMask(from)) from = searchedFile(c, from);
    if (!c.host().allowWrite(to, "ファイル\"" + from + "\"を、\"" + to + "\"へコピーします。"))
        return;
    if (!folders::transfer(folders::Transfer::Copy, from, to))
        raise("ファイルのコピーに失敗しました。\r\nコピー元: " + from + "\r\nコピー先: " + to);
}

// The source, the destination ("?から,?へ").
void cmdMove(CommandCall& c) {
    std::string from = trimBlanks(c.text(0));
    std::string to = trimBlanks(c.text(1));
    if (!folders::hasMask(from)) from = searchedName(c, from);
    std::string question = "\"" + from + "\"を,\"" + to + "\"へ移動しますか？";
    if (!c.host().allowWrite(from, question) || !c.host().allowWrite(to, question)) return;
    folders::transfer(folders::Transfer::Move, from, to);  // a failure is not reported
}

// The file ("?を"): into the Trash.
void cmdDelete(CommandCall& c) {
    std::string name = inScriptFolder(c, trimBlanks(c.text(0)));
    if (name.empty()) return;
    if (!c.host().allowWrite(name, "ファイル\"" + name + "\"を、削除します。")) return;
    folders::trash(name);  // a failure is not reported
}

// The file ("?を"): deleted for good.
void cmdDeleteForGood(CommandCall& c) {
    std::string name = inScriptFolder(c, searchedName(c, trimBlanks(c.text(0))));
    if (name.empty()) return;
    if (!c.host().allowWrite(name, "ファイル\"" + name + "\"を、完全に削除します。")) return;
    ::unlink(sys(name).c_str());  // a folder stays; a failure is not reported
}

// The old name, the new name ("?から,?へ").
void cmdRename(CommandCall& c) {
    std::string from = c.text(0);
    std::string to = c.text(1);
    std::string question = format("ファイル名\"%s\"を、\r\n\"%s\"に、改名します。", {from, to});
    if (!c.host().allowWrite(from, question) || !c.host().allowWrite(to, question)) return;
    std::string a = sys(from), b = sys(to);
    // a file already bearing the new name is kept, not replaced
    bool done = !a.empty() && !b.empty() &&
                ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0;
    if (!done && !a.empty() && !b.empty() && (errno == EINVAL || errno == ENOSYS)) {
        struct stat st;
        done = ::lstat(b.c_str(), &st) != 0 && ::rename(a.c_str(), b.c_str()) == 0;
    }
    if (!done) raise(format(kReadWriteFailed, {from}) + "ファイル名の変更");
}

// The target, the link ("?を,?へ"): a symbolic link.
void cmdShortcut(CommandCall& c) {
    std::string target = searchedName(c, trimBlanks(c.text(0)));
    std::string link = trimBlanks(c.text(1));
    if (target.empty() || link.empty()) return;
    if (paths::endsWithSeparator(link)) link += paths::namePart(paths::withSlashes(target));
    // a shortcut's name ends in ".lnk", where scripts look for it again
    if (lowerAscii(paths::extensionPart(link)) != ".lnk") link = paths::withExtension(link, ".lnk");
    if (!c.host().allowWrite(link, "\"" + link + "\"にショートカットを作成します。")) return;
    std::string to = sys(paths::isAbsolute(target) ? target : folders::current() + target);
    std::string at = sys(link);
    struct stat st;
    if (::lstat(at.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return;  // never over a file of that name
        ::unlink(at.c_str());
    }
    if (::symlink(to.c_str(), at.c_str()) != 0) {
        // a failure is not reported
    }
}

// ---------------------------------------------------------------- folders

void changeFolder(CommandCall& c, const std::string& name) {
    std::string s = sys(trimBlanks(name));
    if (s.empty() || ::chdir(s.c_str()) != 0) {
        int err = s.empty() ? ENOENT : errno;
        raise("\"" + std::string(c.name()) + "\"で作業フォルダの変更に失敗。理由は、" +
              fileErrorReason(err));
    }
}

// The folder ("?へ").
void cmdChangeFolder(CommandCall& c) {
    changeFolder(c, c.text(0));
}

// Without an argument the current folder; with one, changes it ("?へ").
void cmdWorkFolder(CommandCall& c) {
    if (c.omitted(0)) {
        c.setText(folders::current());
        return;
    }
    changeFolder(c, c.text(0));
}

void cmdCurrentFolder(CommandCall& c) {
    c.setText(folders::current());
}

// The folder ("?へ").
void cmdMakeFolder(CommandCall& c) {
    std::string name = trimBlanks(c.text(0));
    if (name.empty()) c.argumentError("引数を指定してください。");
    if (!c.host().allowWrite(name, "\"" + name + "\" にフォルダを作成します。")) return;
    folders::makeFolders(sys(name));  // a failure is not reported
}

// The folder ("?の"): with everything in it.
void cmdRemoveFolder(CommandCall& c) {
    std::string name = trimBlanks(c.text(0));
    std::string s = sys(name);
    if (s.empty()) return;
    struct stat st;
    // the root is never emptied, whatever a script worked out
    if (::stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        struct stat root;
        if (::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino) return;
    } else if (::lstat(s.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return;  // no folder of that name
    }
    if (!c.host().allowWrite(name, "フォルダ\"" + name + "\"を、削除します。")) return;
    folders::removeTree(s);  // failures are not reported
}

// ---------------------------------------------------------------- attributes

constexpr long long kReadOnly = 1, kHidden = 2, kFolder = 16, kNormal = 128;

// The file, the attributes ("?を,?に").
void cmdSetAttributes(CommandCall& c) {
    std::string name = searchedName(c, c.text(0));
    std::string digits = trimBlanks(c.text(1));
    // the attributes must be a plain whole number; anything else leaves the file alone
    size_t i = digits.size() > 1 && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    if (i == digits.size() || digits.size() > 18) return;
    for (size_t k = i; k < digits.size(); ++k)
        if (digits[k] < '0' || digits[k] > '9') return;
    long long bits = std::stoll(digits);
    if (!c.host().allowWrite(name, "\"" + name + "\"のファイル属性変更をしますか？")) return;
    struct stat st;
    std::string s = sys(name);
    if (s.empty() || ::stat(s.c_str(), &st) != 0) return;
    mode_t mode = st.st_mode & 07777;
    if (bits & kReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    ::chmod(s.c_str(), mode);  // a failure is not reported
}

// The file ("?の").
void cmdGetAttributes(CommandCall& c) {
    std::string name = searchedName(c, c.text(0));
    struct stat st;
    if (!exists(name, st)) raise("ファイル『" + name + "』が見つかりません。");
    long long bits = 0;
    if (!(st.st_mode & S_IWUSR)) bits |= kReadOnly;
    std::string bare = paths::namePart(paths::withSlashes(name));
    if (bare.empty()) bare = paths::namePart(paths::withSlashes(name.substr(0, name.size() - 1)));
    if (!bare.empty() && bare[0] == '.' && bare != "." && bare != "..") bits |= kHidden;
    if (S_ISDIR(st.st_mode)) bits |= kFolder;
    c.setInteger(bits ? bits : kNormal);
}

// ---------------------------------------------------------------- information

// The entry a name names for its date or size: the first match of a mask.
bool statFirst(const std::string& name, struct stat& st) {
    if (namesNothing(name)) return false;
    if (!folders::hasMask(name)) return exists(name, st);
    std::string folder, mask;
    paths::splitPattern(name, folder, mask);
    std::vector<folders::Entry> entries;
    if (!folders::list(sys(folder), folders::Mask(mask), entries)) return false;
    for (const folders::Entry& e : entries)
        if (exists(folder + e.name, st)) return true;
    return false;
}

// The file ("?の").
void cmdFileDate(CommandCall& c) {
    std::string name = c.text(0);
    struct stat st;
    if (!statFirst(name, st)) raise(format(kReadWriteFailed, {name}));
    struct tm t;
    time_t when = st.st_mtime;
    localtime_r(&when, &t);
    char out[80];
    std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    c.setText(out);
}

// The file ("?の").
void cmdFileSize(CommandCall& c) {
    std::string name = c.text(0);
    struct stat st;
    if (!statFirst(name, st)) raise(format(kReadWriteFailed, {name}));
    c.setText(std::to_string(static_cast<long long>(st.st_size)));
}

// The path ("?が").
void cmdIsFolder(CommandCall& c) {
    struct stat st;
    c.setTruth(exists(c.text(0), st) && S_ISDIR(st.st_mode));
}

// The path ("?が").
void cmdIsFile(CommandCall& c) {
    struct stat st;
    c.setTruth(exists(c.text(0), st) && !S_ISDIR(st.st_mode));
}

// The path ("?が"): a name ending in a separator asks for a folder, any other for a file.
void cmdExists(CommandCall& c) {
    std::string name = trimBlanks(c.text(0));
    struct stat st;
    bool there = exists(name, st);
    c.setTruth(there &&
               (paths::endsWithSeparator(name) ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode)));
}

// Whether the block device behind a file system says it can be taken out.
bool removable(dev_t dev) {
    std::string base =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    for (const char* tail : {"/removable", "/../removable"}) {
        std::string bytes;
        if (readFileBytes(base + tail, bytes) && !bytes.empty()) return bytes[0] == '1';
    }
    return false;
}

// The drive ("?の"): what kind of storage holds the path.
void cmdDriveType(CommandCall& c) {
    std::string name = trimBlanks(c.text(0));
    if (charCount(name) == 1 && name != "/" && name != "\\") name += ":\\";
    struct stat st;
    struct statfs fs;
    std::string s = sys(name);
    // a drive letter names nothing here
    if ((name.size() >= 2 && name[1] == ':') || s.empty() || ::stat(s.c_str(), &st) != 0 ||
        ::statfs(s.c_str(), &fs) != 0) {
        c.setText("存在しない");
        return;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x01021994:  // tmpfs
        case 0x858458f6:  // ramfs
            c.setText("RAMディスク");
            return;
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
            c.setText("リモート");
            return;
        case 0x9660:      // ISO 9660
        case 0x15013346:  // UDF
            c.setText("CD-ROM");
            return;
        default:
            break;
    }
    c.setText(removable(st.st_dev) ? "リモーバブルディスク" : "固定");
}

// The file ("?の"): names are not shortened here; the absolute name.
void cmdShortName(CommandCall& c) {
    std::string name = searchedName(c, c.text(0));
    c.setText(paths::isAbsolute(name) ? paths::withSlashes(name)
                                      : folders::current() + paths::withSlashes(name));
}

// The file ("?の"): the absolute name.
void cmdLongName(CommandCall& c) {
    std::string name = searchedName(c, c.text(0));
    c.setText(paths::isAbsolute(name) ? paths::withSlashes(name)
                                      : folders::current() + paths::withSlashes(name));
}

// The number ("?の").
void cmdSpecialFolder(CommandCall& c) {
    long double n = c.number(0);
    if (!(n >= 0 && n <= 65535)) throw PlainError("範囲チェックエラー");
    c.setText(folders::special(static_cast<int>(n)));
}

// ---------------------------------------------------------------- listings

std::vector<std::string> patternsOf(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t semi = text.find(';', at);  // ";" is never the second half of a character
        out.emplace_back(text.substr(at, semi == std::string_view::npos ? semi : semi - at));
        if (semi == std::string_view::npos) break;
        at = semi + 1;
    }
    return out;
}

void listing(CommandCall& c, bool wantFolders) {
    std::string text = c.text(0);
    if (text.empty()) return;
    std::string out;
    std::vector<folders::Entry> entries;
    for (const std::string& pattern : patternsOf(text)) {
        if (namesNothing(pattern)) continue;
        std::string folder, mask;
        paths::splitPattern(pattern, folder, mask);
        if (!folders::list(sys(folder), folders::Mask(mask), entries)) continue;
        for (const folders::Entry& e : entries) {
            if (e.folder != wantFolders || (e.folder && e.name[0] == '.')) continue;
            out += e.name;
            out += "\r\n";
        }
    }
    c.setText(std::move(out));
}

// The patterns ("?の").
void cmdListFiles(CommandCall& c) {
    listing(c, false);
}
void cmdListFolders(CommandCall& c) {
    listing(c, true);
}

void walking(CommandCall& c, bool wantFolders) {
    std::string text = trimBlanks(c.text(0));
    if (text.empty()) return;
    std::string out;
    std::vector<std::string> found;
    for (const std::string& pattern : patternsOf(text)) {
        if (namesNothing(pattern)) continue;
        std::string folder, mask;
        paths::splitPattern(pattern, folder, mask);
        found.clear();
        if (!folders::walk(folder, mask, wantFolders, found)) continue;
        for (const std::string& f : found) {
            out += f;
            out += "\r\n";
        }
    }
    c.setText(std::move(out));
}

// The patterns ("?の").
void cmdWalkFiles(CommandCall& c) {
    walking(c, false);
}
void cmdWalkFolders(CommandCall& c) {
    walking(c, true);
}

// ---------------------------------------------------------------- path strings

// The path ("?から").
void cmdFolderPart(CommandCall& c) {
    c.setText(paths::folderPart(c.text(0)));
}
void cmdNamePart(CommandCall& c) {
    c.setText(paths::namePart(c.text(0)));
}
void cmdExtensionPart(CommandCall& c) {
    c.setText(paths::extensionPart(c.text(0)));
}

// The name, the extension ("?を,?に").
void cmdChangeExtension(CommandCall& c) {
    std::string name = c.text(0);
    c.setText(paths::withExtension(name, c.text(1)));
}

// The relative path, the base folder ("?を,?で").
void cmdAbsolutePath(CommandCall& c) {
    std::string rel = c.text(0);
    c.setText(paths::absolute(rel, c.text(1)));
}

// ---------------------------------------------------------------- file handles

// A handle is a variable whose value is "(TTextFileStream)" and which owns an
// open file (library/text/file_stream.h): lines and bytes are read and written
// at the handle's one position. The stream lives as long as the variable holds
// it; a handle opened again into the same variable closes the earlier file.
constexpr const char* kHandleValue = "(TTextFileStream)";

// An open handle's file, known by its address while it is open (so a record
// of another kind is never taken for one).
struct Handle {
    TTextFileStream stream;
    Handle(const std::string& path, TTextFileStream::Access access, bool create, bool truncate)
        : stream(path, access, create, truncate) {
        open().insert(this);
    }
    ~Handle() { open().erase(this); }
    static std::unordered_set<const void*>& open() {
        static std::unordered_set<const void*> handles;
        return handles;
    }
};

std::string unquoted(std::string_view raw) {
    if (raw.size() >= 2 && raw.front() == '`' && raw.back() == '`')
        return std::string(raw.substr(1, raw.size() - 2));
    return std::string(raw);
}

// How a command answers a name that is no handle.
enum class Missing {
    Quietly,  // an unknown name does nothing
    AsPart,   // an unknown name is the word lookup's error
    AsFile,   // both are "the file is missing"
};

// The handle argument i names; null (for Quietly) when there is none.
Handle* handleOf(CommandCall& c, size_t i, Missing missing) {
    std::string name = unquoted(c.raw(i));
    THashNode* w = c.find(name);
    const char* noFile = "ファイル\"%s\"が、ありません。";
    if (!w) {
        if (missing == Missing::Quietly) return nullptr;
        if (missing == Missing::AsFile) raise(format(noFile, {"ハンドル:" + name}));
        raise(format("部品\"%s\"が特定できません。", {name}));
    }
    Handle* h = nullptr;
    if (w->kind == kVariable && w->getValue() == kHandleValue && w->record() &&
        Handle::open().count(w->record().get()))
        h = static_cast<Handle*>(w->record().get());
    if (!h) {
        if (missing == Missing::AsFile) raise(format(noFile, {"ハンドル:" + name}));
        raise(format("変数\"%s\"が見つかりません。", {name}));
    }
    return h;
}

[[noreturn]] void failed(std::string_view name) {
    raise(format("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {name}));
}

void openInto(CommandCall& c, THashNode* w, const std::string& file, TTextFileStream::Access access,
              bool create, bool truncate, int share) {
    if (w->locked || w->kind != kVariable) raise(format("\"%s\"は、読取専用です。", {w->name}));
    if (!c.host().allowWrite(file,
                             "ファイル\"" + file + "\"を操作しようとしています。よろしいですか？"))
        return;
    auto h = std::make_shared<Handle>(paths::toSystem(file), access, create, truncate);
    if (!h->stream.ok())
        raise("ファイル\"" + file + "\"を開けません。" + fileErrorReason(h->stream.error()));
    // 16 keeps every other opener out, 32 and 48 keep writers out
    if ((share == 16 || share == 32 || share == 48) && !h->stream.lock(share == 16))
        raise("ファイル\"" + file + "\"を開けません。" + fileErrorReason(EWOULDBLOCK));
    c.assign(w, kHandleValue, ValueType::Text);
    w->setRecord(std::move(h));
}

// The variable, the file ("?で,?の"): read and write, a missing file made empty.
void cmdOpen(CommandCall& c) {
    THashNode* w = c.word(0, true);
    std::string file = c.text(1);
    openInto(c, w, file, TTextFileStream::Access::ReadWrite, true, false, 0);
}

// The variable's name, the file, the mode ("?に,?を,?で"): 0 read, 1 write,
// 2 both, 65535 create (or empty); 16, 32, 48 and 64 added say what others may do.
void cmdOpenWithMode(CommandCall& c) {
    std::string name = c.text(0);
    std::string file = c.text(1);
    long long mode = c.integer(2);
    THashNode* w = c.find(name);
    if (!w) w = c.newVariable(name);
    if (mode < 0 || mode > 0xFFFF) c.argumentError();
    bool create = (mode & 0xFF00) == 0xFF00;
    int access = static_cast<int>(mode & 3);
    int share = create ? 0 : static_cast<int>(mode & 0xF0);
    if (!create && (access == 3 || (mode & ~0xF3LL) != 0)) c.argumentError();
    TTextFileStream::Access a = create || access == 2 ? TTextFileStream::Access::ReadWrite
                                : access == 1         ? TTextFileStream::Access::Write
                                                      : TTextFileStream::Access::Read;
    openInto(c, w, file, a, create, create, share);
}

// The variable, the handle ("?に,?の").
void cmdReadLine(CommandCall& c) {
    Handle* h = handleOf(c, 1, Missing::AsFile);
    std::string line;
    if (!h->stream.readLine(line)) failed("ハンドル:" + unquoted(c.raw(1)));
    c.assign(c.word(0, true), std::move(line), ValueType::Text);
}

// The text, the handle ("?を,?の").
void cmdWriteLine(CommandCall& c) {
    std::string text = c.text(0);
    Handle* h = handleOf(c, 1, Missing::AsFile);
    if (!h->stream.writeLine(text)) failed("ハンドル:" + unquoted(c.raw(1)));
}

// The handle ("?の").
void cmdClose(CommandCall& c) {
    THashNode* w = c.find(unquoted(c.raw(0)));
    if (!w) return;
    handleOf(c, 0, Missing::Quietly);  // a variable that is no handle is an error
    w->setRecord(nullptr);
    c.assign(w, "", ValueType::Text);
}

// The handle ("?の").
void cmdAtEnd(CommandCall& c) {
    if (Handle* h = handleOf(c, 0, Missing::Quietly)) c.setTruth(h->stream.atEnd());
}

void cmdToStart(CommandCall& c) {
    if (Handle* h = handleOf(c, 0, Missing::Quietly)) h->stream.seek(0);
}

void cmdToEnd(CommandCall& c) {
    if (Handle* h = handleOf(c, 0, Missing::Quietly)) h->stream.seekEnd();
}

// The handle, the offset from the start ("?の,?に").
void cmdSeek(CommandCall& c) {
    Handle* h = handleOf(c, 0, Missing::AsPart);
    long long to = c.integer(1);
    if (to < 0) c.argumentError();
    h->stream.seek(to);
}

// A byte count a script gives: a string of that many bytes must fit in memory.
long long byteCount(CommandCall& c, size_t i) {
    long long n = c.integer(i);
    if (n > (1LL << 31)) c.argumentError();
    return n;
}

// The bytes, the handle, the count ("?を,?に,?つ"): short text is filled with zero bytes.
void cmdWriteBytes(CommandCall& c) {
    std::string bytes = c.text(0);
    Handle* h = handleOf(c, 1, Missing::AsPart);
    long long n = byteCount(c, 2);
    if (n <= 0) return;
    bytes.resize(static_cast<size_t>(n), '\0');
    if (!h->stream.writeBytes(bytes)) failed("ハンドル:" + unquoted(c.raw(1)));
}

// The variable, the handle, the count ("?へ,?を,?つ").
void cmdReadBytes(CommandCall& c) {
    THashNode* target = c.word(0, true);
    Handle* h = handleOf(c, 1, Missing::AsPart);
    long long n = byteCount(c, 2);
    if (n <= 0) return;
    std::string bytes;
    if (!h->stream.readBytes(n, bytes)) failed("ハンドル:" + unquoted(c.raw(1)));
    c.assign(target, std::move(bytes), ValueType::Text);
}

const CommandEntry kCommands[] = {
    {"読む", cmdRead},
    {"開く", cmdRead},
    {"書く", cmdWrite},
    {"保存", cmdWrite},
    {"追加保存", cmdAppend},
    {"コピー", cmdClipboardSet},
    {"クリップボード取得", cmdClipboardGet},
    {"ファイルコピー", cmdCopy},
    {"ファイル移動", cmdMove},
    {"ファイル削除", cmdDelete},
    {"ファイル完全削除", cmdDeleteForGood},
    {"ファイル名変更", cmdRename},
    {"ショートカット作成", cmdShortcut},
    {"作業フォルダ変更", cmdChangeFolder},
    {"作業ディレクトリ変更", cmdChangeFolder},
    {"作業フォルダ", cmdWorkFolder},
    {"作業ディレクトリ", cmdCurrentFolder},
    {"フォルダ作成", cmdMakeFolder},
    {"フォルダ削除", cmdRemoveFolder},
    {"ファイル属性変更", cmdSetAttributes},
    {"ファイル属性取得", cmdGetAttributes},
    {"ファイル日時", cmdFileDate},
    {"ファイルサイズ", cmdFileSize},
    {"フォルダか", cmdIsFolder},
    {"ファイルか", cmdIsFile},
    {"存在するか", cmdExists},
    {"ドライブ種類判定", cmdDriveType},
    {"短いファイル名取得", cmdShortName},
    {"長いファイル名取得", cmdLongName},
    {"特殊フォルダ取得", cmdSpecialFolder},
    {"ファイル列挙", cmdListFiles},
    {"フォルダ列挙", cmdListFolders},
    {"全ファイル列挙", cmdWalkFiles},
    {"全フォルダ列挙", cmdWalkFolders},
    {"パスを切り出す", cmdFolderPart},
    {"ファイル名を切り出す", cmdNamePart},
    {"拡張子を切り出す", cmdExtensionPart},
    {"拡張子変更", cmdChangeExtension},
    {"絶対パス展開", cmdAbsolutePath},
    {"ハンドルを開く", cmdOpen},
    {"ハンドルを詳しく開く", cmdOpenWithMode},
    {"ハンドルを一行読む", cmdReadLine},
    {"ハンドルへ一行書く", cmdWriteLine},
    {"ハンドルを閉じる", cmdClose},
    {"ハンドル最後か", cmdAtEnd},
    {"ハンドルを先頭に移動", cmdToStart},
    {"ハンドルを最後に移動", cmdToEnd},
    {"ハンドルを移動", cmdSeek},
    {"ハンドルにバイナリを書く", cmdWriteBytes},
    {"ハンドルにバイナリを読む", cmdReadBytes},
};

}  // namespace

extern const CommandFamily fileCommands{"files", kCommands};

}  // namespace pola
