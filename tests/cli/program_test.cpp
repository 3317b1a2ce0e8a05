// orbx run as the program itself on demo workspaces: `orbx sfx` with the
// shipped 32-bit stub and the 64-bit one, each with its own icon and with
// orbx.ico; packs killed at random moments leave nothing of ours behind
// the next pack; and an archive name as long as the file system takes
// packs and converts.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <span>
#include <thread>

#include "common/file.h"
#include "demo/mapgen.h"
#include "packaging/sfx_format.h"
#include "tests/packaging/support.h"
#include "tests/support/file_text.h"
#include "tests/support/made_bytes.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

class Program : public ::testing::Test {
protected:
    // Runs orbx in the workspace, with a home of the test's own (the
    // trash); standard output and error together.
    test::CommandResult Orbx(const std::string& arguments) const {
        return test::RunCommand("cd " + test::Quote(work) + " && " + Environment() + " " + test::Quote(ORBX_PROGRAM) +
                                " " + arguments);
    }
    std::string Environment() const {
        return "HOME=" + test::Quote(root / "home") + " XDG_DATA_HOME= XDG_CACHE_HOME=" + test::Quote(root / "cache") +
               " TMPDIR=" + test::Quote(temp);
    }

    test::TempDir root;
    fs::path work = mapgen::MakeDemoWorkspace(root / "work");
    fs::path temp = [this] {
        fs::create_directories(root / "temp");
        return root / "temp";
    }();
};

// ---- The stubs and the icons

struct StubCase {
    const char* name;
    const char* stub;  // empty when this build has none
    const char* icon;
};

class SfxStubs : public Program, public ::testing::WithParamInterface<StubCase> {};

TEST_P(SfxStubs, ConvertWithTheChosenIcon) {
    const StubCase& c = GetParam();
    if (std::string(c.stub).empty()) GTEST_SKIP() << "the stubs are not built here (no mingw-w64)";
    const std::string stub = test::ReadBytes(c.stub);
    test::WriteBytes(work / "ZipSFX.bin", stub);
    fs::copy_file(fs::path(ORBX_DATA_DIR) / "orbx.ico", work / "orbx.ico", fs::copy_options::overwrite_existing);
    test::WriteBytes(work / "orbx.ini", test::ReadBytes(work / "orbx.ini") + "[SFX]\nIcon=" + c.icon + "\n");
    ASSERT_EQ(Orbx("pack dm_canyon.bsp -o in.zip").exitCode, 0);

    const auto converted = Orbx("sfx in.zip");
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    EXPECT_EQ(converted.output, "in.exe\n");
    const std::string program = test::ReadBytes(work / "in.exe");
    ASSERT_GT(program.size(), stub.size());
    const auto image = FindStubIconImage(std::as_bytes(std::span(stub.data(), stub.size())));
    ASSERT_TRUE(image) << "the stub holds no 744-byte icon image";
    std::string expected = stub;
    if (std::string(c.icon) == "orbx")
        expected.replace(*image, kIconImageSize,
                         test::ReadBytes(work / "orbx.ico").substr(kIconImageOffset, kIconImageSize));
    EXPECT_TRUE(program.substr(0, stub.size()) == expected);
    EXPECT_TRUE(test::UnzipTestPasses(work / "in.exe"));
}

#ifndef ORBX_SFX_STUB32
#define ORBX_SFX_STUB32 ""
#define ORBX_SFX_STUB64 ""
#endif

INSTANTIATE_TEST_SUITE_P(BothStubs, SfxStubs,
                         ::testing::Values(StubCase{"Stub32IconOrbx", ORBX_SFX_STUB32, "orbx"},
                                           StubCase{"Stub32IconSfx", ORBX_SFX_STUB32, "sfx"},
                                           StubCase{"Stub64IconOrbx", ORBX_SFX_STUB64, "orbx"},
                                           StubCase{"Stub64IconSfx", ORBX_SFX_STUB64, "sfx"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Staging

TEST_F(Program, PacksKilledAtRandomMomentsLeaveNothingOfOursAfterTheNextPack) {
    // Enough to pack that a kill finds the staging folder in use.
    test::WriteBytes(work / "Dravik/main/textures/big.tga", test::TextureLike(std::size_t{24} << 20, 1));
    const fs::path out = root / "out";
    fs::create_directories(out);
    const std::string pack = "pack dm_canyon.bsp --include /main/textures/big.tga --no-cache -o " +
                             test::Quote(out / "map.zip");
    // Someone else's entries, and a writer at work in this process, stay.
    fs::create_directories(out / ".orbx-notes");
    std::string error;
    auto alive = StagedFile::Begin(out / "other.zip", error);
    ASSERT_TRUE(alive) << error;
    const std::string aliveName = alive->path().parent_path().filename().string();

    std::mt19937 random(std::random_device{}());
    int leftBehind = 0;
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string command = "cd " + test::Quote(work) + " && " + Environment() + " exec " +
                                        test::Quote(ORBX_PROGRAM) + " " + pack + " > /dev/null 2>&1";
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        // Once its staging folder is there, at a random moment of the packing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto staging = [&] {
            for (const auto& name : test::FolderNames(out))
                if (IsStagingName(name) && name != aliveName) return true;
            return false;
        };
        while (!staging() && std::chrono::steady_clock::now() < deadline && ::waitpid(child, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (staging()) ++leftBehind;
    }
    EXPECT_GT(leftBehind, 0) << "no kill came while the pack was staging";

    const auto last = Orbx(pack);
    ASSERT_EQ(last.exitCode, 0) << last.output;
    EXPECT_EQ(test::FolderNames(out), (std::vector<std::string>{".orbx-notes", aliveName, "map.zip"}));
    EXPECT_TRUE(test::UnzipTestPasses(out / "map.zip"));
}

TEST_F(Program, AnArchiveNameAsLongAsTheFileSystemTakesPacksAndConverts) {
    test::WriteBytes(work / "ZipSFX.bin", test::MakeStub(true));
    const std::string longest(251, 'n');
    const auto packed = Orbx("pack dm_canyon.bsp -o " + longest + ".zip");
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    EXPECT_TRUE(test::UnzipTestPasses(work / (longest + ".zip")));
    // The desktop trash's record of the replaced archive takes its name
    // and ".trashinfo", so the conversion is tried at the longest name the
    // trash takes; the converter's own files have short names.
    const std::string stem(241, 'n');
    ASSERT_EQ(Orbx("pack dm_canyon.bsp -o " + stem + ".zip").exitCode, 0);
    const auto converted = Orbx("sfx " + stem + ".zip");
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    EXPECT_TRUE(fs::is_regular_file(work / (stem + ".exe")));
    EXPECT_FALSE(fs::exists(work / (stem + ".zip")));
    EXPECT_TRUE(test::UnzipTestPasses(work / (stem + ".exe")));
}

}  // namespace
}  // namespace orbx
