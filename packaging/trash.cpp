#include "packaging/trash.h"

#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace orbx {

bool MoveToTrash(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return false;
    // Qt addresses files by text. A name that does not come back as the same
    // bytes would trash, or fail to find, another file.
    const QByteArray bytes(file.c_str(), static_cast<qsizetype>(file.native().size()));
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes) return false;
    // The home trash lives in the user's data folder, which a new account
    // may not have yet; Qt makes the trash folder only, not its parents.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(name);
}

}  // namespace orbx
