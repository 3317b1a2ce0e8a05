// The busy window: a tool window the user cannot close, whose figures follow
// every call while the screen is painted at most about 30 times a second.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include "tests/ui/support.h"
#include "ui/form_update.h"

namespace orbx::uitest {
namespace {

TEST(BusyWindow, IsASmallToolWindowWithoutTitleBarButtons) {
    ui::TFormUpdate busy;
    EXPECT_TRUE(busy.windowFlags() & Qt::Tool);
    EXPECT_FALSE(busy.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(busy.isModal());
    EXPECT_EQ(busy.size(), QSize(303, 71));
    EXPECT_EQ(busy.Msg1->geometry(), QRect(8, 8, 289, 17));
    EXPECT_EQ(busy.Msg2->geometry(), QRect(8, 24, 289, 17));
    EXPECT_EQ(busy.ProgressBar->geometry(), QRect(8, 48, 289, 16));
    EXPECT_FALSE(busy.isVisible());
}

TEST(BusyWindow, AMaximumOfZeroShowsAnEmptyBarNotAMovingOne) {
    ui::TFormUpdate busy;
    busy.setMaximum(0);
    busy.setPosition(0);
    EXPECT_EQ(busy.Maximum(), 0);
    EXPECT_EQ(busy.Position(), 0);
    EXPECT_GT(busy.ProgressBar->maximum(), busy.ProgressBar->minimum());
    EXPECT_EQ(busy.ProgressBar->value(), 0);

    busy.setMaximum(2);
    busy.setPosition(1);
    EXPECT_EQ(busy.ProgressBar->maximum(), 2);
    EXPECT_EQ(busy.ProgressBar->value(), 1);
}

TEST(BusyWindow, TextsFollowEveryCallButPaintsAreRationed) {
    ui::TFormUpdate busy;
    busy.setCaption("Updating Custom List");
    busy.show();
    QElapsedTimer timer;
    timer.start();
    const int calls = 20000;
    for (int i = 0; i < calls; ++i) {
        busy.setMsg2("/main/textures/" + std::to_string(i) + ".tga");
        busy.repaint();
    }
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(busy.windowTitle(), "Updating Custom List");
    EXPECT_EQ(busy.Msg2->text(), "/main/textures/19999.tga");
    EXPECT_GE(busy.PaintsSinceShown(), 1);
    EXPECT_LE(busy.PaintsSinceShown(), 1 + elapsed / 33 + 1);
    busy.hide();
    EXPECT_FALSE(busy.isVisible());
}

}  // namespace
}  // namespace orbx::uitest
