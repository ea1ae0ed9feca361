// Throughput of the conversions on 10 MB of real Japanese text (the SKK
// dictionary when it is installed, otherwise a generated mix of kanji, kana
// and ASCII). Prints MB/s of input for each conversion, best of three runs.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "library/text/codec.h"

using namespace pola;
using namespace pola::codec;

namespace {

constexpr size_t kSize = 10 * 1000 * 1000;

// The seed text is repeated whole until it reaches kSize, so the sample is many copies of the
// dictionary (or of the generated mix) laid end to end.
std::string sampleSjis() {
    // A missing dictionary leaves the stream empty, so the converted seed is empty and the
    // generated mix below is used instead.
    std::ifstream f("/usr/share/skk/SKK-JISYO.L", std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string seed = eucToSjis(ss.str());
    if (seed.empty()) {
        // kanji rows, hiragana, half-width kana and ASCII in equal parts
        for (int i = 0; i < 4000; ++i) {
            seed += static_cast<char>(0x88 + i % 20);
            seed += static_cast<char>(0x9F + i % 90);
            seed += "\x82\xA0\xB1 ascii text;";
            if (i % 10 == 0) seed += "\r\n";
        }
    }
    // The sample is built once here and then converted into each other form in main, so every
    // timed run reads input that already exists in memory.
    std::string s;
    while (s.size() < kSize) s += seed;
    // cut at a line break so no character is split
    size_t cut = s.rfind('\n', kSize);
    // The cut is the last line break at or before byte kSize, found by rfind searching backwards
    // from that index; the text is kept up to and including it.
    s.resize(cut + 1);
    return s;
}

// Runs the conversion three times and keeps the highest rate. For example, 10,000,000 bytes done
// in 250 ms give 10 / 0.25 = 40 MB/s; a run measured as 0 ms counts as 1 ms, so there is no
// division by zero.
double best(const std::function<size_t()>& run, size_t inputBytes) {
    double mbps = 0;
    for (int i = 0; i < 3; ++i) {
        int64_t t0 = nowMs();
        // Storing the result in a volatile gives the call's output a use, so its work counts as
        // needed and is kept.
        volatile size_t sink = run();
        (void)sink;
        int64_t ms = nowMs() - t0;
        double v = inputBytes / 1e6 / (ms > 0 ? ms / 1000.0 : 0.001);
        if (v > mbps) mbps = v;
    }
    return mbps;
}

}  // namespace

int main() {
    std::string sjis = sampleSjis();
    // Each input form is made once, outside the timing, from the same Shift-JIS text, so only the
    // conversion under test is measured.
    std::string euc = sjisToEuc(sjis), jis = sjisToJis(sjis), utf8 = sjisToUtf8(sjis);
    std::string b64 = base64Encode(sjis);
    struct Row {
        const char* name;
        const std::string* in;
        std::function<size_t(const std::string&)> f;
    } rows[] = {
        {"Shift-JIS -> EUC-JP", &sjis, [](const std::string& s) { return sjisToEuc(s).size(); }},
        {"EUC-JP -> Shift-JIS", &euc, [](const std::string& s) { return eucToSjis(s).size(); }},
        {"Shift-JIS -> JIS", &sjis, [](const std::string& s) { return sjisToJis(s).size(); }},
        {"JIS -> Shift-JIS", &jis, [](const std::string& s) { return jisToSjis(s).size(); }},
        {"EUC-JP -> Shift-JIS, detected", &euc,
         [](const std::string& s) { return convertDetected(s, kSjis).size(); }},
        {"Shift-JIS -> UTF-8", &sjis, [](const std::string& s) { return sjisToUtf8(s).size(); }},
        {"UTF-8 -> Shift-JIS", &utf8, [](const std::string& s) { return utf8ToSjis(s).size(); }},
        {"UTF-8 -> EUC-JP, detected", &utf8,
         [](const std::string& s) { return convertDetected(s, kEuc).size(); }},
        {"Base64 encode", &sjis, [](const std::string& s) { return base64Encode(s).size(); }},
        {"Base64 decode", &b64, [](const std::string& s) { return base64Decode(s).size(); }},
        {"MD5", &sjis, [](const std::string& s) { return md5Hex(s).size(); }},
        {"CRC-32", &sjis, [](const std::string& s) { return static_cast<size_t>(crc32(s)); }},
        {"CRC-16", &sjis, [](const std::string& s) { return static_cast<size_t>(crc16(s)); }},
    };
    std::printf("input: %.1f MB of Shift-JIS text\n", sjis.size() / 1e6);
    for (auto& r : rows) {
        // The rate is taken over the size of the input that row reads: the EUC-JP rows divide by
        // the EUC-JP text's length, not by the Shift-JIS one's.
        double v = best([&] { return r.f(*r.in); }, r.in->size());
        std::printf("%-32s %8.0f MB/s\n", r.name, v);
    }
    return 0;
}
