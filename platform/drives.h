#pragma once
// The machine's drives, where the file system has them (Windows), for the
// drive list; a file system with one root (Linux) has none.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbx {

struct Drive {
    std::filesystem::path root;  // "C:\"
    std::string letter;          // "C:"
    std::string volumeLabel;     // as the volume names itself; empty when it has none
};

// The drives in letter order; nothing on a system without drives. A drive
// without a medium, or a network drive that is gone, is listed by its
// letter alone, without the system asking for it or waiting on it.
std::optional<std::vector<Drive>> MachineDrives();

}  // namespace orbx
