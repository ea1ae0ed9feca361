// Image commands: filters, flips, turns and resizing of a part's picture,
// copies and blends between pictures, capture, saving to files, pictures from
// Base64 text and icons, the font and format lists, and the main window's
// fades. The pixel work is the media library's (filters.h); a command finds
// the picture, checks its arguments and shows the result.
#include <cmath>

#include "core/backend.h"
#include "core/clock.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "core/words.h"
#include "library/media/canvas.h"
#include "library/media/draw_support.h"
#include "library/media/filters.h"
#include "library/media/notation.h"
#include "library/media/picture_file.h"
#include "library/media/pictures.h"
#include "library/media/window_search.h"
#include "library/text/codec.h"
#include "library/text/file_stream.h"
#include "library/text/jstring.h"
#include "library/text/paths.h"

namespace pola {

using namespace media;

namespace {

// Message for a failed save; cmdSave fills the file name into %s and appends the encoder's own
// error text, which is empty when only the write failed.
const char* const kReadWriteFailed = "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。";

// The picture of the image part argument i, at the depth the work gives it.
PartPicture& working(CommandCall& c, size_t i, ImagePart& part, int depth) {
    // Records the depth and drops the colour table before the filter runs, so a later save does
    // not hand encodePicture a palette that no longer describes the changed pixels.
    part = imagePart(c, i);
    PartPicture& p = pictureOf(part);
    p.depth = depth;
    p.palette.clear();
    return p;
}

// The part takes its picture's size.
void sizePartToPicture(const ImagePart& part, const Picture& picture) {
    // The main window keeps its own size; only other parts are resized to the picture.
    if (part.mainWindow) return;
    part.peer->set(Aspect::Width, PeerValue::of(picture.width()));
    part.peer->set(Aspect::Height, PeerValue::of(picture.height()));
}

// One instance per table entry, for filters that take no argument; each leaves the picture at
// depth 24 with no colour table.
template <void (*Filter)(Picture&)>
void plainFilter(CommandCall& c) {
    ImagePart part;
    Filter(working(c, 0, part, 24).pixels);
    shown(*part.peer);
}

void cmdBrighten(CommandCall& c) {
    ImagePart part;
    PartPicture& p = working(c, 0, part, 24);
    long long amount = c.integer(1);
    // Clamped to -1000..1000 while still a long long, so a huge argument cannot wrap when narrowed
    // to int.
    brighten(p.pixels, static_cast<int>(std::clamp<long long>(amount, -1000, 1000)));
    shown(*part.peer);
}

void cmdGamma(CommandCall& c) {
    ImagePart part;
    PartPicture& p = working(c, 0, part, 24);
    correctGamma(p.pixels, static_cast<double>(c.number(1)));
    shown(*part.peer);
}

void cmdBlur(CommandCall& c) {
    ImagePart part = imagePart(c, 0);
    // The argument counts tenths: 35 gives 3.5, which truncCount reduces to a whole count before
    // it is checked against the int range.
    long long radius = jstr::truncCount(c.number(1) / 10);
    PartPicture& p = pictureOf(part);
    // A negative radius, one too large for an int, or a blur that refuses all raise an argument
    // error, and the depth is only recorded after success.
    if (radius < 0 || radius > INT32_MAX || !blur(p.pixels, static_cast<int>(radius))) c.argumentError();
    p.depth = 24;
    shown(*part.peer);
}

void cmdSharpen(CommandCall& c) {
    ImagePart part = imagePart(c, 0);
    long long strength = c.integer(1);
    PartPicture& p = pictureOf(part);
    // Strength outside 0..255, or a sharpen that refuses, raises a range-check error.
    if (strength < 0 || strength > 255 || !sharpen(p.pixels, static_cast<int>(strength)))
        raise("範囲チェックエラー");
    p.depth = 32;
    shown(*part.peer);
}

void cmdSepia(CommandCall& c) {
    ImagePart part;
    PartPicture& p = working(c, 0, part, 24);
    sepia(p.pixels, colourFromText(c.text(1)));
    shown(*part.peer);
}

void cmdTurnRight(CommandCall& c) {
    ImagePart part = imagePart(c, 0);
    PartPicture& p = pictureOf(part);
    // The part then takes the turned picture's size, since turning can change its width and
    // height.
    if (!turnRight(p.pixels)) throw PlainError("ビットマップが不正です。");
    p.depth = 24;
    sizePartToPicture(part, p.pixels);
    shown(*part.peer);
}

void cmdRotate(CommandCall& c) {
    ImagePart part;
    PartPicture& p = working(c, 0, part, 32);
    // The angle is clamped to ±1,000,000 before narrowing, so an out-of-range integer cannot wrap.
    rotate(p.pixels, static_cast<int>(std::clamp<long long>(c.integer(1), -1000000, 1000000)));
    shown(*part.peer);
}

void cmdRotatePlane(CommandCall& c) {
    ImagePart part;
    PartPicture& p = working(c, 0, part, 32);
    rotatePlane(p.pixels, static_cast<int>(std::clamp<long long>(c.integer(1), -1000000, 1000000)));
    shown(*part.peer);
}

void cmdDepth(CommandCall& c) {
    ImagePart part = imagePart(c, 0);
    long long bits = c.integer(1);
    PartPicture& p = pictureOf(part);
    // The bit count is checked against the int range before narrowing; an unsupported count raises
    // an argument error naming it, and on success the depth becomes that count.
    if (bits > INT32_MAX || bits < INT32_MIN || !reduceDepth(p.pixels, static_cast<int>(bits))) {
        std::string detail = std::to_string(bits) + "ビットはサポートしていません。";
        c.argumentError(detail);
    }
    p.depth = static_cast<int>(bits);
    p.palette.clear();
    shown(*part.peer);
}

void cmdResize(CommandCall& c) {
    ImagePart part;
    // Any EPola from imagePart becomes a plain error naming the argument as written.
    try {
        part = imagePart(c, 0);
    } catch (const EPola&) {
        throw PlainError(c.raw(0) + "はイメージ部品ではありません。");
    }
    Point size = pointArgument(c, 1);
    PartPicture& p = pictureOf(part);
    // the picture at the part's size first: what lies outside it is not kept
    PartSize now = part.mainWindow ? PartSize{p.pixels.width(), p.pixels.height()}
                                   : partSize(*part.peer, part.kind == pkForm);
    // For a form, partSize is asked for its inside; drawing at 0,0 keeps only the overlap, and any
    // uncovered area is left as the new Picture made it.
    Picture framed(now.width, now.height);
    draw(framed, p.pixels, 0, 0);
    // A zero-size part gives an empty picture, which is stored without resizing and without an
    // error.
    if (!framed.empty() && !resize(framed, size.first, size.second)) c.argumentError();
    PartPicture result{std::move(framed), 24, {}};
    sizePartToPicture(part, result.pixels);
    setPicture(*part.peer, std::move(result), part.mainWindow ? 0 : -1);
}

// ---------------------------------------------------------------- copies

// The source of a copy: an image or form part; others have no picture (null).
const PartPicture* sourcePicture(CommandCall& c, size_t i) {
    // The part is found by the argument's raw name, else by its text value; the main window's name
    // needs no lookup, and a name found neither way raises.
    std::string name = c.raw(i);
    if (!c.find(name) && name != "母艦") {
        std::string value = c.text(i);
        if (!c.find(value)) raise(format("部品\"%s\"は、作成されていません。", {name}));
    }
    ImagePart part = surfacePart(c, i);
    // A missing peer, a kind other than image or form, or an empty picture all give null, which
    // cmdCopy and cmdBlendCopy treat as nothing to copy.
    if (!part.peer || (part.kind != pkImage && part.kind != pkForm)) return nullptr;
    const PartPicture& p = pictureOf(part);
    return p.pixels.empty() ? nullptr : &p;
}

void cmdCopy(CommandCall& c) {
    const PartPicture* source = sourcePicture(c, 0);
    ImagePart target = surfacePart(c, 1);
    Rect r = rectArgument(c, 2);
    // With no source or no target the command ends silently.
    if (!source || !target.peer) return;
    Picture copy = source->pixels;
    // A second corner of (0,0) means no scaling: (10,20,0,0) draws the picture at its own size
    // with its corner at (10,20).
    if (r.x2 > 0 || r.y2 > 0) {
        auto size = targetSize(r.x1, r.y1, r.x2, r.y2);
        if (!size || !resize(copy, size->width, size->height)) c.argumentError();
    }
    draw(pictureOf(target).pixels, copy, r.x1, r.y1);
    shown(*target.peer);
}

// The rectangle (x1, y1)-(x2, y2) of the picture (clipped); empty when nothing is left.
Picture cropped(const Picture& picture, const Rect& r) {
    // The corners are put in order and clipped: on a 100x50 picture, (120,10)-(30,70) becomes
    // (30,10)-(100,50), a 70x40 piece.
    int x1 = std::max(0, std::min(r.x1, r.x2)), y1 = std::max(0, std::min(r.y1, r.y2));
    int x2 = std::min(picture.width(), std::max(r.x1, r.x2));
    int y2 = std::min(picture.height(), std::max(r.y1, r.y2));
    if (x1 >= x2 || y1 >= y2) return {};
    Picture part(x2 - x1, y2 - y1);
    // Drawing at (-x1,-y1) moves the rectangle's corner to the piece's origin.
    draw(part, picture, -x1, -y1);
    return part;
}

void cmdPartCopy(CommandCall& c) {
    // Both the source (argument 0) and the target (argument 2) must name existing parts before
    // anything else is read.
    for (size_t i : {size_t{0}, size_t{2}})
        if (!c.find(c.raw(i)) && c.raw(i) != "母艦")
            raise(format("部品\"%s\"は、作成されていません。", {c.raw(i)}));
    ImagePart source = surfacePart(c, 0);
    Rect from = rectArgument(c, 1);
    ImagePart target = surfacePart(c, 2);
    Rect to = rectArgument(c, 3);
    if (!source.peer || !target.peer) c.argumentError();
    // A destination second corner of (0,0) copies at the source's size: from (5,5)-(25,15) with to
    // (100,0) gives (100,0)-(120,10).
    if (to.x2 == 0 && to.y2 == 0) {
        to.x2 = to.x1 + std::abs(from.x2 - from.x1);
        to.y2 = to.y1 + std::abs(from.y2 - from.y1);
    }
    Picture piece = cropped(pictureOf(source).pixels, from);
    int w = std::abs(to.x2 - to.x1), h = std::abs(to.y2 - to.y1);
    // The size comes from the unclipped destination, so a source rectangle running off the picture
    // is stretched to fill it; reversed corners work, and the piece lands at the smaller corner.
    if (piece.empty() || w == 0 || h == 0 || !resize(piece, w, h)) c.argumentError();
    draw(pictureOf(target).pixels, piece, std::min(to.x1, to.x2), std::min(to.y1, to.y2));
    shown(*target.peer);
}

void cmdBlendCopy(CommandCall& c) {
    const PartPicture* source = sourcePicture(c, 0);
    ImagePart target = surfacePart(c, 1);
    Rect r = rectArgument(c, 2);
    // A percentage opacityFromPercent rejects raises an argument error; a zero opacity ends the
    // command without drawing.
    auto opacity = opacityFromPercent(static_cast<double>(c.number(3)));
    if (!opacity) c.argumentError();
    if (*opacity == 0 || !source || !target.peer) return;
    Picture blended = source->pixels;
    // Unlike cmdCopy, a negative second corner here also asks for scaling.
    if (r.x2 != 0 || r.y2 != 0) {
        auto size = targetSize(r.x1, r.y1, r.x2, r.y2);
        if (!size || !resize(blended, size->width, size->height)) c.argumentError();
    }
    if (!blend(pictureOf(target).pixels, blended, r.x1, r.y1, *opacity)) c.argumentError();
    shown(*target.peer);
}

// Waits the time a window takes to come to the front; events run meanwhile.
void letWindowCome(CommandCall& c, int ms) {
    // The deadline is fixed first, so time spent in event handlers counts against the wait; a stop
    // request ends it early, and when waitEvents returns false the loop sleeps at most 20 ms
    // before checking again.
    EventLoop& events = c.backend().events();
    int64_t deadline = nowMs() + ms;
    events.processPending();
    for (int64_t left = ms; left > 0 && !c.stopRequested(); left = deadline - nowMs())
        if (!events.waitEvents(static_cast<int>(left))) sleepMs(std::min<int64_t>(left, 20));
}

void cmdCapture(CommandCall& c) {
    // With the first argument omitted the main window is the destination.
    ImagePart target = c.omitted(0) ? mainWindowPart(c) : surfacePart(c, 0);
    if (!target.peer) raise(format("部品\"%s\"が特定できません。", {c.raw(0)}));
    std::string targetName = c.raw(0);
    // The name is kept to find the destination again after events have run: the raw name when it
    // is a word, otherwise the argument's text.
    if (!target.mainWindow && !c.find(targetName)) targetName = c.text(0);
    std::string title = c.text(1);
    PartPeer& main = c.backend().parts().mainWindow();
    // the runtime's main window is captured from its picture (on the console too)
    if (title == "母艦" || (!title.empty() && title == main.get(Aspect::Text).text)) {
        Picture copy = pictureFor(main, true).pixels;
        draw(pictureOf(target).pixels, copy, 0, 0);
        shown(*target.peer);
        return;
    }
    DisplayWindows& windows = c.backend().displayWindows();
    PixelBuffer shot;
    if (title == "デスクトップ") {
        // The desktop is captured as window 0; a failed capture leaves the destination unchanged.
        if (!windows.capture(0, shot)) return;
    } else {
        // a window that cannot be found, or is gone before it is captured,
        // leaves the destination as it was
        std::vector<DisplayWindows::TopWindow> list = windows.topWindows();
        int found = findTopWindow(list, title, true);
        if (found < 0 || !windows.bringToFront(list[found].id)) return;
        // 300 ms for the window to come forward, then a capture only if no stop was requested.
        letWindowCome(c, 300);
        bool got = !c.stopRequested() && windows.capture(list[found].id, shot);
        // the runtime's window comes back to the front
        windows.raiseMainWindow();
        c.backend().events().processPending();
        if (!got) return;
    }
    // (an event that ran meanwhile may have destroyed the destination)
    if (!target.mainWindow) {
        // The destination is drawn on only if its name still leads to the same peer; a part
        // destroyed or replaced meanwhile is left alone.
        THashNode* word = c.find(targetName);
        if (!word || c.host().partPeer(word) != target.peer) return;
    }
    draw(pictureOf(target).pixels, pictureFromBuffer(shot), 0, 0);
    shown(*target.peer);
}

// ---------------------------------------------------------------- files

void cmdSave(CommandCall& c) {
    std::string file = c.text(0);
    ImagePart part = imagePart(c, 1);
    PartPicture& p = pictureOf(part);
    // a form's picture is what fills its inside
    if (part.kind == pkForm && !part.mainWindow) {
        PartSize inside = partSize(*part.peer, true);
        if (inside.width != p.pixels.width() || inside.height != p.pixels.height()) {
            Picture framed(inside.width, inside.height);
            draw(framed, p.pixels, 0, 0);
            p.pixels = std::move(framed);
            shown(*part.peer);
        }
    }
    // Saving to the clipboard skips the permission check and the format choice.
    if (file == "クリップボード") {
        c.backend().clipboard().setPicture(bufferFromPicture(p.pixels));
        return;
    }
    // A refused write ends the command silently.
    if (!c.host().allowWrite(file, "イメージを\"" + file + "\"へ保存します。")) return;
    // The extension is lower-cased, so ".PNG" and ".Jpeg" are accepted.
    std::string extension = lowerAscii(paths::extensionPart(file));
    PictureFormat format_ = PictureFormat::Unknown;
    if (extension == ".bmp") format_ = PictureFormat::Bmp;
    else if (extension == ".jpg" || extension == ".jpeg") format_ = PictureFormat::Jpeg;
    else if (extension == ".png") format_ = PictureFormat::Png;
    else if (extension == ".mag") format_ = PictureFormat::Mag;
    else if (extension == ".ico") format_ = PictureFormat::Ico;
    else raise(format("\"%s\"は、未対応の画像ファイルです。", {extension}));
    int quality = 100;
    if (format_ == PictureFormat::Jpeg) {
        // Only JPEG reads its quality, from a system variable that must truncate to 1..100; every
        // other format is passed 100.
        long long q = jstr::truncCount(toNumber(c.systemVariable("JPEG圧縮率")));
        if (q < 1 || q > 100) raise("範囲チェックエラー");
        quality = static_cast<int>(q);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!encodePicture(p.pixels, format_, quality, bytes, error, p.palette) ||
        !writeFileBytes(paths::toSystem(file),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        false))
        raise(format(kReadWriteFailed, {file}) + error);
}

void cmdExtractIcon(CommandCall& c) {
    std::string file = c.text(0);
    long long index = c.integer(1);
    // A name that is not a part, and a part that is not an image, raise the same message; the
    // second adds that an image is expected.
    THashNode* word = c.find(c.raw(2));
    if (!word || c.host().partKind(word) < 0)
        raise(format("\"%s\"は、部品ではありません。", {c.raw(2)}));
    if (c.host().partKind(word) != pkImage)
        raise(format("\"%s\"は、部品ではありません。", {c.raw(2)}) + "イメージを指定します。");
    ImagePart part = imagePart(c, 2);
    std::string path = searchedFile(c, file);
    std::string bytes;
    if (!readFileBytes(paths::toSystem(path), bytes))
        raise(format("画像ファイル\"%s\"が読込めません。", {file}));
    DecodedPicture icon;
    std::string error;
    // The index is checked to fit an int before narrowing; a bad index or a failed decode both
    // raise the unreadable-file message plus the decoder's error.
    if (index < 0 || index > INT32_MAX ||
        !decodeIconOf(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      static_cast<int>(index), icon, error))
        raise(format("画像ファイル\"%s\"が読込めません。", {file}) + error);
    // Unlike cmdPictureData, the part is not resized to the icon.
    setPicture(*part.peer, {std::move(icon.pixels), icon.depth, std::move(icon.palette)});
}

void cmdPictureData(CommandCall& c) {
    // The kind is upper-cased, so "png" and "Jpeg" are accepted.
    std::string kind = jstr::toUpper(c.text(0));
    std::string text = c.text(1);
    THashNode* word = c.find(c.raw(2));
    if (!word) word = c.find(c.text(2));
    int partKind = word ? c.host().partKind(word) : -1;
    if (partKind != pkImage && partKind != pkForm)
        throw PlainError("イメージ部品が指定されていません。");
    ImagePart part = imagePart(c, 2);
    std::string bytes = codec::base64Decode(text);
    // An empty decode result counts as failure, so empty input fails here before any reader is
    // tried.
    if (bytes.empty()) throw PlainError("Base64のデコードに失敗しました。");
    Bytes data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    DecodedPicture decoded;
    std::string error;
    bool ok;
    if (kind == "BMP") ok = decodeBmp(data, decoded, error);
    else if (kind == "JPG" || kind == "JPEG") ok = decodeJpeg(data, decoded, error);
    else if (kind == "ICO" || kind == "ICON") ok = decodeIco(data, decoded, error);
    else if (kind == "PNG") ok = decodePng(data, decoded, error);
    else if (kind == "MAG") ok = decodeMag(data, decoded, error);
    else throw PlainError("未対応の画像形式です。");
    if (!ok) throw PlainError(error);
    PartPicture picture{std::move(decoded.pixels), decoded.depth, std::move(decoded.palette)};
    // The part takes the decoded picture's size unless it is the main window.
    sizePartToPicture(part, picture.pixels);
    setPicture(*part.peer, std::move(picture));
}

void cmdFontList(CommandCall& c) {
    std::string out;
    // Each family name is converted from UTF-8 and followed by CRLF, the last one too.
    for (const std::string& family : installedFontFamilies()) out += fromUtf8(family) + "\r\n";
    c.setText(std::move(out));
}

void cmdFormats(CommandCall& c) {
    // The fixed list ends with ';', so the string is never empty and pop_back drops the final
    // separator whether plugins add patterns or not.
    std::string out = "*.BMP;*.ICO;*.JPG;*.JPEG;*.PNG;*.MAG;";
    for (const std::string& patterns : pluginPatterns(c))
        out += jstr::toUpper(trimBlanks(patterns)) + ";";
    out.pop_back();
    c.setText(std::move(out));
}

// ---------------------------------------------------------------- fades

template <bool Out>
void fade(CommandCall& c) {
    // 26 steps move the level by 10: fading out goes 255, 245, ... 5, fading in goes 0, 10, ...
    // 250, so neither ends at 0 or 255.
    long long speed = c.integer(0);
    PartPeer& peer = c.backend().parts().mainWindow();
    Picture& picture = pictureFor(peer, true).pixels;
    for (int step = 0; step < 26; ++step) {
        if (Out) fadeDown(picture, static_cast<uint8_t>(255 - 10 * step));
        else fadeUp(picture, static_cast<uint8_t>(10 * step));
        shown(peer);
        // Each step waits min(speed, 1000) + 1 rounds of 2 ms, so speed 10 gives 11 rounds; a
        // speed of 0 or less does not wait, and a stop request ends the fade where it stands.
        for (long long k = 0; speed > 0 && k <= std::min<long long>(speed, 1000); ++k) {
            c.backend().events().processPending();
            sleepMs(2);
            if (c.stopRequested()) return;
        }
    }
}

// Command words mapped to their handlers; the filters with no argument share plainFilter.
const CommandEntry kCommands[] = {
    {"ネガポジ反転", plainFilter<negative>},
    {"グレイスケール変換", plainFilter<greyScale>},
    {"ソラリゼーション", plainFilter<solarise>},
    {"明るさ補正", cmdBrighten},
    {"ガンマ補正", cmdGamma},
    {"画像エッジ検出", plainFilter<detectEdges>},
    {"画像ボカシ", cmdBlur},
    {"画像シャープ", cmdSharpen},
    {"画像セピア", cmdSepia},
    {"垂直反転", plainFilter<flipVertical>},
    {"水平反転", plainFilter<flipHorizontal>},
    {"右回転", cmdTurnRight},
    {"画像回転", cmdRotate},
    {"画像平面回転", cmdRotatePlane},
    {"画像ビット数変更", cmdDepth},
    {"イメージサイズ変更", cmdResize},
    {"イメージコピー", cmdCopy},
    {"イメージ部分コピー", cmdPartCopy},
    {"イメージ半透明コピー", cmdBlendCopy},
    {"窓キャプチャー", cmdCapture},
    {"イメージ保存", cmdSave},
    {"アイコン抽出", cmdExtractIcon},
    {"イメージデータ設定", cmdPictureData},
    {"フォント一覧を取得", cmdFontList},
    {"画像対応形式取得", cmdFormats},
    {"画面フェードアウト", fade<true>},
    {"画面フェードイン", fade<false>},
};

}  // namespace

// The family is external while the table and handlers stay in the unnamed namespace, so the only
// way to reach them from outside is through it.
extern const CommandFamily imageCommands{"images", kCommands};

}  // namespace pola
