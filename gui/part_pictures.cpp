// Until pictures exist, parts show none: what was asked is kept as their
// recorded value only.
#include "gui/part_pictures.h"

namespace pola {

void showPictureFile(int, PartPeer&, const std::string&, bool, HostServices&) {}
void showFrames(int, PartPeer&, const std::vector<std::string>&, bool, HostServices&) {}
void resizePicture(int, PartPeer&, int, int, long long, bool) {}
void forgetPictures(int) {}

}  // namespace pola
