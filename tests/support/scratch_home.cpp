#include "tests/support/scratch_home.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace orbx::test {

ScratchHome::ScratchHome(const char* prefix) {
    std::string home = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(home.data())) return;
    path_ = home;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
}

ScratchHome::~ScratchHome() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orbx::test
