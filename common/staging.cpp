// Staging folders: where archives and programs are made before one rename
// puts them in place, and how a folder left by a killed writer is told apart.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "common/file.h"
#include "platform/path_bytes.h"

namespace orbx {

namespace {

constexpr std::string_view kStagingPrefix = ".orbx-staging-";
// Far longer than a writer takes from making its folder to locking it.
constexpr std::chrono::minutes kLockTime(1);
constexpr const char* kStagingLock = "writer.lock";
// The staged file's name, before the target's extension.
constexpr std::string_view kStagedStem = "new";
// A longer extension is no extension the rest of the program looks at.
constexpr std::size_t kLongestKeptExtension = 16;

std::string Reason(int error) { return std::strerror(error); }

// The target's last extension, dot included, when it is short enough to keep.
std::string KeptExtension(const std::filesystem::path& target) {
    const std::string name = FileNameBytes(target);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > kLongestKeptExtension) return {};
    return name.substr(dot);
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Make(const std::filesystem::path& parent, const std::string& prefix,
                                                 std::string& error) {
    const std::filesystem::path where = parent.empty() ? std::filesystem::path(".") : parent;
    int failure = 0;
    auto folder = MakeUniqueFolder(where, prefix, failure);
    if (!folder) {
        error = BytesOfPath(where) + ": " + Reason(failure);
        return std::nullopt;
    }
    return PrivateFolder(std::move(*folder));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder::~PrivateFolder() {
    // Nobody else could enter the folder, so all it holds is ours; links
    // in it are removed, never followed.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool IsStagingName(std::string_view name) { return name.substr(0, kStagingPrefix.size()) == kStagingPrefix; }

std::optional<StagedFile> StagedFile::Begin(const std::filesystem::path& target, std::string& error) {
    if (target.filename().empty()) {
        error = BytesOfPath(target) + ": no file name";
        return std::nullopt;
    }
    // Beside the target, so the rename stays within one file system.
    auto folder = PrivateFolder::Make(target.parent_path(), std::string(kStagingPrefix), error);
    if (!folder) return std::nullopt;
    // The lock goes with this process however it ends, so a folder whose
    // lock can be had is one whose writer is gone.
    const std::filesystem::path lockPath = folder->path() / kStagingLock;
    File lock = File::CreateNew(lockPath);
    if (!lock.isOpen() || !lock.tryLock()) {
        error = BytesOfPath(folder->path()) + ": " + Reason(lock.error());
        return std::nullopt;
    }
    std::filesystem::path staged = folder->path() / PathFromBytes(std::string(kStagedStem) + KeptExtension(target));
    return StagedFile(std::move(*folder), std::move(lock), target, std::move(staged));
}

File StagedFile::create(const std::filesystem::path& like, unsigned newFileMode) {
    File file = File::CreateNew(staged_);
    if (!file.isOpen()) return file;
    if (!TakePermissionsOf(file, like, newFileMode)) {
        // The owner alone can read it still; nothing is lost.
    }
    return file;
}

bool StagedFile::commit(std::string& error) {
    // What it replaces may have been made private (600 stays 600); a link
    // someone planted at the name passes nothing on.
    if (const auto mode = ModeToKeep(target_)) SetModeOf(staged_, *mode);
    if (RenameOver(staged_, target_)) return true;
    error = BytesOfPath(target_) + ": " + Reason(errno);
    return false;
}

void RemoveDeadStaging(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return;
    for (const auto& entry : entries) {
        if (!IsStagingName(FileNameBytes(entry.path()))) continue;
        // Only a real folder of this user's own, never a link to one.
        const auto facts = FactsOf(entry.path(), false);
        if (!facts || !facts->folder || facts->link || !facts->ownedByUs) continue;
        File lock = File::OpenForReadingNoLink(entry.path() / kStagingLock);
        if (!lock.isOpen()) {
            // No lock yet: its writer has only just made it, or was killed
            // before it could lock it. Once it is older than any writer
            // takes to lock its folder, an empty one goes; the removal
            // takes only an empty folder, so anything put in it stays.
            if (lock.error() == ENOENT && facts->modified < std::filesystem::file_time_type::clock::now() - kLockTime)
                std::filesystem::remove(entry.path(), ec);
            continue;
        }
        if (!lock.tryLock()) continue;
        lock.close();
        std::filesystem::remove_all(entry.path(), ec);
    }
}

}  // namespace orbx
