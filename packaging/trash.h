#pragma once
// Moving a file to the desktop's trash. The packaging library itself never
// trashes: its callers hand the zip component a trash function, so the
// library stays free of the desktop. The windows and orbx both hand it
// MoveToTrash, one implementation over QtCore's QFile::moveToTrash.

#include <filesystem>
#include <functional>

namespace orbx {

// Returns false, leaving the file where it is, when no trash can be had
// for it (no trash on this system, a read-only file system, a folder, or
// a name that Qt's file-name codec cannot carry unchanged).
bool MoveToTrash(const std::filesystem::path& file);

// Where a component puts files that go with undo allowed; tests record
// what would go.
using TrashFunction = std::function<bool(const std::filesystem::path&)>;

}  // namespace orbx
