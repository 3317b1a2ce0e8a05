#include "platform/trash.h"

#include <system_error>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "platform/user_folders.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
constexpr std::size_t kNameMax = 255;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

std::string Why(int error) { return std::strerror(error); }

// A folder inside parent, opened without following a link (made with mode
// 700 when missing and make is set). It must belong to the user; with
// privateOnly, nobody else may enter it either. On failure why says what is
// wrong with shown.
Fd OpenOwnFolder(int parent, const std::string& name, bool make, bool privateOnly, const fs::path& shown,
                 std::string& why) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd folder(::openat(parent, name.c_str(), flags));
    if (!folder.ok() && errno == ENOENT && make) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
            why = shown.string() + " cannot be made: " + Why(errno);
            return {};
        }
        folder = Fd(::openat(parent, name.c_str(), flags));
    }
    if (!folder.ok()) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            why = shown.string() + " is a link, which is not followed";
        else if (error == ENOTDIR)
            why = shown.string() + " is not a folder";
        else
            why = shown.string() + ": " + Why(error);
        return {};
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) {
        why = shown.string() + ": " + Why(errno);
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        why = shown.string() + " belongs to another user";
        return {};
    }
    if (privateOnly && (st.st_mode & 0777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        why = shown.string() + " is open to other users (mode " + mode + ")";
        return {};
    }
    return folder;
}

// A trash folder ready to take a file: its files/ and info/ folders, and
// what the record's Path is counted from (the top folder for a trash on a
// shared file system, nothing for the home trash: an absolute path).
struct Trash {
    fs::path where;
    Fd files;
    Fd info;
    std::optional<fs::path> pathsFrom;
};

std::optional<Trash> OpenTrash(Fd folder, const fs::path& where, std::optional<fs::path> pathsFrom,
                               std::string& why) {
    Trash trash;
    trash.where = where;
    trash.pathsFrom = std::move(pathsFrom);
    trash.files = OpenOwnFolder(folder.get(), "files", true, false, where / "files", why);
    if (!trash.files.ok()) return std::nullopt;
    trash.info = OpenOwnFolder(folder.get(), "info", true, false, where / "info", why);
    if (!trash.info.ok()) return std::nullopt;
    return trash;
}

