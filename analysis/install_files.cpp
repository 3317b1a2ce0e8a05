/*
 * Tells whether a package entry names a file below the install directory, and where it lies on
 * disk. An entry is split into a folder part and a name; the folder part is walked once through
 * cached folder listings, and the name is then looked up in the last listing. Along the way a walk
 * notes whether a link, a dot part or an unlisted folder may have led elsewhere, and only then is
 * the real path compared with the install directory. The caches are never refreshed, so answers
 * reflect the disk as it was first listed.
 */
#include "analysis/install_files.h"

#include <system_error>

#include "common/named_files.h"
#include "common/text.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace

// "*" any run of characters, "?" one character; letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // On a mismatch the last "*" takes one more character and matching restarts after it. With
    // "a*c" and "abcbc", "*" first takes "b" and "c" matches, but name goes on; the restarts move
    // resume from 1 to 4, where the final "c" matches and both ends are reached.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// An empty install directory stands for the root, so entries are then looked up from "/".
InstallFileFinder::InstallFileFinder(fs::path installDir)
    : installDir_(installDir.empty() ? std::string("/") : installDir.string()) {}

std::optional<std::size_t> InstallFileFinder::Folder::Find(std::string_view name) const {
    // The exact spelling goes first: where "a.txt" and "A.txt" both exist, each finds itself, and
    // "A.TXT" finds whichever was listed first.
    if (const auto match = exact.find(std::string(name)); match != exact.end()) return match->second;
    if (const auto match = folded.find(ToLowerAscii(name)); match != folded.end()) return match->second;
    return std::nullopt;
}

InstallFileFinder::Folder& InstallFileFinder::Listing(const std::string& folder) {
    auto [it, added] = folders_.try_emplace(folder);
    Folder& listing = it->second;
    // A folder that failed to list stays in the cache with listed false, so it is not tried again.
    if (!added) return listing;
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return listing;
    listing.listed = true;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // The type comes with the folder's listing; only a link costs a
        // look at what it points to.
        std::error_code typeError;
        Kind kind = Kind::Other;
        if (entry.is_regular_file(typeError))
            kind = Kind::File;
        else if (!typeError && entry.is_directory(typeError))
            kind = Kind::Folder;
        if (typeError) kind = Kind::Other;
        std::error_code linkError;
        // When the link test itself fails, the entry counts as a link, so its real path gets
        // checked.
        const bool link = entry.is_symlink(linkError) || linkError;
        const std::size_t position = listing.names.size();
        // Both maps take the position before the name is moved into names, and try_emplace keeps
        // the first of several names that differ only in case.
        listing.exact.emplace(name, position);
        listing.folded.try_emplace(ToLowerAscii(name), position);
        listing.names.push_back(std::move(name));
        listing.kinds.push_back(kind);
        listing.links.push_back(link);
    }
    return listing;
}

InstallFileFinder::Walk InstallFileFinder::WalkParts(const std::vector<std::string>& parts, std::size_t count) {
    Walk walk;
    walk.path = installDir_;
    bool lookingUp = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& part = parts[i];
        const std::string folder = walk.path;
        if (walk.path.empty() || walk.path.back() != '/') walk.path += '/';
        // A listing holds no "." or "..", and nothing below a missing part can be looked up, so
        // these parts are appended as written.
        if (!lookingUp || part == "." || part == "..") {
            walk.path += part;
            walk.kind = Kind::Other;
            walk.mayLeave = true;
            continue;
        }
        Folder& listing = Listing(folder);
        if (!listing.listed) {
            // A folder that cannot be listed may still be entered by name.
            walk.path += part;
            walk.kind = Kind::Other;
            walk.mayLeave = true;
            continue;
        }
        const auto match = listing.Find(part);
        if (!match) {
            walk.path += part;
            walk.found = false;
            lookingUp = false;
            continue;
        }
        // The spelling found on disk replaces the one in the entry, so the path opens on a
        // case-sensitive file system.
        walk.path += listing.names[*match];
        walk.kind = listing.kinds[*match];
        walk.mayLeave = walk.mayLeave || listing.links[*match];
    }
    return walk;
}

