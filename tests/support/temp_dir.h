#pragma once
// A scratch folder of a unique name in the temporary folder, removed with
// everything in it (a folder left without rights included) when the test is done.

#include <filesystem>
#include <string>

namespace orbx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

}  // namespace orbx::test
