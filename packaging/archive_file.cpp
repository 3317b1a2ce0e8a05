#include "packaging/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "common/zip_records.h"


namespace orbx {

namespace fs = std::filesystem;

std::optional<std::uint64_t> ArchivePrefixLength(const fs::path& path) {
    File f = File::OpenForReading(path);
    const auto length = f.isOpen() ? f.size() : std::nullopt;
    if (!length) return std::nullopt;
    std::vector<std::byte> tail(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kEndRecordSearchSpan)));
    if (!f.readAt(*length - tail.size(), tail)) return std::nullopt;
    const auto where = FindEndRecord(tail, *length);
    if (!where) return std::nullopt;
    if (where->record.entryCount == 0) return where->record.directoryOffset;

    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t at = where->record.directoryOffset;
    std::byte record[kDirectoryRecordSize];
    for (unsigned i = 0; i < where->record.entryCount; ++i) {
        if (!f.readAt(at, record)) return std::nullopt;
        const auto entry = ReadDirectoryRecord(record);
        if (!entry) return std::nullopt;
        lowest = std::min<std::uint64_t>(lowest, entry->localHeaderOffset);
        at += kDirectoryRecordSize + entry->nameLength + entry->extraLength + entry->commentLength;
    }
    return lowest;
}

namespace {

// A read/write libzip source over one file whose first `prefix` bytes are
// carried into every rewrite.
struct PrefixedFile {
    fs::path path;
    std::uint64_t prefix = 0;
    File reading;
    std::unique_ptr<ReplacingFile> writing;
    zip_error_t error{};

    ~PrefixedFile() { zip_error_fini(&error); }

