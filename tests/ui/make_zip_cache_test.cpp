// Make Zip from the main window with the deflate cache: the archive is the
// same bytes with the cache cold, warm or turned off in orbx.ini, for a
// package with small, stored and multi-piece files and File_Id.diz; files
// from the cache show in the progress window as packed, their bars filling
// as before; the window and `orbx pack` packing at once share the cache;
// and a cache that cannot be written changes nothing but one notice.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <random>

#include <QCheckBox>
#include <QProgressBar>
#include <QTimer>

#include "demo/mapgen.h"
#include "packaging/deflate_cache.h"
#include "tests/packaging/support.h"
#include "tests/support/made_bytes.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/make_zip/progress_form.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

const QString kZipped = QStringLiteral("Files have been succssfully zipped.");

using test::TextureLike;

// What a shell command writes on standard output, and whether it exited 0.
std::pair<bool, std::string> Output(const std::string& command) {
    std::string said;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {false, said};
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, said};
}

// Sets an environment variable until the scope ends.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What the window showed for one file: its name and size as announced, the
// bytes reported done, and its bar at the end.
struct FileShown {
    std::string name;
    std::int64_t size = 0;
    std::int64_t done = 0;
    int bar = 0;
    friend bool operator==(const FileShown&, const FileShown&) = default;
};
void PrintTo(const FileShown& f, std::ostream* os) {
    *os << f.name << " " << f.size << " done " << f.done << " bar " << f.bar;
}

class MakeZipCache : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<FormHarness>(work, markers.path(), std::function<QSize()>(), DeclineStockListsOffer);
        form->QueueMapChoice({"dm_canyon.bsp", "ctf_ruins.bsp"});
        Form().SpdBtnAddClick();
        // A stored file and a large one, in the package as include list
        // entries would put them.
        test::WriteBytes(work / "Dravik/main/pics/shot.png", TextureLike(30000, 3));
        test::WriteBytes(work / "Dravik/main/textures/big.tga", TextureLike(bigSize, 4));
        form->state.packageList.add("/main/pics/shot.png");
        form->state.packageList.add("/main/textures/big.tga");
        settings = test::ReadBytes(work / "orbx.ini");
    }
    void TearDown() override { form.reset(); }

    ui::TMainForm& Form() { return **form; }

    void Zip(const fs::path& path) {
        form->dialogs.queueSaveFile(ui::ChosenFile{ui::NameToText(path.string()), false});
        Form().MMFileZipClick();
        // The cache writes what is left after the window is done; the tests
        // look at it once it has.
        WaitForDeflateCacheWork();
    }

    // Make Zip, noting what the progress window shows for each file. The
    // notes start at the first turn of the event loop while the files are
    // packed, which comes after the batch's first report.
    std::vector<FileShown> ZipWatching(const fs::path& path, std::vector<int>& batchBars) {
        std::vector<FileShown> files;
        std::function<void()> watch = [&] {
            if (!Form().ProgressWindow() || !Form().ProgressWindow()->isVisible()) {
                QTimer::singleShot(0, &Form(), watch);
                return;
            }
            Form().Workspace().Zip().onProgress = ([&](ProgressKind kind, const std::string& name, std::int64_t value) {
                Form().ZipMasterProgress(kind, name, value);
                const ui::TProgressForm* window = Form().ProgressWindow();
                if (kind == ProgressKind::FileBegins) files.push_back({name, value, 0, 0});
                if (kind == ProgressKind::BytesDone && !files.empty()) {
                    files.back().done += value;
                    files.back().bar = window->ProgressBar1->value();
                }
                if (kind == ProgressKind::BatchEnds) batchBars.push_back(lastBatchBar_);
                lastBatchBar_ = window->ProgressBar2->value();
            });
        };
        QTimer::singleShot(0, &Form(), watch);
        Zip(path);
        return files;
    }

    test::TempDir root;
    TempDir markers;
    fs::path work = mapgen::MakeDemoWorkspace(root / "work");
    fs::path temp = [this] {
        fs::create_directories(root / "temp");
        return root / "temp";
    }();
    fs::path cacheHome = root / "cache";
    fs::path folder = cacheHome / "orbanex";
    std::size_t bigSize = 300000;
    // The temporary File_Id.diz and the cache, the test's own.
    EnvironmentScope tmpDir{"TMPDIR", temp.string()};
    EnvironmentScope cacheDir{"XDG_CACHE_HOME", cacheHome.string()};
    std::unique_ptr<FormHarness> form;
    std::string settings;

private:
    int lastBatchBar_ = 0;
};

