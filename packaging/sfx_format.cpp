#include "packaging/sfx_format.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/byte_reader.h"
#include "sfx/core/header_layout.h"

namespace orbx {

std::uint8_t SfxFlags(const SfxOptions& options, SfxOverwriteMode mode) {
    std::uint8_t flags = 0;
    if (options.askCmdLine) flags |= sfx::kFlagAskCommandLine;
    if (options.askFiles) flags |= sfx::kFlagAskFiles;
    if (options.hideOverwriteBox) flags |= sfx::kFlagHideOverwriteBox;
    if (mode == SfxOverwriteMode::Always) flags |= sfx::kFlagOverwriteAlways;
    if (mode == SfxOverwriteMode::Never) flags |= sfx::kFlagOverwriteNever;
    if (!options.checkSize) flags |= sfx::kFlagNoCheckSize;
    if (options.autoRun) flags |= sfx::kFlagAutoRun;
    if (options.noSuccessMsg) flags |= sfx::kFlagNoSuccessMessage;
    return flags;
}

std::size_t SfxHeaderLength(std::string_view caption, std::string_view defaultDir, std::string_view commandLine,
                            std::string_view message) {
    const std::size_t raw = sfx::kHeaderFixedLength + caption.size() + defaultDir.size() + commandLine.size() + message.size();
    return (raw + 3) / 4 * 4;
}

std::vector<std::byte> BuildSfxHeader(std::string_view caption, std::string_view defaultDir,
                                      std::string_view commandLine, std::string_view message, std::uint8_t flags) {
    const std::size_t length = SfxHeaderLength(caption, defaultDir, commandLine, message);
    std::vector<std::byte> header(length, std::byte{0});
    for (std::size_t i = 0; i < sfx::kHeaderSignature.size(); ++i)
        header[i] = std::byte(static_cast<unsigned char>(sfx::kHeaderSignature[i]));
    header[sfx::kHeaderFlagsOffset] = std::byte{flags};
    header[sfx::kHeaderFixedBytesOffset] = std::byte{0};
    header[sfx::kHeaderFixedBytesOffset + 1] = std::byte{1};
    PutU16(header.data() + sfx::kHeaderLengthOffset, static_cast<std::uint16_t>(length));
    std::size_t at = sfx::kHeaderTextsOffset;
    for (std::string_view text : {caption, defaultDir, commandLine, message}) {
        header[at++] = std::byte(static_cast<std::uint8_t>(text.size()));
        for (char c : text) header[at++] = std::byte(static_cast<unsigned char>(c));
    }
    return header;
}

namespace {

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPosition = 0;
};

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr int kMaxResourceDepth = 8;

// Depth-first over the resource tree: type 3 (icon) at the first level, ID 1
// at the second, any ID below; the first data entry of the image's size wins.
class ResourceWalk {
public:
    ResourceWalk(std::span<const std::byte> file, std::uint64_t rootPosition) : file_(file), root_(rootPosition) {}

    std::optional<std::uint32_t> find(std::uint32_t directoryOffset, int level) {
        if (level > kMaxResourceDepth || !visited_.insert(directoryOffset).second) return std::nullopt;
        ByteReader in(file_);
        if (!in.seek(root_ + directoryOffset + 12)) return std::nullopt;
        const std::uint32_t named = in.u16();
        const std::uint32_t ids = in.u16();
        if (!in.ok()) return std::nullopt;
        for (std::uint32_t i = 0; i < named + ids; ++i) {
            ByteReader entry(file_);
            entry.seek(root_ + directoryOffset + 16 + std::uint64_t{i} * 8);
            const std::uint32_t name = entry.u32();
            const std::uint32_t target = entry.u32();
            if (!entry.ok()) return std::nullopt;
            if (name & kHighBit) continue;
            if (level == 1 && name != 3) continue;
            if (level == 2 && name != 1) continue;
            if (target & kHighBit) {
                if (auto found = find(target & ~kHighBit, level + 1)) return found;
                continue;
            }
            ByteReader data(file_);
            data.seek(root_ + target);
            const std::uint32_t address = data.u32();
            const std::uint32_t size = data.u32();
            if (data.ok() && size == kIconImageSize) return address;
        }
        return std::nullopt;
    }

private:
    std::span<const std::byte> file_;
    std::uint64_t root_;
    std::set<std::uint32_t> visited_;
};

}  // namespace

std::optional<std::uint64_t> FindStubIconImage(std::span<const std::byte> stub) {
    ByteReader in(stub);
    if (in.u8() != 'M' || in.u8() != 'Z') return std::nullopt;
    in.seek(0x3C);
    const std::uint64_t pe = in.u32();
    in.seek(pe);
    if (in.u8() != 'P' || in.u8() != 'E' || in.u8() != 0 || in.u8() != 0 || !in.ok()) return std::nullopt;
    in.seek(pe + 6);
    const std::uint16_t sectionCount = in.u16();
    in.seek(pe + 136);
    const std::uint32_t resourceAddress = in.u32();
    if (!in.ok()) return std::nullopt;

    std::optional<Section> rsrc;
    for (std::uint32_t i = 0; i < sectionCount && !rsrc; ++i) {
        ByteReader header(stub);
        header.seek(pe + 248 + std::uint64_t{i} * 40);
        const std::string_view name = header.text(8);
        header.skip(4);  // virtual size
        Section section;
        section.virtualAddress = header.u32();
        section.rawSize = header.u32();
        section.rawPosition = header.u32();
        if (!header.ok()) return std::nullopt;
        if (name.substr(0, name.find('\0')) == ".rsrc") rsrc = section;
    }
    if (!rsrc) return std::nullopt;
    const std::uint64_t start = rsrc->virtualAddress;
    if (resourceAddress == 0 || resourceAddress < start || resourceAddress >= start + rsrc->rawSize)
        return std::nullopt;
    const std::uint64_t rootPosition = std::uint64_t{resourceAddress} - start + rsrc->rawPosition;

    ResourceWalk walk(stub, rootPosition);
    const auto image = walk.find(0, 1);
    if (!image || *image < start) return std::nullopt;
    return std::uint64_t{*image} - start + rsrc->rawPosition;
}

}  // namespace orbx
