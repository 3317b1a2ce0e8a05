/*
 * Opens zip archives for adding entries through libzip, choosing how the result reaches the disk.
 * An archive with foreign bytes in front is rewritten with those bytes kept, and a new archive in
 * a private folder is written straight under its final name; other cases go to libzip's own file
 * handling. For the first two, libzip sends commands to a callback, which serves reads itself and
 * passes writing steps to a subclass. A write runs from begin, through writes and seeks, to commit
 * or rollback. libzip owns the source object once it is created and has it deleted with its free
 * command.
 */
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
#include "zip/zip_reader.h"

namespace orbx {

namespace fs = std::filesystem;

// Counts the bytes in front of the archive that a rewrite has to carry along. No value means the
// file could not be opened or read as a zip, which differs from 0, an archive without such bytes.
std::optional<std::uint64_t> ArchivePrefixLength(const fs::path& path) {
    FileSource file(path);
    if (!file.isOpen()) return std::nullopt;
    const zip::ArchiveResult read = zip::ReadZipArchive(file, 0);
    if (!read.archive) return std::nullopt;
    // As the directory gives the offsets, before any data put in front of
    // an archive that did not move them.
    const zip::ZipArchive& archive = *read.archive;
    // With no entries there is no local header to measure from, so the start of the directory
    // marks the end of the prefix.
    if (archive.entries.empty()) return archive.end.record.directoryOffset;
    std::uint64_t lowest = UINT64_MAX;
    // Directory order need not be storage order, so every entry is looked at.
    for (const zip::ZipEntry& entry : archive.entries) lowest = std::min(lowest, entry.localOffset);
    // With a lowest offset of 5000 and unmovedFront 0 the prefix is 5000. If unmovedFront is 5000
    // as well, the result is 0 and OpenArchiveForAdding takes the plain libzip route.
    return lowest - archive.unmovedFront;
}

namespace {

// A read/write libzip source over one archive file. Reading is the same
// for every archive; how a rewrite is written differs, and each subclass
// says how.
class ArchiveSource {
public:
    explicit ArchiveSource(fs::path file) : path(std::move(file)) {}
    // Virtual because handle deletes the object through this base class; it also frees what libzip
    // stored in error.
    virtual ~ArchiveSource() { zip_error_fini(&error); }

    // libzip takes a plain function pointer, so the object travels as the user data and is cast
    // back here.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ArchiveSource*>(self)->handle(data, length, command);
    }

    // Holds the last failure until libzip fetches it with ZIP_SOURCE_ERROR. OpenThrough
    // initialises it before libzip can send a command.
    zip_error_t error{};

protected:
    // The default argument is evaluated at the call, so it picks up errno as the caller left it.
    // Call this before anything else that could change errno.
    zip_int64_t failWith(int zipError, int systemError = errno) {
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    // The file's size, or nothing (with error set) when libzip is to read
    // no archive there.
    virtual std::optional<std::uintmax_t> archiveSize() = 0;
    virtual zip_int64_t beginWrite() = 0;
    virtual File& written() = 0;
    virtual zip_int64_t commitWrite() = 0;
    virtual void rollbackWrite() = 0;
    virtual zip_int64_t removeFile() = 0;
    virtual zip_int64_t supported() = 0;

    const fs::path path;

private:
    // Serves both the reading and the writing handle. For a 1000-byte file, an offset of -22 from
    // the end becomes 978.
    zip_int64_t seek(File& file, void* data, zip_uint64_t length) {
        const auto current = file.tell();
        const auto size = file.size();
        if (!current || !size) return failWith(ZIP_ER_SEEK, file.error());
        const zip_int64_t target = zip_source_seek_compute_offset(*current, *size, data, length, &error);
        // The libzip helper has already set error for a target outside the file, so failWith would
        // only overwrite it.
        if (target < 0) return -1;
        if (!file.seek(static_cast<std::uint64_t>(target))) return failWith(ZIP_ER_SEEK, file.error());
        return 0;
    }

    zip_int64_t tell(File& file) {
        const auto at = file.tell();
        return at ? static_cast<zip_int64_t>(*at) : failWith(ZIP_ER_TELL, file.error());
    }

    zip_int64_t stat(void* data, zip_uint64_t length) {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st) return -1;
        const auto size = archiveSize();
        // The time is not looked up once the size is missing, so the errno recorded below still
        // comes from the size lookup.
        const auto changed = size ? ModificationTime(path) : std::nullopt;
        if (!size || !changed) return failWith(ZIP_ER_READ);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(*size);
        st->mtime = *changed;
        return sizeof(zip_stat_t);
    }

