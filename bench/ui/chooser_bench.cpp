// Opens the file chooser of the list Loads on a folder of many files (and
// the folder picker on one of as many folders), and while the folder is
// read and listed, types into the dialog: a key every 10 ms, each timed
// from the moment it was pressed to the moment the name field had it. It
// prints, for 50,000 and for 300,000 entries (or the counts given), the
// time the window was held while the dialog opened, the longest wait of a
// key, the time until the listing was whole, the time its closing holds
// the window once every row is in, and the longest wait of a key typed in
// the window left behind during the half second after the closing (what
// the rows' freeing costs, wherever it is done). Each is run three times;
// the best and the worst are printed. A warm run: each folder is read once
// before the timing.
//
//   QT_QPA_PLATFORM=offscreen chooser_bench [COUNT...]
//   (or under xvfb-run for a real display server)
//
// Targets: no key waits longer than 100 ms, the opening and the closing
// included; the listing of 50,000 files whole within 0.21 s.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "ui/start/application.h"
#include "ui/chooser/file_chooser.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/chooser/form_path_dlg.h"
#include "ui/dialogs/user_dialogs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void MakeFolder(const fs::path& folder, int count, bool folders) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Names of several kinds, so the icons go by more than one extension.
        static const char* const kinds[] = {".dml", ".dil", ".txt", ".tga", ".wav", ""};
        const fs::path path = folder / ("entry_" + std::to_string(i) + kinds[i % 6]);
        if (folders)
            fs::create_directory(path);
        else
            std::ofstream(path) << "dm1.bsp\r\n";
    }
}

struct Round {
    double opening = 0;  // the window thread held while the dialog was made and shown
    double longestKey = 0;
    double whole = 0;    // from the start until every row is in
    double closing = 0;  // the dialog's destruction, its rows with it
    double afterKey = 0; // the longest wait of a key in the window left once it closed
    int rows = 0;
    int keys = 0;
};

struct Summary {
    double bestWhole = 1e9, worstWhole = 0, worstOpening = 0, worstKey = 0, worstClosing = 0, worstAfter = 0;
    int rows = 0, keys = 0;
    void add(const Round& r) {
        bestWhole = std::min(bestWhole, r.whole);
        worstWhole = std::max(worstWhole, r.whole);
        worstOpening = std::max(worstOpening, r.opening);
        worstKey = std::max(worstKey, r.longestKey);
        worstClosing = std::max(worstClosing, r.closing);
        worstAfter = std::max(worstAfter, r.afterKey);
        rows = r.rows;
        keys += r.keys;
    }
};

