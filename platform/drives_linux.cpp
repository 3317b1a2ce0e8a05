#include "platform/drives.h"

namespace orbx {

std::optional<std::vector<Drive>> MachineDrives() { return std::nullopt; }

}  // namespace orbx
