#pragma once
// The self-extracting header that stands between the stub and the archive,
// and the place of the stub's icon image that a chosen icon replaces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orbx {

// The overwrite choice of the [SFX] settings that the converter writes into
// the header's flags (the stub reads them back into a type of its own).
enum class SfxOverwriteMode { Confirm, Always, Never };

struct SfxOptions {
    bool askCmdLine = false;
    bool askFiles = false;
    bool hideOverwriteBox = false;
    bool checkSize = true;
    bool autoRun = false;
    bool noSuccessMsg = false;
};

std::uint8_t SfxFlags(const SfxOptions& options, SfxOverwriteMode mode);

// 12 + the four text lengths, rounded up to a multiple of 4.
std::size_t SfxHeaderLength(std::string_view caption, std::string_view defaultDir, std::string_view commandLine,
                            std::string_view message);

// The header bytes (see zip/header_layout.h). Each text must be shorter
// than 256 bytes.
std::vector<std::byte> BuildSfxHeader(std::string_view caption, std::string_view defaultDir,
                                      std::string_view commandLine, std::string_view message, std::uint8_t flags);

inline constexpr std::size_t kIconImageSize = 744;
inline constexpr std::size_t kIconFileSize = 766;  // directory 6 + entry 16 + image
inline constexpr std::size_t kIconImageOffset = 22;

// The file position of the 744-byte image of icon 1 in a program file
// (32-bit or 64-bit), or nothing when the bytes are not such a program or
// hold no such image.
std::optional<std::uint64_t> FindStubIconImage(std::span<const std::byte> stub);

}  // namespace orbx
