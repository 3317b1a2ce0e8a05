// The busy window: a tool window the user cannot close, whose figures follow
// every call, and whose paints show the step at hand. How often it paints is
// measured by bench/ui.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include "tests/ui/support.h"
#include "ui/dialogs/form_update.h"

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

// What each paint of the busy window puts on the screen: the second line
// and the bar's position.
class PaintedFrames final : public QObject {
public:
    explicit PaintedFrames(ui::TFormUpdate& busy) : busy_(busy) { busy.Msg2->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QString frame = busy_.Msg2->text() + " @" + QString::number(busy_.ProgressBar->value());
            if (frames.isEmpty() || frames.back() != frame) frames << frame;
        }
        return false;
    }
    QStringList frames;

private:
    ui::TFormUpdate& busy_;
};

TEST(BusyWindow, StepsSlowerThanAFrameAreEachShownWithTheirOwnFigures) {
    ui::TFormUpdate busy;
    busy.setCaption("Scanning Map Files");
    busy.setMaximum(3);
    busy.show();
    PaintedFrames painted(busy);
    for (int step = 0; step <= 3; ++step) {
        busy.setMsg2("map" + std::to_string(step) + ".bsp");
        busy.setPosition(step);
        busy.repaint();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(painted.frames, (QStringList{"map0.bsp @0", "map1.bsp @1", "map2.bsp @2", "map3.bsp @3"}));
    EXPECT_EQ(busy.windowTitle(), "Scanning Map Files");
}

TEST(BusyWindow, AFastRunShowsTheEntryAtHandAndItsOwnPosition) {
    ui::TFormUpdate busy;
    const int entries = 20000;
    busy.setMaximum(entries / 10);
    busy.show();
    PaintedFrames painted(busy);
    for (int i = 0; i < entries; ++i) {
        busy.setMsg2("/main/textures/" + std::to_string(i) + ".tga");
        busy.setPosition(i / 10);
        busy.repaint();
    }
    // The texts follow every call; whatever was painted paired an entry with
    // its own position, never one left over from an earlier entry.
    EXPECT_EQ(busy.Msg2->text(), "/main/textures/19999.tga");
    ASSERT_FALSE(painted.frames.isEmpty());
    EXPECT_EQ(painted.frames.front(), "/main/textures/0.tga @0");
    for (const QString& frame : painted.frames) {
        const int entry = frame.section('/', 3).section('.', 0, 0).toInt();
        EXPECT_EQ(frame, "/main/textures/" + QString::number(entry) + ".tga @" + QString::number(entry / 10));
    }
    // Once hidden, the bar holds the last position for the next showing.
    busy.hide();
    EXPECT_FALSE(busy.isVisible());
    EXPECT_EQ(busy.ProgressBar->value(), (entries - 1) / 10);
}

}  // namespace
}  // namespace orbx::uitest
