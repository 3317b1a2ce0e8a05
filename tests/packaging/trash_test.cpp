#include <gtest/gtest.h>

#include <cstdlib>

#include "packaging/trash.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

TEST(FreedesktopTrash, MovesFilesWithARecordAndKeepsNamesApart) {
    test::TempDir dir;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    test::WriteBytes(dir / "my map.zip", "first");
    ASSERT_TRUE(MoveToTrash(dir / "my map.zip"));
    test::WriteBytes(dir / "my map.zip", "second");
    ASSERT_TRUE(MoveToTrash(dir / "my map.zip"));
    EXPECT_FALSE(MoveToTrash(dir / "my map.zip"));  // nothing left to move
    EXPECT_FALSE(MoveToTrash(dir.path()));          // folders are not ours to trash

    if (saved) ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");

    const fs::path trash = dir / "data/Trash";
    EXPECT_EQ(test::ReadBytes(trash / "files/my map.zip"), "first");
    EXPECT_EQ(test::ReadBytes(trash / "files/my map.zip.2"), "second");
    const std::string info = test::ReadBytes(trash / "info/my map.zip.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + (dir / "my%20map.zip").string() + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=2026-01-01T00:00:00\n").size() +
                               (dir / "my%20map.zip").string().size());
    EXPECT_TRUE(fs::exists(trash / "info/my map.zip.2.trashinfo"));
    EXPECT_FALSE(fs::exists(dir / "my map.zip"));
}

}  // namespace
}  // namespace orbx
