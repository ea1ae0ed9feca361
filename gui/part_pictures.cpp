// The pictures parts show, kept by the media library under the part's number
// (0: the main window) and shown through the part's control.
#include "gui/part_pictures.h"

#include <unordered_map>

#include "core/errors.h"
#include "core/host_services.h"
#include "core/part_peer.h"
#include "library/media/canvas.h"
#include "library/media/filters.h"
#include "library/media/picture_file.h"
#include "library/media/pictures.h"
#include "library/text/file_stream.h"
#include "library/text/paths.h"

namespace pola {

namespace {

// An animation's frames: the pictures stay here while the control shows them.
std::unordered_map<int, std::vector<media::Picture>>& frames() {
    static std::unordered_map<int, std::vector<media::Picture>> all;
    return all;
}

// A file packed into the program is read from the path the host gives for it, else from the path
// as written; a read failure and a decode failure raise the same message, the decoder's error
// appended to the second.
media::PartPicture readPicture(const std::string& path, HostServices& host) {
    std::string packed = host.packedFilePath(path);
    std::string file = packed.empty() ? path : packed;
    std::string bytes;
    if (!readFileBytes(paths::toSystem(file), bytes))
        raise(format("画像ファイル\"%s\"が読込めません。", {path}));
    media::DecodedPicture decoded;
    std::string error;
    if (!media::decodePicture(
            media::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), decoded,
            error))
        raise(format("画像ファイル\"%s\"が読込めません。", {path}) + error);
    return {std::move(decoded.pixels), decoded.depth, std::move(decoded.palette)};
}

}  // namespace

void showPictureFile(int part, PartPeer& peer, const std::string& path, bool sized,
                     HostServices& host) {
    media::nameByPart(peer, part);
    // An empty path gives an empty picture, which clears the part; sized then changes nothing,
    // since the picture has no pixels.
    media::PartPicture picture = path.empty() ? media::PartPicture{} : readPicture(path, host);
    if (sized && !picture.pixels.empty()) {
        peer.set(Aspect::Width, PeerValue::of(picture.pixels.width()));
        peer.set(Aspect::Height, PeerValue::of(picture.pixels.height()));
    }
    media::setPicture(peer, std::move(picture), part);
}

void showFrames(int part, PartPeer& peer, const std::vector<std::string>& paths, bool append,
                HostServices& host) {
    // Every file is loaded before the kept frames are touched, so a file that cannot be read
    // raises and leaves the animation's frames as they were.
    std::vector<media::Picture> loaded;
    for (const std::string& path : paths) loaded.push_back(readPicture(path, host).pixels);
    std::vector<media::Picture>& kept = frames()[part];
    if (!append) kept.clear();
    for (media::Picture& p : loaded) kept.push_back(std::move(p));
    PeerValue v;
    // The peer gets every kept frame, not just the new ones, as width, height, stride and a
    // pointer into the pictures held in frames().
    for (media::Picture& p : kept) v.frames.push_back({p.width(), p.height(), p.stride(), p.data()});
    peer.set(Aspect::Frames, v);
}

void resizePicture(int part, PartPeer& peer, int width, int height, long long colour, bool clear) {
    media::nameByPart(peer, part);
    media::PartPicture resized;
    resized.pixels = media::Picture(width, height);
    // The whole new picture is filled first: an old 100 x 50 picture resized to 80 x 80 leaves
    // rows 50 to 79 in the colour.
    media::fillRectangle(resized.pixels, 0, 0, width, height, static_cast<uint32_t>(colour));
    // With no picture on the part yet, only the colour shows.
    if (!clear)
        if (const media::PartPicture* old = media::pictureOf(peer))
            media::draw(resized.pixels, old->pixels, 0, 0);
    media::setPicture(peer, std::move(resized), part);
}

void forgetPictures(int part) {
    // Both stores drop the part: the media library's picture and the animation frames.
    media::forgetPart(part);
    frames().erase(part);
}

}  // namespace pola
