// What the drawing and image commands share about their arguments: points
// and rectangles as the script writes them, the pen, brush and font from the
// system variables, the part an image argument names, and pictures loaded by
// name. Seen by command files only.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/command.h"
#include "library/media/canvas.h"
#include "library/media/pictures.h"
#include "library/text/file_search.h"

namespace pola::media {

// A point "(x,y)": any count of values but two is the system's error.
Point pointArgument(CommandCall& c, size_t i);
// The same, empty instead of the error (for commands that ignore their failures).
std::optional<Point> pointArgumentIfAny(CommandCall& c, size_t i);
// A rectangle "(x1,y1,x2,y2)": missing values are 0, more than four an error.
struct Rect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
Rect rectArgument(CommandCall& c, size_t i);
// A point list, one point per line.
std::vector<Point> pointListArgument(CommandCall& c, size_t i);

// The pen and brush of the system variables and the chosen styles.
ShapeStyle shapeStyle(CommandCall& c);
void setPenStyle(int index);
void setBrushStyle(int index);
// The font of the system variables.
TextFont textFont(CommandCall& c);
// The same in two halves: the settings as the script left them ("文字書体",
// "文字サイズ", "文字色"), and the font they name among those installed
// (looking the fonts up starts the font machinery).
struct TextSettings {
    std::string face, size, colour;
};
TextSettings textSettings(CommandCall& c);
TextFont textFontOf(const TextSettings& settings);
// "タブ文字の個数".
int tabWidth(CommandCall& c);

// The part an image argument names: its control, and whether it is the main window.
struct ImagePart {
    PartPeer* peer = nullptr;
    bool mainWindow = false;
    int kind = -1;
};
// An image or form part (the system's errors for anything else).
ImagePart imagePart(CommandCall& c, size_t i);
// Any part with a drawing surface (image, list, form, grid, label,
// animation); a part of another kind or none has none (peer null).
ImagePart surfacePart(CommandCall& c, size_t i);
// The main window.
ImagePart mainWindowPart(CommandCall& c);
// The picture of the part (made blank at its size when it has none).
PartPicture& pictureOf(const ImagePart& part);

// A picture by name: a file (its format by its extension), a part without an
// extension, the clipboard (holding none: an empty picture). The system's
// errors for files that cannot be read.
PartPicture loadPicture(CommandCall& c, const std::string& name);
// Pixels as the window system hands them over, and back.
Picture pictureFromBuffer(const PixelBuffer& buffer);
PixelBuffer bufferFromPicture(const Picture& picture);

// The patterns image plug-ins read ("*.XYZ;…"), upper case.
std::vector<std::string> pluginPatterns(CommandCall& c);

}  // namespace pola::media