fs::path InstallFileFinder::Resolve(std::string_view entry) {
    const auto parts = SplitPathComponents(entry);
    return WalkParts(parts, parts.size()).path;
}

const InstallFileFinder::FolderWalk& InstallFileFinder::FolderOf(std::string_view folderText) {
    auto [it, added] = folderWalks_.try_emplace(std::string(folderText));
    FolderWalk& folder = it->second;
    if (added) {
        const auto parts = SplitPathComponents(folderText);
        folder.walk = WalkParts(parts, parts.size());
        if (folder.walk.found) {
            Folder& listing = Listing(folder.walk.path);
            // The pointer stays good while folders_ grows, because an unordered_map does not move
            // its elements on a rehash.
            if (listing.listed) folder.listing = &listing;
        }
    }
    return folder;
}

bool InstallFileFinder::Exists(std::string_view entry) {
    const std::size_t cut = entry.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? entry : entry.substr(cut + 1);
    // These names cannot be looked up in a listing, so the whole entry is walked instead.
    if (name.empty() || name == "." || name == "..") return ExistsSlowly(entry);
    const FolderWalk& folder = FolderOf(cut == std::string_view::npos ? std::string_view() : entry.substr(0, cut));
    if (!folder.walk.found) return false;
    const auto fileAt = [&](std::size_t i) {
        const fs::path path = fs::path(folder.walk.path) / folder.listing->names[i];
        // The costly check of the real path is made only when the walk or this very name may lead
        // outside.
        if ((folder.walk.mayLeave || folder.listing->links[i]) && !Inside(path)) return false;
        const Kind kind = folder.listing->kinds[i];
        if (kind != Kind::Other) return kind == Kind::File;
        return IsRegularFile(path);
    };
    if (!folder.listing) {
        const fs::path path = fs::path(folder.walk.path) / std::string(name);
        return IsRegularFile(path) && Inside(path);
    }
    if (HasWildcard(name)) {
        // The first match in name order, as a search in a sorted folder finds it.
        std::size_t first = folder.listing->names.size();
        // Names are in directory order, so all are compared; first equal to the size means no
        // match yet. If "*.txt" matches a folder "a.txt" and a file "b.txt", the folder is chosen
        // and the answer is no.
        for (std::size_t i = 0; i < folder.listing->names.size(); ++i)
            if (WildcardMatch(name, folder.listing->names[i]) &&
                (first == folder.listing->names.size() ||
                 CompareIgnoreCase(folder.listing->names[i], folder.listing->names[first]) < 0))
                first = i;
        return first < folder.listing->names.size() && fileAt(first);
    }
    const auto match = folder.listing->Find(name);
    return match && fileAt(*match);
}

bool InstallFileFinder::ExistsSlowly(std::string_view entry) {
    const auto parts = SplitPathComponents(entry);
    if (parts.empty()) return IsRegularFile(installDir_);
    const Walk walk = WalkParts(parts, parts.size());
    if (!walk.found) return false;
    if (walk.mayLeave && !Inside(walk.path)) return false;
    if (walk.kind != Kind::Other) return walk.kind == Kind::File;
    return IsRegularFile(walk.path);
}

bool InstallFileFinder::Inside(const fs::path& path) {
    std::error_code ec;
    if (!realInstallDir_) {
        realInstallDir_ = fs::weakly_canonical(installDir_, ec);
        if (ec) realInstallDir_ = fs::path();
    }
    // An empty path records that the install directory could not be resolved; every check then
    // answers no.
    if (realInstallDir_->empty()) return false;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path relative = real.lexically_relative(*realInstallDir_);
    if (relative.empty() || relative.is_absolute()) return false;
    const std::string first = relative.begin()->string();
    // From "/games/x", the file "/games/x/main/a" is relative "main/a" and passes, "/games/y/a"
    // gives "../y/a" and fails, and the install directory itself gives "." and fails.
    return first != ".." && first != ".";
}

}  // namespace orbx
