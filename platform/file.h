#pragma once
// The file class and the calls under the file layer, one body for each
// system (file_linux.cpp, file_windows.cpp): descriptors that retry
// interrupted and short calls, what the system says of a file, its
// permissions, renames and removal, and the copy between two files that
// the kernel can do without the bytes passing through the program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbx {

// What the system says of a file (or of a link itself, when asked not to
// follow one).
struct FileFacts {
    bool regular = false;
    bool folder = false;
    bool link = false;
    std::uint64_t size = 0;
    std::uint64_t onDisk = 0;  // the space its blocks take
    std::filesystem::file_time_type modified;
    // The permission bits. Windows keeps rights in access lists instead;
    // there a file reads 0600 (0400 when read-only) and a folder 0700, and
    // what others may do is not told.
    unsigned mode = 0;
    bool ownedByUs = false;    // by this process's user (always, on Windows)
    bool ownedBySuperuser = false;
};

// An open descriptor, closed with the object. Each call does all it was
// asked or fails: interrupted calls are retried, short reads and writes
// continued. error() holds errno of the last failure.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for reading; isOpen() tells whether it worked.
    static File OpenForReading(const std::filesystem::path& path);
    // Creates a new file for reading and writing with mode (less the umask;
    // by default private to its maker); fails when anything, a link
    // included, is at path already. Windows has no modes.
    static File CreateNew(const std::filesystem::path& path, unsigned mode = 0600);
    // The same, but a symbolic link at path is not opened (ELOOP), nor does
    // the open wait on a pipe someone put there.
    static File OpenForReadingNoLink(const std::filesystem::path& path);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }

    std::optional<std::uint64_t> size();
    // Exactly out.size() bytes at offset; false when the file ends first or
    // a read fails. The position used by read() does not move.
    bool readAt(std::uint64_t offset, std::span<std::byte> out);
    // Up to out.size() bytes from the current position, fewer only at the
    // end of the file; nothing when a read fails.
    std::optional<std::size_t> read(std::span<std::byte> out);
    // All the bytes at the current position, or false.
    bool write(std::span<const std::byte> bytes);
    bool write(std::string_view bytes) { return write(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
    bool writeAt(std::uint64_t offset, std::span<const std::byte> bytes);
    bool seek(std::uint64_t offset);
    std::optional<std::uint64_t> tell();
    bool sync();
    std::optional<FileFacts> facts();
    // Sets the permission bits of the open file, whatever the umask.
    bool setMode(unsigned mode);
    // Marks the file as modified now.
    bool touch();
    // Takes the file's exclusive lock without waiting; the lock goes with
    // the descriptor, so a process that dies lets go of it.
    bool tryLock();
    // True when the descriptor was closed without an error (or none was open).
    bool close();

private:
    bool fail();
    bool writeAll(std::span<const std::byte> bytes, std::uint64_t* offset);

    int fd_ = -1;
    int error_ = 0;
};

// Makes a new folder in parent named prefix and six random characters,
// private to its maker; nothing when that fails, with errno's value in error.
std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error);

// A new file beside target, named "<target>.orbx-tmp-" and six random
// characters, for reading and writing and private to its maker; an existing
// file or link of that name is never opened. made is its path when it
// opened.
File CreateBeside(const std::filesystem::path& target, std::filesystem::path& made);

// The facts of the file at path, or of the link itself when followLink is
// false; nothing when there is nothing there (errno tells why).
std::optional<FileFacts> FactsOf(const std::filesystem::path& path, bool followLink);

// The process's umask, read without changing it (Windows has none: 022).
unsigned CurrentUmask();

// ---- What each system does its own way, for the layers above

// The permission bits a file put in place of the one at path carries over:
// those of a regular file that this user owns at that very name, looked at
// through a handle that did not follow a link. Nothing for a link (whoever
// planted it, its target's mode is not ours to copy), someone else's file,
// or nothing there: the new file then gets the mode a new file gets.
std::optional<unsigned> ModeToKeep(const std::filesystem::path& path);

// Gives file the permissions (and group) of the file at like when
// ModeToKeep allows them, else newFileMode less the umask. On
// Windows a new file takes the rights of its folder, as the file it
// replaces did: there is nothing to give.
bool TakePermissionsOf(File& file, const std::filesystem::path& like, unsigned newFileMode);
// Sets the permission bits of the file at path (on Windows the read-only
// attribute, for a mode nobody may write).
bool SetModeOf(const std::filesystem::path& path, unsigned mode);
// Whether this user may write the file at path.
bool UserMayWrite(const std::filesystem::path& path);
// Renames from over to in one step, replacing a file there; durable puts
// the rename on the disk before returning. False with errno set.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool durable = false);
// Removes the file (or link) at path; false with errno set.
bool RemoveFile(const std::filesystem::path& path);
// Whether a folder or file is hidden: on Linux its name starts with a dot,
// on Windows it has the hidden attribute.
bool IsHiddenEntry(const std::filesystem::path& entry);


// Whether this system can copy between two files in the kernel
// (CopyInKernel); where it cannot, the bytes go through a buffer.
bool CopiesInKernel();

// What one CopyInKernel call did.
struct KernelCopy {
    std::size_t copied = 0;   // bytes copied; 0 at the end of from
    bool unsupported = false; // this pair of files needs a buffer instead
    int error = 0;            // errno of a copy the system refused
};
// Copies up to want bytes from from's position to to's, both moving on.
KernelCopy CopyInKernel(File& from, File& to, std::size_t want);

}  // namespace orbx
