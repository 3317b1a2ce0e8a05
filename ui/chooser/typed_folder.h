#pragma once
// Where the choosers go when a folder is typed or pasted into their folder
// field.

#include <filesystem>
#include <optional>

#include <QString>

namespace orbx::ui {

// The folder a typed or pasted text names: an absolute path, one relative to
// current, "~" for the home folder, a file URL, or the path of a file in
// the folder; blanks around the text are forgiven. Nothing when it names no
// existing folder.
std::optional<std::filesystem::path> TypedFolder(const QString& typed, const std::filesystem::path& current);

}  // namespace orbx::ui
