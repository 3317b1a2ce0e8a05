#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "packaging/trash.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

// The home trash under a scratch folder, for one test.
class ScratchHome {
public:
    explicit ScratchHome(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    ~ScratchHome() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(Trash, MovesFilesWithARecordOfWhereTheyWere) {
    test::TempDir dir;
    ScratchHome home(dir.path());
    fs::create_directories(dir / "out");
    test::WriteBytes(dir / "out/pack.zip", "first");
    fs::create_directories(dir / "sub");
    ASSERT_TRUE(MoveToTrash(dir / "sub/../out/pack.zip"));
    test::WriteBytes(dir / "out/pack.zip", "second");
    ASSERT_TRUE(MoveToTrash(dir / "out/pack.zip"));
    EXPECT_FALSE(MoveToTrash(dir / "out/pack.zip"));  // nothing left to move
    EXPECT_FALSE(MoveToTrash(dir / "out"));              // folders are not ours to trash
    EXPECT_FALSE(fs::exists(dir / "out/pack.zip"));

    const fs::path trash = dir / "data/Trash";
    std::multiset<std::string> contents;
    for (const auto& entry : fs::directory_iterator(trash / "files")) contents.insert(test::ReadBytes(entry.path()));
    EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second"}));
    const std::string info = test::ReadBytes(trash / "info/pack.zip.trashinfo");
    EXPECT_NE(info.find("\nPath=" + (dir / "out/pack.zip").string() + "\n"), std::string::npos) << info;
}

TEST(Trash, ANameQtCannotCarryStaysWhereItIs) {
    test::TempDir dir;
    ScratchHome home(dir.path());
    const fs::path latin1 = dir / "caf\xe9.zip";
    test::WriteBytes(latin1, "x");
    test::WriteBytes(dir / "caf\xef\xbf\xbd.zip", "another file");  // what Qt would decode it to
    EXPECT_FALSE(MoveToTrash(latin1));
    EXPECT_EQ(test::ReadBytes(latin1), "x");
    EXPECT_EQ(test::ReadBytes(dir / "caf\xef\xbf\xbd.zip"), "another file");
}

}  // namespace
}  // namespace orbx