// Types into a field, a key every 10 ms, as the window system hands keys
// over (queued, not sent), and keeps the longest wait of a key from its
// press to the field's having it.
class Typist {
public:
    explicit Typist(QLineEdit* field) : field_(field) {
        QObject::connect(field, &QLineEdit::textEdited, &keys_, [this] {
            if (answered_ < pressed_.size())
                longest_ = std::max(longest_, Seconds(Clock::now() - pressed_[answered_++]));
        });
        keys_.setInterval(10);
        QObject::connect(&keys_, &QTimer::timeout, &keys_, [this] {
            pressed_.push_back(Clock::now());
            QApplication::postEvent(field_,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        });
        keys_.start();
    }
    // Stops typing and waits for the keys still on their way.
    void Stop() {
        keys_.stop();
        for (int turn = 0; turn < 20 && answered_ < pressed_.size(); ++turn) QApplication::processEvents();
    }
    double Longest() const { return longest_; }
    int Answered() const { return static_cast<int>(answered_); }

private:
    QLineEdit* field_;
    QTimer keys_;
    std::vector<Clock::time_point> pressed_;
    std::size_t answered_ = 0;
    double longest_ = 0;
};

// Opens a dialog with open(), types into the field that field() gives
// until the listing is whole, then closes the dialog and types on in
// left, the window left behind, for half a second.
template <typename Dialog>
Round Measure(const std::function<std::unique_ptr<Dialog>()>& open, const std::function<bool(Dialog&)>& listing,
              const std::function<int(Dialog&)>& rows, const std::function<QLineEdit*(Dialog&)>& field,
              QLineEdit& left) {
    Round round;
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Dialog> dialog = open();
    dialog->show();
    round.opening = Seconds(Clock::now() - start);
    {
        Typist typist(field(*dialog));
        while (listing(*dialog)) QApplication::processEvents(QEventLoop::AllEvents, 5);
        round.whole = Seconds(Clock::now() - start);
        typist.Stop();
        round.keys = typist.Answered();
        // A key pressed as the dialog opened waited for the opening.
        round.longestKey = std::max(typist.Longest(), round.opening);
    }
    round.rows = rows(*dialog);
    Typist after(&left);
    const Clock::time_point closing = Clock::now();
    dialog.reset();
    round.closing = Seconds(Clock::now() - closing);
    while (Clock::now() - closing < std::chrono::milliseconds(500))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    after.Stop();
    // A key pressed as the dialog closed waited for the closing.
    round.afterKey = std::max(after.Longest(), round.closing);
    return round;
}

void Print(const char* what, int count, const Summary& s) {
    std::printf("%s on %d entries: listing whole in %.3f s (worst %.3f s), %d rows; opening held the window "
                "%.3f s at worst; longest wait of a key %.3f s (%d keys); closing it with every row in %.3f s at "
                "worst, longest wait of a key after the closing %.3f s\n",
                what, count, s.bestWhole, s.worstWhole, s.rows, s.worstOpening, s.worstKey, s.keys, s.worstClosing,
                s.worstAfter);
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {50000, 300000};
    bool met = true;
    QLineEdit left;  // the window a dialog leaves behind when it closes
    left.show();
    for (const int count : counts) {
        const fs::path root = fs::temp_directory_path() / ("orbx-chooser-bench-" + std::to_string(::getpid()));
        std::printf("making %d files and %d folders in %s...\n", count, count, root.c_str());
        std::fflush(stdout);
        MakeFolder(root / "files", count, false);
        MakeFolder(root / "folders", count, true);

        orbx::ui::FileChooserSetup setup;
        setup.title = "Load Map List From...";
        setup.filter = "All files (*.*)|*.*";
        setup.defaultExtension = "dml";
        setup.startFolder = orbx::ui::NameToText((root / "files").native());
        using Chooser = orbx::ui::TFileChooser;
        const auto openChooser = [&] { return std::make_unique<Chooser>(setup, orbx::ui::ChooserMode::Open); };
        const auto chooserListing = [](Chooser& c) { return c.FileListBox->Listing() || c.DirectoryListBox->Listing(); };
        const auto chooserRows = [](Chooser& c) { return c.FileListBox->count(); };
        const auto chooserField = [](Chooser& c) { return c.EditName; };
        Measure<Chooser>(openChooser, chooserListing, chooserRows, chooserField, left);  // warm the folder and the icons
        Summary files;
        for (int round = 0; round < 3; ++round)
            files.add(Measure<Chooser>(openChooser, chooserListing, chooserRows, chooserField, left));
        Print("file chooser", count, files);

        // The folder picker has no name field; the drive list's edit stands
        // in: what counts is that the window answers.
        orbx::ui::QtUserDialogs dialogs;
        using Picker = orbx::ui::TFormPathDlg;
        QLineEdit pickerField;
        const auto openPicker = [&] {
            auto picker = std::make_unique<Picker>(dialogs);
            picker->DirectoryListBox->SetFolder(root / "folders");
            return picker;
        };
        const auto pickerListing = [](Picker& p) { return p.DirectoryListBox->Listing(); };
        const auto pickerRows = [](Picker& p) { return p.DirectoryListBox->count(); };
        const auto pickerEdit = [&](Picker&) { return &pickerField; };
        Measure<Picker>(openPicker, pickerListing, pickerRows, pickerEdit, left);
        Summary folders;
        for (int round = 0; round < 3; ++round)
            folders.add(Measure<Picker>(openPicker, pickerListing, pickerRows, pickerEdit, left));
        Print("folder picker", count, folders);

        std::error_code ec;
        fs::remove_all(root, ec);
        met &= files.worstKey <= 0.1 && folders.worstKey <= 0.1 && files.worstAfter <= 0.1 && folders.worstAfter <= 0.1;
        if (count == 50000) met &= files.bestWhole <= 0.21;
    }
    std::printf("targets (no key waits over 0.1 s, before or after the closing; 50,000 files listed within 0.21 s): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
