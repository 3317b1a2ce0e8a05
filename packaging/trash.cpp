#include "packaging/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbx {

namespace fs = std::filesystem;

#ifdef _WIN32

bool MoveToTrash(const fs::path&) { return false; }

#else

namespace {

std::string PercentEncodePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool MakeFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    struct stat st {};
    return errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Device(const fs::path& path, dev_t& device) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    device = st.st_dev;
    return true;
}

fs::path HomeTrash() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / "Trash";
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local/share/Trash";
    return {};
}

// The top folder of the file system that holds path: the last folder on the
// way up that is still on the same device.
fs::path MountTop(const fs::path& path, dev_t device) {
    fs::path top = path.parent_path();
    while (top.has_relative_path()) {
        dev_t above = 0;
        if (!Device(top.parent_path(), above) || above != device) break;
        top = top.parent_path();
    }
    return top;
}

// Puts file into trash (a folder holding files/ and info/). infoPath is the
// Path= value: absolute for the home trash, relative to the top folder for
// a file system's own trash.
bool TrashInto(const fs::path& trash, const fs::path& file, const std::string& infoPath) {
    if (!MakeFolder(trash) || !MakeFolder(trash / "files") || !MakeFolder(trash / "info")) return false;

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(infoPath) + "\nDeletionDate=" + date + "\n";

    const std::string stem = file.filename().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem : stem + "." + std::to_string(n);
        const fs::path infoFile = trash / "info" / (name + ".trashinfo");
        // Creating the record exclusively claims the name (the desktops'
        // way to keep two programs from taking the same one).
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        const bool closed = ::close(fd) == 0;
        const fs::path target = trash / "files" / name;
        struct stat st {};
        if (written && closed && ::lstat(target.c_str(), &st) != 0 && ::rename(file.c_str(), target.c_str()) == 0)
            return true;
        ::unlink(infoFile.c_str());
        if (!written || !closed || ::lstat(target.c_str(), &st) != 0) return false;
    }
    return false;
}

bool UsableSharedTrash(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

}  // namespace

bool MoveToTrash(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    if (ec || !fs::is_regular_file(fs::symlink_status(absolute, ec))) return false;
    dev_t fileDevice = 0;
    if (!Device(absolute.parent_path(), fileDevice)) return false;

    const fs::path home = HomeTrash();
    if (!home.empty()) {
        // The home trash's own folder may not exist yet; its nearest existing
        // ancestor tells the device.
        fs::path probe = home;
        dev_t homeDevice = 0;
        while (!Device(probe, homeDevice) && probe.has_relative_path()) probe = probe.parent_path();
        if (homeDevice == fileDevice) {
            fs::create_directories(home.parent_path(), ec);
            return TrashInto(home, absolute, absolute.string());
        }
    }

    const fs::path top = MountTop(absolute, fileDevice);
    const std::string relative = absolute.lexically_relative(top).string();
    const std::string uid = std::to_string(::getuid());
    if (UsableSharedTrash(top / ".Trash") && TrashInto(top / ".Trash" / uid, absolute, relative)) return true;
    return TrashInto(top / (".Trash-" + uid), absolute, relative);
}

#endif

}  // namespace orbx
