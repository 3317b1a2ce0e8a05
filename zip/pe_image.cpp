#include "zip/pe_image.h"

#include <algorithm>
#include <string_view>

namespace orbx::zip {
namespace {

constexpr std::uint64_t kPeHeaderPointer = 0x3C;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
// Within the optional header.
constexpr std::uint64_t kSizeOfHeadersField = 60;
constexpr std::uint64_t kDirectoryCountField32 = 92;
constexpr std::uint64_t kDirectoryCountField64 = 108;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSymbolSize = 18;
// A table of more directories than this is damaged, not large.
constexpr std::uint32_t kMostDirectories = 16;

constexpr std::uint32_t kResourceIcon = 3;
constexpr std::uint32_t kIconId = 1;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr int kMaxResourceDepth = 8;

PeHeadersResult HeadersFail(const char* why) {
    PeHeadersResult r;
    r.error = why;
    return r;
}

ImageLengthResult LengthFail(std::string why) {
    ImageLengthResult r;
    r.error = std::move(why);
    return r;
}

// Depth-first over the resource tree: the type at the first level, the ID
// at the second, any ID below; the first data entry of the wanted size
// wins. Each directory is entered once, so a loop in a damaged tree ends.
class ResourceWalk {
public:
    ResourceWalk(ByteSource& file, std::uint64_t rootPosition, std::uint32_t size)
        : file_(file), root_(rootPosition), size_(size) {}

    std::optional<std::uint32_t> find(std::uint32_t directoryOffset, int level) {
        if (level > kMaxResourceDepth || std::find(visited_.begin(), visited_.end(), directoryOffset) != visited_.end())
            return std::nullopt;
        visited_.push_back(directoryOffset);
        SourceCursor in(file_);
        if (!in.seek(root_ + directoryOffset + 12)) return std::nullopt;
        const std::uint32_t named = in.u16();
        const std::uint32_t ids = in.u16();
        if (!in.ok()) return std::nullopt;
        for (std::uint32_t i = 0; i < named + ids; ++i) {
            SourceCursor entry(file_);
            entry.seek(root_ + directoryOffset + 16 + std::uint64_t{i} * 8);
            const std::uint32_t name = entry.u32();
            const std::uint32_t target = entry.u32();
            if (!entry.ok()) return std::nullopt;
            if (name & kHighBit) continue;
            if (level == 1 && name != kResourceIcon) continue;
            if (level == 2 && name != kIconId) continue;
            if (target & kHighBit) {
                if (auto found = find(target & ~kHighBit, level + 1)) return found;
                continue;
            }
            SourceCursor data(file_);
            data.seek(root_ + target);
            const std::uint32_t address = data.u32();
            const std::uint32_t size = data.u32();
            if (data.ok() && size == size_) return address;
        }
        return std::nullopt;
    }

private:
    ByteSource& file_;
    std::uint64_t root_;
    std::uint32_t size_;
    std::vector<std::uint32_t> visited_;
};

}  // namespace

std::optional<std::uint64_t> PeHeaders::FilePosition(std::uint64_t address) const {
    for (const PeSection& section : sections) {
        if (address >= section.virtualAddress && address - section.virtualAddress < section.rawSize)
            return address - section.virtualAddress + section.rawPosition;
    }
    return std::nullopt;
}

PeHeadersResult ReadPeHeaders(ByteSource& file) {
    SourceCursor in(file);
    if (in.text(2) != "MZ") return HeadersFail("not a program file (no MZ header)");
    in.seek(kPeHeaderPointer);
    const std::uint64_t pe = in.u32();
    in.seek(pe);
    if (!in.ok() || in.text(4) != std::string_view("PE\0\0", 4)) return HeadersFail("not a program file (no PE header)");

    PeHeaders h;
    // COFF file header
    in.skip(2);  // machine
    const std::uint16_t sectionCount = in.u16();
    in.skip(4);  // time stamp
    h.symbolTable = in.u32();
    h.symbolCount = in.u32();
    const std::uint16_t optionalSize = in.u16();
    in.skip(2);  // characteristics
    const std::uint64_t optionalStart = in.offset();

    const std::uint16_t magic = in.u16();
    if (!in.ok() || (magic != kMagicPe32 && magic != kMagicPe32Plus))
        return HeadersFail("not a program file (unknown optional header)");
    h.plus = magic == kMagicPe32Plus;
    in.seek(optionalStart + kSizeOfHeadersField);
    h.sizeOfHeaders = in.u32();
    const std::uint64_t countField = h.plus ? kDirectoryCountField64 : kDirectoryCountField32;
    in.seek(optionalStart + countField);
    const std::uint32_t directoryCount = in.u32();
    if (!in.ok()) return HeadersFail("the program's headers are truncated");
    // Only the directories that lie inside the optional header count.
    const std::uint64_t directoriesStart = countField + 4;
    const std::uint64_t room = optionalSize > directoriesStart ? (optionalSize - directoriesStart) / 8 : 0;
    const std::uint32_t directories = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({directoryCount, room, kMostDirectories}));
    for (std::uint32_t i = 0; i < directories; ++i) {
        PeDirectory d;
        d.address = in.u32();
        d.size = in.u32();
        h.directories.push_back(d);
    }
    if (!in.ok()) return HeadersFail("the program's headers are truncated");

