#include "platform/game_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace orbx {

namespace fs = std::filesystem;

bool WindowsProgramsRunUnderWine() { return true; }

MachineProgramFolders ProgramFoldersOfThisMachine() { return {}; }

namespace {

// Windows' names match in any letter case; the game's are ASCII.
bool SameAsciiName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A folder being listed, opened relative to its parent so that no path is
// built or parsed for the many folders that hold nothing.
class OpenFolder {
public:
    OpenFolder(int parent, const char* name) {
        // O_NOFOLLOW: a link to a folder is never entered. Wine links its
        // users' folders to the home folder, which would take the search
        // out of the place.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        if (!dir_) ::close(fd);
    }
    // A place itself may be reached through a link (~/.steam/steam).
    explicit OpenFolder(const fs::path& place) {
        const int fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        if (!dir_) ::close(fd);
    }
    ~OpenFolder() {
        if (dir_) ::closedir(dir_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    explicit operator bool() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    const struct dirent* Next() { return ::readdir(dir_); }

private:
    DIR* dir_ = nullptr;
};

// The walk of one place, a folder at a time, each opened relative to the
// one above it.
bool Search(OpenFolder& folder, std::string& path, int depth, const ProgramSearch& search,
            std::vector<fs::path>& found) {
    if (!search.spend()) return false;
    std::vector<std::string> subfolders;
    bool holdsGame = false;
    while (const struct dirent* entry = folder.Next()) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN && ::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        if (type == DT_DIR) {
            subfolders.emplace_back(name);
        } else if (SameAsciiName(name, search.program) && ::fstatat(folder.fd(), entry->d_name, &info, 0) == 0 &&
                   S_ISREG(info.st_mode)) {
            holdsGame = true;  // the program itself, or a link to it
        }
    }
    if (holdsGame) {
        found.emplace_back(path);
        return true;
    }
    if (depth >= search.maxDepth) return true;
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
        // Wine's own system folder is large and never holds a game.
        if (depth == 0 && search.skipSystemFolder && SameAsciiName(name, "windows")) continue;
        OpenFolder subfolder(folder.fd(), name.c_str());
        if (!subfolder) continue;
        const std::size_t length = path.size();
        path += '/';
        path += name;
        const bool goOn = Search(subfolder, path, depth + 1, search, found);
        path.resize(length);
        if (!goOn) return false;
    }
    return true;
}

}  // namespace

bool FindProgramBelow(const fs::path& place, const ProgramSearch& search, std::vector<fs::path>& found) {
    OpenFolder folder(place);
    if (!folder) return true;
    std::string path = place.native();
    return Search(folder, path, 0, search, found);
}

}  // namespace orbx
