// The packed archive: a small container, marked "fMix", of named files, some
// of them enciphered, that is written as a file or appended to a copy of the
// runtime so a finished script ships as one program.
//
// Layout (little-endian, no padding): "fMix", a version byte (1), the entry
// count (16 bits), the archive's total size (32 bits), then one 265-byte
// record per entry (the upper-cased name in 256 NUL-padded bytes, the data's
// offset from the archive's start and its size, 32 bits each, and a flag byte:
// 1 = enciphered with the archive key), then the data back to back.
//
// Paths given to these classes are file-system paths (UTF-8); the item lines
// of the writer hold the script's own paths (code page 932).
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pola {

// The name an entry is stored and looked up under: upper-cased, half-width
// and full-width letters alike.
std::string fileMixName(std::string_view name);

class TFileMixWriter {
  public:
    // Appends the item line path=name=flag (flag taken modulo 256).
    void add(std::string_view sourcePath, std::string_view entryName, int flag);
    // The item lines (source path, entry name and flag joined by "="); may be
    // filled directly.
    std::vector<std::string>& items() { return items_; }
    // Writes the archive to a file; false on any failure (a source missing, a
    // flag above 255, more than 65535 items, an archive past 4 GiB, a write
    // error), with what went wrong in error().
    bool write(const std::string& archivePath);
    // Writes the archive at the current end of an open file: its offsets count
    // from where it begins.
    bool writeTo(std::FILE* f);
    // The source path or item line that made the last write fail (empty when
    // the archive itself could not be written).
    const std::string& error() const { return error_; }

  private:
    std::vector<std::string> items_;
    std::string error_;
};

struct FileMixEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t flag = 0;
};

class TFileMixReader {
  public:
    TFileMixReader() = default;
    ~TFileMixReader();
    TFileMixReader(const TFileMixReader&) = delete;
    TFileMixReader& operator=(const TFileMixReader&) = delete;

    // Opens the archive that starts at byte base of a file and runs to its
    // end; reads its header and entry table. Throws PlainError with the
    // format message (displayName in it) when the file is not an archive or
    // its table does not fit in the file (offsets and sizes are checked
    // against the file before anything is read for them).
    void open(const std::string& path, std::string_view displayName, uint64_t base = 0);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    uint64_t base() const { return base_; }

    bool has(std::string_view name) const;
    // The entry's data, deciphered when it was stored enciphered; nothing when
    // the name is not there or reading fails.
    std::optional<std::string> extract(std::string_view name) const;
    bool extractToFile(std::string_view name, const std::string& path) const;
    // The archive by itself, byte for byte, as a file.
    bool copyWhole(const std::string& path) const;
    // Entry names in the order of the index.
    std::vector<std::string> names() const;

  private:
    int fd_ = -1;
    std::string path_;
    uint64_t base_ = 0;
    uint64_t length_ = 0;
    std::unordered_map<std::string, FileMixEntry> index_;
};

// Where an archive appended to an executable begins (its offset in the file),
// or nothing. The executable's own image ends at the largest end offset its
// headers give (ELF: the header tables, the sections and segments; PE: the
// last section); an archive is there when any byte "f" follows.
std::optional<uint64_t> findAppendedArchive(const std::string& path);
// Where an executable's own image ends, or nothing when the file is not an
// executable this reads (or its headers do not fit in it).
std::optional<uint64_t> executableImageEnd(const std::string& path);

// Writes a runnable program: the stub's own image (an archive already
// appended to it is left out) followed by the archive the writer makes; mode
// 0755. False on any failure, and nothing is left at the output path.
bool writePackedExecutable(const std::string& outputPath, const std::string& stubPath,
                           TFileMixWriter& writer);

// The running runtime's own file (file-system path), and the file name of the
// console-only runtime made beside it, the stub of the smaller programs.
std::string runtimeExecutable();
inline constexpr const char* kMiniRuntimeName = "polante_mini";

// Whole-file reading and writing.
bool readWholeFile(const std::string& path, std::string& out);
bool writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace pola
