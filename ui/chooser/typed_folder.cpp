#include "ui/chooser/typed_folder.h"

#include <system_error>

#include <QDir>

#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"

namespace orbx::ui {

namespace fs = std::filesystem;

std::optional<fs::path> TypedFolder(const QString& typed, const fs::path& current) {
    // A folder dragged or copied from a file manager comes as a file URL.
    if (const auto url = FileUrlPath(typed.trimmed())) {
        std::error_code ec;
        const fs::path path = PathFromBytes(*url);
        if (fs::is_directory(path, ec)) return path;
        if (fs::is_regular_file(path, ec) && fs::is_directory(path.parent_path(), ec)) return path.parent_path();
        return std::nullopt;
    }
    for (const QString& candidate : {typed, typed.trimmed()}) {
        if (candidate.isEmpty()) continue;
        fs::path path = PathFromBytes(TextToName(candidate));
        if (candidate == QLatin1String("~") || (candidate.startsWith(QLatin1Char('~')) && IsSeparator(candidate[1])))
            path = PathFromBytes(TextToName(QDir::homePath())) / PathFromBytes(TextToName(candidate.mid(2)));
        else if (path.is_relative())
            path = current / path;
        std::error_code ec;
        if (fs::is_directory(path, ec)) return path;
        // A pasted path of a file, such as the game's program, means its folder.
        if (fs::is_regular_file(path, ec) && fs::is_directory(path.parent_path(), ec)) return path.parent_path();
    }
    return std::nullopt;
}

}  // namespace orbx::ui
