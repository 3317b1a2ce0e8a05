#include "packaging/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "packaging/zip_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbx {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* f, std::uint64_t offset, std::byte* into, std::size_t count) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, count, f) == count;
}

}  // namespace

std::optional<std::uint64_t> ArchivePrefixLength(const fs::path& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f || fseeko(f.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(f.get());
    if (end < 0) return std::nullopt;
    const auto length = static_cast<std::uint64_t>(end);
    std::vector<std::byte> tail(static_cast<std::size_t>(std::min<std::uint64_t>(length, kEndRecordSearchSpan)));
    if (!ReadAt(f.get(), length - tail.size(), tail.data(), tail.size())) return std::nullopt;
    const auto where = FindEndRecord(tail, length);
    if (!where) return std::nullopt;
    if (where->record.entryCount == 0) return where->record.directoryOffset;

    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t at = where->record.directoryOffset;
    std::byte record[kDirectoryRecordSize];
    for (unsigned i = 0; i < where->record.entryCount; ++i) {
        if (!ReadAt(f.get(), at, record, sizeof record)) return std::nullopt;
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
    int readFd = -1;
    int writeFd = -1;
    fs::path tempPath;
    zip_error_t error{};

    ~PrefixedFile() {
        if (readFd >= 0) ::close(readFd);
        if (writeFd >= 0) {
            ::close(writeFd);
            ::unlink(tempPath.c_str());
        }
        zip_error_fini(&error);
    }

    zip_int64_t failWith(int zipError) {
        zip_error_set(&error, zipError, errno);
        return -1;
    }

    bool writeAll(const void* data, std::size_t count) {
        const char* p = static_cast<const char*>(data);
        while (count > 0) {
            const ssize_t n = ::write(writeFd, p, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

    zip_int64_t beginWrite() {
        std::string pattern = path.string() + ".XXXXXX";
        writeFd = ::mkstemp(pattern.data());
        if (writeFd < 0) return failWith(ZIP_ER_TMPOPEN);
        tempPath = pattern;
        const int in = ::open(path.c_str(), O_RDONLY);
        if (in < 0) return failWith(ZIP_ER_OPEN);
        std::vector<char> buffer(64 * 1024);
        std::uint64_t left = prefix;
        bool ok = true;
        while (left > 0 && ok) {
            const ssize_t n = ::read(in, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0 && writeAll(buffer.data(), static_cast<std::size_t>(n));
            if (ok) left -= static_cast<std::uint64_t>(n);
        }
        ::close(in);
        if (!ok) return failWith(ZIP_ER_WRITE);
        return 0;
    }

    zip_int64_t commitWrite() {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) ::fchmod(writeFd, st.st_mode & 07777);
        const int closed = ::close(writeFd);
        writeFd = -1;
        if (closed != 0) {
            ::unlink(tempPath.c_str());
            return failWith(ZIP_ER_WRITE);
        }
        if (::rename(tempPath.c_str(), path.c_str()) != 0) {
            ::unlink(tempPath.c_str());
            return failWith(ZIP_ER_RENAME);
        }
        return 0;
    }

    zip_int64_t seek(int fd, void* data, zip_uint64_t length) {
        const off_t current = ::lseek(fd, 0, SEEK_CUR);
        struct stat st {};
        if (current < 0 || ::fstat(fd, &st) != 0) return failWith(ZIP_ER_SEEK);
        const zip_int64_t target = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(current),
                                                                  static_cast<zip_uint64_t>(st.st_size), data, length, &error);
        if (target < 0) return -1;
        if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return failWith(ZIP_ER_SEEK);
        return 0;
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            readFd = ::open(path.c_str(), O_RDONLY);
            return readFd < 0 ? failWith(ZIP_ER_OPEN) : 0;
        case ZIP_SOURCE_READ: {
            ssize_t n;
            do {
                n = ::read(readFd, data, static_cast<std::size_t>(length));
            } while (n < 0 && errno == EINTR);
            return n < 0 ? failWith(ZIP_ER_READ) : n;
        }
        case ZIP_SOURCE_CLOSE:
            if (readFd >= 0) ::close(readFd);
            readFd = -1;
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(readFd, data, length);
        case ZIP_SOURCE_TELL: {
            const off_t at = ::lseek(readFd, 0, SEEK_CUR);
            return at < 0 ? failWith(ZIP_ER_TELL) : at;
        }
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            if (!st) return -1;
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) return failWith(ZIP_ER_READ);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = static_cast<zip_uint64_t>(info.st_size);
            st->mtime = info.st_mtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return writeAll(data, static_cast<std::size_t>(length)) ? static_cast<zip_int64_t>(length)
                                                                   : failWith(ZIP_ER_WRITE);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(writeFd, data, length);
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(writeFd, 0, SEEK_CUR);
            return at < 0 ? failWith(ZIP_ER_TELL) : at;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            if (writeFd >= 0) {
                ::close(writeFd);
                ::unlink(tempPath.c_str());
            }
            writeFd = -1;
            return 0;
        case ZIP_SOURCE_REMOVE:
            return ::unlink(path.c_str()) == 0 ? 0 : failWith(ZIP_ER_REMOVE);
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

}  // namespace

zip_t* OpenArchiveForAdding(const fs::path& path, zip_error_t* error) {
    std::optional<std::uint64_t> prefix;
    if (IsRegularFile(path)) prefix = ArchivePrefixLength(path);
    if (prefix && *prefix > 0) {
        auto* state = new PrefixedFile;
        state->path = path;
        state->prefix = *prefix;
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function_create(&PrefixedFile::Callback, state, error);
        if (!source) {
            delete state;
            return nullptr;
        }
        zip_t* archive = zip_open_from_source(source, 0, error);
        if (!archive) zip_source_free(source);  // frees state through ZIP_SOURCE_FREE
        return archive;
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &code);
    if (!archive) zip_error_init_with_code(error, code);
    return archive;
}

}  // namespace orbx
