#include "sfx/core/pe_image.h"

#include <algorithm>


namespace orbx::sfx {
namespace {

constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSymbolSize = 18;

ImageLengthResult Fail(const char* why) {
    ImageLengthResult r;
    r.error = why;
    return r;
}

}  // namespace

ImageLengthResult ImageLength(ByteSource& file) {
    SourceCursor in(file);
    if (in.text(2) != "MZ") return Fail("not a program file (no MZ header)");
    in.seek(0x3C);
    const std::uint64_t pe = in.u32();
    in.seek(pe);
    if (!in.ok() || in.text(4) != std::string_view("PE\0\0", 4)) return Fail("not a program file (no PE header)");

    // COFF file header
    in.skip(2);  // machine
    const std::uint16_t sectionCount = in.u16();
    in.skip(4);  // time stamp
    const std::uint64_t symbolTable = in.u32();
    const std::uint64_t symbolCount = in.u32();
    const std::uint16_t optionalSize = in.u16();
    in.skip(2);  // characteristics
    const std::uint64_t optionalStart = in.offset();

    // Optional header: only the fields that give file positions.
    const std::uint16_t magic = in.u16();
    if (!in.ok() || (magic != kMagicPe32 && magic != kMagicPe32Plus))
        return Fail("not a program file (unknown optional header)");
    const bool plus = magic == kMagicPe32Plus;
    in.seek(optionalStart + 60);
    std::uint64_t end = in.u32();  // SizeOfHeaders
    in.seek(optionalStart + (plus ? 108 : 92));
    const std::uint32_t directoryCount = in.u32();
    const std::uint64_t directories = optionalStart + (plus ? 112 : 96);
    if (directoryCount > kCertificateDirectory && directories + 8 * (kCertificateDirectory + 1) <= optionalStart + optionalSize) {
        // The certificate table's "address" is a file offset, not an RVA,
        // and a signed program carries it behind its last section.
        in.seek(directories + 8 * kCertificateDirectory);
        const std::uint64_t certOffset = in.u32();
        const std::uint64_t certSize = in.u32();
        if (certSize != 0) end = std::max(end, certOffset + certSize);
    }
    if (!in.ok()) return Fail("the program's headers are truncated");

    in.seek(optionalStart + optionalSize);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        in.skip(16);
        const std::uint64_t rawSize = in.u32();
        const std::uint64_t rawPointer = in.u32();
        in.skip(kSectionHeaderSize - 24);
        if (rawSize != 0) end = std::max(end, rawPointer + rawSize);
    }
    if (!in.ok()) return Fail("the program's section table is truncated");

    if (symbolTable != 0) {
        std::uint64_t strings = symbolTable + symbolCount * kSymbolSize;
        in.seek(strings);
        const std::uint32_t stringsSize = in.u32();
        if (!in.ok()) return Fail("the program's symbol table is truncated");
        end = std::max(end, strings + std::max<std::uint32_t>(stringsSize, 4));
    }

    if (end > file.size()) return Fail("the program file is shorter than its headers say");
    ImageLengthResult r;
    r.length = end;
    return r;
}

ImageLengthResult ImageLength(std::span<const std::byte> file) {
    SpanSource source(file);
    return ImageLength(source);
}

}  // namespace orbx::sfx
