#include "tests/support/temp_dir.h"

#include <stdexcept>
#include <system_error>

#include "common/file.h"

namespace orbx::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    int error = 0;
    auto folder = MakeUniqueFolder(fs::temp_directory_path(), "orbx-test-", error);
    if (!folder) throw std::runtime_error("cannot make a scratch folder");
    path_ = std::move(*folder);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may take the folder's own rights away; its owner may give them back.
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
}

}  // namespace orbx::test
