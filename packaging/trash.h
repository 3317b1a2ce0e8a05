#pragma once
// Moving a file to the desktop's trash the way freedesktop.org desktops
// keep it: the user's home trash for files on the home file system, the
// file system's own ".Trash/<uid>" or ".Trash-<uid>" otherwise, each with a
// ".trashinfo" record so the desktop can put the file back.

#include <filesystem>
#include <functional>

namespace orbx {

// Returns false, leaving the file where it is, when no trash can be had
// for it (no home folder, a read-only file system, a non-regular file).
bool MoveToTrash(const std::filesystem::path& file);

// The windows plug in QFile::moveToTrash; tests record what would go.
using TrashFunction = std::function<bool(const std::filesystem::path&)>;

}  // namespace orbx
