#include "zip/sfx_header.h"

#include "common/byte_reader.h"

namespace orbx::zip {

ExtractOverwrite SfxHeader::overwrite() const {
    // Both bits set is not something the converter writes; keeping existing
    // files is the choice that loses nothing.
    if (flags & kFlagOverwriteNever) return ExtractOverwrite::Never;
    if (flags & kFlagOverwriteAlways) return ExtractOverwrite::Always;
    return ExtractOverwrite::Confirm;
}

InstallerMessageKind SfxHeader::messageKind() const {
    if (message.empty()) return InstallerMessageKind::None;
    if (message[0] == '\x01') return InstallerMessageKind::OkCancel;
    if (message[0] == '\x02') return InstallerMessageKind::YesNo;
    return InstallerMessageKind::Ok;
}

std::string_view SfxHeader::messageText() const {
    std::string_view text = message;
    InstallerMessageKind kind = messageKind();
    if (kind == InstallerMessageKind::OkCancel || kind == InstallerMessageKind::YesNo) text.remove_prefix(1);
    return text;
}

HeaderResult ParseSfxHeader(ByteSource& file, std::uint64_t offset) {
    HeaderResult result;
    SourceCursor in(file);
    in.seek(offset);
    std::string_view signature = in.text(kHeaderSignature.size());
    if (!in.ok() || signature != kHeaderSignature) {
        result.error = "no self-extracting header follows the program";
        return result;
    }
    SfxHeader header;
    header.flags = in.u8();
    in.seek(offset + kHeaderLengthOffset);  // past two fixed bytes whose values carry no meaning for us
    std::uint16_t length = in.u16();
    if (!in.ok() || length < kHeaderFixedLength || length > file.size() - offset) {
        result.error = "the self-extracting header is truncated";
        return result;
    }
    // The texts must lie inside the header's own length, not just the file.
    ByteReader texts(file.View(offset, length));
    texts.seek(kHeaderTextsOffset);
    for (std::string* text : {&header.caption, &header.defaultDir, &header.commandLine, &header.message}) {
        std::uint8_t n = texts.u8();
        *text = std::string(texts.text(n));
    }
    if (!texts.ok()) {
        result.error = "the self-extracting header's texts run past its end";
        return result;
    }
    result.header = std::move(header);
    result.length = length;
    return result;
}

HeaderResult ParseSfxHeader(std::span<const std::byte> file, std::uint64_t offset) {
    SpanSource source(file);
    return ParseSfxHeader(source, offset);
}

}  // namespace orbx::zip
