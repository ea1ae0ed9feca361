/*
 * Reads and writes a packed archive: an 11-byte header, one 265-byte record per entry and then the
 * entries' bytes. TFileMixWriter collects "source=name=flag" lines and writeTo parses them, writes
 * a zeroed table, appends each file (enciphered under the archive key when its flag is 1) and then
 * rewrites the table with the real offsets. TFileMixReader checks the header and every record
 * against the file before it keeps an index by upper-cased name. The archive may begin at a base
 * offset: writePackedExecutable copies a runtime executable up to the end of its ELF or PE image
 * and appends an archive there.
 */
#include "host/filemix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/scriptfile.h"
#include "core/sjis.h"
#include "host/cipher.h"
#include "library/text/jstring.h"

namespace pola {

namespace {

constexpr char kMagic[4] = {'f', 'M', 'i', 'x'};
// 4 magic bytes, a version byte, a 16-bit entry count and a 32-bit total length: 4 + 1 + 2 + 4 =
// 11.
constexpr size_t kHeaderSize = 11;
// A 256-byte name field, a 32-bit offset, a 32-bit size and a flag byte: 256 + 4 + 4 + 1 = 265.
constexpr size_t kRecordSize = 265;
constexpr size_t kNameField = 256;
// The entry count is stored in 16 bits.
constexpr size_t kMaxEntries = 65535;
// Offsets and sizes are stored in 32 bits and count from the archive's first header byte.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

uint32_t le32(const unsigned char* p) {
    // The top byte is widened to unsigned first, so shifting it by 24 cannot land in the sign bit
    // of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe32(unsigned char* p, uint64_t v) {
    // Only the low four bytes of v are written; callers check the range before this.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly n bytes at off; false when the file ends first or reading fails.
bool readAt(int fd, uint64_t off, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        // pread leaves the descriptor's file position alone, and a return of 0 at the file's end
        // ends the read as a failure.
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(off));
        if (got <= 0) return false;
        p += got;
        off += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool fileSize(int fd, uint64_t& size) {
    struct stat st;
    // Anything but a regular file is refused, since its size says nothing about its contents.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

class Fd {
  public:
    explicit Fd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    explicit Fd(int handle) : fd(handle) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // -1 when open failed; setting it to -1 hands the descriptor to someone else without closing
    // it.
    int fd;
};

// The flag text of an item line: 0 when it is no number; false above 255.
bool parseFlag(std::string_view text, int& flag) {
    text = trimBlanksView(text);
    flag = 0;
    // Examples: " 12 " gives 12, "abc" or "-1" gives 0 and true, "300" gives false; the loop stops
    // at the first value above 255, so a long digit string cannot overflow.
    if (text.empty()) return true;
    for (char ch : text)
        if (ch < '0' || ch > '9') return true;
    long long v = 0;
    for (char ch : text) {
        v = v * 10 + (ch - '0');
        if (v > 255) return false;
    }
    flag = static_cast<int>(v);
    return true;
}

[[noreturn]] void notAnArchive(std::string_view name) {
    throw PlainError(format("\"%s\"は、TFileMixHeaderでは形式が違うため読めません。", {name}));
}

// ELF: the largest end of the header, the header tables and every section and
// segment that takes room in the file.
std::optional<uint64_t> elfImageEnd(int fd, uint64_t size) {
    unsigned char h[64];
    // A 32-bit header is 52 bytes and a 64-bit one 64; a file shorter than 64 reads 52 bytes here,
    // and the class check below rejects it when it claims 64-bit.
    if (size < 52 || !readAt(fd, 0, h, size < 64 ? 52 : 64)) return std::nullopt;
    if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return std::nullopt;
    bool wide = h[4] == 2;
    bool big = h[5] == 2;
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) return std::nullopt;
    if (wide && size < 64) return std::nullopt;
    // Reads an n-byte field in the byte order h[5] names.
    auto num = [big](const unsigned char* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[big ? n - 1 - i : i]) << (8 * i);
        return v;
    };
    int word = wide ? 8 : 4;
    uint64_t phoff = num(h + (wide ? 0x20 : 0x1C), word);
    uint64_t shoff = num(h + (wide ? 0x28 : 0x20), word);
    uint64_t phentsize = num(h + (wide ? 0x36 : 0x2A), 2);
    uint64_t phnum = num(h + (wide ? 0x38 : 0x2C), 2);
    uint64_t shentsize = num(h + (wide ? 0x3A : 0x2E), 2);
    uint64_t shnum = num(h + (wide ? 0x3C : 0x30), 2);
    uint64_t end = wide ? 64 : 52;
    // every table and every piece must lie inside the file
    auto reach = [&](uint64_t off, uint64_t len) {
        // Compared as len > size - off so a huge offset plus length cannot wrap round and pass.
        if (off > size || len > size - off) return false;
        if (off + len > end) end = off + len;
        return true;
    };
    // The smallest entry each table layout needs for the fields read below.
    size_t phMin = wide ? 40 : 32, shMin = wide ? 40 : 24;
    if (phnum > 0) {
        if (phentsize < phMin || !reach(phoff, phnum * phentsize)) return std::nullopt;
        std::string t(static_cast<size_t>(phnum * phentsize), '\0');
        if (!readAt(fd, phoff, t.data(), t.size())) return std::nullopt;
        for (uint64_t i = 0; i < phnum; ++i) {
            auto* p = reinterpret_cast<const unsigned char*>(t.data() + i * phentsize);
            uint64_t off = num(p + (wide ? 8 : 4), word);
            uint64_t len = num(p + (wide ? 32 : 16), word);
            // Each segment's offset and size in the file must lie inside it; a segment with no
            // file bytes is skipped.
            if (len > 0 && !reach(off, len)) return std::nullopt;
        }
    }
    if (shoff != 0) {
        if (shentsize < shMin) return std::nullopt;
        if (shnum == 0) {  // more sections than the field holds: the count is in section 0
            unsigned char s0[64];
            if (!reach(shoff, shentsize) || !readAt(fd, shoff, s0, shMin)) return std::nullopt;
            shnum = num(s0 + (wide ? 32 : 20), word);
        }
        // Dividing first keeps shnum × shentsize from overflowing before reach checks it.
        if (shnum > size / shentsize || !reach(shoff, shnum * shentsize)) return std::nullopt;
        std::string t(static_cast<size_t>(shnum * shentsize), '\0');
        if (!readAt(fd, shoff, t.data(), t.size())) return std::nullopt;
        for (uint64_t i = 0; i < shnum; ++i) {
            auto* p = reinterpret_cast<const unsigned char*>(t.data() + i * shentsize);
            constexpr uint64_t kNoBits = 8;
            // A section of this type takes no room in the file, so its offset and size are left
            // out.
            if (num(p + 4, 4) == kNoBits) continue;
            uint64_t off = num(p + (wide ? 24 : 16), word);
            uint64_t len = num(p + (wide ? 32 : 20), word);
            if (len > 0 && !reach(off, len)) return std::nullopt;
        }
    }
    // Example: a 64-bit file whose last section ends at 0x5200, with the section table ending
    // before that, gives 0x5200.
    return end;
}

// PE: the end of the last section's raw data, as the section table gives it.
std::optional<uint64_t> peImageEnd(int fd, uint64_t size) {
    unsigned char b[2];
    if (!readAt(fd, 0, b, 1) || (b[0] != 'M' && b[0] != 'm')) return std::nullopt;
    if (!readAt(fd, 60, b, 2)) return std::nullopt;
    // Bytes 60 and 61 give the offset of the PE header.
    uint64_t pe = b[0] | (b[1] << 8);
    if (!readAt(fd, pe + 6, b, 1) || b[0] == 0) return std::nullopt;
    // The last section's entry lies 40 bytes an entry past pe + 248.
    uint64_t last = pe + 248 + 40 * (static_cast<uint64_t>(b[0]) - 1);
    unsigned char s[8];
    if (!readAt(fd, last + 16, s, 8)) return std::nullopt;
    // Raw data pointer plus raw data size; both come from the last section's entry.
    uint64_t end = static_cast<uint64_t>(le32(s + 4)) + le32(s);
    if (end > size) return size;  // nothing can follow
    return end;
}

std::optional<uint64_t> imageEnd(int fd) {
    uint64_t size;
    if (fd < 0 || !fileSize(fd, size)) return std::nullopt;
    // ELF is tried first; a file that is neither gives nothing.
    if (auto e = elfImageEnd(fd, size)) return e;
    return peImageEnd(fd, size);
}

}  // namespace

std::string fileMixName(std::string_view name) {
    // Writer and reader both key entries through this, so looking up a name ignores case as far as
    // jstr::toUpper folds it.
    return jstr::toUpper(name);
}

// ---------------------------------------------------------------- writer

void TFileMixWriter::add(std::string_view sourcePath, std::string_view entryName, int flag) {
    // Brings any int into 0..255: -1 becomes 255, 257 becomes 1.
    int f = ((flag % 256) + 256) % 256;
    items_.push_back(std::string(sourcePath) + "=" + std::string(entryName) + "=" +
                     std::to_string(f));
}

bool TFileMixWriter::write(const std::string& archivePath) {
    // "wb" empties the file; writeTo then writes from its end, which here is its start.
    std::FILE* f = std::fopen(archivePath.c_str(), "wb");
    if (!f) return false;
    bool ok = writeTo(f);
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool TFileMixWriter::writeTo(std::FILE* f) {
    struct Item {
        std::string source, name;
        int flag;
    };
    std::vector<Item> list;
    // Set to the offending line or source file on failure; an archive with too many entries, or a
    // failed write, fails with error_ left empty.
    error_.clear();
    for (const std::string& line : items_) {
        std::string_view l = line;
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
        if (trimBlanksView(l).empty()) continue;  // a blank line names no file
        size_t a = l.find('=');
        std::string_view source = l.substr(0, a);
        // A line with no '=' names a source with an empty entry name and flag 0.
        std::string_view rest = a == std::string_view::npos ? std::string_view() : l.substr(a + 1);
        size_t b = rest.find('=');
        std::string_view name = rest.substr(0, b);
        std::string_view flagText =
            b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
        Item it{std::string(source), std::string(name), 0};
        if (!parseFlag(flagText, it.flag)) {
            error_ = line;
            return false;
        }
        list.push_back(std::move(it));
    }
    if (list.size() > kMaxEntries) return false;
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    // Offsets count from here, so an archive appended after an executable stays valid on its own.
    off_t start = ftello(f);
    if (start < 0) return false;
    // The table is written zeroed first and overwritten once every entry's offset and size are
    // known.
    std::string table(kHeaderSize + kRecordSize * list.size(), '\0');
    if (std::fwrite(table.data(), 1, table.size(), f) != table.size()) return false;
    uint64_t at = table.size();
    for (size_t i = 0; i < list.size(); ++i) {
        const Item& it = list[i];
        std::string data;
        if (!readWholeFile(toSystemPath(it.source), data)) {
            error_ = it.source;
            return false;
        }
        if (it.flag == 1) {
            TCipher c(std::move(data));
            c.transform(archiveKey());
            data = std::move(c.data());
        }
        // Example: entries of 100 and 50 bytes with a 541-byte table (11 + 2 × 265) go at 541 and
        // 641, and the total length is 691.
        if (at > kMaxOffset || data.size() > kMaxOffset - at) {
            error_ = it.source;
            return false;
        }
        auto* rec = reinterpret_cast<unsigned char*>(table.data() + kHeaderSize + i * kRecordSize);
        std::string upper = fileMixName(it.name);
        std::memcpy(rec, upper.data(),
                    upper.size() < kNameField - 1 ? upper.size() : kNameField - 1);
        putLe32(rec + 256, at);
        putLe32(rec + 260, data.size());
        rec[264] = static_cast<unsigned char>(it.flag);
        if (std::fwrite(data.data(), 1, data.size(), f) != data.size()) return false;
        at += data.size();
    }
    auto* h = reinterpret_cast<unsigned char*>(table.data());
    std::memcpy(h, kMagic, 4);
    h[4] = 1;
    h[5] = static_cast<unsigned char>(list.size());
    h[6] = static_cast<unsigned char>(list.size() >> 8);
    putLe32(h + 7, at);
    if (fseeko(f, start, SEEK_SET) != 0) return false;
    if (std::fwrite(table.data(), 1, table.size(), f) != table.size()) return false;
    // Seeking back to the end leaves anything written after this call following the archive.
    if (std::fseek(f, 0, SEEK_END) != 0 || std::fflush(f) != 0 || std::ferror(f)) return false;
    return true;
}

// ---------------------------------------------------------------- reader

TFileMixReader::~TFileMixReader() {
    if (fd_ >= 0) ::close(fd_);
}

void TFileMixReader::open(const std::string& path, std::string_view displayName, uint64_t base) {
    // The old state is dropped before anything can fail, so a failed open leaves a reader that
    // holds nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    index_.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw PlainError(format("ファイル\"%s\"が、ありません。", {displayName}));
        throw PlainError(
            format("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {displayName}));
    }
    Fd hold(fd);  // closed if anything below fails
    uint64_t size;
    if (!fileSize(fd, size) || base > size) notAnArchive(displayName);
    uint64_t length = size - base;
    unsigned char h[kHeaderSize];
    if (length < kHeaderSize || !readAt(fd, base, h, kHeaderSize) || std::memcmp(h, kMagic, 4) != 0)
        notAnArchive(displayName);
    size_t count = h[5] | (h[6] << 8);
    uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(count) * kRecordSize;
    // The record table must fit in the archive before it is read.
    if (tableEnd > length) notAnArchive(displayName);
    std::string table(count * kRecordSize, '\0');
    if (!readAt(fd, base + kHeaderSize, table.data(), table.size())) notAnArchive(displayName);
    std::unordered_map<std::string, FileMixEntry> index;
    for (size_t i = 0; i < count; ++i) {
        auto* rec = reinterpret_cast<const unsigned char*>(table.data() + i * kRecordSize);
        size_t n = 0;
        while (n < kNameField && rec[n] != 0) ++n;
        FileMixEntry e{le32(rec + 256), le32(rec + 260), rec[264]};
        // Every entry must lie inside the archive's length; a later record of the same name
        // replaces an earlier one.
        if (e.offset > length || e.size > length - e.offset) notAnArchive(displayName);
        index[std::string(reinterpret_cast<const char*>(rec), n)] = e;
    }
    // Every check has passed, so the descriptor passes from hold to the reader.
    hold.fd = -1;
    fd_ = fd;
    path_ = path;
    base_ = base;
    length_ = length;
    index_ = std::move(index);
}

bool TFileMixReader::has(std::string_view name) const {
    return fd_ >= 0 && index_.count(fileMixName(name)) != 0;
}

std::optional<std::string> TFileMixReader::extract(std::string_view name) const {
    if (fd_ < 0) return std::nullopt;
    auto it = index_.find(fileMixName(name));
    if (it == index_.end()) return std::nullopt;
    const FileMixEntry& e = it->second;
    std::string data(e.size, '\0');
    if (!readAt(fd_, base_ + e.offset, data.data(), data.size())) return std::nullopt;
    // A fresh TCipher restarts the keystream, matching the one the writer used for this entry.
    if (e.flag == 1) {
        TCipher c(std::move(data));
        c.transform(archiveKey());
        return std::move(c.data());
    }
    return data;
}

bool TFileMixReader::extractToFile(std::string_view name, const std::string& path) const {
    auto data = extract(name);
    return data && writeWholeFile(path, *data);
}

bool TFileMixReader::copyWhole(const std::string& path) const {
    if (fd_ < 0) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string buf(1 << 20, '\0');
    bool ok = true;
    // Only the archive part, from base_ for length_ bytes, is copied, in 1 MiB chunks; a failure
    // leaves the output partly written.
    for (uint64_t at = 0; ok && at < length_;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), length_ - at));
        ok = readAt(fd_, base_ + at, buf.data(), n) && std::fwrite(buf.data(), 1, n, f) == n;
        at += n;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

std::vector<std::string> TFileMixReader::names() const {
    std::vector<std::string> out;
    // The order follows the unordered index, not the archive.
    for (auto& [name, e] : index_) out.push_back(name);
    return out;
}

// ---------------------------------------------------------------- executables

std::optional<uint64_t> executableImageEnd(const std::string& path) {
    Fd f(path);
    // A path that cannot be opened gives fd -1, which imageEnd turns into nothing.
    return imageEnd(f.fd);
}

std::optional<uint64_t> findAppendedArchive(const std::string& path) {
    Fd f(path);
    auto end = imageEnd(f.fd);
    if (!end) return std::nullopt;
    char buf[4096];
    for (uint64_t at = *end;;) {
        ssize_t n = ::pread(f.fd, buf, sizeof buf, static_cast<off_t>(at));
        if (n <= 0) return std::nullopt;
        // The image end is returned as soon as any byte 'f' follows it; data that ends at the
        // image end gives nothing.
        if (std::memchr(buf, 'f', static_cast<size_t>(n))) return *end;
        at += static_cast<uint64_t>(n);
    }
}

bool writePackedExecutable(const std::string& outputPath, const std::string& stubPath,
                           TFileMixWriter& writer) {
    Fd stub(stubPath);
    uint64_t size;
    if (stub.fd < 0 || !fileSize(stub.fd, size)) return false;
    // A stub that carries an archive is copied only up to its image end; a stub without one is
    // copied whole.
    uint64_t image = findAppendedArchive(stubPath).value_or(size);
    // made beside the output and renamed over it once whole
    std::string temp = outputPath + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // On success the FILE takes over fd, and fclose below closes it.
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    std::string buf(1 << 20, '\0');
    bool ok = true;
    for (uint64_t at = 0; ok && at < image;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), image - at));
        ok = readAt(stub.fd, at, buf.data(), n) && std::fwrite(buf.data(), 1, n, f) == n;
        at += n;
    }
    ok = ok && writer.writeTo(f);
    // The output is made executable before it replaces the target.
    ok = ok && ::fchmod(fileno(f), 0755) == 0;
    if (std::fclose(f) != 0) ok = false;
    // The rename replaces outputPath only with a complete file; on any failure the temporary file
    // is removed and any old output stays.
    if (ok && ::rename(temp.c_str(), outputPath.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------- files

std::string runtimeExecutable() {
    char buf[4096];
    // readlink adds no NUL, so its returned length makes the string.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool readWholeFile(const std::string& path, std::string& out) {
    Fd f(path);
    uint64_t size;
    if (f.fd < 0 || !fileSize(f.fd, size)) return false;
    std::string data;
    // The size only reserves room; reading goes on to end of file, and out is left untouched on
    // failure.
    data.reserve(static_cast<size_t>(size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    out = std::move(data);
    return true;
}

bool writeWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed fclose counts too, since buffered bytes are written then.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace pola
