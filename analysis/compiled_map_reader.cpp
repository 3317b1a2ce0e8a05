#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/map_readers.h"
#include "common/byte_reader.h"
#include "common/file.h"

namespace orbx {

namespace {

constexpr std::size_t kHeaderSize = 160;
constexpr std::size_t kEntitiesLump = 0;
constexpr std::size_t kTextureInfoLump = 5;
constexpr std::size_t kTextureInfoSize = 76;
constexpr std::size_t kTextureNameOffset = 40;
constexpr std::size_t kTextureNameSize = 32;

struct Lump {
    std::int32_t offset;
    std::uint32_t length;
};

Lump ReadLump(std::span<const std::byte> header, std::size_t index) {
    ByteReader reader(header);
    reader.seek(8 + index * 8);
    Lump lump;
    lump.offset = reader.i32();
    lump.length = reader.u32();
    return lump;
}

// Remembers which texture names a map has given already, byte for byte.
// Faces share a few textures, so most records repeat an earlier name, and a
// repeat changes nothing in the sorted list.
class SeenNames {
public:
    explicit SeenNames(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        slots_.assign(capacity, {});
    }
    // True the first time a name is offered.
    bool insert(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].data() == nullptr) {
                slots_[i] = name;
                return true;
            }
            if (slots_[i] == name) return false;
        }
    }

private:
    std::vector<std::string_view> slots_;
};

void AddTextureNames(std::span<const std::byte> records, MapResourceSet& resources) {
    SeenNames seen(records.size() / kTextureInfoSize);
    char texture[kTextureNameSize + 4];
    for (std::size_t at = 0; at + kTextureInfoSize <= records.size(); at += kTextureInfoSize) {
        const char* name = reinterpret_cast<const char*>(records.data() + at + kTextureNameOffset);
        const std::size_t length = strnlen(name, kTextureNameSize);
        if (!seen.insert({name, length})) continue;
        std::memcpy(texture, name, length);
        std::memcpy(texture + length, ".tga", 4);
        const std::string_view file(texture, length + 4);
        if (resources.textures.add(file) && resources.places.wanted)
            resources.places.note(resources.places.textures, file,
                                  "texture information record " + std::to_string(at / kTextureInfoSize));
    }
}

void ExamineEntityText(std::span<const std::byte> bytes, MapResourceSet& resources) {
    resources.places.linePrefix = "entity text line ";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only lines ended by LF are examined; bytes after the last LF are not.
    const std::size_t lastLf = text.rfind('\n');
    if (lastLf == std::string_view::npos) return;
    ExamineKeyLines(text.substr(0, lastLf), resources);
}

// The lumps the scan reads, in their order. Whole records only. A lump
// whose records may come in part gives the records the file holds, then a
// read failure; any other is read in one piece or not at all, so nothing
// beyond the file is ever allocated. A negative offset is a read failure.
struct LumpUse {
    std::size_t index;
    std::size_t recordSize;
    bool inPart;
    void (*use)(std::span<const std::byte> records, MapResourceSet& resources);
};

constexpr LumpUse kLumpsRead[] = {
    {kTextureInfoLump, kTextureInfoSize, true, AddTextureNames},
    {kEntitiesLump, 1, false, ExamineEntityText},
};

CompiledMapStatus ParseFrom(ByteSource& source, MapResourceSet& resources) {
    resources.clear();
    std::byte header[kHeaderSize];
    if (source.size() >= 4 && source.CopyOut(0, std::span(header, 4)) && std::memcmp(header, "IBSP", 4) != 0)
        return CompiledMapStatus::InvalidMagic;
    if (!source.CopyOut(0, header)) return CompiledMapStatus::IoError;

    for (const LumpUse& lump : kLumpsRead) {
        const Lump where = ReadLump(header, lump.index);
        if (where.offset < 0) return CompiledMapStatus::IoError;
        const std::uint64_t offset = static_cast<std::uint32_t>(where.offset);
        const std::uint64_t wanted = std::uint64_t{where.length} / lump.recordSize * lump.recordSize;
        const std::uint64_t available = offset < source.size() ? source.size() - offset : 0;
        const std::uint64_t readable = std::min(wanted, available / lump.recordSize * lump.recordSize);
        // A length past the header's signed field counts as one the file
        // cannot hold.
        if (!lump.inPart && (offset > source.size() || readable < wanted || where.length > INT32_MAX))
            return CompiledMapStatus::IoError;
        if (readable > 0) {
            const auto size = static_cast<std::size_t>(readable);
            std::unique_ptr<std::byte[]> bytes(new std::byte[size]);
            if (!source.CopyOut(offset, {bytes.get(), size})) return CompiledMapStatus::IoError;
            lump.use({bytes.get(), size}, resources);
        }
        if (readable < wanted) return CompiledMapStatus::IoError;
    }
    return CompiledMapStatus::Ok;
}

}  // namespace

CompiledMapStatus ParseCompiledMap(std::span<const std::byte> file, MapResourceSet& resources) {
    SpanSource source(file);
    return ParseFrom(source, resources);
}

void ReadCompiledMap(const std::filesystem::path& path, MapResourceSet& resources, MessageSink& messages) {
    // Positioned reads straight into the parser's memory: it needs only the
    // header and two lumps of a file that may be megabytes long.
    FileSource source(path);
    if (!source.isOpen()) {
        messages.showMessage(MessageKind::Error, kFileIoErrorMessage, path.string());
        return;
    }
    const CompiledMapStatus status = ParseFrom(source, resources);
    const bool closed = source.close();
    if (status == CompiledMapStatus::InvalidMagic)
        messages.showMessage(MessageKind::Error, kInvalidBspMessage, path.string());
    else if (status == CompiledMapStatus::IoError || !closed)
        messages.showMessage(MessageKind::Error, kFileIoErrorMessage, path.string());
}

}  // namespace orbx
