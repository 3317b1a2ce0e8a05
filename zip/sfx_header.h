#pragma once
// Reads the record that the converter writes between the stub and the
// archive (see header_layout.h). The texts are shown as
// UTF-8 when they are valid UTF-8 (the settings file on Linux holds UTF-8),
// else in the system's 8-bit code page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "zip/header_layout.h"

namespace orbx::zip {

enum class ExtractOverwrite { Confirm, Always, Never };
enum class InstallerMessageKind { None, Ok, OkCancel, YesNo };

struct SfxHeader {
    std::uint8_t flags = 0;
    std::string caption;
    std::string defaultDir;
    std::string commandLine;
    // As stored: a leading byte 1 or 2 chooses the buttons (see messageKind).
    std::string message;

    ExtractOverwrite overwrite() const;
    InstallerMessageKind messageKind() const;
    // The message without its leading button byte.
    std::string_view messageText() const;
};

struct HeaderResult {
    std::optional<SfxHeader> header;
    std::uint16_t length = 0;  // H, the bytes the header occupies in the file
    std::string error;
};

// Reads the header that starts at offset in file.
HeaderResult ParseSfxHeader(ByteSource& file, std::uint64_t offset);
HeaderResult ParseSfxHeader(std::span<const std::byte> file, std::uint64_t offset);

}  // namespace orbx::zip
