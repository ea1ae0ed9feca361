// The handle stream against a plain model of the same rules: random files of
// line ends (CR, LF, CR LF, NUL), lead bytes and trail bytes, large enough to
// need several buffer fills, read by lines mixed with byte reads, byte writes
// and line writes at the logical position.
#include "library/text/file_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace pola;

namespace {

bool lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The file as the model sees it, and the position of the next unread byte.
struct Model {
    std::string bytes;
    size_t at = 0;

    std::string readLine() {
        std::string line;
        while (at < bytes.size()) {
            unsigned char c = bytes[at];
            if (c == '\n' || c == 0) {
                ++at;
                return line;
            }
            if (c == '\r') {
                ++at;
                if (at < bytes.size() && bytes[at] == '\n') ++at;
                return line;
            }
            size_t n = lead(c) && at + 1 < bytes.size() ? 2 : 1;
            line.append(bytes, at, n);
            at += n;
        }
        return line;
    }
    std::string readBytes(size_t n) {
        std::string out(n, '\0');
        size_t have = at < bytes.size() ? std::min(n, bytes.size() - at) : 0;
        out.replace(0, have, bytes, at, have);
        at += have;
        return out;
    }
    void write(const std::string& b) {
        if (bytes.size() < at + b.size()) bytes.resize(at + b.size(), '\0');
        bytes.replace(at, b.size(), b);
        at += b.size();
    }
};

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(FileStream, AgreesWithAModelOfItsRules) {
    char tmpl[] = "/tmp/polante-stream-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/f.bin";
    struct Cleanup {
        std::string folder, file;
        ~Cleanup() {
            unlink(file.c_str());
            rmdir(folder.c_str());
        }
    } cleanup{tmpl, path};
    // bytes that matter: line ends, lead bytes, trail bytes that look like ASCII
    const char alphabet[] = {'a', '\r', '\n', '\0', '\x81', '\x5C', '\xE0', '\x40', 'x', 'x', 'x'};
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        Model m;
        // sizes around the buffer's multiples, so that ends fall across fills
        size_t size = 65536 * (1 + rng() % 3) + rng() % 64 - 32;
        for (size_t i = 0; i < size; ++i) m.bytes += alphabet[rng() % sizeof alphabet];
        // Half the rounds only read lines: the fills then end at multiples of the
        // buffer's size, where a line end or a character is put across the edge.
        bool onlyLines = round % 2 == 0;
        const char* const across[] = {"\r\n", "\x81\x5C", "\x81\n", "\r\r", "\n\r"};
        for (size_t edge = 65536; onlyLines && edge < m.bytes.size(); edge += 65536)
            m.bytes.replace(edge - 1, 2, across[(round / 2) % std::size(across)]);
        std::ofstream(path, std::ios::binary) << m.bytes;
        TTextFileStream s(path, TTextFileStream::Access::ReadWrite, false, false);
        ASSERT_TRUE(s.ok());
        for (int step = 0; step < 100000 && !s.atEnd(); ++step) {
            unsigned what = onlyLines ? 19 : rng() % 20;
            if (what == 0) {
                size_t n = 1 + rng() % 9;
                std::string got;
                ASSERT_TRUE(s.readBytes(static_cast<int64_t>(n), got));
                ASSERT_EQ(got, m.readBytes(n)) << "round " << round << " step " << step;
            } else if (what == 1) {
                std::string b(1 + rng() % 5, 'W');
                ASSERT_TRUE(s.writeBytes(b));
                m.write(b);
            } else if (what == 2) {
                ASSERT_TRUE(s.writeLine("L"));
                m.write("L\r\n");
            } else {
                std::string got;
                ASSERT_TRUE(s.readLine(got));
                ASSERT_EQ(got, m.readLine()) << "round " << round << " step " << step;
            }
            ASSERT_EQ(s.position(), static_cast<int64_t>(m.at));
        }
        EXPECT_EQ(m.at >= m.bytes.size(), s.atEnd());
        EXPECT_EQ(readFile(path), m.bytes) << "round " << round;
    }
}

}  // namespace
