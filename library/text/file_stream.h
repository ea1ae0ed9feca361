// An open file read by lines and bytes at one logical position.
//
// Lines are read through a buffer; the logical position is always the offset
// of the next byte the script has not seen, so line writes, byte reads and byte
// writes all happen there, whatever the buffer holds. Line ends are bytes: LF,
// CR, CR LF (also when the CR and the LF lie in different buffer fills) and
// NUL end a line; a Shift-JIS lead byte always takes the byte after it, so a
// trail byte that looks like a line end stays in its character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pola {

// A whole file's bytes (a folder is no file); false with errno set on failure.
bool readFileBytes(const std::string& path, std::string& out);
// Writes bytes as the whole file (created or emptied first), or appends them
// to a file that must exist.
bool writeFileBytes(const std::string& path, std::string_view bytes, bool append);

class TTextFileStream {
  public:
    // How a file is opened.
    enum class Access { Read, Write, ReadWrite };
    // Opens a system path; create makes a missing file, truncate empties it.
    // On failure ok() is false and error() holds errno.
    TTextFileStream(const std::string& path, Access access, bool create, bool truncate);
    ~TTextFileStream();
    TTextFileStream(const TTextFileStream&) = delete;
    TTextFileStream& operator=(const TTextFileStream&) = delete;

    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }
    // An advisory lock (shared or exclusive) taken without waiting; false when
    // another holder has it.
    bool lock(bool exclusive);

    // The next line, without its end; at the end of the file the last bytes
    // (possibly none). False on a read error.
    bool readLine(std::string& line);
    // text + CR LF written at the logical position (over what is there).
    bool writeLine(std::string_view text);
    // n bytes at the logical position; past the end of the file the string is
    // filled with zero bytes. The position moves by the bytes that were there.
    bool readBytes(int64_t n, std::string& out);
    // bytes written at the logical position.
    bool writeBytes(std::string_view bytes);

    int64_t position() const { return logicalPosition_; }
    void seek(int64_t to);
    bool seekEnd();
    // Whether the logical position has reached the end of the file.
    bool atEnd();

  private:
    static constexpr size_t kBuffer = 65536;
    int fd_ = -1;
    int error_ = 0;
    char* buffer_ = nullptr;           // read-ahead for line reading
    size_t cursor_ = 0;                // the next unread byte in buffer_
    size_t bufferEnd_ = 0;             // the end of the valid bytes in buffer_
    int64_t logicalPosition_ = 0;      // the file offset of the next byte the script has not seen
    int64_t positionAfterBuffer_ = 0;  // the file offset just behind the buffered bytes

    // The logical position the buffer stands for: behind it, less what is still unread.
    int64_t bufferedPosition() const {
        return positionAfterBuffer_ - static_cast<int64_t>(bufferEnd_ - cursor_);
    }
    void dropBuffer();
    // Reads the buffer again from the logical position; false at the end of the file or on error.
    bool refill(bool& failed);
    bool writeAll(std::string_view bytes);
};

}  // namespace pola
