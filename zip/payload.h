#pragma once
// Everything the stub carries behind its own bytes: the self-extracting
// header at the end of the program image and the archive after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zip/sfx_header.h"
#include "zip/zip_reader.h"

namespace orbx::zip {

struct Payload {
    std::uint64_t stubLength = 0;   // S
    std::uint16_t headerLength = 0; // H
    SfxHeader header;
    ZipArchive archive;
};

struct PayloadResult {
    std::optional<Payload> payload;
    std::string error;
    bool unsupported = false;  // a valid archive of a kind the stub does not extract
};

// file is the whole self-extracting program, as read from disk.
PayloadResult ReadPayload(ByteSource& file);
PayloadResult ReadPayload(std::span<const std::byte> file);

}  // namespace orbx::zip
