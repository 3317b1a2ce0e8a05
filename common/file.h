#pragma once
// Files as the rest of the program reads and writes them: one descriptor
// class that retries interrupted and short system calls, a window source
// over it for the record readers, a new file that is written beside its
// final name and renamed into place only when complete, and the staging
// folders in which archives and programs are made before one rename puts
// them in place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_source.h"

namespace orbx {

// An open descriptor, closed with the object. Each call does all it was
// asked or fails: interrupted calls are retried, short reads and writes
// continued. error() holds errno of the last failure.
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

// A file read through a window (see WindowSource).
class FileSource final : public WindowSource {
public:
    explicit FileSource(const std::filesystem::path& path, std::size_t window = kLargestView);
    bool isOpen() const { return file_.isOpen(); }
    int error() const { return file_.error(); }
    bool close() { return file_.close(); }

protected:
    bool ReadAt(std::uint64_t offset, std::span<std::byte> out) override { return file_.readAt(offset, out); }

private:
    FileSource(File file, std::size_t window);
    File file_;
};

// Makes a new folder in parent named prefix and six random characters,
// private to its maker; nothing when that fails, with errno's value in error.
std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error);

// A new file under a name of its own beside target ("<target>.orbx-tmp-"
// and six random characters; an existing file or link of that name is never
// opened). commit() renames it over target; without a commit it is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::filesystem::path& target);
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    File& file() { return file_; }
    const std::filesystem::path& temporaryPath() const { return temp_; }

    // The new file is made private to its maker. This gives it the
    // permissions of the file at like (see TakePermissionsOf), or
    // newFileMode less the umask. The umask is
    // only read, never changed: another thread may be creating files.
    bool takePermissionsOf(const std::filesystem::path& like, unsigned newFileMode = 0666);
    // Renames the new file over target. Before that it is written to the
    // disk when durable, and closed unless the caller closed it. False,
    // with target as it was and the new file removed, when any step fails.
    bool commit(bool durable = false);
    // Closes and removes the new file unless it was committed.
    void discard();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    File file_;
    bool committed_ = false;
};

// ---- Staging

// A folder this process made under a name nobody had, readable by its
// owner alone. It and everything in it go when the object does.
class PrivateFolder {
public:
    // Makes "<parent>/<prefix>XXXXXX". On failure error names the folder
    // it was to be made in, and why.
    static std::optional<PrivateFolder> Make(const std::filesystem::path& parent, const std::string& prefix,
                                             std::string& error);
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Whether a directory entry's name is that of one of our staging folders,
// whatever became of its writer. The choosers do not list them.
bool IsStagingName(std::string_view name);

// A new file made in a staging folder of its own beside its target, under a
// short name that keeps the target's extension (so any name the file system
// takes can be made), and put in place by one rename. Until then the
// target, if any, is untouched; whatever was not put in place goes with
// the object. While the object lives, its folder says its writer is alive
// (a lock held on a file inside), so that a folder left by a writer that
// was killed can be told apart and removed (RemoveDeadStaging).
class StagedFile {
public:
    // On failure error names the folder, and why.
    static std::optional<StagedFile> Begin(const std::filesystem::path& target, std::string& error);

    // Where the new file is written; nothing is there yet.
    const std::filesystem::path& path() const { return staged_; }
    const std::filesystem::path& target() const { return target_; }

    // Makes the staged file for writing, exclusively, with the permissions
    // of the file at like (see TakePermissionsOf), or newFileMode less the
    // umask.
    File create(const std::filesystem::path& like, unsigned newFileMode = 0666);

    // Renames the staged file over the target. On failure error names the
    // target, and why.
    bool commit(std::string& error);

private:
    StagedFile(PrivateFolder folder, File lock, std::filesystem::path target, std::filesystem::path staged)
        : folder_(std::move(folder)), lock_(std::move(lock)), target_(std::move(target)), staged_(std::move(staged)) {}
    PrivateFolder folder_;
    File lock_;
    std::filesystem::path target_;
    std::filesystem::path staged_;
};

// Removes from folder the staging folders this user owns whose writer is
// gone (killed before it could clean up). Every other entry stays, and no
// link is followed.
void RemoveDeadStaging(const std::filesystem::path& folder);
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

// How a new file written over a name treats a symbolic link at that name.
enum class AtALink {
    // The new file takes the link's place; the link's target is untouched.
    Replace,
    // A link that this user (or the superuser) made is followed, and the
    // file it leads to is replaced: a settings file kept elsewhere stays
    // where its owner put it. Anyone else's link is replaced, never followed.
    FollowOurs,
};

// Every file the program writes in place of another goes through here: the
// bytes go to a new file (see ReplacingFile) that is renamed over the name,
// so a reader sees the old file or the new one, and nothing is ever written
// through a link. An existing file keeps its permissions; one that the user
// may not write is refused (and one with no write permission at all counts
// as read-only even for the superuser, who could otherwise replace
// anything). durable puts the bytes on the disk before the rename. False,
// with errno set and the old file untouched, when any step fails.
bool WriteReplacing(const std::filesystem::path& path, std::span<const std::string_view> parts, AtALink links,
                    bool durable);

}  // namespace orbx
