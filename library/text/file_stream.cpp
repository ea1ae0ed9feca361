// An open file read by lines and bytes at one logical position.
#include "library/text/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/sjis.h"

namespace pola {

namespace {

// A large buffer is first touched in large pages where the system allows it:
// far fewer page faults while a big file is read in.
void adviseLargePages(char* p, size_t size) {
    // Only buffers of at least 8 MiB are advised, and only the whole 2 MiB blocks inside: begin
    // rounds up and end down, so a 9 MiB buffer at 1 MiB covers 2 MiB to 10 MiB.
    constexpr uintptr_t kLarge = 2u << 20;
    if (size < 4 * kLarge) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

bool readFileBytes(const std::string& path, std::string& out) {
    out.clear();
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    // the size said is a hint: the file may be growing, or be a device or a pipe
    size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // Reserving first makes the advised address the one the data uses; the extra byte lets the
    // final read return 0 without first growing a buffer that is exactly full.
    out.reserve(want + 1);
    adviseLargePages(out.data(), want);
    out.resize(want + 1);
    size_t used = 0;
    for (;;) {
        // A file that grows, or reports size 0 like a pipe, gets the room doubled plus 64 KiB each
        // time it fills.
        if (used == out.size()) out.resize(out.size() * 2 + 65536);
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved across close so the caller sees the read's failure.
            int e = errno;
            ::close(fd);
            out.clear();
            errno = e;
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return true;
}

bool writeFileBytes(const std::string& path, std::string_view bytes, bool append) {
    // Appending does not create the file, so appending to a missing one fails; otherwise it is
    // created or emptied.
    int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_CREAT | O_TRUNC);
    int fd = path.empty() ? -1 : ::open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // close's result counts, so a write error reported only at close still gives false.
    return ::close(fd) == 0;
}

TTextFileStream::TTextFileStream(const std::string& path, Access access, bool create,
                                 bool truncate) {
    int flags = O_CLOEXEC;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (create) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
    fd_ = path.empty() ? -1 : ::open(path.c_str(), flags, 0666);
    error_ = path.empty() ? ENOENT : errno;
    if (fd_ >= 0) {
        struct stat st;
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            error_ = EISDIR;
            return;
        }
        // The line buffer exists only for a file that opened; reading and writing return false at
        // once when fd_ is negative.
        buffer_ = new char[kBuffer];
    }
}

TTextFileStream::~TTextFileStream() {
    if (fd_ >= 0) ::close(fd_);
    delete[] buffer_;
}

bool TTextFileStream::lock(bool exclusive) {
    // Non-blocking: false at once when a conflicting lock is held.
    return ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void TTextFileStream::dropBuffer() {
    // Empties the buffer and pins it to the logical position, so the next read refills from there.
    cursor_ = bufferEnd_ = 0;
    positionAfterBuffer_ = logicalPosition_;
}

bool TTextFileStream::refill(bool& failed) {
    dropBuffer();
    for (;;) {
        // pread at the logical position, so the descriptor's own offset never matters. false with
        // failed unset means end of file.
        ssize_t n = ::pread(fd_, buffer_, kBuffer, logicalPosition_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            return false;
        }
        bufferEnd_ = static_cast<size_t>(n);
        positionAfterBuffer_ = logicalPosition_ + n;
        return n > 0;
    }
}

bool TTextFileStream::readLine(std::string& line) {
    line.clear();
    if (fd_ < 0) return false;
    bool failed = false;
    // the buffer is only good while it starts where the logical position says
    if (bufferedPosition() != logicalPosition_) dropBuffer();
    bool pendingLead = false;  // a lead byte was taken; its trail byte comes first
    for (;;) {
        // At end of file true is returned with what was gathered, an empty line included, so
        // callers check atEnd to tell a last line from none.
        if (cursor_ >= bufferEnd_ && !refill(failed)) break;
        const char* b = buffer_ + cursor_;
        const char* e = buffer_ + bufferEnd_;
        const char* p = b;
        if (pendingLead) {
            ++p;
            pendingLead = false;
        }
        // bytes up to the next line end (a lead byte always takes the byte after it)
        while (p < e) {
            unsigned char c = static_cast<unsigned char>(*p);
            // A line ends at LF, CR or a NUL byte; the ending is consumed but not kept.
            if (c == '\n' || c == '\r' || c == 0) break;
            if (isLead(c)) {
                // A lead byte at the very end of the buffer is kept, and its trail is taken
                // unchecked from the start of the next fill.
                if (p + 1 >= e) {
                    pendingLead = true;
                    ++p;
                    break;
                }
                p += 2;
            } else {
                ++p;
            }
        }
        line.append(b, static_cast<size_t>(p - b));
        cursor_ += static_cast<size_t>(p - b);
        // The position advances before any refill, because refill reads from the logical position.
        logicalPosition_ = bufferedPosition();
        if (p < e && !pendingLead) {
            char c = *p;
            ++cursor_;
            logicalPosition_ = bufferedPosition();
            if (c == '\r') {
                // an LF right after it belongs to the same line end, even in the next fill
                if (cursor_ >= bufferEnd_ && !refill(failed)) return !failed;
                // Only LF after CR is joined: LF then CR ends two lines.
                if (buffer_[cursor_] == '\n') {
                    ++cursor_;
                    logicalPosition_ = bufferedPosition();
                }
            }
            return true;
        }
    }
    return !failed;
}

bool TTextFileStream::writeAll(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             logicalPosition_ + static_cast<int64_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            // On failure the position still moves past the bytes already written, so it matches
            // the file.
            logicalPosition_ += static_cast<int64_t>(done);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    logicalPosition_ += static_cast<int64_t>(done);
    return true;
}

bool TTextFileStream::writeLine(std::string_view text) {
    if (fd_ < 0) return false;
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text);
    bytes += "\r\n";
    bool ok = writeAll(bytes);
    // The written bytes may overlap buffered ones and the position has moved, so the buffer is
    // dropped.
    dropBuffer();
    return ok;
}

bool TTextFileStream::writeBytes(std::string_view bytes) {
    if (fd_ < 0) return false;
    bool ok = writeAll(bytes);
    dropBuffer();
    return ok;
}

bool TTextFileStream::readBytes(int64_t n, std::string& out) {
    out.clear();
    if (fd_ < 0 || n <= 0) return fd_ >= 0;
    out.assign(static_cast<size_t>(n), '\0');
    size_t done = 0;
    while (done < out.size()) {
        // Reads straight from the file at the logical position, past the line buffer, which is
        // dropped afterwards.
        ssize_t r = ::pread(fd_, out.data() + done, out.size() - done,
                            logicalPosition_ + static_cast<int64_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error_ = errno;
            return false;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    logicalPosition_ += static_cast<int64_t>(done);
    dropBuffer();
    return true;
}

void TTextFileStream::seek(int64_t to) {
    // Negative targets clamp to 0; a target past the end is kept, and later reads find end of
    // file.
    logicalPosition_ = to < 0 ? 0 : to;
    dropBuffer();
}

bool TTextFileStream::seekEnd() {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    seek(st.st_size);
    return true;
}

bool TTextFileStream::atEnd() {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return true;
    // The size is asked anew each call, so a file that grew is seen; a closed file or failed fstat
    // counts as at end.
    return logicalPosition_ >= st.st_size;
}

}  // namespace pola
