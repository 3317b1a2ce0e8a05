#include "cli/platform_commands.h"

namespace orbx::cli {

// Debian's package registers the program with the desktop; there is
// nothing for orbx to do.
bool RunPlatformCommand(const std::string&, const std::vector<std::string>&, int&) { return false; }

const char* PlatformCommandsUsage() { return ""; }

}  // namespace orbx::cli
