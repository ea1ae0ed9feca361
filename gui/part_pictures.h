// The pictures parts show: an image's, a form's inner image, a picture
// button's, an animation's frames. The part model asks for them here; the
// pictures themselves (loading, keeping, drawing on them) belong to the media
// library. Part numbers name the pictures: 0 is the main window's.
#pragma once
#include <string>
#include <vector>

namespace pola {

class PartPeer;
class HostServices;

// Loads the picture file named and shows it on the part (an empty name
// clears it); the part takes the picture's size when sized is true. Raises
// the system's error when the file cannot be read as a picture.
void showPictureFile(int part, PartPeer& peer, const std::string& path, bool sized,
                     HostServices& host);
// An animation's frames from picture files, in order (appended to the ones
// it has when append is true).
void showFrames(int part, PartPeer& peer, const std::vector<std::string>& paths, bool append,
                HostServices& host);
// A form's inner image (or the main window's picture) resized to width x
// height: the old picture is kept at (0, 0) on the colour (0x00BBGGRR) unless
// clear is true, which leaves the whole picture in the colour.
void resizePicture(int part, PartPeer& peer, int width, int height, long long colour, bool clear);
// The part is gone: its pictures are freed.
void forgetPictures(int part);

}  // namespace pola
