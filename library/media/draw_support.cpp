/*
 * Turns command arguments and system variables into what the drawing commands need: integer points
 * and rectangles, a ShapeStyle, a TextFont and the part plus picture an argument names.
 * Coordinates are read from the argument's raw text when it is written in parentheses, so each
 * value inside can be an expression, and otherwise from its value. Pen and brush styles live here
 * as process-wide state that setPenStyle and setBrushStyle change and shapeStyle reads. Fonts pass
 * through a one-entry cache and a name map built once. loadPicture resolves a name in a fixed
 * order: the clipboard, then a packed file, then a part when there is no extension, then a
 * searched file decoded by its extension or by the plug-ins.
 */
#include "library/media/draw_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/backend.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/media/notation.h"
#include "library/media/picture_file.h"
#include "library/media/plugins.h"
#include "library/text/file_stream.h"
#include "library/text/folders.h"
#include "library/text/jstring.h"
#include "library/text/paths.h"

namespace pola::media {

namespace {

// Indices set by the style commands; they keep their value for the rest of the process and are not
// read from any system variable.
int penStyle = 0, brushStyle = 0;

// The text of a coordinate argument: written in parentheses it is read as
// written, otherwise it is the argument's value (a variable, a literal).
std::string coordinateText(CommandCall& c, size_t i) {
    const std::string& raw = c.raw(i);
    // Only an argument actually written starting with "(" keeps its raw text, so "(x+1,y)" reaches
    // coordinateTexts unevaluated; anything else goes through its value.
    if (!raw.empty() && raw[0] == '(' && !c.omitted(i)) return raw;
    return c.text(i);
}

int coordinate(CommandCall& c, const std::string& value) {
    // Plain integers skip evaluation. A value such as "2.7", when not read as a plain integer, is
    // evaluated and truncated toward zero (2, or -2 for -2.7).
    if (auto n = jstr::readPlainInt(value)) return *n;
    long double v = toNumber(c.evaluate(value));
    // NaN and infinities become 0; finite values are clamped to the 32-bit range before the cast,
    // so the cast cannot overflow.
    if (!std::isfinite(static_cast<double>(v))) return 0;
    return static_cast<int>(std::clamp<long double>(std::trunc(v), INT32_MIN, INT32_MAX));
}

Point pointOf(CommandCall& c, const std::string& text) {
    std::vector<std::string> values = coordinateTexts(text);
    // Both "(1)" and "(1,2,3)" end here with the error.
    if (values.size() != 2) raise("座標の指定エラー");
    return {coordinate(c, values[0]), coordinate(c, values[1])};
}

}  // namespace

Point pointArgument(CommandCall& c, size_t i) {
    return pointOf(c, coordinateText(c, i));
}

std::optional<Point> pointArgumentIfAny(CommandCall& c, size_t i) {
    std::vector<std::string> values = coordinateTexts(coordinateText(c, i));
    // Same reading as pointOf, but a wrong count gives nullopt instead of raising.
    if (values.size() != 2) return std::nullopt;
    return Point{coordinate(c, values[0]), coordinate(c, values[1])};
}

Rect rectArgument(CommandCall& c, size_t i) {
    std::vector<std::string> values = coordinateTexts(coordinateText(c, i));
    // Fewer than four values are accepted: "(5,6)" gives {5, 6, 0, 0}. Only more than four raise,
    // quoting each value followed by CRLF.
    if (values.size() > 4) {
        std::string listed;
        for (const std::string& v : values) listed += v + "\r\n";
        raise("座標の指定エラー。引数が多すぎます。\"" + listed + "\"");
    }
    int v[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < values.size(); ++k) v[k] = coordinate(c, values[k]);
    return {v[0], v[1], v[2], v[3]};
}

std::vector<Point> pointListArgument(CommandCall& c, size_t i) {
    std::vector<Point> points;
    // Each line of the argument's value is read as one point; a bad line raises from pointOf.
    for (const std::string& line : pointListLines(c.text(i))) points.push_back(pointOf(c, line));
    return points;
}

ShapeStyle shapeStyle(CommandCall& c) {
    ShapeStyle s;
    s.pen = colourFromText(c.systemVariable("ペン色"));
    // A width that is not a plain integer falls back to 1.
    s.penWidth = jstr::plainInt(c.systemVariable("ペン太さ"), 1);
    s.brush = colourFromText(c.systemVariable("塗り色"));
    s.penStyle = penStyle;
    s.brushStyle = brushStyle;
    return s;
}

void setPenStyle(int index) {
    penStyle = index;
}

void setBrushStyle(int index) {
    brushStyle = index;
}

namespace {

// The installed font names as the runtime spells them, by their keys; the
// names the project's font configuration gives to the usual Japanese fonts
// count as installed.
const std::map<std::string, std::string>& fontNames() {
    // Built on the first call only; that call lists the installed families and so starts the font
    // machinery.
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        // Inserted first, and emplace never overwrites, so these spellings win over an installed
        // family with the same key.
        for (const char* known : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
                                  "ＭＳ ＵＩ ゴシック"})
            m.emplace(fontKey(known), known);
        for (const std::string& family : installedFontFamilies()) {
            std::string name = fromUtf8(family);
            m.emplace(fontKey(name), name);
        }
        return m;
    }();
    return names;
}

}  // namespace

