/*
 * Makes a uniquely named temporary folder, points the process environment at it, and deletes it on
 * destruction. The variables hold for the whole process, so the object has to exist before the
 * code under test reads them.
 */
#include "tests/support/scratch_home.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "common/file.h"
#include "platform/path_bytes.h"

namespace orbx::test {

namespace {

void SetVariable(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
    ::_wputenv_s(PathFromBytes(name).c_str(), value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

void UnsetVariable(const char* name) {
#ifdef _WIN32
    ::_wputenv_s(PathFromBytes(name).c_str(), L"");
#else
    ::unsetenv(name);
#endif
}

}  // namespace

ScratchHome::ScratchHome(const char* prefix) {
    int error = 0;
    auto home = MakeUniqueFolder(std::filesystem::temp_directory_path(), prefix, error);
    // On failure path_ stays empty and the environment is left as it was; the destructor tests for
    // the same empty path.
    if (!home) return;
    path_ = *home;
    SetVariable("HOME", path_);
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) UnsetVariable(name);
#ifdef _WIN32
    // Where Windows keeps a user's own files, the deflate cache among them.
    SetVariable("USERPROFILE", path_);
    // A failure to make the folder is not reported here; the error code overload keeps it from
    // throwing.
    std::error_code ec;
    std::filesystem::create_directories(path_ / "AppData" / "Local", ec);
    SetVariable("LOCALAPPDATA", path_ / "AppData" / "Local");
#endif
}

ScratchHome::~ScratchHome() {
    if (path_.empty()) return;
    // With an error code remove_all does not throw on a file it cannot remove, which matters in a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orbx::test
