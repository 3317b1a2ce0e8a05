// The drive list's places: the machine's drives where it has them
// (Windows), else the places a user knows on the desktop, read from the XDG
// user folders, the GTK bookmarks and the mounted volumes.

#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include "platform/drives.h"
#include "platform/path_bytes.h"
#include "platform/user_folders.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A name as Qt's file functions take it.
QString FileText(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(BytesOfPath(path))); }

// The sysfs "removable" flag of a block device, of its disk for a partition.
bool DeviceIsRemovable(const std::string& device, const fs::path& sysBlock) {
    if (!device.starts_with("/dev/")) return false;  // tmpfs, a server's share, an overlay
    const std::string name = FileNameBytes(PathFromBytes(device));
    if (name.empty() || name == "." || name == "..") return false;
    std::error_code ec;
    fs::path entry = fs::canonical(sysBlock / name, ec);
    if (ec) return false;
    if (fs::exists(entry / "partition", ec)) entry = entry.parent_path();
    QFile flag(FileText(entry / "removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(2).startsWith('1');
}

}  // namespace

bool OffersMount(const fs::path& mountPoint, const std::string& device, const fs::path& sysBlock) {
    const std::string path = BytesOfPath(mountPoint);
    // Where the desktop (udisks) mounts what a user plugs in or asks for.
    if (path.starts_with("/media/") || path.starts_with("/run/media/")) return true;
    // /mnt holds the system's own mounts too: only removable media count.
    return path.starts_with("/mnt/") && DeviceIsRemovable(device, sysBlock);
}

std::vector<UserPlace> GtkBookmarks(const std::string& text) {
    std::vector<UserPlace> places;
    std::size_t start = 0;
    while (start < text.size() && places.size() < 500) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        static constexpr std::string_view kLocal = "file://";
        if (!line.starts_with(kLocal)) continue;  // remote places are not folders here
        const std::size_t space = line.find(' ');
        const std::string uri = line.substr(kLocal.size(), space == std::string::npos ? std::string::npos
                                                                                        : space - kLocal.size());
        // "file:///path" or "file://localhost/path".
        const std::size_t slash = uri.find('/');
        if (slash == std::string::npos || (slash != 0 && uri.substr(0, slash) != "localhost")) continue;
        const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(uri.substr(slash)));
        if (decoded.contains('\0')) continue;
        const fs::path folder = NormalFolder(PathFromBytes(decoded.toStdString()));
        std::string label = space == std::string::npos ? std::string() : PlainLabel(line.substr(space + 1));
        if (label.empty()) label = PlainLabel(FileNameBytes(folder));
        places.push_back({folder, label.empty() ? BytesOfPath(folder) : label});
    }
    return places;
}

std::vector<UserPlace> UserPlaces() {
    if (const auto drives = MachineDrives()) {
        std::vector<UserPlace> places;
        for (const Drive& drive : *drives)
            places.push_back({drive.root, drive.volumeLabel.empty() ? drive.letter
                                                                    : drive.letter + " [" + PlainLabel(drive.volumeLabel) + "]"});
        return places;
    }
    std::vector<UserPlace> places{{fs::path("/"), "/"}};
    const fs::path home = NormalFolder(PathFromBytes(TextToName(QDir::homePath())));
    const auto add = [&](const fs::path& folder, const std::string& label) {
        if (!IsDirectory(folder)) return;
        for (const UserPlace& place : places)
            if (place.folder == folder) return;
        places.push_back({folder, label});
    };
    add(home, "Home");
    const std::pair<QStandardPaths::StandardLocation, const char*> userFolders[] = {
        {QStandardPaths::DocumentsLocation, "Documents"},
        {QStandardPaths::DownloadLocation, "Downloads"},
        {QStandardPaths::DesktopLocation, "Desktop"}};
    for (const auto& [location, label] : userFolders) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty()) add(NormalFolder(PathFromBytes(TextToName(folder))), label);
    }
    QFile bookmarks(FileText(UserConfigFolder() / "gtk-3.0" / "bookmarks"));
    if (bookmarks.open(QIODevice::ReadOnly))
        for (const UserPlace& place : GtkBookmarks(bookmarks.read(64 * 1024).toStdString())) add(place.folder, place.label);
    // Removable media and what a desktop mounted for a user, not the
    // system's own mounts.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const fs::path root = NormalFolder(PathFromBytes(TextToName(volume.rootPath())));
        const std::string path = BytesOfPath(root);
        if (!OffersMount(root, volume.device().toStdString(), "/sys/class/block")) continue;
        std::string label = TextToName(volume.displayName());
        if (label.empty() || label == path) label = FileNameBytes(root);
        add(root, PlainLabel(label) + " (" + path + ")");
    }
    return places;
}

}  // namespace orbx::ui