TextFont textFont(CommandCall& c) {
    return textFontOf(textSettings(c));
}

TextSettings textSettings(CommandCall& c) {
    return {c.systemVariable("文字書体"), c.systemVariable("文字サイズ"),
            c.systemVariable("文字色")};
}

// A one-entry cache keyed on the three setting strings; repeated prints with unchanged settings
// skip the parsing and the lookup.
TextFont textFontOf(const TextSettings& t) {
    static TextSettings lastSettings;
    static TextFont last;
    static bool known = false;
    if (known && t.face == lastSettings.face && t.size == lastSettings.size &&
        t.colour == lastSettings.colour)
        return last;
    FontSetting f = parseFontSetting(t.face, t.size);
    auto it = fontNames().find(fontKey(f.name));
    // A face not found by its key falls back to "ＭＳ ゴシック", so an unknown face never fails.
    std::string name = it == fontNames().end() ? "ＭＳ ゴシック" : it->second;
    last = TextFont{toUtf8(name), f.points, f.bold, f.italic, f.underline, colourFromText(t.colour)};
    lastSettings = t;
    known = true;
    return last;
}

int tabWidth(CommandCall& c) {
    return jstr::plainInt(c.systemVariable("タブ文字の個数"), 8);
}

// ---------------------------------------------------------------- parts

ImagePart mainWindowPart(CommandCall& c) {
    return {&c.backend().parts().mainWindow(), true, pkForm};
}

namespace {

// The part word an argument names, as written, else by its value; null for none.
THashNode* partWord(CommandCall& c, size_t i, std::string& name) {
    // The name as written is tried first; only if no word has it is the argument's value tried,
    // and name then reports the value for the error texts.
    name = c.raw(i);
    if (THashNode* w = c.find(name)) return w;
    std::string value = c.text(i);
    if (THashNode* w = c.find(value)) {
        name = value;
        return w;
    }
    return nullptr;
}

ImagePart partOf(CommandCall& c, THashNode* word, const std::string& name) {
    PartPeer* peer = word ? c.host().partPeer(word) : nullptr;
    // Kind -1 marks "no word"; imagePart treats it as a part not yet made.
    int kind = word ? c.host().partKind(word) : -1;
    // With no word at all, the literal "母艦" still means the main window.
    if (peer == &c.backend().parts().mainWindow() || (!peer && name == "母艦"))
        return mainWindowPart(c);
    return {peer, false, kind};
}

}  // namespace

ImagePart imagePart(CommandCall& c, size_t i) {
    std::string name;
    THashNode* word = partWord(c, i, name);
    ImagePart part = partOf(c, word, name);
    if (part.mainWindow) return part;
    if (!part.peer || part.kind < 0) raise(format("部品\"%s\"は、作成されていません。", {name}));
    if (part.kind != pkImage && part.kind != pkForm)
        raise(format("\"%s\"は、イメージではありません。", {name}));
    return part;
}

ImagePart surfacePart(CommandCall& c, size_t i) {
    // An omitted argument or "それ" means the main window without any lookup.
    if (c.omitted(i) || c.raw(i) == "それ") return mainWindowPart(c);
    std::string name;
    THashNode* word = partWord(c, i, name);
    ImagePart part = partOf(c, word, name);
    if (part.mainWindow) return part;
    switch (part.kind) {
        case pkImage: case pkList: case pkForm: case pkGrid: case pkLabel: case pkAnime:
            return part;
        default:
            // Other kinds give a default ImagePart with a null peer, not an error; pixelPlace
            // relies on this to do nothing.
            return {};
    }
}

PartPicture& pictureOf(const ImagePart& part) {
    return pictureFor(*part.peer, part.mainWindow);
}

// ---------------------------------------------------------------- loading

