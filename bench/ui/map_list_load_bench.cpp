// Loads a map list of 100,000 maps, none of which is in the map folder, into
// the main window, and times the map list's Load from the click to the
// moment the box that names the missing maps is on the screen. The box is
// the real message box; it is closed as soon as it shows, and its size is
// compared with the screen's. Then it times what the map list itself does
// for each name that Add adds to a list of that length (the test for a
// listed name and the insert at its place, which the list box shows),
// without the scan that follows.
//
//   QT_QPA_PLATFORM=offscreen map_list_load_bench [FOLDER] [MAPS]
//   (or under xvfb-run for a real display server)
//
// Target: at most 1 s from Load to the box, and a box inside the screen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "bench/support/bench_support.h"
#include "bench/ui/silent_sound.h"
#include "ui/start/application.h"
#include "ui/shared/file_names.h"
#include "ui/dialogs/form_update.h"
#include "ui/main_window/main_form.h"
#include "ui/package/preview.h"
#include "ui/dialogs/user_dialogs.h"

namespace {

namespace fs = std::filesystem;
using orbx::bench::Clock;
using orbx::bench::Seconds;
using orbx::bench::SilentSound;
using orbx::bench::Write;

// The real message boxes; the Load chooser answers with the list file. The
// first box is timed and measured the moment it shows, then closed.
class BenchDialogs final : public orbx::ui::UserDialogs {
public:
    explicit BenchDialogs(fs::path listFile) : listFile_(std::move(listFile)) {}

    void showMessage(orbx::MessageKind kind, const QString& text) override {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (!shownAt) {
                shownAt = Clock::now();
                geometry = box->frameGeometry();
                shownText = box->text();
            }
            box->accept();
        });
        real_.showMessage(kind, text);
    }
    std::optional<orbx::ui::ChosenFile> chooseOpenFile(const orbx::ui::FileChooserSetup&) override {
        return orbx::ui::ChosenFile{orbx::ui::NameToText(listFile_.native()), false};
    }
    std::optional<orbx::ui::ChosenFile> chooseSaveFile(const orbx::ui::FileChooserSetup&) override { return {}; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return {}; }
    int runModal(QDialog& dialog) override { return real_.runModal(dialog); }
    void requestEnd() override { real_.requestEnd(); }
    bool endRequested() const override { return real_.endRequested(); }

    std::optional<Clock::time_point> shownAt;
    QRect geometry;
    QString shownText;

private:
    orbx::ui::QtUserDialogs real_;
    fs::path listFile_;
};

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    const fs::path root =
        fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-map-list-load-bench");
    const int maps = argc > 2 ? std::atoi(argv[2]) : 100000;

    // A working folder whose map folder is empty, and the list of maps.
    fs::remove_all(root);
    const fs::path work = root / "work";
    const fs::path install = root / "Dravik";
    fs::create_directories(install / "main/maps");
    fs::create_directories(root / "output");
    fs::create_directories(root / "marker");
    Write(work / "orbx.ini", "[Path]\nDravikInstallDir=" + install.string() + "\nDefaultOutputDir=" +
                                 (root / "output").string() + "\nDefaultMapDir=" + (install / "main/maps").string() +
                                 "\n");
    for (const char* list : {"skys.txt", "sounds.txt", "textures.txt"}) Write(work / list, "");
    std::string lines;
    for (int i = 0; i < maps; ++i) lines += "missing_map_" + std::to_string(i) + ".bsp\r\n";
    Write(work / "missing.dml", lines);

    // The window as start-up makes it, in the working folder.
    fs::current_path(work);
    orbx::RunTimeState state;
    BenchDialogs dialogs(work / "missing.dml");
    SilentSound sound;
    orbx::ui::TMainForm form(orbx::ui::MainFormContext{state, dialogs, sound, root / "marker", {}});
    orbx::ui::TFormUpdate busy(&form);
    form.SetBusyWindow(&busy);
    form.show();
    QCoreApplication::processEvents();

    const auto start = Clock::now();
    form.SpdBtnLoadClick();
    const auto end = Clock::now();

    if (!dialogs.shownAt) {
        std::fprintf(stderr, "no message box was shown\n");
        return 1;
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const bool inside = screen.contains(dialogs.geometry);
    std::printf("maps in the list:         %d\n", maps);
    std::printf("Load to the box (s):      %.3f\n", Seconds(*dialogs.shownAt - start));
    std::printf("whole Load (s):           %.3f\n", Seconds(end - start));
    std::printf("box (x, y, w x h):        %d, %d, %d x %d\n", dialogs.geometry.x(), dialogs.geometry.y(),
                dialogs.geometry.width(), dialogs.geometry.height());
    std::printf("screen (x, y, w x h):     %d, %d, %d x %d\n", screen.x(), screen.y(), screen.width(),
                screen.height());
    std::printf("box inside the screen:    %s\n", inside ? "yes" : "NO");
    std::printf("box text (first 200 chars): %s\n", dialogs.shownText.left(200).toUtf8().constData());

    // Adding to a long list: half of the names are new, half are listed
    // already in another letter case.
    constexpr int kAdded = 1000;
    std::vector<std::string> listed;
    listed.reserve(static_cast<std::size_t>(maps));
    for (int i = 0; i < maps; ++i) listed.push_back("listed_map_" + std::to_string(i) + ".bsp");
    form.Workspace().Maps().Replace(listed);
    QCoreApplication::processEvents();
    const auto addStart = Clock::now();
    for (int i = 0; i < kAdded; ++i) {
        const std::string name = i % 2 == 0 ? "added_map_" + std::to_string(i) + ".bsp"
                                            : "LISTED_MAP_" + std::to_string(i * 97 % maps) + ".BSP";
        if (!form.Workspace().Maps().Has(name)) form.Workspace().Maps().Add(name);
    }
    const auto addEnd = Clock::now();
    QCoreApplication::processEvents();
    std::printf("Add of %d names to a list of %d, without the scan (s): %.3f (%d items after)\n", kAdded, maps,
                Seconds(addEnd - addStart), static_cast<int>(form.Workspace().MapList().size()));
    return 0;
}
