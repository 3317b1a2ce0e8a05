#pragma once
// Commands that only one platform has: on Windows, the steps of the setup
// program that make Orbanex an installed program of the user (the
// Start-menu entry, the file types, the Apps entry) and undo them.

#include <string>
#include <vector>

namespace orbx::cli {

// Runs command when it is one of this platform's own and sets status to
// its exit status; false when the platform has no such command.
bool RunPlatformCommand(const std::string& command, const std::vector<std::string>& args, int& status);

// The usage lines of those commands, each ending in a line break.
const char* PlatformCommandsUsage();

}  // namespace orbx::cli
