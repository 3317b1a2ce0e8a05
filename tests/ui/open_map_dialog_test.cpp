// The "Open/Add Maps..." chooser: what its file list shows, its filter, and
// what it keeps from one use to the next.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "tests/ui/support.h"
#include "ui/chooser/file_list.h"
#include "ui/dialogs/open_map_dialog.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Gives the tests two fresh folders to browse. One mixes map names in both letter cases with
// things the list must leave out; the other holds a single map beside a plain subfolder, so a
// refused change of folder has a known list to fall back on.
class OpenMapDialog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"b.bsp", "A.map", "c.BSP", "d.txt", ".hidden.bsp", "mapless"})
            WriteBytes(dir / name, "x");
        // A folder whose name fits the mask: a chooser that matched on names alone would list it.
        fs::create_directories(dir / "sub.bsp");
        fs::create_directories(other / "more");
        WriteBytes(other / "z.bsp", "x");
    }
    TempDir dir;
    TempDir other;
};

TEST_F(OpenMapDialog, HasItsCaptionControlsAndStartFolder) {
    // The scope has to be in force before the dialog is built. SetDirectory is not called here, so
    // the folder checked at the end can come only from the current directory.
    CurrentDirScope here(dir.path());
    ui::TOpenMapDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Open/Add Maps...");
    EXPECT_EQ(dialog.size(), QSize(274, 316));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.Label1->text(), "Available Maps:");
    EXPECT_EQ(dialog.FileListBox->geometry(), QRect(8, 24, 177, 249));
    EXPECT_EQ(dialog.FileListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(dialog.Button1->text(), "Open");
    EXPECT_EQ(dialog.Button1->geometry(), QRect(192, 24, 75, 25));
    EXPECT_EQ(dialog.Button2->text(), "Cancel");
    EXPECT_EQ(dialog.Button2->geometry(), QRect(192, 56, 75, 25));
    // Joining label and item data lets one comparison check the wording, the mask behind it and
    // the order of the entries.
    QStringList filters;
    for (int i = 0; i < dialog.FilterComboBox->count(); ++i)
        filters << dialog.FilterComboBox->itemText(i) + "=" + dialog.FilterComboBox->itemData(i).toString();
    EXPECT_EQ(filters, (QStringList{"All map files (*.bsp;*.map)=*.bsp;*.map", "Map sources (*.map)=*.map",
                                    "Compiled maps (*.bsp)=*.bsp"}));
    EXPECT_EQ(dialog.Directory(), dir.path());
    EXPECT_EQ(dialog.Mask(), "*.bsp;*.map");
}

TEST_F(OpenMapDialog, ListsMatchingFilesOnlyInCaseInsensitiveOrder) {
    ui::TOpenMapDialog dialog;
    dialog.SetDirectory(dir.path());
    // "c.BSP" passes "*.bsp", so the mask ignores letter case.
    EXPECT_EQ(dialog.Names(), (QStringList{"A.map", "b.bsp", "c.BSP"}));

    // Choosing a filter entry sets the mask.
    dialog.FilterComboBox->setFocus();
    // Key presses go through the combo box as a user's choice does. Two of them lead from entry 0
    // to entry 2.
    QTest::keyClick(dialog.FilterComboBox, Qt::Key_Down);
    QTest::keyClick(dialog.FilterComboBox, Qt::Key_Down);
    EXPECT_EQ(dialog.FilterComboBox->currentIndex(), 2);
    EXPECT_EQ(dialog.Mask(), "*.bsp");
    EXPECT_EQ(dialog.Names(), (QStringList{"b.bsp", "c.BSP"}));
}

TEST_F(OpenMapDialog, KeepsFolderMaskAndChoiceBetweenUses) {
    ui::TOpenMapDialog dialog;
    dialog.SetDirectory(dir.path());
    dialog.FilterComboBox->setCurrentIndex(1);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand.
    emit dialog.FilterComboBox->activated(1);

    ui::ScriptedDialogs user;
    // The script must be queued before runModal, which throws when no answer is left.
    user.queueModal([](QDialog& d) {
        auto& chooser = dynamic_cast<ui::TOpenMapDialog&>(d);
        chooser.SelectNames({"A.map"});
        chooser.Button2->click();
    });
    EXPECT_EQ(user.runModal(dialog), QDialog::Rejected);

    // The first use ended with Cancel; refreshing the list afterwards must still find the folder,
    // mask and filter entry as they were.
    dialog.Update();
    EXPECT_EQ(dialog.Directory(), dir.path());
    EXPECT_EQ(dialog.Mask(), "*.map");
    EXPECT_EQ(dialog.FilterComboBox->currentIndex(), 1);
    EXPECT_EQ(dialog.Names(), QStringList{"A.map"});

    user.queueModal([](QDialog& d) {
        auto& chooser = dynamic_cast<ui::TOpenMapDialog&>(d);
        // With "*.map" still in force, selecting all rows yields just "A.map", so the result also
        // shows that the filter survived.
        chooser.FileListBox->selectAll();
        chooser.Button1->click();
    });
    EXPECT_EQ(user.runModal(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedNames(), std::vector<std::string>{"A.map"});
}

TEST_F(OpenMapDialog, AFolderThatCannotBeEnteredIsRefusedAndTheListStays) {
    ui::TOpenMapDialog dialog;
    dialog.SetDirectory(other.path());
    // Two kinds of refusal: a path that does not exist, and one that names a file.
    EXPECT_THROW(dialog.SetDirectory(other / "missing"), std::runtime_error);
    EXPECT_THROW(dialog.SetDirectory(other / "z.bsp"), std::runtime_error);
    EXPECT_EQ(dialog.Directory(), other.path());
    EXPECT_EQ(dialog.Names(), QStringList{"z.bsp"});
}

}  // namespace
}  // namespace orbx::uitest
