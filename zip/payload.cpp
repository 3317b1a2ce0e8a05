#include "zip/payload.h"

#include "zip/pe_image.h"

namespace orbx::zip {

PayloadResult ReadPayload(ByteSource& file) {
    PayloadResult r;
    ImageLengthResult image = ImageLength(file);
    if (!image.length) {
        r.error = image.error;
        return r;
    }
    HeaderResult header = ParseSfxHeader(file, *image.length);
    if (!header.header) {
        r.error = header.error;
        return r;
    }
    ArchiveResult archive = ReadZipArchive(file, *image.length + header.length);
    if (!archive.archive) {
        r.error = archive.error;
        r.unsupported = archive.unsupported;
        return r;
    }
    Payload p;
    p.stubLength = *image.length;
    p.headerLength = header.length;
    p.header = std::move(*header.header);
    p.archive = std::move(*archive.archive);
    r.payload = std::move(p);
    return r;
}

PayloadResult ReadPayload(std::span<const std::byte> file) {
    SpanSource source(file);
    return ReadPayload(source);
}

}  // namespace orbx::zip
