// The working folder of a program started from the desktop menu.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/workspace.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

// These tests drive the choosing, seeding and entering of a working folder against real files,
// real environment variables and the process's real current folder. ParseProgramArguments and
// DefaultWorkspaceFolder settle which folder is meant, EnterWorkspace fills it from a list of
// source folders and makes it current, and HoldsShippedStockLists compares its lists with the
// shipped ones. Source folders are passed in order of preference, so the tests give them differing
// texts to show which one was used. Tests that change process-wide state declare a
// SavedProcessState first.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Restores the current folder and the two variables the tests change.
class SavedProcessState {
public:
    SavedProcessState() : folder_(fs::current_path()) {
        // The values are copied into strings, because a later setenv or unsetenv may invalidate
        // the pointer getenv returned.
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    ~SavedProcessState() {
        fs::current_path(folder_);
        ::unsetenv("XDG_DATA_HOME");
        // Only variables that were set at the start are recorded, so XDG_DATA_HOME is removed
        // beforehand: if it was absent then, no entry here would clear a test's value.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(Workspace, IsSeededWithWhatItLacksWithoutOverwritingAndBecomesTheCurrentFolder) {
    SavedProcessState saved;
    test::TempDir root;
    // Both source folders hold a skys.txt with different text, so the copy's content tells which
    // folder won.
    const fs::path build = root / "bin";       // a build tree: only some files beside the program
    const fs::path shared = root / "share";    // an install's data folder: all of them
    Write(build / "skys.txt", "from the build tree");
    for (const auto& name : ShippedWorkspaceFiles()) Write(shared / name, "shipped " + name);
    const fs::path workspace = root / "home" / ".local" / "share" / "orbanex";
    // The name differs from the shipped sounds.txt only in case, so seeding has to ignore case
    // when it looks for what is lacking.
    Write(workspace / "SOUNDS.TXT", "the user's own");

    ASSERT_EQ(EnterWorkspace(workspace, {build, shared}), std::nullopt);

    EXPECT_EQ(fs::current_path(), workspace);
    EXPECT_EQ(test::ReadText(workspace / "skys.txt"), "from the build tree");
    EXPECT_EQ(test::ReadText(workspace / "SOUNDS.TXT"), "the user's own");
    // On a file system that tells case apart, a lower-case twin beside the user's file would show
    // up here.
    EXPECT_FALSE(fs::exists(workspace / "sounds.txt"));
    for (const char* name : {"textures.txt", "orbx.ico", "sfx.ico"})
        EXPECT_EQ(test::ReadText(workspace / name), std::string("shipped ") + name);

    // A second start changes nothing the user has edited since.
    Write(workspace / "skys.txt", "edited");
    // The shipped skys.txt still differs from the edited one, so copying it again would be
    // noticed.
    ASSERT_EQ(EnterWorkspace(workspace, {build, shared}), std::nullopt);
    EXPECT_EQ(test::ReadText(workspace / "skys.txt"), "edited");
}

TEST(Workspace, AFolderThatCannotBeMadeIsAnErrorAndTheCurrentFolderStays) {
    SavedProcessState saved;
    test::TempDir root;
    // A regular file stands where a parent folder is needed, so creation fails whatever rights the
    // test runs with.
    Write(root / "file", "in the way");
    const fs::path before = fs::current_path();
    const auto error = EnterWorkspace(root / "file" / "orbanex", {});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot create the folder"), std::string::npos) << *error;
    EXPECT_EQ(fs::current_path(), before);
}

TEST(Workspace, TheOptionNamesAFolderOrThePerUserOne) {
    SavedProcessState saved;
    ::setenv("HOME", "/home/ada", 1);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultWorkspaceFolder(), "/home/ada/.local/share/orbanex");
    ::setenv("XDG_DATA_HOME", "/data/ada", 1);
    // XDG_DATA_HOME replaces the whole HOME/.local/share prefix. It stays set for the table below,
    // where a bare --workspace therefore gives /data/ada/orbanex.
    EXPECT_EQ(DefaultWorkspaceFolder(), "/data/ada/orbanex");

    const struct {
        std::vector<std::string> args;
        std::optional<fs::path> workspace;
        std::vector<fs::path> listFiles;
        // Names without a .dml or .dil ending, in either case, are expected here just as they were
        // typed.
        std::vector<std::string> refused;
        std::vector<std::string> unknown = {};
        bool help = false;
        bool version = false;
    } cases[] = {
        {{}, std::nullopt, {}, {}},
        {{"--other"}, std::nullopt, {}, {}, {"--other"}},
        {{"--workspace", "/maps/work"}, "/maps/work", {}, {}},
        {{"--workspace=/maps/work"}, "/maps/work", {}, {}},
        {{"--workspace"}, "/data/ada/orbanex", {}, {}},
        {{"--workspace", "--other"}, "/data/ada/orbanex", {}, {}, {"--other"}},
        // The desktop entry's "--workspace %F": the files are lists to load.
        {{"--workspace", "/x/a.dml", "b.DIL"}, "/data/ada/orbanex", {"/x/a.dml", "/start/b.DIL"}, {}},
        {{"--workspace", "w", "../a.dml", "notes.txt"}, "w", {"/a.dml"}, {"notes.txt"}},
        // After "--" a name that looks like an option is a file.
        {{"--", "--workspace", "-x.dml"}, std::nullopt, {"/start/-x.dml"}, {"--workspace"}},
        {{"--help", "a.dml"}, std::nullopt, {"/start/a.dml"}, {}, {}, true},
        {{"-h"}, std::nullopt, {}, {}, {}, true},
        {{"--version"}, std::nullopt, {}, {}, {}, false, true},
        {{"--", "--help"}, std::nullopt, {}, {"--help"}},
        {{"-x", "--verbose"}, std::nullopt, {}, {}, {"-x", "--verbose"}},
    };
    for (const auto& c : cases) {
        // List files are resolved against "/start" and normalised: "b.DIL" becomes /start/b.DIL
        // and "../a.dml" becomes /a.dml. The workspace "w" stays relative.
        const ProgramArguments parsed = ParseProgramArguments(c.args, "/start");
        EXPECT_EQ(parsed.workspace, c.workspace) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.listFiles, c.listFiles) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.refused, c.refused) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.unknownOptions, c.unknown) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.help, c.help) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.version, c.version) << ::testing::PrintToString(c.args);
    }
}

