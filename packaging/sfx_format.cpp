/*
 * Turns self-extracting settings into the bytes that stand between stub and archive.
 * SfxWriter::run checks the text lengths first, then passes the flag byte from SfxFlags to
 * BuildSfxHeader, which sizes its buffer with SfxHeaderLength. The icon search needs only the
 * stub's bytes.
 */
#include "packaging/sfx_format.h"

#include <string>

#include "common/byte_reader.h"
#include "sfx/core/header_layout.h"
#include "sfx/core/pe_image.h"

namespace orbx {

// Confirm sets neither overwrite bit and the size check is stored inverted, so default options
// with Confirm give 0.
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
    // An 18-byte caption alone gives 12 + 18 = 30, which becomes 33 / 4 * 4 = 32.
    return (raw + 3) / 4 * 4;
}

std::vector<std::byte> BuildSfxHeader(std::string_view caption, std::string_view defaultDir,
                                      std::string_view commandLine, std::string_view message, std::uint8_t flags) {
    const std::size_t length = SfxHeaderLength(caption, defaultDir, commandLine, message);
    // The zero fill also supplies the padding after the last text.
    std::vector<std::byte> header(length, std::byte{0});
    for (std::size_t i = 0; i < sfx::kHeaderSignature.size(); ++i)
        header[i] = std::byte(static_cast<unsigned char>(sfx::kHeaderSignature[i]));
    header[sfx::kHeaderFlagsOffset] = std::byte{flags};
    header[sfx::kHeaderFixedBytesOffset] = std::byte{0};
    header[sfx::kHeaderFixedBytesOffset + 1] = std::byte{1};
    // Four texts of 255 bytes give 1032, well within 16 bits.
    PutU16(header.data() + sfx::kHeaderLengthOffset, static_cast<std::uint16_t>(length));
    std::size_t at = sfx::kHeaderTextsOffset;
    for (std::string_view text : {caption, defaultDir, commandLine, message}) {
        // The length takes one byte, so 256 would wrap to 0. No terminator follows the text; the
        // next length byte comes right behind it.
        header[at++] = std::byte(static_cast<std::uint8_t>(text.size()));
        for (char c : text) header[at++] = std::byte(static_cast<unsigned char>(c));
    }
    return header;
}

std::optional<std::uint64_t> FindStubIconImage(std::span<const std::byte> stub) {
    return sfx::FindIconImage(stub, kIconImageSize);
}

}  // namespace orbx
