#pragma once
// Files of a package under the install directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbx {

// Matches name against a pattern of "*" and "?" ignoring letter case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Answers "is there a file at this entry under the install directory",
// matching each folder and file name ignoring letter case when it does not
// exist as written; a backslash in an entry separates folders. Each folder
// is listed at most once, so a refresh of a large package stays fast; make
// a new one for each refresh, so it sees the disk as it is then.
class InstallFileFinder {
public:
    explicit InstallFileFinder(std::filesystem::path installDir);

    // A name holding "*" or "?" counts as there when the first entry of its
    // folder that matches it, in name order, is a file. A file that a link
    // or ".." leads to out of the install directory is not there: packing
    // refuses it too.
    bool Exists(std::string_view entry);
    // The entry's place on disk, resolved as Exists does.
    std::filesystem::path Resolve(std::string_view entry);

private:
    enum class Kind { File, Folder, Other };  // Other: ask the file system
    struct Folder {
        bool listed = false;
        std::vector<std::string> names;  // directory order
        std::vector<Kind> kinds;
        std::vector<bool> links;  // the entry is a symbolic link
        std::unordered_map<std::string, std::size_t> exact;   // name -> position
        std::unordered_map<std::string, std::size_t> folded;  // lower-cased name -> first position
        // The position of name as written, else of its first match ignoring case.
        std::optional<std::size_t> Find(std::string_view name) const;
    };
    struct Walk {
        std::string path;      // on disk as far as found, then as written
        bool found = true;     // every part was found in a listed folder
        Kind kind = Kind::Other;  // of the last part, when found
        // A part may lead elsewhere: a link, "..", or a name in a folder
        // that could not be listed. Only then is the place on disk
        // checked to be inside the install directory.
        bool mayLeave = false;
    };
    struct FolderWalk {
        Walk walk;
        Folder* listing = nullptr;  // null when the folder cannot be listed
    };
    Folder& Listing(const std::string& folder);
    Walk WalkParts(const std::vector<std::string>& parts, std::size_t count);
    // The folder part of entries as written, resolved once.
    const FolderWalk& FolderOf(std::string_view folderText);
    bool ExistsSlowly(std::string_view entry);
    // Whether the file at path, every link followed, is inside the install
    // directory.
    bool Inside(const std::filesystem::path& path);

    std::string installDir_;
    std::optional<std::filesystem::path> realInstallDir_;  // found at the first check
    std::unordered_map<std::string, Folder> folders_;
    std::unordered_map<std::string, FolderWalk> folderWalks_;
};

}  // namespace orbx
