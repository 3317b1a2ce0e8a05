/*
 * Lays out the header that ConvertToSfx writes between stub and archive: SfxFlags packs the
 * options into one byte, and BuildSfxHeader sizes its buffer with SfxHeaderLength before filling
 * it in. The icon lookup is separate and works on the stub's bytes.
 */
#include "packaging/sfx_format.h"

#include <string>

#include "common/byte_reader.h"
#include "zip/header_layout.h"
#include "zip/pe_image.h"

namespace orbx {

std::uint8_t SfxFlags(const SfxOptions& options, SfxOverwriteMode mode) {
    std::uint8_t flags = 0;
    if (options.askCmdLine) flags |= zip::kFlagAskCommandLine;
    if (options.askFiles) flags |= zip::kFlagAskFiles;
    if (options.hideOverwriteBox) flags |= zip::kFlagHideOverwriteBox;
    // Confirm sets neither overwrite bit, so it is stored as the absence of both.
    if (mode == SfxOverwriteMode::Always) flags |= zip::kFlagOverwriteAlways;
    if (mode == SfxOverwriteMode::Never) flags |= zip::kFlagOverwriteNever;
    // Inverted: the bit is set when the size check is turned off.
    if (!options.checkSize) flags |= zip::kFlagNoCheckSize;
    if (options.autoRun) flags |= zip::kFlagAutoRun;
    if (options.noSuccessMsg) flags |= zip::kFlagNoSuccessMessage;
    return flags;
}

std::size_t SfxHeaderLength(std::string_view caption, std::string_view defaultDir, std::string_view commandLine,
                            std::string_view message) {
    const std::size_t raw = zip::kHeaderFixedLength + caption.size() + defaultDir.size() + commandLine.size() + message.size();
    // Rounds up to a multiple of 4: an 18-byte caption alone gives 12 + 18 = 30, stored as 32.
    return (raw + 3) / 4 * 4;
}

std::vector<std::byte> BuildSfxHeader(std::string_view caption, std::string_view defaultDir,
                                      std::string_view commandLine, std::string_view message, std::uint8_t flags) {
    const std::size_t length = SfxHeaderLength(caption, defaultDir, commandLine, message);
    // Zero-filled, so the padding after the last text needs no write of its own.
    std::vector<std::byte> header(length, std::byte{0});
    for (std::size_t i = 0; i < zip::kHeaderSignature.size(); ++i)
        header[i] = std::byte(static_cast<unsigned char>(zip::kHeaderSignature[i]));
    header[zip::kHeaderFlagsOffset] = std::byte{flags};
    header[zip::kHeaderFixedBytesOffset] = std::byte{0};
    header[zip::kHeaderFixedBytesOffset + 1] = std::byte{1};
    // Four texts of 255 bytes give 1032, well within 16 bits.
    PutU16(header.data() + zip::kHeaderLengthOffset, static_cast<std::uint16_t>(length));
    std::size_t at = zip::kHeaderTextsOffset;
    for (std::string_view text : {caption, defaultDir, commandLine, message}) {
        // One count byte precedes each text and there is no terminator, hence the 255-byte limit;
        // a 256-byte text would be counted as 0.
        header[at++] = std::byte(static_cast<std::uint8_t>(text.size()));
        for (char c : text) header[at++] = std::byte(static_cast<unsigned char>(c));
    }
    return header;
}

std::optional<std::uint64_t> FindStubIconImage(std::span<const std::byte> stub) {
    return zip::FindIconImage(stub, kIconImageSize);
}

}  // namespace orbx