Picture pictureFromBuffer(const PixelBuffer& buffer) {
    // Negative sizes count as 0. For 2 x 3 pixels need is 24 bytes; a shorter buffer or zero size
    // gives an empty picture.
    size_t need = static_cast<size_t>(std::max(buffer.width, 0)) * std::max(buffer.height, 0) * 4;
    if (need == 0 || buffer.bgrx.size() < need) return {};
    Picture p(buffer.width, buffer.height);
    if (p.empty()) return {};
    std::copy_n(buffer.bgrx.data(), need, p.data());
    return p;
}

PixelBuffer bufferFromPicture(const Picture& picture) {
    PixelBuffer b;
    if (picture.empty()) return b;
    b.width = picture.width();
    b.height = picture.height();
    b.bgrx.resize(static_cast<size_t>(b.width) * b.height * 4);
    // Copied row by row through row(y) into a tightly packed buffer of width * 4 bytes per row.
    for (int y = 0; y < b.height; ++y)
        std::copy_n(picture.row(y), static_cast<size_t>(b.width) * 4,
                    b.bgrx.data() + static_cast<size_t>(y) * b.width * 4);
    return b;
}

std::vector<std::string> pluginPatterns(CommandCall& c) {
    // Plug-ins are loaded from the runtime folder first so their patterns can be reported.
    loadPlugins(c.systemVariable("ランタイムのパス"));
    return media::pluginPatterns();
}

PartPicture loadPicture(CommandCall& c, const std::string& name) {
    if (name == "クリップボード") {
        PixelBuffer held;
        // An empty clipboard yields an empty picture, not an error; clipboard pixels are given
        // depth 24.
        if (!c.backend().clipboard().picture(held)) return {};
        return {pictureFromBuffer(held), 24, {}};
    }
    std::string path = c.host().packedFilePath(name);
    if (path.empty()) {
        std::string extension = paths::extensionPart(name);
        if (extension.empty()) {
            // a part's picture
            std::string half = jstr::toHalfWidth(name);
            THashNode* word = c.find(half);
            if (!word) word = c.find(name);
            PartPeer* peer = word ? c.host().partPeer(word) : nullptr;
            int kind = word ? c.host().partKind(word) : -1;
            bool main = half == "母艦" || (peer && peer == &c.backend().parts().mainWindow());
            if (main) return pictureFor(c.backend().parts().mainWindow(), true);
            // A part word without a made control yields an empty picture, while a part of another
            // kind raises.
            if (!peer || kind < 0) return {};
            if (kind != pkImage && kind != pkForm)
                raise("画像として、\"" + name + "\"を読み込めません。");
            PartPicture* p = media::pictureOf(*peer);
            // Returns a copy of the part's picture, or an empty one when it has none.
            return p ? *p : PartPicture{};
        }
        path = searchedFile(c, name);
    }
    std::string bytes;
    if (!readFileBytes(paths::toSystem(path), bytes))
        raise(format("画像ファイル\"%s\"が読込めません。", {name}));
    Bytes data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The decoder is chosen by the lower-cased extension, so ".PNG" and ".png" go the same way;
    // ".exe" reads the icon at index 0.
    std::string extension = lowerAscii(paths::extensionPart(path));
    DecodedPicture decoded;
    std::string error;
    bool ok;
    if (extension == ".bmp") ok = decodeBmp(data, decoded, error);
    else if (extension == ".ico") ok = decodeIco(data, decoded, error);
    else if (extension == ".jpg" || extension == ".jpeg") ok = decodeJpeg(data, decoded, error);
    else if (extension == ".png") ok = decodePng(data, decoded, error);
    else if (extension == ".mag") ok = decodeMag(data, decoded, error);
    else if (extension == ".exe") ok = decodeIconOf(data, 0, decoded, error);
    else {
        loadPlugins(c.systemVariable("ランタイムのパス"));
        // Other extensions must be listed by a loaded plug-in; decoding then fails with the
        // plug-in error text instead of the decoder's.
        if (!pluginListsExtension(extension))
            raise(format("\"%s\"が読込めません。", {name}) + "未対応のファイル形式です。");
        if (!decodeWithPlugins(data, decoded))
            raise(format("\"%s\"が読込めません。", {name}) + "Susie PlugInの読み込みエラー。");
        ok = true;
    }
    // A built-in decoder's failure raises with its own message appended to the file error.
    if (!ok) raise(format("画像ファイル\"%s\"が読込めません。", {name}) + error);
    return {std::move(decoded.pixels), decoded.depth, std::move(decoded.palette)};
}

}  // namespace pola::media