TEST(Workspace, StockListsCountAsShippedOnlyWhenAllThreeMatchTheShippedOnesByteForByte) {
    struct Case {
        const char* what;
        const char* ourSounds;  // nullptr: no sounds.txt in the working folder
        bool shipped;
    };
    // The second row has the same ten bytes in length as the shipped list, so comparing sizes is
    // not enough; the third begins with those ten bytes, so comparing a prefix is not enough
    // either.
    const Case cases[] = {
        {"the same bytes", "amb1.wav\r\n", true},
        {"as long, one byte apart", "amb2.wav\r\n", false},
        {"longer", "amb1.wav\r\namb2.wav\r\n", false},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        const fs::path build = root / "bin", shared = root / "share", working = root / "work";
        // The first shipped folder that holds a list is the one it is told by.
        Write(build / "sounds.txt", "amb1.wav\r\n");
        // If this later folder were consulted for sounds.txt, the row with the same bytes would
        // fail.
        Write(shared / "sounds.txt", "other\r\n");
        // These two match in every row, so sounds.txt alone decides the result. They exist only in
        // the second folder, which shows that each list is looked up separately.
        for (const char* name : {"skys.txt", "textures.txt"}) {
            Write(shared / name, std::string("shipped ") + name);
            Write(working / name, std::string("shipped ") + name);
        }
        if (c.ourSounds) Write(working / "sounds.txt", c.ourSounds);
        EXPECT_EQ(HoldsShippedStockLists(working, {build, shared}), c.shipped) << c.what;
        // Without a shipped list to compare with, nothing counts as shipped.
        EXPECT_FALSE(HoldsShippedStockLists(working, {root / "none"})) << c.what;
    }
}

}  // namespace
}  // namespace orbx
