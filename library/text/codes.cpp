// Commands for character codes and encodings: the Japanese encodings, UTF-8,
// Base64, mail headers and mailboxes, binary values inside a text, digests.
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/interp.h"
#include "core/registry.h"
#include "library/text/codec.h"

namespace pola {

namespace {

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c -= 32;
    return s;
}

std::string untilNul(std::string s) {
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

// ---- the Japanese encodings

void convertDetected(Interp& in, int target) {
    std::string v = in.popValue();
    if (v.empty()) {
        // nothing to convert: それ stays, marked as a string
        in.setResult(in.vSore ? in.vSore->getValue() : std::string(), "s");
        return;
    }
    in.setResult(codec::convertDetected(v, target), "s");
}

void cmdToEuc(Interp& in) {
    convertDetected(in, codec::kEuc);
}
void cmdToJis(Interp& in) {
    convertDetected(in, codec::kJisNew);
}
void cmdToSjis(Interp& in) {
    convertDetected(in, codec::kSjis);
}

void cmdConvertNamed(Interp& in) {
    std::string to = upperAscii(in.popValue());
    std::string from = upperAscii(in.popValue());
    std::string text = in.popValue();
    if (to == from) {
        in.setResult(text, "s");
        return;
    }
    in.setResult(codec::convert(text, codec::codeOfName(from), codec::codeOfName(to)), "s");
}

void cmdSjisToUtf8(Interp& in) {
    in.setResult(codec::sjisToUtf8(untilNul(in.popValue())), "s");
}

void cmdUtf8ToSjis(Interp& in) {
    std::string v = in.popValue();
    if (v.empty()) {
        in.setResult({}, "s");
        return;
    }
    if (!codec::utf8Available()) raise("UTF8の文字列変換に失敗しました.");
    in.setResult(untilNul(codec::utf8ToSjis(v)), "s");
}

// ---- Base64 and mail

void cmdBase64Encode(Interp& in) {
    in.setResult(codec::base64Encode(in.popValue()), "s");
}
void cmdBase64Decode(Interp& in) {
    in.setResult(codec::base64Decode(in.popValue()), "s");
}
void cmdHeaderEncode(Interp& in) {
    in.setResult(codec::mailHeaderEncode(in.popValue()), "s");
}
void cmdHeaderDecode(Interp& in) {
    in.setResult(codec::mailHeaderDecode(in.popValue()), "s");
}

std::string valueOf(Interp& in, THashNode* w) {
    if (w->kind == kPart && in.partValueReader) return in.partValueReader(in, w);
    if (w->kind == kHashWord && w->hash) return w->hash->entriesText();
    return w->getValue();
}

void storeValue(Interp& in, THashNode* w, std::string value) {
    if (w->kind == kPart && in.partValueWriter) {
        in.partValueWriter(in, w, value);
        return;
    }
    in.assignVariable(w, std::move(value), "s");
}

void cmdMailboxCut(Interp& in) {
    THashNode* w = in.popWord(false);
    if (w->locked) {  // a read-only word cannot give its message away
        in.setResult({}, "s");
        return;
    }
    std::string box = valueOf(in, w);
    std::string msg = codec::mailboxCut(box);
    storeValue(in, w, std::move(box));
    in.setResult(std::move(msg), "s");
}

// ---- binary values inside a text

[[noreturn]] void outOfRange() {
    throw PlainError("範囲チェックエラー");
}

// The 0-based offset of a 1-based position; positions below 1 read from the start.
size_t readOffset(long double pos) {
    if (!(pos >= 1)) return 0;
    if (pos >= 1e18L) return std::numeric_limits<size_t>::max() / 2;
    return static_cast<size_t>(pos) - 1;
}

int widthOf(const std::string& type) {
    if (type == "CHAR" || type == "BYTE") return 1;
    if (type == "WORD") return 2;
    if (type == "DWORD" || type == "INT") return 4;
    return 0;
}

uint32_t readLe(const std::string& v, size_t at, int width) {
    uint32_t x = 0;
    for (int k = width - 1; k >= 0; --k) x = (x << 8) | static_cast<unsigned char>(v[at + k]);
    return x;
}

void cmdBinaryGet(Interp& in) {
    std::string type = upperAscii(in.popValue());
    size_t at = readOffset(in.popNumber());
    THashNode* w = in.popWord(false);
    std::string v = valueOf(in, w);
    if (type == "CHAR*") {
        if (at >= v.size()) {
            in.setResult({}, "s");
            return;
        }
        size_t z = v.find('\0', at);
        in.setResult(v.substr(at, z == std::string::npos ? std::string::npos : z - at), "s");
        return;
    }
    int width = widthOf(type);
    if (width == 0) return;  // an unknown type leaves それ as it is
    if (at >= v.size() || v.size() - at < static_cast<size_t>(width)) outOfRange();
    if (type == "CHAR") {
        in.setResult(v.substr(at, 1), "s");
        return;
    }
    uint32_t x = readLe(v, at, width);
    if (type == "INT")
        in.setResult(std::to_string(static_cast<int32_t>(x)), "e");
    else
        in.setResult(std::to_string(x), "e");
}

// The bytes a number gives for a type; fails when the number lies outside the type's range.
std::string numberBytes(const std::string& type, long double x) {
    if (!std::isfinite(x)) outOfRange();
    long double t = std::trunc(x);
    uint32_t bits;
    if (type == "BYTE") {
        long double r = std::fmod(t, 256.0L);
        if (r < 0) r += 256;
        bits = static_cast<uint32_t>(r);
    } else if (type == "INT") {
        if (t < -2147483648.0L || t > 2147483647.0L) outOfRange();
        bits = static_cast<uint32_t>(static_cast<int32_t>(t));
    } else {
        if (t < 0 || t > 4294967295.0L) outOfRange();
        bits = static_cast<uint32_t>(t);
    }
    std::string b;
    for (int k = 0; k < widthOf(type); ++k) b += static_cast<char>((bits >> (8 * k)) & 0xFF);
    return b;
}

void cmdBinarySet(Interp& in) {
    std::string type = upperAscii(in.popValue());
    long double pos = in.popNumber();
    THashNode* w = in.popWord(false);
    std::string value = in.popValue();
    std::string bytes;
    if (type == "CHAR")
        bytes.assign(1, value.empty() ? '\0' : value[0]);
    else if (type == "CHAR*")
        bytes = value + '\0';
    else if (widthOf(type) > 0)
        bytes = numberBytes(type, toNumber(value));
    else
        return;  // an unknown type writes nothing
    if (!(pos >= 1) || pos >= 1e18L) outOfRange();
    size_t at = static_cast<size_t>(pos) - 1;
    std::string v = valueOf(in, w);
    // The value keeps its length: the bytes must fit inside it.
    if (at > v.size() || v.size() - at < bytes.size()) outOfRange();
    v.replace(at, bytes.size(), bytes);
    storeValue(in, w, std::move(v));
}

// ---- digests

void cmdMd5(Interp& in) {
    in.setResult(codec::md5Hex(in.popValue()), "s");
}
void cmdCrc16(Interp& in) {
    in.setResult(std::to_string(codec::crc16(in.popValue())), "e");
}
void cmdCrc32(Interp& in) {
    in.setResult(std::to_string(codec::crc32(in.popValue())), "e");
}

}  // namespace

void registerCodesCommands() {
    bindCommands({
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
        {"MBXメッセージ取得", cmdMailboxCut},
        {"バイナリ取得", cmdBinaryGet},
        {"バイナリ設定", cmdBinarySet},
        {"MD5取得", cmdMd5},
        {"CRC16取得", cmdCrc16},
        {"CRC32取得", cmdCrc32},
    });
}

}  // namespace pola