    // Answers by libzip's convention: -1 means failure with error set, and a read returns the byte
    // count, with 0 at the end of the file.
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            reading_ = File::OpenForReading(path);
            return reading_.isOpen() ? 0 : failWith(ZIP_ER_OPEN, reading_.error());
        case ZIP_SOURCE_READ: {
            const auto n = reading_.read({static_cast<std::byte*>(data), static_cast<std::size_t>(length)});
            return n ? static_cast<zip_int64_t>(*n) : failWith(ZIP_ER_READ, reading_.error());
        }
        case ZIP_SOURCE_CLOSE:
            reading_.close();
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(reading_, data, length);
        case ZIP_SOURCE_TELL:
            return tell(reading_);
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            // A write counts as complete or failed; a partial length is never reported.
            return written().write({static_cast<const std::byte*>(data), static_cast<std::size_t>(length)})
                       ? static_cast<zip_int64_t>(length)
                       : failWith(ZIP_ER_WRITE, written().error());
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(written(), data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return tell(written());
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            rollbackWrite();
            return 0;
        case ZIP_SOURCE_REMOVE:
            return removeFile();
        // Zero tells libzip not to take an empty file for a valid archive. It matters only to
        // sources that list this command in supported().
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return supported();
        case ZIP_SOURCE_FREE:
            // Nothing may touch a member after this; the return value is a constant.
            delete this;
            return 0;
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Kept apart from the writing handle because libzip reads old entries from here while it
    // writes the new archive.
    File reading_;
};

// An archive whose first `prefix` bytes are carried into every rewrite,
// which replaces the file by a rename.
class PrefixedFile final : public ArchiveSource {
public:
    PrefixedFile(fs::path file, std::uint64_t prefix) : ArchiveSource(std::move(file)), prefix_(prefix) {}

private:
    std::optional<std::uintmax_t> archiveSize() override {
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
        if (sizeError) return std::nullopt;
        return size;
    }

    // The prefix goes in before libzip writes anything. Positions reported afterwards count from
    // the start of the file, so the offsets libzip records include the prefix.
    zip_int64_t beginWrite() override {
        writing_ = std::make_unique<ReplacingFile>(path);
        if (!writing_->isOpen()) return failWith(ZIP_ER_TMPOPEN);
        File in = File::OpenForReading(path);
        if (!in.isOpen()) return failWith(ZIP_ER_OPEN, in.error());
        std::vector<std::byte> buffer(64 * 1024);
        for (std::uint64_t left = prefix_; left > 0;) {
            // A prefix of 150000 bytes is copied as 65536, 65536 and 18928 when each read fills
            // its piece; shorter reads only add rounds.
            const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
            const auto n = in.read(piece);
            // Reading nothing means the file now ends before the prefix does; without this check
            // the loop would never finish.
            if (!n || *n == 0) return failWith(ZIP_ER_WRITE, in.error());
            if (!writing_->file().write(piece.first(*n))) return failWith(ZIP_ER_WRITE, writing_->file().error());
            left -= *n;
        }
        return 0;
    }

    File& written() override { return writing_->file(); }

    zip_int64_t commitWrite() override {
        // Has to come before the commit, while path still names the old file whose permissions are
        // wanted.
        writing_->takePermissionsOf(path);  // a file we may not chmod is still written
        if (!writing_->commit()) {
            writing_.reset();
            return failWith(ZIP_ER_RENAME);
        }
        writing_.reset();
        return 0;
    }

