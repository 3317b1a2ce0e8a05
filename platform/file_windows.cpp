// The file class on Windows: the same descriptors as on Linux (the C
// runtime's), opened through CreateFileW so that names are UTF-16 and a file
// being read can still be renamed or replaced by another program, as on Linux.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <utility>

namespace orbx {

namespace {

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

// The form of path that the system takes past MAX_PATH characters, where a
// Windows without long paths switched on refuses the plain form: the full
// path behind "\\?\" ("\\?\UNC\server\share\..." for a share). That form is
// taken as it is, so it is made from the full path, with "/" turned into
// "\" and "." and ".." resolved. Shorter paths stay as they are.
std::wstring SystemPath(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.size() < MAX_PATH - 12 || given.starts_with(L"\\\\?\\")) return given;
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return given;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return given;
    full.resize(length);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A C runtime descriptor that owns handle, or -1 with errno set.
int DescriptorOf(HANDLE handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// A C runtime descriptor over a new handle, or -1 with errno set.
int OpenDescriptor(const std::filesystem::path& path, DWORD access, DWORD disposition, int flags) {
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    return DescriptorOf(handle, flags);
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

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

std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error) {
    // A new folder inherits its parent's rights, as every folder the user
    // makes there does.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path folder = (parent / prefix).native() + RandomSuffix();
        if (::CreateDirectoryW(SystemPath(folder).c_str(), nullptr)) return folder;
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_ALREADY_EXISTS) {
            error = ErrnoOf(failure);
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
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
    explicit PositionKeeper(HANDLE handle) : handle_(handle) {
        LARGE_INTEGER zero{};
        kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
    }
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

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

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
    const bool closed = ::_close(std::exchange(fd_, -1)) == 0;
    return closed || fail();
}

std::wstring RandomSuffix() {
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
    return suffix;
}

File CreateBeside(const std::filesystem::path& target, std::filesystem::path& made) {
    // CREATE_NEW never opens what is there already, a link included.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = target.native() + L".orbx-tmp-" + RandomSuffix();
        File file(OpenDescriptor(temp, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR));
        if (file.isOpen()) {
            made = std::move(temp);
            return file;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

bool TakePermissionsOf(File& file, const std::filesystem::path&, unsigned) { return file.isOpen(); }

std::optional<unsigned> ModeToKeep(const std::filesystem::path& path) {
    const auto facts = FactsOf(path, false);
    if (!facts || !facts->regular || facts->link || !facts->ownedByUs) return std::nullopt;
    return facts->mode;
}

namespace {

// What a symbolic link or a junction is; other reparse points (files kept
// in the cloud, deduplicated files) are files like any other.
bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

std::filesystem::file_time_type TimeOf(const LARGE_INTEGER& filetime) {
    // FILETIME counts 100 ns steps from 1601.
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000LL;
    const std::chrono::nanoseconds since1970((filetime.QuadPart - kFrom1601To1970) * 100);
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970)));
}

// The attributes with the read-only one standing for a mode that nobody
// may write.
DWORD WithModeOf(DWORD attributes, unsigned mode) {
    return (mode & 0222) == 0 ? attributes | FILE_ATTRIBUTE_READONLY
                              : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
}

std::optional<FileFacts> FactsOfHandle(HANDLE handle) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        errno = ErrnoOf(::GetLastError());
        return std::nullopt;
    }
    const bool reparse = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool link = reparse && ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                      IsLinkTag(tag.ReparseTag);
    FileFacts facts;
    facts.link = link;
    facts.folder = !link && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !link && !facts.folder;
    facts.size = facts.regular ? static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) : 0;
    facts.onDisk = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    facts.modified = TimeOf(basic.LastWriteTime);
    facts.mode = facts.folder ? 0700 : (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
    facts.ownedByUs = true;
    return facts;
}

}  // namespace

File File::OpenForReadingNoLink(const std::filesystem::path& path) {
    // Opened as whatever is at the name, a link itself included, so that a
    // link can be seen and refused; with the right to mark it used when
    // that is to be had.
    constexpr DWORD kFlags = FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, kFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kFlags, nullptr);
    File file;
    if (handle == INVALID_HANDLE_VALUE) {
        file.error_ = ErrnoOf(::GetLastError());
        return file;
    }
    const auto facts = FactsOfHandle(handle);
    if (!facts || facts->link) {
        ::CloseHandle(handle);
        file.error_ = facts ? ELOOP : errno;
        return file;
    }
    file.fd_ = DescriptorOf(handle, _O_RDONLY);
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

std::optional<FileFacts> File::facts() {
    auto facts = FactsOfHandle(HandleOf(fd_));
    if (!facts) fail();
    return facts;
}

bool File::setMode(unsigned mode) {
    FILE_BASIC_INFO basic{};
    const HANDLE handle = HandleOf(fd_);
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        errno = ErrnoOf(::GetLastError());
        return fail();
    }
    const DWORD before = basic.FileAttributes;
    basic.FileAttributes = WithModeOf(before, mode);
    if (basic.FileAttributes == before) return true;
    // Zero times leave the file's times as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return true;
    errno = ErrnoOf(::GetLastError());
    return fail();
}

bool File::touch() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    if (::SetFileTime(HandleOf(fd_), nullptr, nullptr, &now)) return true;
    errno = ErrnoOf(::GetLastError());
    return fail();
}

bool File::tryLock() {
    // The whole file, as flock takes it; Windows lets go when the handle
    // closes or the process ends.
    OVERLAPPED from{};
    if (::LockFileEx(HandleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &from))
        return true;
    const DWORD failure = ::GetLastError();
    errno = failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoOf(failure);
    return fail();
}

std::optional<FileFacts> FactsOf(const std::filesystem::path& path, bool followLink) {
    // Read attributes only, folders included (backup semantics), never
    // sharing anyone out.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return std::nullopt;
    }
    auto facts = FactsOfHandle(handle);
    ::CloseHandle(handle);
    return facts;
}

unsigned CurrentUmask() { return 022; }

bool SetModeOf(const std::filesystem::path& path, unsigned mode) {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ErrnoOf(::GetLastError());
        return false;
    }
    const DWORD wanted = WithModeOf(attributes, mode);
    if (wanted == attributes || ::SetFileAttributesW(SystemPath(path).c_str(), wanted)) return true;
    errno = ErrnoOf(::GetLastError());
    return false;
}

bool UserMayWrite(const std::filesystem::path& path) {
    // The read-only attribute is what stops a replacement here; the
    // folder's rights are met by the rename itself.
    return ::_waccess(SystemPath(path).c_str(), 2) == 0;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool durable) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), flags)) return true;
    errno = ErrnoOf(::GetLastError());
    return false;
}

bool RemoveFile(const std::filesystem::path& path) {
    if (::DeleteFileW(SystemPath(path).c_str())) return true;
    errno = ErrnoOf(::GetLastError());
    return false;
}

bool IsHiddenEntry(const std::filesystem::path& entry) {
    const DWORD attributes = ::GetFileAttributesW(entry.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// Windows has no call that copies between two descriptors.
bool CopiesInKernel() { return false; }

KernelCopy CopyInKernel(File&, File&, std::size_t) { return {.unsupported = true}; }

}  // namespace orbx
