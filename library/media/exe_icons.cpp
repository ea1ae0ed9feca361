// The icons of a program: in a Windows program (PE file) its resource tree
// holds icon groups (a directory of sizes, each naming an icon image by
// number) and the icon images; icon n is the n-th group. Linux programs
// carry no icons. An icon file given instead holds one icon.
#include <algorithm>

#include "library/media/image_bytes.h"

namespace pola::media {

using namespace image;

namespace {

constexpr uint32_t kIconType = 3, kIconGroupType = 14;

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

// The resource tree, found through the section that holds it.
struct Resources {
    Bytes b;
    size_t start = 0;  // file offset of the root directory
    size_t size = 0;   // bytes of the section from there
    uint32_t rva = 0;  // the root's address in memory
    struct Section {
        uint32_t address, virtualSize, rawSize, rawOffset;
    };
    std::vector<Section> sections;

    // The file offset of `size` bytes at a memory address (npos when outside).
    size_t fileOffset(uint32_t address, uint32_t length) const {
        for (const Section& s : sections) {
            const uint64_t span = std::max(s.virtualSize, s.rawSize);
            if (address < s.address || address - s.address >= span) continue;
            const uint64_t inSection = address - s.address;
            if (inSection + length > s.rawSize) return npos;
            const uint64_t at = s.rawOffset + inSection;
            return fits(b, at, length) ? static_cast<size_t>(at) : npos;
        }
        return npos;
    }
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The entries of the directory at `offset` (within the tree): name or number,
    // and the offset of what it points to, with the high bit when a directory.
    struct Entry {
        uint32_t name, target;
    };
    bool entries(uint32_t offset, std::vector<Entry>& list) const {
        list.clear();
        if (offset > size || size - offset < 16) return false;
        const size_t at = start + offset;
        const size_t count = size_t{u16(b, at + 12)} + u16(b, at + 14);
        if (count > (size - offset - 16) / 8) return false;
        for (size_t i = 0; i < count; ++i)
            list.push_back({u32(b, at + 16 + i * 8), u32(b, at + 20 + i * 8)});
        return true;
    }
    // The data under a directory entry: the first entry of each level below it
    // (the first language), then the data entry; npos when it is malformed.
    size_t data(Entry e, uint32_t& length) const {
        std::vector<Entry> list;
        for (int depth = 0; e.target & 0x80000000u; ++depth) {
            if (depth > 2 || !entries(e.target & 0x7FFFFFFFu, list) || list.empty()) return npos;
            e = list[0];
        }
        if (e.target > size || size - e.target < 16) return npos;
        const uint32_t address = u32(b, start + e.target);
        length = u32(b, start + e.target + 4);
        return fileOffset(address, length);
    }
};

bool readResources(Bytes b, Resources& r, std::string& error) {
    r.b = b;
    if (!fits(b, 0x3C, 4)) return fail(error, kTruncated);
    const size_t pe = u32(b, 0x3C);
    if (!fits(b, pe, 24) || u32(b, pe) != 0x00004550)
        return fail(error, "Windowsの実行ファイルではありません。");
    const size_t sections = u16(b, pe + 6);
    const size_t optional = pe + 24, optionalSize = u16(b, pe + 20);
    if (!fits(b, optional, optionalSize) || optionalSize < 2) return fail(error, kTruncated);
    const uint16_t magic = u16(b, optional);
    const size_t directories = magic == 0x20B ? 112 : 96;  // 64- or 32-bit programs
    if (magic != 0x10B && magic != 0x20B)
        return fail(error, "実行ファイルのヘッダが壊れています。");
    if (optionalSize < directories + 3 * 8 || u32(b, optional + directories - 4) < 3)
        return fail(error, "この実行ファイルにはアイコンがありません。");
    r.rva = u32(b, optional + directories + 2 * 8);
    const uint32_t resourceSize = u32(b, optional + directories + 2 * 8 + 4);
    if (r.rva == 0 || resourceSize == 0)
        return fail(error, "この実行ファイルにはアイコンがありません。");
    const size_t table = optional + optionalSize;
    if (!fits(b, table, sections * 40)) return fail(error, kTruncated);
    for (size_t i = 0; i < sections; ++i) {
        const size_t at = table + i * 40;
        r.sections.push_back({u32(b, at + 12), u32(b, at + 8), u32(b, at + 16), u32(b, at + 20)});
    }
    // The tree reaches to the end of its section's bytes in the file.
    for (const auto& s : r.sections) {
        if (r.rva < s.address || r.rva - s.address >= std::max(s.virtualSize, s.rawSize)) continue;
        const uint64_t inSection = r.rva - s.address;
        if (inSection >= s.rawSize || !fits(b, s.rawOffset, 0)) break;
        r.start = static_cast<size_t>(s.rawOffset + inSection);
        r.size = static_cast<size_t>(std::min<uint64_t>(
            s.rawSize - inSection, b.size() - std::min<uint64_t>(b.size(), r.start)));
        return r.size >= 16 ? true : fail(error, kTruncated);
    }
    return fail(error, "実行ファイルのリソースが見つかりません。");
}

}  // namespace

bool decodeIconOf(Bytes b, int index, DecodedPicture& out, std::string& error,
                  const DecodeLimits& limits) {
    if (index < 0) return fail(error, "アイコン番号が不正です。");
    const PictureFormat format = sniffPicture(b);
    if (format == PictureFormat::Ico) {
        if (index > 0) return fail(error, "指定された番号のアイコンがありません。");
        return decodeIco(b, out, error, limits);
    }
    if (format != PictureFormat::Executable)
        return fail(error, "アイコンを含むファイルではありません。");
    if (b[0] == 0x7F) return fail(error, "Linuxの実行ファイルにはアイコンがありません。");
    Resources r;
    if (!readResources(b, r, error)) return false;

    std::vector<Resources::Entry> types, groups, icons;
    if (!r.entries(0, types)) return fail(error, "実行ファイルのリソースが壊れています。");
    const Resources::Entry* groupType = nullptr;
    const Resources::Entry* iconType = nullptr;
    for (const auto& e : types) {
        if (e.name == kIconGroupType && !groupType) groupType = &e;
        if (e.name == kIconType && !iconType) iconType = &e;
    }
    if (!groupType || !iconType || !(groupType->target & 0x80000000u) ||
        !(iconType->target & 0x80000000u))
        return fail(error, "この実行ファイルにはアイコンがありません。");
    if (!r.entries(groupType->target & 0x7FFFFFFFu, groups) ||
        !r.entries(iconType->target & 0x7FFFFFFFu, icons))
        return fail(error, "実行ファイルのリソースが壊れています。");
    if (static_cast<size_t>(index) >= groups.size())
        return fail(error, "指定された番号のアイコンがありません。");

    // The group: a 6-byte header and 14 bytes for each size, ending in the
    // number of its icon image.
    uint32_t length = 0;
    const size_t group = r.data(groups[static_cast<size_t>(index)], length);
    if (group == Resources::npos || length < 6)
        return fail(error, "実行ファイルのリソースが壊れています。");
    const size_t count = std::min<size_t>(u16(b, group + 4), (length - 6) / 14);
    std::vector<IconImageInfo> infos;
    std::vector<std::pair<size_t, uint32_t>> images;  // file offset and length
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = u16(b, group + 6 + i * 14 + 12);
        for (const auto& e : icons) {
            if (e.name != id) continue;
            uint32_t size = 0;
            const size_t at = r.data(e, size);
            if (at == Resources::npos) break;
            IconImageInfo info = iconImageInfo(b, at, size);
            if (info.depth == 0) break;
            infos.push_back(info);
            images.push_back({at, size});
            break;
        }
    }
    if (infos.empty()) return fail(error, "実行ファイルのアイコンが壊れています。");
    const auto& chosen = images[chooseIconImage(infos)];
    return decodeIconImage(b, chosen.first, chosen.second, out, error, limits);
}

}  // namespace pola::media
