// ui_screenshot WORKING_FOLDER MAPS TEXTURE OUTPUT.png: the main window of a
// working folder after adding MAPS (names parted by ";") through the map
// chooser, with the row of TEXTURE (a File Name) selected, saved as a
// picture.

#include <cstdio>

#include <QListView>
#include <QTest>

#include "tests/ui/support.h"
#include "ui/start/application.h"
#include "ui/package/sort_grid.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: ui_screenshot WORKING_FOLDER MAPS TEXTURE OUTPUT.png\n");
        return 2;
    }
    orbx::ui::OrbxApplication application(argc, argv);
    orbx::uitest::TempDir markers;
    orbx::uitest::FormHarness form(argv[1], markers.path());
    form->show();
    if (!QTest::qWaitForWindowExposed(form.form.get())) return 1;

    form.QueueMapChoice(QString::fromUtf8(argv[2]).split(QLatin1Char(';')));
    form->SpdBtnAddClick();
    const orbx::uitest::MainFormControls controls(*form);
    orbx::ui::TSortGrid& grid = *controls.SortGridFiles;
    for (int row = 1; row < grid.RowCount(); ++row)
        if (grid.Cell(0, row) == QString::fromUtf8(argv[3])) grid.MoveTo(0, row);
    controls.ListBoxMaps->setCurrentIndex(controls.ListBoxMaps->model()->index(0, 0));
    QTest::qWait(300);

    if (!form->grab().save(QString::fromUtf8(argv[4]))) return 1;
    std::printf("%s\n", argv[4]);
    return 0;
}