    in.seek(optionalStart + optionalSize);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::string_view name = in.text(8);
        PeSection s;
        s.name.assign(name.substr(0, name.find('\0')));
        in.skip(4);  // virtual size
        s.virtualAddress = in.u32();
        s.rawSize = in.u32();
        s.rawPosition = in.u32();
        in.skip(kSectionHeaderSize - 24);
        if (!in.ok()) return HeadersFail("the program's section table is truncated");
        h.sections.push_back(std::move(s));
    }
    PeHeadersResult r;
    r.headers = std::move(h);
    return r;
}

ImageLengthResult ImageLength(ByteSource& file) {
    PeHeadersResult read = ReadPeHeaders(file);
    if (!read.headers) return LengthFail(std::move(read.error));
    const PeHeaders& h = *read.headers;

    std::uint64_t end = h.sizeOfHeaders;
    // The certificate table's "address" is a file offset, not an RVA, and
    // a signed program carries it behind its last section.
    if (h.directories.size() > kCertificateDirectory) {
        const PeDirectory& certificates = h.directories[kCertificateDirectory];
        if (certificates.size != 0) end = std::max<std::uint64_t>(end, std::uint64_t{certificates.address} + certificates.size);
    }
    for (const PeSection& section : h.sections)
        if (section.rawSize != 0) end = std::max<std::uint64_t>(end, std::uint64_t{section.rawPosition} + section.rawSize);

    if (h.symbolTable != 0) {
        const std::uint64_t strings = h.symbolTable + h.symbolCount * kSymbolSize;
        SourceCursor in(file);
        in.seek(strings);
        const std::uint32_t stringsSize = in.u32();
        if (!in.ok()) return LengthFail("the program's symbol table is truncated");
        end = std::max(end, strings + std::max<std::uint32_t>(stringsSize, 4));
    }

    if (end > file.size()) return LengthFail("the program file is shorter than its headers say");
    ImageLengthResult r;
    r.length = end;
    return r;
}

ImageLengthResult ImageLength(std::span<const std::byte> file) {
    SpanSource source(file);
    return ImageLength(source);
}

std::optional<std::uint64_t> FindIconImage(std::span<const std::byte> file, std::uint32_t imageSize) {
    SpanSource source(file);
    const PeHeadersResult read = ReadPeHeaders(source);
    if (!read.headers || read.headers->directories.size() <= kResourceDirectory) return std::nullopt;
    const PeHeaders& h = *read.headers;
    const std::uint32_t resources = h.directories[kResourceDirectory].address;
    if (resources == 0) return std::nullopt;
    const auto root = h.FilePosition(resources);
    if (!root) return std::nullopt;
    ResourceWalk walk(source, *root, imageSize);
    const auto image = walk.find(0, 1);
    if (!image) return std::nullopt;
    return h.FilePosition(*image);
}

}  // namespace orbx::zip
