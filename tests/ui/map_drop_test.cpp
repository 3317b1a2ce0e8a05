// Map files dropped from a file manager onto the map list, delivered as
// the window system delivers them: a drag entering the list, then the drop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>

#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/map_drop.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Runs drops of map files through the real form and checks the map list, the package list and the
// messages. Each test starts with two maps and a text file in the workspace's map directory, and
// two more map files in a directory outside it. Drop sends the two drag events to the list, and
// the tests compare Scans before and after to see whether a drop set off a scan.
class MapDrop : public ::testing::Test {
protected:
    void SetUp() override {
        // The members, form included, are built before SetUp runs, so these files appear after the
        // form exists.
        WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("night", {"city/wall1"}, {}));
        WriteBytes(ws.maps / "dm2.BSP", CompiledMapBytes("stocksky", {"dm2/door"}, {}));
        WriteBytes(ws.maps / "notes.txt", "not a map");
        WriteBytes(elsewhere / "e1.bsp", CompiledMapBytes("", {"e1/wall"}, {}));
        WriteBytes(elsewhere / "e2.map", "");
    }

    // Drags the files over the map list and drops them; returns whether
    // the list took the drag.
    bool Drop(const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& file : files) urls << QUrl::fromLocalFile(ui::NameToText(file.string()));
        data.setUrls(urls);
        // An item view receives its drag and drop events through its viewport, so they are sent
        // there and not to the list box itself.
        QWidget* target = Controls(*form).ListBoxMaps->viewport();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refused drag ends here without a drop event, so false can come from either step.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    std::size_t Scans() const { return form.busy.with("caption Scanning").size(); }

    Workspace ws;
    TempDir markers;
    TempDir other;
    // Members are built in declaration order: this path needs other, and form below needs ws and
    // markers.
    fs::path elsewhere = other / "maps";
    FormHarness form{ws.folder(), markers.path()};
};

// The duplicate rule, the sorted place, then one scan and refresh: as Add.
TEST_F(MapDrop, MapsFromTheMapDirectoryJoinAsAddPutsThem) {
    // The choice is queued first because the click is what uses it.
    form.QueueMapChoice({"dm1.bsp"});
    form->SpdBtnAddClick();
    const std::size_t scansBefore = Scans();

    // Of the three files only dm2.BSP is new: dm1.bsp is already listed and notes.txt is passed
    // over without a message.
    EXPECT_TRUE(Drop({ws.maps / "dm2.BSP", ws.maps / "dm1.bsp", ws.maps / "notes.txt"}));

    EXPECT_EQ(form.MapItems(), (QStringList{"dm1.bsp", "dm2.BSP"}));
    EXPECT_EQ(Scans(), scansBefore + 1);
    // The list keeps the name's case, dm2.BSP, while the package path is in lower case.
    EXPECT_TRUE(form.state.packageList.contains("/main/maps/dm2.bsp"));
    EXPECT_TRUE(form.state.packageList.contains("/main/textures/dm2/door.tga"));
    EXPECT_EQ(form.GridRows().size(), static_cast<int>(form.state.packageList.size()));
    EXPECT_TRUE(Controls(*form).SpdBtnClear->isEnabled());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(MapDrop, MapsFromElsewhereAreRefusedWithOneMessageNamingTheMapDirectory) {
    // Two refused files around one good one give a single message, and dm1.bsp still joins.
    EXPECT_TRUE(Drop({elsewhere / "e1.bsp", ws.maps / "dm1.bsp", elsewhere / "e2.map"}));
    ASSERT_EQ(form.dialogs.messages.size(), 1u);
    EXPECT_EQ(form.dialogs.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(form.dialogs.texts(), QStringList{ui::NameToText(ui::DropRefusedMessage(ws.maps))});
    EXPECT_TRUE(form.dialogs.texts()[0].contains(ui::NameToText(ws.maps.string())));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});

    // Only refused maps: the message, and nothing scanned.
    const std::size_t scansBefore = Scans();
    // The drop is accepted even though its only map is refused; messages add up, hence two below.
    EXPECT_TRUE(Drop({elsewhere / "e1.bsp"}));
    EXPECT_EQ(form.dialogs.messages.size(), 2u);
    EXPECT_EQ(Scans(), scansBefore);
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
}

TEST_F(MapDrop, ADragWithoutMapFilesIsNotTaken) {
    EXPECT_FALSE(Drop({ws.maps / "notes.txt"}));
    EXPECT_FALSE(Drop({}));
    EXPECT_TRUE(form.MapItems().isEmpty());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

}  // namespace
}  // namespace orbx::uitest
