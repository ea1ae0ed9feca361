// Drawing commands: printed lines, shapes, text and pictures on the main
// window's surface or on the picture of a part, with the shared drawing
// position (CommandCall::place), colours, pen, brush and font from the system
// variables. On the console the surface is off screen and printed lines go to
// standard output as well.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/backend.h"
#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/sjis.h"
#include "library/media/canvas.h"
#include "library/media/draw_support.h"
#include "library/media/filters.h"
#include "library/media/notation.h"
#include "library/media/pictures.h"
#include "library/text/file_stream.h"
#include "library/text/paths.h"

namespace pola {

using namespace media;

namespace {

PartPicture& mainPicture(CommandCall& c) {
    PartPicture& p = pictureFor(c.backend().parts().mainWindow(), true);
    p.depth = 24;
    return p;
}

void showMain(CommandCall& c) {
    shown(c.backend().parts().mainWindow());
}

// The height of a printed line in the font (measured once per font).
int lineHeight(const TextFont& font) {
    static TextFont measured;
    static int height = -1;
    if (height < 0 || font.family != measured.family || font.points != measured.points ||
        font.bold != measured.bold || font.italic != measured.italic) {
        height = lineHeightOf(measureText(toUtf8("あ"), font).height);
        measured = font;
    }
    return height;
}

// Appends the text and a line break to the file "表示出力先" names.
void printToFile(CommandCall& c, const std::string& target, const std::string& text) {
    std::string name = searchedFile(c, target);
    if (!c.host().allowWrite(name, "\"" + name + "\"へ書き込みます。")) return;
    std::string sys = paths::toSystem(name);
    std::string bytes;
    bool existing = readFileBytes(sys, bytes);
    if (!writeFileBytes(sys, text + "\r\n", existing))
        raise(format("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {name}));
}

// Lines printed on the main window's picture, in the font they were printed in.
struct PrintedLines {
    std::string lines;
    TextSettings font;
};

// Draws printed lines at the drawing place, which goes down a line each.
void drawPrinted(Backend& backend, DrawingPlace& place, const PrintedLines& printed) {
    PartPicture& main = pictureFor(backend.parts().mainWindow(), true);
    main.depth = 24;
    const TextFont font = textFontOf(printed.font);
    int height = lineHeight(font);
    long long y = place.y;
    bool drawn = false;
    for (std::string_view line : textLines(printed.lines)) {
        // a line wholly below (or above) the picture is only counted
        if (y < main.pixels.height() && y + height > 0 && !line.empty()) {
            std::string utf8 = toUtf8(line);
            int x = place.x;
            if (place.centring) x = (main.pixels.width() - measureText(utf8, font).width) / 2;
            drawText(main.pixels, x, static_cast<int>(y), utf8, font, true);
            drawn = true;
        }
        y += height;
    }
    place.y = static_cast<int>(std::clamp<long long>(y, INT32_MIN, INT32_MAX));
    if (drawn) shown(backend.parts().mainWindow());
}

// On the console nobody sees the picture until a command looks at it or at
// the drawing place, so the first lines printed wait: a script that only
// prints never starts the font machinery (some milliseconds). Once it has
// started, or past a few hundred lines, lines are drawn as they come.
struct WaitingLines {
    std::vector<PrintedLines> lines;
    Backend* backend = nullptr;
    DrawingPlace* place = nullptr;
    bool drawn = false;
    void draw() {
        if (drawn) return;
        drawn = true;
        for (const PrintedLines& p : lines) drawPrinted(*backend, *place, p);
        lines.clear();
    }
};
constexpr size_t kMostWaiting = 256;
std::weak_ptr<WaitingLines> waiting;

void cmdPrint(CommandCall& c) {
    std::string text = c.text(0);
    std::string target = c.systemVariable("表示出力先");
    if (!target.empty()) return printToFile(c, target, text);
    c.backend().surface().display(text);
    if (text.empty()) return;
    PrintedLines printed{printedText(text, tabWidth(c)), textSettings(c)};
    DrawingPlace& place = c.placeOwing();
    std::shared_ptr<WaitingLines> w = place.owed ? waiting.lock() : nullptr;
    if (w && w->lines.size() < kMostWaiting) {
        w->lines.push_back(std::move(printed));
        return;
    }
    place.settled();
    if (c.backend().isConsole() && !typesettingStarted()) {
        w = std::make_shared<WaitingLines>();
        w->backend = &c.backend();
        w->place = &place;
        w->lines.push_back(std::move(printed));
        // (the place and the pictures are told alike: whichever is looked at
        // first draws the lines, once; the lines live as long as the place
        // owes them, so a place reset with its interpreter takes them along)
        place.owed = [w] { w->draw(); };
        oweDrawing([held = std::weak_ptr<WaitingLines>(w)] {
            if (std::shared_ptr<WaitingLines> lines = held.lock()) lines->draw();
        });
        waiting = w;
        return;
    }
    drawPrinted(c.backend(), place, printed);
}

void cmdMove(CommandCall& c) {
    Point p = pointArgument(c, 0);
    c.place().x = p.first;
    c.place().y = p.second;
}

void cmdClear(CommandCall& c) {
    uint32_t colour = c.omitted(0) ? mainBackground() : colourFromText(c.text(0));
    PartPeer& peer = c.backend().parts().mainWindow();
    PartSize size = partSize(peer, true);
    if (size.width <= 0 || size.height <= 0) size = {kMainWidth, kMainHeight};
    PartPicture fresh;
    fresh.pixels = Picture(size.width, size.height);
    fillRectangle(fresh.pixels, 0, 0, size.width, size.height, colour);
    setMainBackground(colour);
    setPicture(peer, std::move(fresh), 0);
    peer.set(Aspect::Background, PeerValue::of(colour));
    c.place().x = 10;
    c.place().y = 10;
}

// ---------------------------------------------------------------- shapes

// The two corners of a shape on the main window: two points, or with one
// argument left out a rectangle.
void corners(CommandCall& c, size_t first, Point& from, Point& to) {
    if (c.omitted(first) || c.omitted(first + 1)) {
        Rect r = rectArgument(c, c.omitted(first) ? first + 1 : first);
        from = {r.x1, r.y1};
        to = {r.x2, r.y2};
    } else {
        from = pointArgument(c, first);
        to = pointArgument(c, first + 1);
    }
}

template <void (*Shape)(Picture&, Point, Point, const ShapeStyle&)>
void mainShape(CommandCall& c) {
    Point from, to;
    corners(c, 0, from, to);
    ShapeStyle style = shapeStyle(c);
    Shape(mainPicture(c).pixels, from, to, style);
    showMain(c);
}

void cmdLine(CommandCall& c) {
    Point from, to;
    if (c.omitted(0) || c.omitted(1)) {
        from = {c.place().x, c.place().y};
        to = pointArgument(c, c.omitted(0) ? 1 : 0);
    } else {
        from = pointArgument(c, 0);
        to = pointArgument(c, 1);
    }
    ShapeStyle style = shapeStyle(c);
    drawLine(mainPicture(c).pixels, from, to, style);
    showMain(c);
}

void cmdRoundRect(CommandCall& c) {
    Point from, to, corner;
    if (c.omitted(0)) {
        Rect r = rectArgument(c, 1);
        from = {r.x1, r.y1};
        to = {r.x2, r.y2};
    } else {
        from = pointArgument(c, 0);
        to = pointArgument(c, 1);
    }
    corner = pointArgument(c, 2);
    ShapeStyle style = shapeStyle(c);
    drawRoundRectangle(mainPicture(c).pixels, from, to, corner, style);
    showMain(c);
}

void cmdPolygon(CommandCall& c) {
    std::vector<Point> points = pointListArgument(c, 0);
    if (points.size() < 3)
        throw PlainError("多角形を使うときは、座標配列を３つ以上指定する必要があります。");
    ShapeStyle style = shapeStyle(c);
    drawPolygon(mainPicture(c).pixels, points, style);
    showMain(c);
}

// Shapes on a part's picture: the geometry first, then the part.
template <void (*Shape)(Picture&, Point, Point, const ShapeStyle&)>
void partShape(CommandCall& c) {
    Point from = pointArgument(c, 1), to = pointArgument(c, 2);
    ImagePart part = imagePart(c, 0);
    ShapeStyle style = shapeStyle(c);
    PartPicture& picture = pictureOf(part);
    Shape(picture.pixels, from, to, style);
    shown(*part.peer);
}

void cmdRoundRectOn(CommandCall& c) {
    Point from = pointArgument(c, 1), to = pointArgument(c, 2), corner = pointArgument(c, 3);
    ImagePart part = imagePart(c, 0);
    ShapeStyle style = shapeStyle(c);
    drawRoundRectangle(pictureOf(part).pixels, from, to, corner, style);
    shown(*part.peer);
}

void cmdPolygonOn(CommandCall& c) {
    std::vector<Point> points = pointListArgument(c, 1);
    if (points.size() < 3) throw PlainError("多角形描画で座標配列は３つ以上必要です。");
    ImagePart part = imagePart(c, 0);
    ShapeStyle style = shapeStyle(c);
    drawPolygon(pictureOf(part).pixels, points, style);
    shown(*part.peer);
}

// 文字描画 (smoothed) and 文字表示 (hard edges, transparent ground).
template <bool Smoothed>
void textOn(CommandCall& c) {
    std::string text = c.text(2);
    Point at = pointArgument(c, 1);
    TextFont font = textFont(c);
    ImagePart part = imagePart(c, 0);
    PartPicture& picture = pictureOf(part);
    picture.depth = 24;
    int height = lineHeight(font);
    long long y = at.second;
    std::string expanded = expandTabs(text, tabWidth(c));
    for (std::string_view line : textLines(expanded)) {
        if (y >= picture.pixels.height()) break;
        if (!line.empty() && y + height * 3 > 0) {
            if (Smoothed)
                drawTextSupersampled(picture.pixels, at.first, static_cast<int>(y), toUtf8(line), font);
            else
                drawText(picture.pixels, at.first, static_cast<int>(y), toUtf8(line), font, false);
        }
        y += height;
    }
    shown(*part.peer);
}

// The place of a pixel command ("?の,?を"): the part's picture and the point;
// false when the part or the point is not one (the command then does nothing).
struct PixelPlace {
    ImagePart part;
    PartPicture* picture = nullptr;
    Point at;
    bool inside = false;  // the point lies on the picture
};
bool pixelPlace(CommandCall& c, PixelPlace& out) {
    out.part = surfacePart(c, 0);
    auto at = pointArgumentIfAny(c, 1);
    if (!out.part.peer || !at) return false;
    out.at = *at;
    out.picture = &pictureOf(out.part);
    const Picture& pixels = out.picture->pixels;
    out.inside = out.at.first >= 0 && out.at.second >= 0 && out.at.first < pixels.width() &&
                 out.at.second < pixels.height();
    return true;
}

void cmdSetPixel(CommandCall& c) {
    try {
        PixelPlace p;
        if (!pixelPlace(c, p) || !p.inside) return;
        p.picture->pixels.setColour(p.at.first, p.at.second,
                                    colourFromText(c.systemVariable("ペン色")));
        shown(*p.part.peer);
    } catch (const EPola&) {
    } catch (const std::exception&) {
    }
}

void cmdPixelColour(CommandCall& c) {
    try {
        PixelPlace p;
        if (!pixelPlace(c, p)) return;
        c.setInteger(p.inside ? static_cast<long long>(p.picture->pixels.colour(p.at.first, p.at.second))
                              : -1);
    } catch (const EPola&) {
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- pictures

// x for a picture of that width: the drawing position, or centred.
int pictureLeft(CommandCall& c, int width, const Picture& main) {
    return c.place().centring ? (main.width() - width) / 2 : c.place().x;
}

void cmdShowPicture(CommandCall& c) {
    std::string name = c.text(0);
    PartPicture picture = loadPicture(c, name);
    PartPicture& main = mainPicture(c);
    int x = pictureLeft(c, picture.pixels.width(), main.pixels);
    draw(main.pixels, picture.pixels, x, c.place().y);
    c.place().y += picture.pixels.height();
    showMain(c);
}

void cmdShowPictureSized(CommandCall& c) {
    std::string name = c.text(0);
    Point size = pointArgument(c, 1);
    PartPicture picture = loadPicture(c, name);
    PartPicture& main = mainPicture(c);
    int x = pictureLeft(c, size.first, main.pixels);
    if (!picture.pixels.empty() && !resize(picture.pixels, size.first, size.second))
        raise(format("\"%s\"が読込めません。", {name}));
    draw(main.pixels, picture.pixels, x, c.place().y);
    c.place().y += size.second;
    showMain(c);
}

void cmdTile(CommandCall& c) {
    ImagePart target = imagePart(c, 0);
    ImagePart source = imagePart(c, 1);
    PartPicture& from = pictureOf(source);
    if (!target.peer || !source.peer || from.pixels.empty())
        raise("イメージを指定してください。");
    PartSize size = target.mainWindow ? PartSize{pictureOf(target).pixels.width(),
                                                 pictureOf(target).pixels.height()}
                                      : partSize(*target.peer, target.kind == pkForm);
    auto tiled = tile(from.pixels, from.pixels.width(), from.pixels.height(), size.width, size.height);
    if (!tiled) raise("イメージを指定してください。");
    PartPicture result;
    result.pixels = std::move(*tiled);
    setPicture(*target.peer, std::move(result), target.mainWindow ? 0 : -1);
}

void cmdRedraw(CommandCall& c) {
    showMain(c);
    c.backend().events().processPending();
}

// ---------------------------------------------------------------- colours and styles

void cmdRgb(CommandCall& c) {
    long long r = c.integer(0), g = c.integer(1), b = c.integer(2);
    auto colour = rgbColour(r, g, b);
    if (!colour) c.argumentError();
    c.setInteger(*colour);
}

void cmdCmyk(CommandCall& c) {
    auto colour = cmykColour(c.integer(0), c.integer(1), c.integer(2), c.integer(3));
    if (!colour) raise("範囲チェックエラー");
    c.setInteger(*colour);
}

void cmdPenStyle(CommandCall& c) {
    setPenStyle(penStyleIndex(c.text(0)));
}

void cmdBrushStyle(CommandCall& c) {
    setBrushStyle(brushStyleIndex(c.text(0)));
}

const CommandEntry kCommands[] = {
    {"表示", cmdPrint},
    {"移動", cmdMove},
    {"画面クリア", cmdClear},
    {"線", cmdLine},
    {"四角形", mainShape<drawRectangle>},
    {"円形", mainShape<drawEllipse>},
    {"角丸四角形", cmdRoundRect},
    {"多角形", cmdPolygon},
    {"画像表示", cmdShowPicture},
    {"画像拡大表示", cmdShowPictureSized},
    {"描画処理反映", cmdRedraw},
    {"点描画", cmdSetPixel},
    {"座標色取得", cmdPixelColour},
    {"線描画", partShape<drawLine>},
    {"四角形描画", partShape<drawRectangle>},
    {"円形描画", partShape<drawEllipse>},
    {"角丸四角形描画", cmdRoundRectOn},
    {"多角形描画", cmdPolygonOn},
    {"文字描画", textOn<true>},
    {"文字表示", textOn<false>},
    {"タイル描画", cmdTile},
    {"RGB", cmdRgb},
    {"CMYK", cmdCmyk},
    {"ペンスタイル設定", cmdPenStyle},
    {"塗りスタイル設定", cmdBrushStyle},
};

}  // namespace

extern const CommandFamily drawingCommands{"drawing", kCommands};

}  // namespace pola
