// Linux names are the file system's own bytes.
#include "platform/path_bytes.h"

namespace orbx {

std::filesystem::path PathFromBytes(std::string_view bytes) { return std::filesystem::path(std::string(bytes)); }

std::string BytesOfPath(const std::filesystem::path& path) { return path.native(); }

std::string SameNameKey(const std::filesystem::path& path) { return path.native(); }

bool NamesIgnoreLetterCase() { return false; }

std::string_view UrlPathAsLocalPath(std::string_view urlPath) { return urlPath; }

}  // namespace orbx
