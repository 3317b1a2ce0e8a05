#pragma once
// Moving a file to the desktop's trash. The packaging library itself never
// trashes: its callers hand the zip component a trash function, so the
// library stays free of the desktop. The windows and orbx both hand it
// MoveToTrash (trash_linux.cpp, trash_windows.cpp).
//
// On Linux the trash is our own, by the FreeDesktop trash rules, because a
// trash folder can sit where other users write (the top of a shared file
// system): a folder of theirs, or a link they planted, is never used, and
// nothing is deleted when no safe trash can be had.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orbx {

struct TrashOutcome {
    bool moved = false;
    // Why the file is still where it was, naming the trash folders tried.
    std::string reason;
    explicit operator bool() const { return moved; }
};

// Moves a regular file to the trash of its file system. When that cannot be
// done the file stays where it is and the outcome says why (no safe trash on
// its file system, a folder, a name the platform cannot carry).
TrashOutcome MoveToTrash(const std::filesystem::path& file);

// Where a trash may be had for one file: the home trash, when it is on the
// file's file system (nothing when it is not), and the top folder of the
// file's file system, for its ".Trash" or ".Trash-<uid>".
struct TrashPlaces {
    std::optional<std::filesystem::path> homeTrash;
    std::filesystem::path topFolder;
};

// MoveToTrash with the places given, as a test or another platform finds
// them. Only on platforms that follow the FreeDesktop rules.
TrashOutcome MoveToTrashIn(const std::filesystem::path& file, const TrashPlaces& places);

// Where a component puts files that go with undo allowed; tests record
// what would go.
using TrashFunction = std::function<TrashOutcome(const std::filesystem::path&)>;

}  // namespace orbx
