#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/map_readers.h"
#include "common/byte_reader.h"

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

// Where the map's bytes come from: a file read range by range, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly count bytes at offset into out; false when they are not
    // all there.
    virtual bool readAt(std::uint64_t offset, std::size_t count, std::byte* out) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool readAt(std::uint64_t offset, std::size_t count, std::byte* out) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        if (count) std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::span<const std::byte> bytes_;
};

// Positioned reads straight from the descriptor: the reader needs only the
// header and two lumps of a file that may be megabytes long.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_size > 0) size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileSource() override { close(); }
    bool opened() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::size_t count, std::byte* out) override {
        if (offset > size_ || count > size_ - offset) return false;
        while (count > 0) {
            const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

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
        resources.textures.add(std::string_view(texture, length + 4));
    }
}

void ExamineEntityText(std::string_view text, MapResourceSet& resources) {
    // Only lines ended by LF are examined; bytes after the last LF are not.
    const std::size_t lastLf = text.rfind('\n');
    if (lastLf == std::string_view::npos) return;
    ExamineKeyLines(text.substr(0, lastLf), resources);
}

CompiledMapStatus ParseFrom(ByteSource& source, MapResourceSet& resources) {
    resources.clear();
    std::byte header[kHeaderSize];
    if (source.size() >= 4 && source.readAt(0, 4, header) && std::memcmp(header, "IBSP", 4) != 0)
        return CompiledMapStatus::InvalidMagic;
    if (!source.readAt(0, kHeaderSize, header)) return CompiledMapStatus::IoError;

    // Textures: whole 76-byte records only. A lump that reaches past the end
    // of the file gives the records that are there, then a read failure.
    const Lump textures = ReadLump(header, kTextureInfoLump);
    const std::uint64_t recordBytes = std::uint64_t{textures.length} / kTextureInfoSize * kTextureInfoSize;
    if (recordBytes > 0) {
        if (textures.offset < 0) return CompiledMapStatus::IoError;
        const std::uint64_t offset = static_cast<std::uint32_t>(textures.offset);
        const std::uint64_t available = offset < source.size() ? source.size() - offset : 0;
        const std::uint64_t readable = std::min(recordBytes, available / kTextureInfoSize * kTextureInfoSize);
        const auto size = static_cast<std::size_t>(readable);
        std::unique_ptr<std::byte[]> records(new std::byte[size]);
        if (!source.readAt(offset, size, records.get())) return CompiledMapStatus::IoError;
        AddTextureNames({records.get(), size}, resources);
        if (readable < recordBytes) return CompiledMapStatus::IoError;
    } else if (textures.offset < 0) {
        return CompiledMapStatus::IoError;
    }

    // Entity text, read in one piece; a length the file cannot hold is a
    // read failure, so nothing beyond the file is ever allocated.
    const Lump entities = ReadLump(header, kEntitiesLump);
    const auto entityLength = static_cast<std::int32_t>(entities.length);
    if (entities.offset < 0 || entityLength < 0) return CompiledMapStatus::IoError;
    const std::uint64_t offset = static_cast<std::uint32_t>(entities.offset);
    const std::uint64_t length = static_cast<std::uint32_t>(entityLength);
    if (offset > source.size() || length > source.size() - offset) return CompiledMapStatus::IoError;
    const auto size = static_cast<std::size_t>(length);
    std::unique_ptr<char[]> text(new char[size]);
    if (!source.readAt(offset, size, reinterpret_cast<std::byte*>(text.get()))) return CompiledMapStatus::IoError;
    ExamineEntityText({text.get(), size}, resources);
    return CompiledMapStatus::Ok;
}

}  // namespace

CompiledMapStatus ParseCompiledMap(std::span<const std::byte> file, MapResourceSet& resources) {
    MemorySource source(file);
    return ParseFrom(source, resources);
}

void ReadCompiledMap(const std::filesystem::path& path, MapResourceSet& resources, MessageSink& messages) {
    FileSource source(path);
    if (!source.opened()) {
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
