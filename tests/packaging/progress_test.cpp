#include <gtest/gtest.h>

#include "packaging/progress.h"

namespace orbx {
namespace {

TEST(PackingProgressPosition, FiguresAndTiesToEven) {
    struct Case {
        std::int64_t done, size, position;
    };
    const Case cases[] = {
        {1, 3, 3334},      // 3333.33 rounds down
        {4, 8, 5001},      // exactly half way through the file
        {3, 3, 10001},     // a finished file
        {0, 17, 1},        // nothing done
        {1, 20000, 1},     // 0.5 ties to the even 0
        {3, 20000, 3},     // 1.5 ties to the even 2
        {5, 20000, 3},     // 2.5 ties to the even 2
        {2'000'000'000, 2'147'483'647, 9314},  // large sizes keep their precision
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPosition(c.done, c.size), c.position) << c.done << " of " << c.size;
}

TEST(PackingProgress, TotalSizeIsWholeKilobytesRoundedDown) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {1023, "Total size: 0 Kb"}, {1536, "Total size: 1 Kb"}, {2047, "Total size: 1 Kb"}, {2048, "Total size: 2 Kb"}};
    for (const auto& [bytes, text] : cases) {
        PackingProgress progress;
        progress.onProgress(ProgressKind::BytesToDo, "", bytes);
        EXPECT_EQ(progress.state().panel0, text);
    }
}

TEST(PackingProgress, BatchOfTwoFiles) {
    PackingProgress progress;
    EXPECT_EQ(progress.state().fileName, "Wait...");
    progress.onProgress(ProgressKind::FilesToDo, "", 2);
    progress.onProgress(ProgressKind::BytesToDo, "", 8);
    EXPECT_EQ(progress.state().panel1, "2 files");
    EXPECT_EQ(progress.state().panel0, "Total size: 0 Kb");

    progress.onProgress(ProgressKind::FileBegins, "main/maps/a.bsp", 3);
    EXPECT_EQ(progress.state().fileName, "main/maps/a.bsp");
    EXPECT_EQ(progress.state().bar1, 1);
    progress.onProgress(ProgressKind::BytesDone, "", 1);
    EXPECT_EQ(progress.state().bar1, 3334);
    EXPECT_EQ(progress.state().bar2, 1251);  // 1 of 8
    progress.onProgress(ProgressKind::BytesDone, "", 2);
    EXPECT_EQ(progress.state().bar1, 10001);

    progress.onProgress(ProgressKind::FileBegins, "b", 5);
    EXPECT_EQ(progress.state().bar1, 1);
    progress.onProgress(ProgressKind::BytesDone, "", 1);
    EXPECT_EQ(progress.state().bar2, 5001);  // 4 of 8
    progress.onProgress(ProgressKind::BytesDone, "", 4);
    EXPECT_EQ(progress.state().bar2, 10001);
    EXPECT_EQ(progress.batchDone(), 8);

    progress.onProgress(ProgressKind::BatchEnds, "", 0);
    EXPECT_EQ(progress.state().fileName, "");
    EXPECT_EQ(progress.state().bar1, 1);
    EXPECT_EQ(progress.state().bar2, 1);
    EXPECT_EQ(progress.state().panel0, "");
    EXPECT_EQ(progress.state().panel1, "");
}

TEST(PackingProgress, ZeroSizesAndLeftoverCounters) {
    PackingProgress progress;
    // Before any announcement the counters are 0: the file bar goes full,
    // the batch bar stays.
    progress.onProgress(ProgressKind::BytesDone, "", 10);
    EXPECT_EQ(progress.state().bar1, 10001);
    EXPECT_EQ(progress.state().bar2, 1);

    // A batch of 0 bytes leaves the batch bar alone; an empty file fills its bar.
    progress.onProgress(ProgressKind::BytesToDo, "", 0);
    progress.onProgress(ProgressKind::FileBegins, "empty", 0);
    progress.onProgress(ProgressKind::BytesDone, "", 0);
    EXPECT_EQ(progress.state().bar1, 10001);
    EXPECT_EQ(progress.state().bar2, 1);

    // The counters outlive a window: a new window shows "Wait..." but a
    // report goes on from the old batch.
    progress.onProgress(ProgressKind::BytesToDo, "", 100);
    progress.onProgress(ProgressKind::FileBegins, "f", 100);
    progress.onProgress(ProgressKind::BytesDone, "", 50);
    progress.newWindow();
    EXPECT_EQ(progress.state().fileName, "Wait...");
    progress.onProgress(ProgressKind::BytesDone, "", 25);
    EXPECT_EQ(progress.state().bar1, 7501);
    EXPECT_EQ(progress.state().bar2, 7501);
}

TEST(PackingProgress, OverReportsShowFullBarsAndUnknownKindsDoNothing) {
    PackingProgress progress;
    progress.onProgress(ProgressKind::BytesToDo, "", 10);
    progress.onProgress(ProgressKind::FileBegins, "f", 10);
    progress.onProgress(ProgressKind::BytesDone, "", 25);
    EXPECT_EQ(ProgressPosition(25, 10), 25001);
    EXPECT_EQ(progress.state().bar1, 10001);
    EXPECT_EQ(progress.state().bar2, 10001);
    const auto before = progress.state().panel0;
    progress.onProgress(7, "x", 99);
    EXPECT_EQ(progress.state().panel0, before);
    EXPECT_EQ(progress.state().fileName, "f");
}

}  // namespace
}  // namespace orbx
