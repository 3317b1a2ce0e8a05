// Writing a file in place of another: a new file beside it, renamed over it
// when complete. The new file's name and the system calls under it are each
// system's own (platform/file.h).
#include <cerrno>
#include <string>
#include <system_error>

#include "common/file.h"

namespace orbx {

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
    : target_(target), file_(CreateBeside(target, temp_)) {}

bool ReplacingFile::takePermissionsOf(const std::filesystem::path& like, unsigned newFileMode) {
    return TakePermissionsOf(file_, like, newFileMode);
}

bool ReplacingFile::commit(bool durable) {
    if (temp_.empty() || committed_) return false;
    bool ok = !durable || file_.sync();
    ok = file_.close() && ok;
    ok = ok && RenameOver(temp_, target_, durable);
    if (!ok) {
        const int error = errno;  // why it failed, not what the clean-up said
        RemoveFile(temp_);
        temp_.clear();
        errno = error;
        return false;
    }
    committed_ = true;
    return true;
}

void ReplacingFile::discard() {
    if (committed_ || temp_.empty()) return;
    file_.close();
    RemoveFile(temp_);
    temp_.clear();
}

namespace {

// Where a write to path lands: path itself, or the end of the links of
// ours that start there. Nothing for a loop of links.
std::optional<std::filesystem::path> LandingPlace(const std::filesystem::path& path, AtALink links) {
    namespace fs = std::filesystem;
    fs::path target = path;
    if (links == AtALink::Replace) return target;
    for (int hops = 0; hops < 40; ++hops) {
        const auto facts = FactsOf(target, false);
        if (!facts || !facts->link) return target;
        // A stranger's link is not a way to anywhere: our file takes its place.
        if (!facts->ownedByUs && !facts->ownedBySuperuser) return target;
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return std::nullopt;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace

bool WriteReplacing(const std::filesystem::path& path, std::span<const std::string_view> parts, AtALink links,
                    bool durable) {
    const auto target = LandingPlace(path, links);
    if (!target) return false;
    // A file the user may not write is refused, as writing it in place would
    // be. The look goes no further than a link at the name.
    const auto old = FactsOf(*target, false);
    if (old && old->regular) {
        if ((old->mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (!UserMayWrite(*target)) return false;
    }

    // The result keeps the old file's permissions and owner, or gets what a
    // new file would.
    ReplacingFile out(*target);
    if (!out.isOpen()) return false;  // errno says why the new file could not be made
    const bool written = [&] {
        if (!out.takePermissionsOf(old && old->regular ? *target : std::filesystem::path())) return false;
        for (const std::string_view part : parts)
            if (!out.file().write(part)) return false;
        return true;
    }();
    if (!written) {
        const int error = out.file().error();
        out.discard();
        errno = error ? error : EIO;
        return false;
    }
    if (!out.commit(durable)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

}  // namespace orbx
