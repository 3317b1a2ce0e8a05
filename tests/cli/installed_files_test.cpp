// The Windows setup's list of installed files, which uninstalling trusts to
// remove files: every line must name a file below the installed folder.

#include <gtest/gtest.h>

#include "cli/installed_files.h"

namespace orbx::cli {
namespace {

// The parser turns the list's text into paths with forward slashes, or fails as a whole with a
// reason in the error string, and a second function derives from such paths the folders they lie
// in. Blank lines are skipped and the last line needs no line end.
TEST(InstalledFiles, ReadsFilesWithEitherSeparatorAndAnyLineEnd) {
    std::string error;
    const auto files = ParseInstalledFiles("Orbanex.exe\r\nplatforms\\qwindows.dll\n\nimageformats/qico.dll", error);
    ASSERT_TRUE(files) << error;
    EXPECT_EQ(*files, (std::vector<std::string>{"Orbanex.exe", "platforms/qwindows.dll", "imageformats/qico.dll"}));
}

TEST(InstalledFiles, RefusesLinesThatLeadOutOfTheFolder) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"..\\..\\Windows\\win.ini", "\"..\""}, {"a/../../b", "\"..\""},   {"C:\\Windows\\win.ini", "colon"},
        {"C:win.ini", "colon"},                  {"\\\\server\\share\\x", "root"}, {"/etc/passwd", "root"},
        {"a//b", "empty"},                       {"./a", "\".\""},              {"a/\x01.dll", "control"},
        {"file.txt:stream", "colon"},            {"folder/", "empty"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The bad line follows a good one, so the error must count lines from 1 and a single bad
        // line must spoil the whole list.
        EXPECT_FALSE(ParseInstalledFiles(std::string("Orbanex.exe\n") + c.line + "\n", error)) << c.line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << c.line << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
    std::string error;
    // Skipped blank lines leave nothing, which is a failure and not an empty list.
    EXPECT_FALSE(ParseInstalledFiles("\r\n\n", error));
    EXPECT_EQ(error, "it lists no file");
}

TEST(InstalledFiles, FoldersComeDeepestFirstEachOnce) {
    // A folder can only be removed once it is empty, so a/b/c precedes a/b, and a/b precedes a.
    // top.exe lies in the installed folder itself and adds none.
    EXPECT_EQ(FoldersOfInstalledFiles({"a/b/c/x.dll", "a/y.dll", "a/b/z.dll", "d/w.dll", "top.exe"}),
              (std::vector<std::string>{"a/b/c", "a/b", "a", "d"}));
}

}  // namespace
}  // namespace orbx::cli
