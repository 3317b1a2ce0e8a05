#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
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
// repeat changes nothing in the sorted list. It grows with the names it
// holds, never with what the file claims to hold.
class SeenNames {
public:
    // True the first time a name is offered.
    bool insert(std::string_view name) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = Hash(name) & (slots_.size() - 1);
        for (; slots_[i].data() != nullptr; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i] == name) return false;
        slots_[i] = names_.emplace_back(name);
        ++count_;
        return true;
    }

private:
    static std::uint64_t Hash(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }
    void grow() {
        std::vector<std::string_view> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), {});
        for (const std::string_view name : old) {
            if (name.data() == nullptr) continue;
            std::size_t i = Hash(name) & (slots_.size() - 1);
            while (slots_[i].data() != nullptr) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = name;
        }
    }
    std::deque<std::string> names_;  // a deque never moves what it holds
    std::vector<std::string_view> slots_;
    std::size_t count_ = 0;
};

struct Reading {
    MapResourceSet& resources;
    SeenNames seen;
    std::size_t recordsBefore = 0;  // texture records in the pieces before this one
};

void AddTextureNames(std::span<const std::byte> records, Reading& reading) {
    char texture[kTextureNameSize + 4];
    for (std::size_t at = 0; at + kTextureInfoSize <= records.size(); at += kTextureInfoSize) {
        const char* name = reinterpret_cast<const char*>(records.data() + at + kTextureNameOffset);
        const std::size_t length = strnlen(name, kTextureNameSize);
        if (!reading.seen.insert({name, length})) continue;
        std::memcpy(texture, name, length);
        std::memcpy(texture + length, ".tga", 4);
        const std::string_view file(texture, length + 4);
        if (reading.resources.textures.add(file) && reading.resources.places.wanted)
            reading.resources.places.note(reading.resources.places.textures, file,
                                          "texture information record " +
                                              std::to_string(reading.recordsBefore + at / kTextureInfoSize));
    }
    reading.recordsBefore += records.size() / kTextureInfoSize;
}

void ExamineEntityText(std::span<const std::byte> bytes, Reading& reading) {
    MapResourceSet& resources = reading.resources;
    resources.places.linePrefix = "entity text line ";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only lines ended by LF are examined; bytes after the last LF are not.
    const std::size_t lastLf = text.rfind('\n');
    if (lastLf == std::string_view::npos) return;
    ExamineKeyLines(text.substr(0, lastLf), resources);
}

// The lumps the scan reads, in their order. Whole records only. A lump
// whose records may come in part is read in pieces of whole records and
// gives the records the file holds, then a read failure. Any other is read
// in one piece or not at all, and declined as a read failure when it is
// longer than the file holds or than its bound: no entity text of a real
// map comes near it, and a claim larger than memory would end the scan. So
// what is allocated is never more than the file holds, nor than the bound.
// A negative offset is a read failure.
struct LumpUse {
    std::size_t index;
    std::size_t recordSize;
    bool inPart;
    std::uint64_t largestPiece;
    void (*use)(std::span<const std::byte> records, Reading& reading);
};

constexpr std::uint64_t kLargestEntityText = 64ull << 20;
constexpr std::uint64_t kTexturePiece = 4096 * kTextureInfoSize;

constexpr LumpUse kLumpsRead[] = {
    {kTextureInfoLump, kTextureInfoSize, true, kTexturePiece, AddTextureNames},
    {kEntitiesLump, 1, false, kLargestEntityText, ExamineEntityText},
};

CompiledMapStatus ParseFrom(ByteSource& source, MapResourceSet& resources) {
    resources.clear();
    std::byte header[kHeaderSize];
    if (source.size() >= 4 && source.CopyOut(0, std::span(header, 4)) && std::memcmp(header, "IBSP", 4) != 0)
        return CompiledMapStatus::InvalidMagic;
    if (!source.CopyOut(0, header)) return CompiledMapStatus::IoError;

    Reading reading{resources, {}};
    std::vector<std::byte> bytes;
    for (const LumpUse& lump : kLumpsRead) {
        const Lump where = ReadLump(header, lump.index);
        if (where.offset < 0) return CompiledMapStatus::IoError;
        const std::uint64_t offset = static_cast<std::uint32_t>(where.offset);
        const std::uint64_t wanted = std::uint64_t{where.length} / lump.recordSize * lump.recordSize;
        const std::uint64_t available = offset < source.size() ? source.size() - offset : 0;
        const std::uint64_t readable = std::min(wanted, available / lump.recordSize * lump.recordSize);
        // A length past the header's signed field counts as one the file
        // cannot hold.
        if (!lump.inPart && (offset > source.size() || readable < wanted || where.length > INT32_MAX ||
                             wanted > lump.largestPiece))
            return CompiledMapStatus::IoError;
        for (std::uint64_t done = 0; done < readable;) {
            const auto piece = static_cast<std::size_t>(std::min(readable - done, lump.largestPiece));
            bytes.resize(piece);
            if (!source.CopyOut(offset + done, bytes)) return CompiledMapStatus::IoError;
            lump.use(bytes, reading);
            done += piece;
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