    void rollbackWrite() override { writing_.reset(); }

    zip_int64_t removeFile() override {
        std::error_code removeError;
        return std::filesystem::remove(path, removeError) ? 0 : failWith(ZIP_ER_REMOVE);
    }

    // libzip uses only what is listed, and -1 ends the list. Cloning is left out, so a rewrite
    // starts with beginWrite and its copy of the prefix.
    zip_int64_t supported() override {
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
            ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    }

    std::uint64_t prefix_;
    // Set only from beginWrite to commit or rollback; written() dereferences it without a check.
    std::unique_ptr<ReplacingFile> writing_;
};

// An archive file that does not exist yet: libzip writes it under its own
// name, at once, instead of under a temporary name that it renames at the
// end. Meant for a folder nobody else can enter, where no name needs
// guarding and a half-written file is thrown away with the folder.
class NewFile final : public ArchiveSource {
public:
    using ArchiveSource::ArchiveSource;

private:
    std::optional<std::uintmax_t> archiveSize() override {
        // Not there yet (a read error): libzip starts a new archive.
        std::error_code statError;
        // Links are not followed, so a dangling link counts as something present, with size 0,
        // rather than as a missing file.
        const auto status = std::filesystem::symlink_status(path, statError);
        const std::uintmax_t size = std::filesystem::is_regular_file(status)
                                        ? std::filesystem::file_size(path, statError) : 0;
        if (statError || !std::filesystem::exists(status)) return std::nullopt;
        return size;
    }

    zip_int64_t beginWrite() override {
        // The mode libzip gives a new archive: 0666 less the umask.
        writing_ = File::CreateNew(path, 0666);
        return writing_.isOpen() ? 0 : failWith(ZIP_ER_OPEN);
    }

    File& written() override { return writing_; }

    // The bytes already lie under the final name, so closing is the whole commit. Its result
    // matters because a write error may show up only then.
    zip_int64_t commitWrite() override { return writing_.close() ? 0 : failWith(ZIP_ER_WRITE, writing_.error()); }

    // The unfinished file has the real name, so it is removed; a failure to remove it is ignored.
    void rollbackWrite() override {
        writing_.close();
        std::error_code removeError;
        std::filesystem::remove(path, removeError);
    }

    zip_int64_t removeFile() override {
        std::error_code removeError;
        std::filesystem::remove(path, removeError);
        // A file that is already gone counts as removed here, whereas PrefixedFile reports it as
        // an error.
        return removeError ? failWith(ZIP_ER_REMOVE) : 0;
    }

    zip_int64_t supported() override {
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
            ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_REMOVE, -1);
    }

    File writing_;
};

// Takes ownership of state on every path. Before a source exists it is deleted directly;
// afterwards only freeing the source may delete it, or it would be deleted twice. On success the
// archive keeps the source until it is closed or discarded.
zip_t* OpenThrough(ArchiveSource* state, int flags, zip_error_t* error) {
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function_create(&ArchiveSource::Callback, state, error);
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
    // The file is known to exist, so no create flag is needed. No prefix value and a prefix of 0
    // both fall through to zip_open, which creates a missing file and reports an unreadable one.
    if (prefix && *prefix > 0) return OpenThrough(new PrefixedFile(path, *prefix), 0, error);
    int code = 0;
    zip_t* archive = zip_open(BytesOfPath(path).c_str(), ZIP_CREATE, &code);
    // zip_open gives only a number; turning it into a zip_error_t lets callers read failures from
    // both routes alike.
    if (!archive) zip_error_init_with_code(error, code);
    return archive;
}

zip_t* OpenNewArchiveInPrivateFolder(const fs::path& path, zip_error_t* error) {
    // A later call for the same path finds the archive there and must add to it, which NewFile is
    // not meant for.
    if (IsRegularFile(path)) return OpenArchiveForAdding(path, error);
    return OpenThrough(new NewFile(path), ZIP_CREATE, error);
}

}  // namespace orbx
