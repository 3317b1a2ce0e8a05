#pragma once
// Shared pieces of the window tests: a scratch folder, a recording sound
// player and busy window, and small file writers.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <memory>
#include <sstream>

#include <QStringList>

#include "common/messages.h"
#include "app/state.h"
#include "ui/dialogs/form_update.h"
#include "ui/main_window/main_form.h"
#include "ui/dialogs/open_map_dialog.h"
#include "ui/package/preview.h"
#include "tests/ui/main_form_controls.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/start/start_up.h"
#include "tests/support/compiled_map.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

// Readable failure output for Qt values.
#include <ostream>
#include <QRect>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}

class QAbstractItemView;
class QListWidget;

namespace orbx::uitest {

// The scratch folder every suite shares.
using test::TempDir;

// Makes folder the process's current directory until the scope ends.
class CurrentDirScope {
public:
    explicit CurrentDirScope(const std::filesystem::path& folder);
    ~CurrentDirScope();

private:
    std::filesystem::path previous_;
};

// The test program's scratch home folder (see test_main.cpp), emptied
// again when the scope ends, so a game or a Wine prefix made in it for one
// test is not found by the next.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
    // Makes a folder holding the game's program (the demo's "Dravik.exe").
    std::filesystem::path Game(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// Records "play <file>" and "stop".
class RecordingSound final : public ui::SoundPlayer {
public:
    void Play(const std::filesystem::path& file) override { calls.push_back("play " + file.string()); }
    void Stop() override { calls.push_back("stop"); }
    std::vector<std::string> calls;
};

using test::RecordingBusy;

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// A small valid Targa picture.
std::string TinyTgaBytes();

using test::CompiledMapBytes;

// A working folder with orbx.ini pointing at an install under it
// ("Dravik", maps in "Dravik/main/maps", output in "out"), and stock lists.
struct Workspace {
    Workspace();
    std::filesystem::path folder() const { return dir.path(); }
    TempDir dir;
    std::filesystem::path install;
    std::filesystem::path maps;
};

// Answers the start-up's offer to make the stock lists from the install
// with Cancel: the demo workspace holds the lists that ship.
void DeclineStockListsOffer(ui::ScriptedDialogs& dialogs);

// The main window with the windows it lives with, made by start-up in a
// given working folder, with a scripted user; script queues the answers
// that start-up itself needs.
class FormHarness {
public:
    explicit FormHarness(const std::filesystem::path& workingFolder, const std::filesystem::path& markerFolder,
                         std::function<QSize()> screenSize = {},
                         const std::function<void(ui::ScriptedDialogs&)>& script = {});
    ~FormHarness();

    ui::TMainForm& operator*() { return *form; }
    ui::TMainForm* operator->() { return form.get(); }

    QStringList MapItems() const;
    QStringList IncludeItems() const;
    std::vector<std::string> Packages() const;
    // The grid's data rows, each as "name|type|directory|exists".
    QStringList GridRows() const;
    // Selects the items with these texts in a list box.
    static void Select(QListWidget* list, const QStringList& texts);
    static void Select(QAbstractItemView* list, const QStringList& texts);
    // Answers the next map chooser by selecting names, then Open or Cancel.
    void QueueMapChoice(const QStringList& names, bool open = true);

    ui::ScriptedDialogs dialogs;
    bool endRequested = false;       // start-up's word that the program is to end
    std::ostringstream diagnostics;  // what start-up wrote to standard error
    RecordingSound sound;
    RunTimeState state;
    RecordingBusy busy;
    std::unique_ptr<ui::TMainForm> form;
    ui::TFormUpdate* busyWindow = nullptr;
    ui::TOpenMapDialog* openMapDialog = nullptr;
    ui::TFormFileId* fileIdEditor = nullptr;
};

}  // namespace orbx::uitest
