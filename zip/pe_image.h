#pragma once
// The headers of a Windows program file (32-bit and 64-bit alike), read
// once here for everyone who needs them: the stub, to know where its own
// bytes end and the data appended behind it begins, and the packer, to
// find the stub's icon image that a chosen icon replaces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace orbx::zip {

struct PeSection {
    std::string name;  // up to 8 bytes, without the padding
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPosition = 0;
};

struct PeDirectory {
    std::uint32_t address = 0;  // an RVA, except for the certificate table's file offset
    std::uint32_t size = 0;
};

// What the file positions of a program file follow from.
struct PeHeaders {
    bool plus = false;  // PE32+ (64-bit)
    std::uint64_t sizeOfHeaders = 0;
    std::uint64_t symbolTable = 0;
    std::uint64_t symbolCount = 0;
    std::vector<PeDirectory> directories;  // as many as the optional header holds
    std::vector<PeSection> sections;

    // The file position of an RVA inside the raw data of one section.
    std::optional<std::uint64_t> FilePosition(std::uint64_t address) const;
};

struct PeHeadersResult {
    std::optional<PeHeaders> headers;
    std::string error;
};

// The DOS stub's pointer, the COFF header, the optional header's file
// positions and data directories, and the section table.
PeHeadersResult ReadPeHeaders(ByteSource& file);

struct ImageLengthResult {
    std::optional<std::uint64_t> length;
    std::string error;
};

// The end of the furthest of: the headers, every section's raw data, the
// certificate table and a COFF symbol table with its string table.
ImageLengthResult ImageLength(ByteSource& file);
ImageLengthResult ImageLength(std::span<const std::byte> file);

// The file position of the data of icon image 1 (resource type 3, ID 1,
// any language) of exactly imageSize bytes, found through the resource
// directory; nothing when the file is no program or holds no such image.
std::optional<std::uint64_t> FindIconImage(std::span<const std::byte> file, std::uint32_t imageSize);

}  // namespace orbx::zip