TEST_F(MakeZipCache, TheArchiveIsTheSameWithTheCacheWarmColdOrOffAndEveryFileShowsAsPacked) {
    // Pieces of 64 KiB, so the large file is deflated (and kept) in five.
    Form().Workspace().Zip().add.pieceSize = 64 << 10;
    Controls(Form()).CBFileId->setChecked(true);

    test::WriteBytes(work / "orbx.ini", settings + "[Cache]\nUseCache=0\n");
    Zip(root / "off.zip");
    EXPECT_FALSE(fs::exists(folder));

    test::WriteBytes(work / "orbx.ini", settings);
    std::vector<int> coldBatches, warmBatches;
    const auto cold = ZipWatching(root / "cold.zip", coldBatches);
    ASSERT_FALSE(fs::is_empty(folder));
    const auto warm = ZipWatching(root / "warm.zip", warmBatches);

    const std::string expected = test::ReadBytes(root / "off.zip");
    EXPECT_TRUE(test::ReadBytes(root / "cold.zip") == expected);
    EXPECT_TRUE(test::ReadBytes(root / "warm.zip") == expected);
    const auto listing = test::ReadWithPython(root / "warm.zip");
    EXPECT_EQ(listing.entries.at("main/pics/shot.png").method, "stored");
    EXPECT_EQ(listing.entries.at("main/textures/big.tga").method, "deflated");
    EXPECT_EQ(listing.entries.at("File_Id.diz").method, "deflated");
    EXPECT_EQ(form->dialogs.texts(), QStringList({kZipped, kZipped, kZipped}));

    // Every file is announced and runs its bar full, from the cache as when
    // deflated; the batch bar fills for the package and File_Id.diz.
    EXPECT_EQ(warm, cold);
    EXPECT_EQ(warm.size(), listing.order.size());
    for (const auto& file : warm) {
        EXPECT_EQ(file.done, file.size) << file.name;
        EXPECT_EQ(file.bar, 10001) << file.name;
    }
    EXPECT_EQ(warmBatches, (std::vector<int>{10001, 10001}));
    EXPECT_EQ(coldBatches, warmBatches);
}

TEST_F(MakeZipCache, TheWindowAndOrbxPackingAtOnceShareTheCache) {
    // Large enough (two pieces of the usual size) that the two overlap.
    bigSize = (std::size_t{9} << 19) + 77;
    test::WriteBytes(work / "Dravik/main/textures/big.tga", TextureLike(bigSize, 5));
    fs::create_directories(root / "orbx-temp");
    const std::string orbx = "cd " + test::Quote(work) + " && TMPDIR=" + test::Quote(root / "orbx-temp") +
                             " XDG_CACHE_HOME=" + test::Quote(cacheHome) + " " + test::Quote(ORBX_PROGRAM) +
                             " pack dm_canyon.bsp ctf_ruins.bsp --include /main/pics/shot.png"
                             " --include /main/textures/big.tga";

    // What each writes without the cache.
    test::WriteBytes(work / "orbx.ini", settings + "[Cache]\nUseCache=0\n");
    Zip(root / "window-off.zip");
    test::WriteBytes(work / "orbx.ini", settings);
    ASSERT_TRUE(Output(orbx + " --no-cache -o " + test::Quote(root / "orbx-off.zip")).first);

    // Both into an empty cache, then both from the full one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const fs::path window = root / "window.zip", other = root / "orbx.zip";
        std::FILE* running = ::popen((orbx + " -o " + test::Quote(other) + " 2>&1").c_str(), "r");
        ASSERT_NE(running, nullptr);
        Zip(window);
        std::string said;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, running)) > 0;) said.append(buffer, n);
        const int status = ::pclose(running);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_EQ(said, other.string() + "\n");
        EXPECT_TRUE(test::ReadBytes(window) == test::ReadBytes(root / "window-off.zip"));
        EXPECT_TRUE(test::ReadBytes(other) == test::ReadBytes(root / "orbx-off.zip"));
    }
    // Whatever either left is whole: the window alone finds every entry
    // (each use marks its entry as just used), and so does orbx.
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : fs::directory_iterator(folder)) fs::last_write_time(entry.path(), dayAgo);
    Zip(root / "window-last.zip");
    EXPECT_TRUE(test::ReadBytes(root / "window-last.zip") == test::ReadBytes(root / "window-off.zip"));
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".deflate") continue;
        EXPECT_GT(fs::last_write_time(entry.path()), dayAgo + std::chrono::hours(23)) << entry.path();
    }
    EXPECT_EQ(form->dialogs.texts(), QStringList({kZipped, kZipped, kZipped, kZipped}));

    std::uint64_t files = 0, bytes = 0;
    for (const auto& [name, info] : test::ReadWithPython(root / "orbx-off.zip").entries) {
        if (info.method != "deflated") continue;
        ++files;
        bytes += info.size;
    }
    const auto verbose = Output(orbx + " --verbose -o " + test::Quote(root / "last.zip") + " 2>&1 >/dev/null");
    EXPECT_EQ(verbose.second, "orbx pack: " + std::to_string(files) + " files, " + std::to_string(bytes) +
                                  " bytes, from the deflate cache in " + folder.string() + "\n");
}

TEST_F(MakeZipCache, ACacheThatCannotBeWrittenChangesNothingButOneNotice) {
    test::WriteBytes(work / "orbx.ini", settings + "[Cache]\nUseCache=0\n");
    Zip(root / "off.zip");
    test::WriteBytes(work / "orbx.ini", settings);

    // The cache's folder would go inside a file.
    test::WriteBytes(root / "a-file", "not a folder");
    EnvironmentScope unwritable("XDG_CACHE_HOME", (root / "a-file").string());
    ::testing::internal::CaptureStderr();
    Zip(root / "out.zip");
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(test::ReadBytes(root / "out.zip") == test::ReadBytes(root / "off.zip"));
    EXPECT_EQ(form->dialogs.texts(), QStringList({kZipped, kZipped}));
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot write the deflate cache in " +
                        (root / "a-file" / "orbanex").string() +
                        " (Not a directory); files it does not hold are deflated as usual\n");
}

}  // namespace
}  // namespace orbx::uitest
