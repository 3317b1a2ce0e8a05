// The file class on Windows: the same descriptors as on Linux (the C
// runtime's), opened through CreateFileW so that names are UTF-16 and a file
// being read can still be renamed or replaced by another program, as on Linux.
#include "common/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <utility>

namespace orbx {

namespace {

// Callers of File read failures through errno, so each Win32 code is folded into the nearest errno
// value and anything unlisted becomes EIO. The two exists codes must both map to EEXIST:
// CreateFileW reports ERROR_FILE_EXISTS, and the ReplacingFile constructor tries another name only
// on EEXIST.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A C runtime descriptor over a new handle, or -1 with errno set.
int OpenDescriptor(const std::filesystem::path& path, DWORD access, DWORD disposition, int flags) {
    HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    // On success the descriptor owns the handle, and _close closes both. Only when this call fails
    // must the handle be closed by hand.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

File::~File() { close(); }

// The source is left with -1, for which close() does nothing, so the descriptor is closed by one
// owner only.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

File File::OpenForReading(const std::filesystem::path& path) {
    File file(OpenDescriptor(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

File File::CreateNew(const std::filesystem::path& path, unsigned) {
    // CREATE_NEW never opens what is there already, a link included.
    File file(OpenDescriptor(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

std::wstring RandomSuffix();

// CreateDirectoryW tests for the name and takes it in one step, so two processes cannot both get
// the same folder. Only a name already taken leads to another try; any other failure ends the loop
// at once. After 100 taken names the error is EEXIST.
std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error) {
    // A new folder inherits its parent's rights, as every folder the user
    // makes there does.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The suffix is added to the native string, not with "/", which would make it a folder
        // inside the prefix.
        std::filesystem::path folder = (parent / prefix).native() + RandomSuffix();
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_ALREADY_EXISTS) {
            error = ErrnoOf(failure);
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

// Copies errno into error_, so errno must be set from GetLastError before the call. The false it
// returns lets callers fail in one statement.
bool File::fail() {
    error_ = errno;
    return false;
}

std::optional<std::uint64_t> File::size() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(fd_), &size)) {
        errno = ErrnoOf(::GetLastError());
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// Windows moves a handle's position with every positioned read or write, so
// the position is put back afterwards: readAt and writeAt leave it alone, as
// they do on Linux.
class PositionKeeper {
public:
    // A move by zero from the current position changes nothing and reports where the handle
    // stands. If the handle cannot tell, kept_ stays false and nothing is put back.
    explicit PositionKeeper(HANDLE handle) : handle_(handle) {
        LARGE_INTEGER zero{};
        kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
    }
    // Runs after the return value is computed, when a failure is already in errno and error_, so
    // this call's own last error cannot replace it.
    ~PositionKeeper() {
        if (kept_) ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    HANDLE handle_;
    LARGE_INTEGER position_{};
    bool kept_ = false;
};

// Win32 takes a 64-bit offset in two halves: 4294967301 (2^32 + 5) becomes OffsetHigh 1 and Offset
// 5.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// ReadFile and WriteFile count in 32 bits, so one call moves at most 1 GiB and the callers loop.
// Without the limit a size of exactly 4 GiB would be cast to 0, which the read loops take for the
// end of the file.
DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

// Fills all of out or returns false. An error_ of 0 then means the file ended first, and any other
// value a failed read; in both cases the front of out may already be overwritten. An empty out
// succeeds without a read.
bool File::readAt(std::uint64_t offset, std::span<std::byte> out) {
    const HANDLE handle = HandleOf(fd_);
    PositionKeeper keeper(handle);
    while (!out.empty()) {
        OVERLAPPED at = At(offset);
        DWORD n = 0;
        if (!::ReadFile(handle, out.data(), Chunk(out.size()), &n, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                error_ = 0;
                return false;
            }
            errno = ErrnoOf(error);
            return fail();
        }
        if (n == 0) {
            error_ = 0;
            return false;  // the file ends first
        }
        out = out.subspan(n);
        offset += n;
    }
    return true;
}

// Reads on from the handle's position and moves it. A count below out.size() means the end of the
// file was reached, and 0 that there was nothing left; short reads before that are continued. On
// failure the bytes already read are not reported, though the position has moved past them.
std::optional<std::size_t> File::read(std::span<std::byte> out) {
    const HANDLE handle = HandleOf(fd_);
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD n = 0;
        if (!::ReadFile(handle, out.data() + done, Chunk(out.size() - done), &n, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            errno = ErrnoOf(::GetLastError());
            fail();
            return std::nullopt;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool File::write(std::span<const std::byte> bytes) { return writeAll(bytes, nullptr); }

bool File::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) { return writeAll(bytes, &offset); }

// With a null offset the bytes go to the handle's position, which moves on. Otherwise they go to
// *offset and the position is kept. The pointer leads to writeAt's own parameter, so advancing it
// here does not reach the caller's variable.
bool File::writeAll(std::span<const std::byte> bytes, std::uint64_t* offset) {
    const HANDLE handle = HandleOf(fd_);
    std::optional<PositionKeeper> keeper;
    if (offset) keeper.emplace(handle);
    while (!bytes.empty()) {
        OVERLAPPED at = offset ? At(*offset) : OVERLAPPED{};
        DWORD n = 0;
        if (!::WriteFile(handle, bytes.data(), Chunk(bytes.size()), &n, offset ? &at : nullptr)) {
            errno = ErrnoOf(::GetLastError());
            return fail();
        }
        // A write that succeeds with no bytes taken would repeat forever, so it counts as a full
        // disk.
        if (n == 0) {
            error_ = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(n);
        if (offset) *offset += n;
    }
    return true;
}

bool File::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (::SetFilePointerEx(HandleOf(fd_), to, nullptr, FILE_BEGIN)) return true;
    errno = ErrnoOf(::GetLastError());
    return fail();
}

std::optional<std::uint64_t> File::tell() {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(HandleOf(fd_), zero, &at, FILE_CURRENT)) {
        errno = ErrnoOf(::GetLastError());
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

bool File::sync() {
    if (::FlushFileBuffers(HandleOf(fd_))) return true;
    errno = ErrnoOf(::GetLastError());
    return fail();
}

bool File::close() {
    if (fd_ < 0) return true;
    // fd_ is set to -1 before the result is known, so a failed close is not tried again on a
    // number that may since belong to another file.
    const bool closed = ::_close(std::exchange(fd_, -1)) == 0;
    return closed || fail();
}

namespace {

// A file that is not open, or whose size cannot be read, counts as 0 bytes long.
std::uint64_t SizeOf(File& file) { return file.isOpen() ? file.size().value_or(0) : 0; }

}  // namespace

std::wstring RandomSuffix() {
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::wstring suffix;
    // The array ends in a null character, which the - 1 leaves out: the index runs from 0 to 61
    // over 62 letters and digits.
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
    return suffix;
}

FileSource::FileSource(const std::filesystem::path& path, std::size_t window)
    : FileSource(File::OpenForReading(path), window) {}

// The base is initialised before file_, so the size is taken while file still holds the
// descriptor. Measured after the move it would be 0.
FileSource::FileSource(File file, std::size_t window) : WindowSource(SizeOf(file), window), file_(std::move(file)) {}

ReplacingFile::ReplacingFile(const std::filesystem::path& target) : target_(target) {
    // CREATE_NEW never opens what is there already, a link included.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = target.native() + L".orbx-tmp-" + RandomSuffix();
        File file(OpenDescriptor(temp, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR));
        if (file.isOpen()) {
            // temp_ is set only once the file exists. While it is empty, commit() and discard()
            // have nothing to do, so neither can delete a file made by someone else.
            temp_ = std::move(temp);
            file_ = std::move(file);
            return;
        }
        if (errno != EEXIST) return;
    }
}

bool ReplacingFile::takePermissionsOf(const std::filesystem::path&, unsigned) {
    // Windows gives a new file the rights of its folder, as it would to the
    // file it replaces; there are no mode bits to carry over.
    return isOpen();
}

// The order matters: the flush needs the open descriptor, and the rename follows the close.
// close() stands before && so that the file is closed even when the flush failed.
bool ReplacingFile::commit(bool durable) {
    if (temp_.empty() || committed_) return false;
    bool ok = !durable || file_.sync();
    ok = file_.close() && ok;
    // With write-through, MoveFileExW returns only when the move itself is on the disk; the flush
    // above covers just the contents.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    ok = ok && ::MoveFileExW(temp_.c_str(), target_.c_str(), flags);
    if (!ok) {
        ::DeleteFileW(temp_.c_str());
        temp_.clear();
        return false;
    }
    // From now on the temporary name is gone, and this flag keeps the destructor's discard() from
    // deleting anything under it.
    committed_ = true;
    return true;
}

// Closing comes first because Windows keeps a deleted file's name until its last handle is closed.
// Clearing temp_ makes a second call do nothing.
void ReplacingFile::discard() {
    if (committed_ || temp_.empty()) return;
    file_.close();
    ::DeleteFileW(temp_.c_str());
    temp_.clear();
}

}  // namespace orbx
