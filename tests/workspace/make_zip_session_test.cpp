// Make Zip as the workspace model runs it: the window's steps in their
// order around the pack, the save name it offers and keeps, and a second
// Make Zip or a close asked for while it packs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "tests/workspace/workspace_fixture.h"

namespace orbx::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Records each step the model asks of the window as one line.
class RecordingMakeZip final : public MakeZipView {
public:
    void AnswerSecondMakeZip() override { steps.push_back("already running"); }
    bool FileIdOn() const override {
        steps.push_back("file id?");
        return fileIdReads.empty() ? false : Next(fileIdReads);
    }
    bool AutoConvert() const override {
        steps.push_back("convert?");
        return false;
    }
    std::string DescriptionBytes() const override { return "the description"; }
    std::optional<Chosen> ChooseArchive(const std::string& outputDir, const std::string& lastName) override {
        steps.push_back("choose in " + outputDir + " offering '" + lastName + "'");
        if (!chosen) return std::nullopt;
        return Chosen{chosen->string(), *chosen};
    }
    ZipRun PackingRun() override {
        ZipRun run;
        run.pump = [this] {
            if (duringPack) std::exchange(duringPack, nullptr)();
        };
        return run;
    }
    void LockForPacking() override { steps.push_back("lock"); }
    void UnlockAfterPacking() override { steps.push_back("unlock"); }
    void ShowPacking() override { steps.push_back("show"); }
    void ClosePacking() override { steps.push_back("hide"); }
    void TellOutcome(const MakeZipOutcome& outcome) override {
        steps.push_back(outcome.written ? "tell written" : "tell not written");
        entries = outcome.entries();
    }
    void CloseWindow() override { steps.push_back("close"); }

    std::optional<fs::path> chosen;
    // The answers of the File_ID.diz switch, one per read.
    mutable std::vector<bool> fileIdReads;
    // Runs once, from the first pending-events turn of the pack.
    std::function<void()> duringPack;
    mutable Strings steps;
    Strings entries;

private:
    static bool Next(std::vector<bool>& answers) {
        const bool answer = answers.front();
        if (answers.size() > 1) answers.erase(answers.begin());
        return answer;
    }
};

class MakeZipSession : public ::testing::Test, protected WorkspaceFixture {
protected:
    void SetUp() override {
        state.packageList.add("/main/maps/dm1.bsp");
        fs::create_directories(state.outputDir);
        archive = fs::path(state.outputDir) / "pack.zip";
    }

    fs::path archive;
    RecordingMakeZip window;
};

TEST_F(MakeZipSession, RunsTheWindowsStepsAroundThePackAndKeepsTheChosenName) {
    model.SetSaveName("/elsewhere/last.dml");
    window.chosen = archive;
    model.MakeZip(window);
    EXPECT_EQ(window.steps, (Strings{"file id?", "choose in " + state.outputDir + " offering '/elsewhere/last.dml'",
                                     "lock", "show", "convert?", "hide", "unlock", "tell written"}));
    EXPECT_EQ(window.entries, Strings{"main/maps/dm1.bsp"});
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(model.SaveName(), archive.string());
    EXPECT_FALSE(model.Packing());
    EXPECT_FALSE(model.RequestCloseAfterPacking());
}

// File_ID.diz is read before the chooser (for the description file) and
// again as the archive's writing starts, which has the last word.
TEST_F(MakeZipSession, TheDescriptionGoesInOnlyWhenTheSwitchIsStillOnAsTheWritingStarts) {
    window.chosen = archive;
    window.fileIdReads = {true, true};
    model.MakeZip(window);
    EXPECT_EQ(window.entries, (Strings{"main/maps/dm1.bsp", "File_Id.diz"}));

    window.fileIdReads = {true, false};
    model.MakeZip(window);
    EXPECT_EQ(window.entries, Strings{"main/maps/dm1.bsp"});
}

TEST_F(MakeZipSession, ACancelledChooserLocksNothingAndForgetsNothing) {
    model.SetSaveName("/elsewhere/last.zip");
    model.MakeZip(window);
    EXPECT_EQ(window.steps, (Strings{"file id?", "choose in " + state.outputDir + " offering '/elsewhere/last.zip'"}));
    EXPECT_EQ(model.SaveName(), "/elsewhere/last.zip");
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(MakeZipSession, ADescriptionThatCannotBeWrittenEndsBeforeTheChooser) {
    // No temporary folder, so the working folder stands in, and it is a file.
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", (dir / "no such folder").c_str(), 1);
    mapgen::WriteFile(dir / "a file", "");
    state.workingFolder = dir / "a file";
    window.chosen = archive;
    window.fileIdReads = {true};
    model.MakeZip(window);
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(window.steps, Strings{"file id?"});
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages[0].text.rfind("Unable to write to " + (dir / "a file").string(), 0), 0u)
        << messages.messages[0].text;
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(MakeZipSession, WhilePackingASecondMakeZipIsOnlyAnsweredAndACloseWaitsForTheEnd) {
    window.chosen = archive;
    window.duringPack = [this] {
        EXPECT_TRUE(model.Packing());
        model.MakeZip(window);
        EXPECT_TRUE(model.RequestCloseAfterPacking());
    };
    model.MakeZip(window);
    EXPECT_EQ(window.steps, (Strings{"file id?", "choose in " + state.outputDir + " offering ''", "lock", "show",
                                     "already running", "convert?", "hide", "unlock", "tell written", "close"}));
    EXPECT_TRUE(fs::is_regular_file(archive));

    // The next Make Zip starts afresh: no close is left over.
    window.steps.clear();
    model.MakeZip(window);
    EXPECT_EQ(window.steps.back(), "tell written");
}

}  // namespace
}  // namespace orbx::test
