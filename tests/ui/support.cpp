/*
 * Builds the surroundings a window test runs in and drives the main window through them. A
 * Workspace lays out an install, settings and stock lists on disk; FormHarness then starts the
 * real windows in that folder with scripted dialogs. Dialog answers wait in a queue, so they must
 * be queued before the action that opens the dialog. The reading methods turn what the widgets and
 * the state hold into plain lists that tests can compare.
 */
#include "tests/ui/support.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "demo/mapgen.h"
#include "ui/shared/file_names.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;

// The destructor empties this folder, so the constructor refuses any HOME without the scratch
// marker in its path. Because it throws, the destructor never runs for a refused folder.
ScratchHome::ScratchHome() {
    const char* home = std::getenv("HOME");
    if (!home || std::string_view(home).find("orbx-ui-home-") == std::string_view::npos)
        throw std::logic_error("the tests' home folder is not their scratch home");
    path_ = home;
}

ScratchHome::~ScratchHome() {
    std::error_code ec;
    // Removes the contents but keeps the folder itself, which the rest of the test program still
    // uses as its home. If the folder can't be opened, the loop has no entries to visit.
    for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
}

fs::path ScratchHome::Game(const std::string& relative) const {
    const fs::path folder = path_ / relative;
    // Creates the game folder and main along the way, so the program file below has a place to go.
    fs::create_directories(folder / "main/maps");
    WriteBytes(folder / "Dravik.exe", "MZ");
    return folder;
}

// The old folder is stored by the initializer, before the body changes it.
CurrentDirScope::CurrentDirScope(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }

CurrentDirScope::~CurrentDirScope() {
    std::error_code ec;
    // The error code form keeps a vanished previous folder from throwing out of a destructor.
    fs::current_path(previous_, ec);
}

void WriteBytes(const fs::path& path, const std::string& bytes) { mapgen::WriteFile(path, bytes); }

}  // namespace orbx::uitest


namespace orbx::uitest {

std::string TinyTgaBytes() { return mapgen::TgaImage(4, 4, 0xFF0000, 0x00FF00); }

// Both paths derive from dir, which must therefore stay declared ahead of them in the struct.
Workspace::Workspace() : install(dir / "Dravik"), maps(dir / "Dravik/main/maps") {
    fs::create_directories(maps);
    fs::create_directories(dir / "out");
    WriteBytes(dir / "orbx.ini", "[Path]\r\nDravikInstallDir=" + install.string() + "\r\nDefaultOutputDir=" +
                                     (dir / "out").string() + "\r\nDefaultMapDir=" + maps.string() + "\r\n");
    // One made-up entry per list lets a test name something that counts as stock, such as
    // e1/stock.
    WriteBytes(dir / "skys.txt", "stocksky\r\n");
    WriteBytes(dir / "sounds.txt", "world/stock.wav\r\n");
    WriteBytes(dir / "textures.txt", "e1/stock.tga\r\n");
}

void DeclineStockListsOffer(ui::ScriptedDialogs& dialogs) {
    dialogs.queueModal([](QDialog& dialog) {
        // Throws if another dialog comes up first, so this answer can't cancel the wrong one.
        if (dialog.objectName() != "FormStockLists") throw std::runtime_error("not the stock lists offer");
        dialog.reject();
    });
}

FormHarness::FormHarness(const fs::path& workingFolder, const fs::path& markerFolder,
                         std::function<QSize()> screenSize, const std::function<void(ui::ScriptedDialogs&)>& script) {
    // Has to come before StartUp, which may itself open a dialog and need an answer.
    if (script) script(dialogs);
    // The working folder is current only while the constructor runs; later calls on the form see
    // the process's earlier folder again.
    CurrentDirScope inFolder(workingFolder);
    // The window works on the harness's own members, which are declared before form and so are
    // destroyed after it.
    ui::StartedWindows windows = ui::StartUp(
        ui::MainFormContext{state, dialogs, sound, markerFolder, std::move(screenSize), &diagnostics});
    form = std::move(windows.mainForm);
    endRequested = windows.endRequested;
    openMapDialog = windows.openMapDialog;
    busyWindow = windows.busyWindow;
    fileIdEditor = windows.fileIdEditor;
    // The recorder is placed between the form and the real busy window, and gets its inner window
    // before the form is pointed at it.
    busy.setInner(busyWindow);
    form->SetBusyWindow(&busy);
}

FormHarness::~FormHarness() = default;

// The lists as their list boxes show them, each name's bytes read as UTF-8.
QStringList FormHarness::MapItems() const {
    const QAbstractItemModel& shown = *Controls(*form).ListBoxMaps->model();
    QStringList items;
    for (int row = 0; row < shown.rowCount(); ++row)
        items << QString::fromStdString(ui::TextToName(shown.index(row, 0).data().toString()));
    return items;
}

QStringList FormHarness::IncludeItems() const {
    const QListWidget& shown = *Controls(*form).ListBoxInclude;
    QStringList items;
    for (int row = 0; row < shown.count(); ++row)
        items << QString::fromStdString(ui::TextToName(shown.item(row)->text()));
    return items;
}

std::vector<std::string> FormHarness::Packages() const {
    return std::vector<std::string>(state.packageList.begin(), state.packageList.end());
}

QStringList FormHarness::GridRows() const {
    QStringList rows;
    const ui::TSortGrid& grid = *Controls(*form).SortGridFiles;
    // Row 0 holds the headings, so data starts at 1.
    for (int row = 1; row < grid.RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < 4; ++col) cells << grid.Cell(col, row);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void FormHarness::Select(QListWidget* list, const QStringList& texts) {
    // Sets every item either way, so items not named in texts are deselected.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(texts.contains(list->item(i)->text()));
}

void FormHarness::Select(QAbstractItemView* list, const QStringList& texts) {
    const QAbstractItemModel& model = *list->model();
    QItemSelection selection;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (texts.contains(index.data().toString())) selection.select(index, index);
    }
    // Replaces the earlier selection in one step; when no text matches, nothing stays selected.
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void FormHarness::QueueMapChoice(const QStringList& names, bool open) {
    // Names and open are copied because the script runs after this method has returned.
    dialogs.queueModal([names, open](QDialog& dialog) {
        // The reference cast throws std::bad_cast if some other dialog opens.
        auto& chooser = dynamic_cast<ui::TOpenMapDialog&>(dialog);
        chooser.SelectNames(names);
        (open ? chooser.Button1 : chooser.Button2)->click();
    });
}

}  // namespace orbx::uitest
