#pragma once
// Files as the rest of the program reads and writes them, over the file
// class of platform/file.h: a window source for the record readers, a new
// file that is written beside its final name and renamed into place only
// when complete, and the staging folders in which archives and programs are
// made before one rename puts them in place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "platform/file.h"

namespace orbx {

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