    zip_int64_t failWith(int zipError, int systemError = errno) {
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    zip_int64_t beginWrite() {
        writing = std::make_unique<ReplacingFile>(path);
        if (!writing->isOpen()) return failWith(ZIP_ER_TMPOPEN);
        File in = File::OpenForReading(path);
        if (!in.isOpen()) return failWith(ZIP_ER_OPEN, in.error());
        std::vector<std::byte> buffer(64 * 1024);
        for (std::uint64_t left = prefix; left > 0;) {
            const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
            const auto n = in.read(piece);
            if (!n || *n == 0) return failWith(ZIP_ER_WRITE, in.error());
            if (!writing->file().write(piece.first(*n))) return failWith(ZIP_ER_WRITE, writing->file().error());
            left -= *n;
        }
        return 0;
    }

    zip_int64_t commitWrite() {
        writing->takePermissionsOf(path);  // a file we may not chmod is still written
        if (!writing->commit()) {
            writing.reset();
            return failWith(ZIP_ER_RENAME);
        }
        writing.reset();
        return 0;
    }

    zip_int64_t seek(File& file, void* data, zip_uint64_t length) {
        const auto current = file.tell();
        const auto size = file.size();
        if (!current || !size) return failWith(ZIP_ER_SEEK, file.error());
        const zip_int64_t target = zip_source_seek_compute_offset(*current, *size, data, length, &error);
        if (target < 0) return -1;
        if (!file.seek(static_cast<std::uint64_t>(target))) return failWith(ZIP_ER_SEEK, file.error());
        return 0;
    }

    zip_int64_t tell(File& file) {
        const auto at = file.tell();
        return at ? static_cast<zip_int64_t>(*at) : failWith(ZIP_ER_TELL, file.error());
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            reading = File::OpenForReading(path);
            return reading.isOpen() ? 0 : failWith(ZIP_ER_OPEN, reading.error());
        case ZIP_SOURCE_READ: {
            const auto n = reading.read({static_cast<std::byte*>(data), static_cast<std::size_t>(length)});
            return n ? static_cast<zip_int64_t>(*n) : failWith(ZIP_ER_READ, reading.error());
        }
        case ZIP_SOURCE_CLOSE:
            reading.close();
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(reading, data, length);
        case ZIP_SOURCE_TELL:
            return tell(reading);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            if (!st) return -1;
            std::error_code sizeError;
            const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
            const auto changed = ModificationTime(path);
            if (sizeError || !changed) return failWith(ZIP_ER_READ);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = static_cast<zip_uint64_t>(size);
            st->mtime = *changed;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return writing->file().write({static_cast<const std::byte*>(data), static_cast<std::size_t>(length)})
                       ? static_cast<zip_int64_t>(length)
                       : failWith(ZIP_ER_WRITE, writing->file().error());
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(writing->file(), data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return tell(writing->file());
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            writing.reset();
            return 0;
        case ZIP_SOURCE_REMOVE:
        {
            std::error_code removeError;
            return std::filesystem::remove(path, removeError) ? 0 : failWith(ZIP_ER_REMOVE);
        }
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<PrefixedFile*>(self)->handle(data, length, command);
    }
};

// A libzip source for an archive file that does not exist yet: libzip
// writes it under its own name, at once, instead of under a temporary name
// that it renames at the end. Meant for a folder nobody else can enter,
// where no name needs guarding and a half-written file is thrown away with
// the folder.
struct NewFile {
    fs::path path;
    File reading;
    File writing;
    zip_error_t error{};

    ~NewFile() { zip_error_fini(&error); }

    zip_int64_t failWith(int zipError, int systemError = errno) {
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    zip_int64_t seek(File& file, void* data, zip_uint64_t length) {
        const auto current = file.tell();
        const auto size = file.size();
        if (!current || !size) return failWith(ZIP_ER_SEEK, file.error());
        const zip_int64_t target = zip_source_seek_compute_offset(*current, *size, data, length, &error);
        if (target < 0) return -1;
        if (!file.seek(static_cast<std::uint64_t>(target))) return failWith(ZIP_ER_SEEK, file.error());
        return 0;
    }

    zip_int64_t tell(File& file) {
        const auto at = file.tell();
        return at ? static_cast<zip_int64_t>(*at) : failWith(ZIP_ER_TELL, file.error());
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            reading = File::OpenForReading(path);
            return reading.isOpen() ? 0 : failWith(ZIP_ER_OPEN, reading.error());
        case ZIP_SOURCE_READ: {
            const auto n = reading.read({static_cast<std::byte*>(data), static_cast<std::size_t>(length)});
            return n ? static_cast<zip_int64_t>(*n) : failWith(ZIP_ER_READ, reading.error());
        }
        case ZIP_SOURCE_CLOSE:
            reading.close();
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(reading, data, length);
        case ZIP_SOURCE_TELL:
            return tell(reading);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            if (!st) return -1;
            // Not there yet (a read error): libzip starts a new archive.
            std::error_code statError;
            const auto status = std::filesystem::symlink_status(path, statError);
            const std::uintmax_t size = std::filesystem::is_regular_file(status)
                                            ? std::filesystem::file_size(path, statError) : 0;
            const auto changed = ModificationTime(path);
            if (statError || !std::filesystem::exists(status) || !changed) return failWith(ZIP_ER_READ);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = static_cast<zip_uint64_t>(size);
            st->mtime = *changed;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_BEGIN_WRITE:
            // The mode libzip gives a new archive: 0666 less the umask.
            writing = File::CreateNew(path, 0666);
            return writing.isOpen() ? 0 : failWith(ZIP_ER_OPEN);
        case ZIP_SOURCE_WRITE:
            return writing.write({static_cast<const std::byte*>(data), static_cast<std::size_t>(length)})
                       ? static_cast<zip_int64_t>(length)
                       : failWith(ZIP_ER_WRITE, writing.error());
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(writing, data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return tell(writing);
        case ZIP_SOURCE_COMMIT_WRITE:
            return writing.close() ? 0 : failWith(ZIP_ER_WRITE, writing.error());
        case ZIP_SOURCE_ROLLBACK_WRITE:
        {
            writing.close();
            std::error_code removeError;
            std::filesystem::remove(path, removeError);
            return 0;
        }
        case ZIP_SOURCE_REMOVE:
        {
            std::error_code removeError;
            std::filesystem::remove(path, removeError);
            return removeError ? failWith(ZIP_ER_REMOVE) : 0;
        }
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<NewFile*>(self)->handle(data, length, command);
    }
};

template <typename State>
zip_t* OpenThrough(State* state, int flags, zip_error_t* error) {
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function_create(&State::Callback, state, error);
    if (!source) {
        delete state;
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, error);
    if (!archive) zip_source_free(source);  // frees state through ZIP_SOURCE_FREE
    return archive;
}

}  // namespace

zip_t* OpenArchiveForAdding(const fs::path& path, zip_error_t* error) {
    std::optional<std::uint64_t> prefix;
    if (IsRegularFile(path)) prefix = ArchivePrefixLength(path);
    if (prefix && *prefix > 0) {
        auto* state = new PrefixedFile;
        state->path = path;
        state->prefix = *prefix;
        return OpenThrough(state, 0, error);
    }
    int code = 0;
    zip_t* archive = zip_open(BytesOfPath(path).c_str(), ZIP_CREATE, &code);
    if (!archive) zip_error_init_with_code(error, code);
    return archive;
}

zip_t* OpenNewArchiveInPrivateFolder(const fs::path& path, zip_error_t* error) {
    if (IsRegularFile(path)) return OpenArchiveForAdding(path, error);
    auto* state = new NewFile;
    state->path = path;
    return OpenThrough(state, ZIP_CREATE, error);
}

}  // namespace orbx