// The home trash, made when missing; its parent folders are the user's own.
std::optional<Trash> HomeTrash(const fs::path& homeTrash, dev_t device, std::string& why) {
    std::error_code ec;
    fs::create_directories(homeTrash.parent_path(), ec);
    if (::mkdir(homeTrash.c_str(), 0700) != 0 && errno != EEXIST) {
        why = homeTrash.string() + " cannot be made: " + Why(errno);
        return std::nullopt;
    }
    // The user's own folder: a link there is the user's, and is followed.
    Fd folder(::open(homeTrash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.ok() || ::fstat(folder.get(), &st) != 0) {
        why = homeTrash.string() + ": " + Why(errno);
        return std::nullopt;
    }
    if (st.st_dev != device) {
        why = "the home trash " + homeTrash.string() + " is on another file system";
        return std::nullopt;
    }
    return OpenTrash(std::move(folder), homeTrash, std::nullopt, why);
}

// "$top/.Trash/$uid" when ".Trash" is a real folder with the sticky bit,
// else "$top/.Trash-$uid" when it is a real folder of the user's, mode 700
// (made when missing).
std::optional<Trash> TopTrash(const fs::path& top, std::string& why) {
    Fd topFolder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder.ok()) {
        why = top.string() + ": " + Why(errno);
        return std::nullopt;
    }
    const std::string uid = std::to_string(::geteuid());
    std::string sharedWhy;
    {
        struct stat st {};
        const fs::path shared = top / ".Trash";
        if (::fstatat(topFolder.get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0) {
            Fd folder;
            if (S_ISLNK(st.st_mode))
                sharedWhy = shared.string() + " is a link, which is not followed";
            else if (!S_ISDIR(st.st_mode))
                sharedWhy = shared.string() + " is not a folder";
            else if (!(st.st_mode & S_ISVTX))
                sharedWhy = shared.string() + " lacks the sticky bit";
            else
                folder = Fd(::openat(topFolder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.ok()) {
                Fd mine = OpenOwnFolder(folder.get(), uid, true, false, shared / uid, sharedWhy);
                if (mine.ok()) {
                    if (auto trash = OpenTrash(std::move(mine), shared / uid, top, sharedWhy)) return trash;
                }
            } else if (sharedWhy.empty()) {
                sharedWhy = shared.string() + ": " + Why(errno);
            }
        }
    }
    const fs::path own = top / (".Trash-" + uid);
    Fd folder = OpenOwnFolder(topFolder.get(), ".Trash-" + uid, true, true, own, why);
    if (folder.ok()) {
        if (auto trash = OpenTrash(std::move(folder), own, top, why)) return trash;
    }
    if (!sharedWhy.empty()) why = sharedWhy + "; " + why;
    return std::nullopt;
}

// The record's Path: bytes other than unreserved ones and "/" escaped.
std::string EscapedPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// How many names are tried with a number alone ("map.zip.2" to
// "map.zip.1000"), and then with a random part as well, which a build that
// trashes the same name again and again never runs out of.
constexpr unsigned kNumberedNames = 1000;
constexpr unsigned kRandomNames = 1000;

// The trashed file's name: its own, then with a number, then with a number
// and a random part; short enough that its record's name fits the file
// system.
std::string TrashName(const std::string& name, unsigned attempt) {
    std::string number = attempt == 0 ? std::string() : "." + std::to_string(attempt + 1);
    if (attempt >= kNumberedNames) {
        static std::random_device random;
        char part[16];
        std::snprintf(part, sizeof part, "-%08x", static_cast<unsigned>(random()));
        number += part;
    }
    const std::size_t room = kNameMax - std::strlen(kInfoSuffix) - number.size();
    return name.substr(0, std::min(name.size(), room)) + number;
}

TrashOutcome Refused(std::string why) { return {false, std::move(why)}; }

TrashOutcome MoveInto(Trash& trash, int parent, const std::string& name, const fs::path& absolute) {
    std::string recorded = absolute.string();
    if (trash.pathsFrom) {
        const fs::path relative = absolute.lexically_relative(*trash.pathsFrom);
        if (!relative.empty() && !relative.string().starts_with("..")) recorded = relative.string();
    }
    const std::string record =
        "[Trash Info]\nPath=" + EscapedPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (unsigned attempt = 0; attempt < kNumberedNames + kRandomNames; ++attempt) {
        const std::string trashed = TrashName(name, attempt);
        const std::string infoName = trashed + kInfoSuffix;
        // The record first, made exclusively: it claims the name.
        Fd info(::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
        if (!info.ok() && errno == EEXIST) continue;
        if (!info.ok()) return Refused((trash.where / "info").string() + ": " + Why(errno));
        struct stat st {};
        if (::fstatat(trash.files.get(), trashed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            continue;  // a file without a record holds the name
        }
        const int infoFd = info.release();
        bool written = WriteAll(infoFd, record);
        int error = written ? 0 : errno;
        if (::close(infoFd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return Refused((trash.where / "info" / infoName).string() + ": " + Why(error));
        }
        if (::renameat(parent, name.c_str(), trash.files.get(), trashed.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return Refused("it cannot be moved into " + trash.where.string() + ": " + Why(error));
        }
        return {true, {}};
    }
    return Refused(trash.where.string() + " has no free name left for it");
}

}  // namespace

TrashOutcome MoveToTrashIn(const fs::path& file, const TrashPlaces& places) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(file, ec).parent_path(), ec);
    const std::string name = file.filename().string();
    if (ec || name.empty() || name == "." || name == "..") return Refused(file.string() + " is not a file");
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!parent.ok() || ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Refused(file.string() + ": " + Why(errno));
    if (!S_ISREG(st.st_mode)) return Refused(file.string() + " is not a file");

    std::string homeWhy;
    if (places.homeTrash) {
        if (auto trash = HomeTrash(*places.homeTrash, st.st_dev, homeWhy))
            return MoveInto(*trash, parent.get(), name, folder / name);
    } else {
        homeWhy = "the home trash is on another file system";
    }
    std::string topWhy;
    if (auto trash = TopTrash(places.topFolder, topWhy)) return MoveInto(*trash, parent.get(), name, folder / name);
    return Refused("no safe trash on its file system (" + homeWhy + "; " + topWhy + ")");
}

namespace {

fs::path HomeTrashPath() { return UserDataFolder() / "Trash"; }

// The highest folder above path on the same file system.
fs::path TopFolder(fs::path path, dev_t device) {
    while (path.has_relative_path()) {
        struct stat st {};
        const fs::path up = path.parent_path();
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        path = up;
    }
    return path;
}

}  // namespace

TrashOutcome MoveToTrash(const fs::path& file) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(file, ec).parent_path(), ec);
    struct stat st {};
    if (ec || ::stat(folder.c_str(), &st) != 0) return Refused(file.string() + ": " + Why(errno));
    TrashPlaces places;
    places.topFolder = TopFolder(folder, st.st_dev);
    // The home trash is on the file's file system when its nearest existing
    // folder is (the trash itself is made only when it is used).
    fs::path home = HomeTrashPath();
    struct stat homeSt {};
    fs::path probe = home;
    while (::stat(probe.c_str(), &homeSt) != 0 && probe.has_relative_path()) probe = probe.parent_path();
    if (homeSt.st_dev == st.st_dev) places.homeTrash = home;
    return MoveToTrashIn(file, places);
}

}  // namespace orbx
