// Commands for character codes and encodings: the Japanese encodings, UTF-8,
// Base64, mail headers, binary values inside a text, digests.
#include <cstdint>
#include <limits>

#include "core/command.h"
#include "core/errors.h"
#include "core/words.h"
#include "library/text/codec.h"

namespace pola {

namespace {

// Upper-cases the ASCII letters a to z byte by byte and leaves every other byte as it is, so
// "dword" and "DWORD" match.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c -= 32;
    return s;
}

// Cuts a text at its first NUL byte, e.g. "ab\0cd" gives "ab"; a text without a NUL comes back
// whole.
std::string untilNul(std::string s) {
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

// ---- the Japanese encodings

void convertDetected(CommandCall& c, int target) {
    std::string v = c.text(0);
    if (v.empty()) {
        // nothing to convert: それ stays, marked as a string
        c.setText(c.systemVariable("それ"));
        return;
    }
    c.setText(codec::convertDetected(v, target));
}

void cmdToEuc(CommandCall& c) {
    convertDetected(c, codec::kEuc);
}
void cmdToJis(CommandCall& c) {
    convertDetected(c, codec::kJisNew);
}
void cmdToSjis(CommandCall& c) {
    convertDetected(c, codec::kSjis);
}

void cmdConvertNamed(CommandCall& c) {
    std::string to = upperAscii(c.text(2));
    std::string from = upperAscii(c.text(1));
    std::string text = c.text(0);
    // Names are compared after upper-casing, so "euc" to "EUC" copies; unequal names with one
    // code, such as "SJIS" and "XYZ" (both 5), still pass through codec::convert, which copies
    // equal codes.
    if (to == from) {
        c.setText(text);
        return;
    }
    c.setText(codec::convert(text, codec::codeOfName(from), codec::codeOfName(to)));
}

void cmdSjisToUtf8(CommandCall& c) {
    // Bytes after the first NUL are dropped before conversion.
    c.setText(codec::sjisToUtf8(untilNul(c.text(0))));
}

void cmdUtf8ToSjis(CommandCall& c) {
    std::string v = c.text(0);
    // An empty text returns before the converter check, so it never raises even where UTF-8 is
    // unavailable.
    if (v.empty()) {
        c.setText({});
        return;
    }
    // Raises only for a missing platform converter; bad input gets a substitute instead.
    if (!codec::utf8Available()) raise("UTF8の文字列変換に失敗しました.");
    c.setText(untilNul(codec::utf8ToSjis(v)));
}

// ---- Base64 and mail

void cmdBase64Encode(CommandCall& c) {
    c.setText(codec::base64Encode(c.text(0)));
}
void cmdBase64Decode(CommandCall& c) {
    c.setText(codec::base64Decode(c.text(0)));
}
void cmdHeaderEncode(CommandCall& c) {
    c.setText(codec::mailHeaderEncode(c.text(0)));
}
void cmdHeaderDecode(CommandCall& c) {
    c.setText(codec::mailHeaderDecode(c.text(0)));
}

// ---- binary values inside a text

[[noreturn]] void outOfRange() {
    throw PlainError("範囲チェックエラー");
}

// The 0-based offset of a 1-based position; positions below 1 read from the start.
size_t offsetOf(long double pos) {
    // The negated test also sends NaN to 0; 3.7 gives offset 2.
    if (!(pos >= 1)) return 0;
    // Huge positions become an offset past any text, so the range checks fail instead of the cast
    // overflowing.
    if (pos >= 1e18L) return std::numeric_limits<size_t>::max() / 2;
    return static_cast<size_t>(pos) - 1;
}

void cmdBinaryGet(CommandCall& c) {
    std::string type = upperAscii(c.text(2));
    size_t at = offsetOf(c.number(1));
    THashNode* w = c.word(0, false);
    std::string v = c.valueOf(w);
    // CHAR* reads up to the next NUL or the end, e.g. "ab\0cd" at position 1 gives "ab"; past the
    // end it gives an empty text, not an error.
    if (type == "CHAR*") {
        if (at >= v.size()) {
            c.setText({});
            return;
        }
        size_t z = v.find('\0', at);
        c.setText(v.substr(at, z == std::string::npos ? std::string::npos : z - at));
        return;
    }
    int width = codec::binaryWidth(type);
    if (width == 0) return;  // an unknown type leaves それ as it is
    // E.g. a DWORD at position 7 of an 8-byte text needs offsets 6 to 9 and fails.
    if (at >= v.size() || v.size() - at < static_cast<size_t>(width)) outOfRange();
    if (type == "CHAR") {
        c.setText(v.substr(at, 1));
        return;
    }
    // INT reads the four bytes as signed, so FF FF FF FF gives -1; the other types stay unsigned.
    uint32_t x = codec::readLittleEndian(v, at, width);
    if (type == "INT")
        c.setInteger(static_cast<int32_t>(x));
    else
        c.setInteger(x);
}

// Arguments sit one place further than in バイナリ取得: 0 value, 1 word, 2 position, 3 type.
void cmdBinarySet(CommandCall& c) {
    std::string type = upperAscii(c.text(3));
    long double pos = c.number(2);
    THashNode* w = c.word(1, false);
    std::string value = c.text(0);
    std::string bytes;
    // CHAR writes the value's first byte, or NUL for an empty value; CHAR* writes the whole value
    // plus a terminating NUL.
    if (type == "CHAR")
        bytes.assign(1, value.empty() ? '\0' : value[0]);
    else if (type == "CHAR*")
        bytes = value + '\0';
    else if (codec::binaryWidth(type) == 0)
        return;  // an unknown type writes nothing
    else if (!codec::numberBytes(type, toNumber(value), bytes))
        outOfRange();
    // A bad value is reported before a bad position; unlike offsetOf, positions below 1 are errors
    // here.
    if (!(pos >= 1) || pos >= 1e18L) outOfRange();
    size_t at = static_cast<size_t>(pos) - 1;
    std::string v = c.valueOf(w);
    // The value keeps its length: the bytes must fit inside it.
    if (at > v.size() || v.size() - at < bytes.size()) outOfRange();
    v.replace(at, bytes.size(), bytes);
    c.assign(w, std::move(v), ValueType::Text);
}

// ---- digests

void cmdMd5(CommandCall& c) {
    c.setText(codec::md5Hex(c.text(0)));
}
void cmdCrc16(CommandCall& c) {
    c.setInteger(codec::crc16(c.text(0)));
}
void cmdCrc32(CommandCall& c) {
    c.setInteger(codec::crc32(c.text(0)));
}

// Maps each command name as programs write it to its handler.
const CommandEntry kCommands[] = {
    {"文字コードをEUCに変換", cmdToEuc},
    {"文字コードをJISに変換", cmdToJis},
    {"文字コードをSJISに変換", cmdToSjis},
    {"文字コード変換", cmdConvertNamed},
    {"SJISからUTF8に変換", cmdSjisToUtf8},
    {"UTF8からSJISに変換", cmdUtf8ToSjis},
    {"BASE64エンコード", cmdBase64Encode},
    {"BASE64デコード", cmdBase64Decode},
    {"メールヘッダエンコード", cmdHeaderEncode},
    {"メールヘッダデコード", cmdHeaderDecode},
    {"バイナリ取得", cmdBinaryGet},
    {"バイナリ設定", cmdBinarySet},
    {"MD5取得", cmdMd5},
    {"CRC16取得", cmdCrc16},
    {"CRC32取得", cmdCrc32},
};

}  // namespace

// extern gives this namespace-scope const external linkage, so the table can be reached under the
// family name "codes".
extern const CommandFamily codeCommands{"codes", kCommands};

}  // namespace pola
