// Start-up and shutdown: one instance at a time, the working folder's
// settings and stock lists, and errors that no handler catches.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "platform/running_marker.h"
#include "common/settings.h"
#include "tests/ui/support.h"
#include "ui/start/application.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/form_path.h"
#include "ui/chooser/form_path_dlg.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Tests call RunningMarker::Register themselves to learn whether the marker is taken. A successful
// call holds it for as long as its marker object lives, so one whose result is not kept gives it
// back at the end of the statement.
constexpr auto kHeld = MarkerRegistration::Outcome::HeldByAnother;
constexpr auto kRegistered = MarkerRegistration::Outcome::Registered;

// A working folder without stock lists is told in one warning that names
// the folder, keeps each list's own line and says how to start with them.
void ExpectOneStockListBox(const ui::ScriptedDialogs& dialogs, const fs::path& folder) {
    // In a helper this leaves only the helper, not the calling test, but it does stop before
    // messages[0] is read from an empty list.
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
    const QString text = dialogs.messages[0].text;
    // The order is fixed: the folder, an empty line, then one line for each of skys, sounds and
    // textures. What follows is checked only for the option's name, so its wording can change.
    EXPECT_TRUE(text.startsWith("Stock lists are missing from the working folder\r\n" +
                                QString::fromStdString(folder.string()) +
                                "\r\n\r\nFile skys.txt access error\r\nFile sounds.txt access error\r\n"
                                "File textures.txt access error\r\n\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("--workspace")) << text.toStdString();
}

TEST(StartUp, ASecondInstanceEndsWithoutWaitingAndWritesNothing) {
    TempDir markers;
    TempDir working;  // no orbx.ini, no stock lists
    // The marker alone plays the first instance; no window is needed. It has to be kept in a
    // variable, since letting it go would free the place for the window below.
    const auto first = RunningMarker::Register(markers.path()).marker;
    ASSERT_TRUE(first);
    {
        FormHarness second(working.path(), markers.path());
        EXPECT_TRUE(second->EndRequested());
        EXPECT_FALSE(second->HoldsRunningMarker());
        // Start-up still ran to its end; its warnings closed by themselves.
        ExpectOneStockListBox(second.dialogs, working.path());
        for (const auto& message : second.dialogs.messages) EXPECT_TRUE(message.closedByEndRequest);
        // The folder is taken over even by an instance that is about to end, as start-up is not
        // cut short.
        EXPECT_EQ(second.state.workingFolder, working.path());
        // Setup Directories opened and closed at once.
        EXPECT_EQ(second.dialogs.modalRuns, 1);
    }
    EXPECT_FALSE(fs::exists(working / "orbx.ini"));
    // The first instance keeps its marker: a third start is still refused.
    EXPECT_EQ(RunningMarker::Register(markers.path()).outcome, kHeld);
}

TEST(StartUp, TheFirstInstanceHoldsTheMarkerUntilItsWindowIsDestroyed) {
    TempDir markers;
    Workspace ws;
    // The harness is held by pointer so that reset() can destroy the window in the middle of the
    // test.
    auto form = std::make_unique<FormHarness>(ws.folder(), markers.path());
    EXPECT_TRUE((*form)->HoldsRunningMarker());
    EXPECT_FALSE((*form)->EndRequested());
    // Register is refused within the same process too: the lock belongs to the open marker file,
    // not to the process, so one process can stand for two instances.
    EXPECT_EQ(RunningMarker::Register(markers.path()).outcome, kHeld);
    form.reset();
    EXPECT_EQ(RunningMarker::Register(markers.path()).outcome, kRegistered);
}

TEST(StartUp, AMarkerThatCannotBeMadeStartsNormallyAndSaysSoOnce) {
    TempDir markers;
    Workspace ws;
    // The marker folder does not exist, so registering fails for another reason than a running
    // instance, and start-up must go on. Comparing the whole diagnostics text shows that the line
    // appears once, and there is no message box.
    FormHarness form(ws.folder(), markers / "missing");
    EXPECT_FALSE(form->EndRequested());
    EXPECT_FALSE(form->HoldsRunningMarker());
    EXPECT_TRUE(form.dialogs.messages.empty());
    EXPECT_EQ(form.diagnostics.str(), "orbanex: the single-instance guard is off: cannot use the folder " +
                                          (markers / "missing").string() + ": No such file or directory\n");
}

TEST(StartUp, WithoutASettingsFileSetupDirectoriesRunsFirstAndItsDirectoriesAreUsed) {
    TempDir markers;
    TempDir working;
    fs::create_directories(working / "Dravik");
    WriteBytes(working / "Dravik/dravik.exe", "MZ");
    fs::create_directories(working / "out");
    const fs::path install = working / "Dravik";
    const fs::path output = working / "out";

    // It starts as true so that the check below fails if the script for Setup Directories never
    // runs.
    bool mainWindowShown = true;
    // The folder is captured by value because the script runs later, when the parameter of this
    // call is gone.
    const auto answerPicker = [](ui::ScriptedDialogs& dialogs, fs::path folder) {
        dialogs.queueModal([folder](QDialog& dialog) {
            auto& picker = dynamic_cast<ui::TFormPathDlg&>(dialog);
            picker.DirectoryListBox->SetFolder(folder);
            picker.BtnOK->click();
        });
    };
    // The setup function must queue its answers before start-up, because the dialogs open while
    // the harness is being built. Scripts are used in the order the dialogs open: Setup
    // Directories first, then the pickers that its two buttons open, install before output.
    FormHarness form(working.path(), markers.path(), {}, [&](ui::ScriptedDialogs& dialogs) {
        dialogs.queueModal([&](QDialog& dialog) {
            auto& setup = dynamic_cast<ui::TFormPath&>(dialog);
            mainWindowShown = setup.parentWidget() && setup.parentWidget()->isVisible();
            setup.BtnInstall->click();
            setup.BtnOutput->click();
            setup.BtnOK->click();
        });
        answerPicker(dialogs, install);
        answerPicker(dialogs, output);
    });
    EXPECT_FALSE(mainWindowShown);
    // One run for Setup Directories and one for each of the two pickers.
    EXPECT_EQ(form.dialogs.modalRuns, 3);
    EXPECT_EQ(form.state.installDir, install.string());
    EXPECT_EQ(form.state.outputDir, output.string());
    // The map folder is not picked: it is worked out as main/maps under the install folder, and
    // the same value is stored as DefaultMapDir.
    EXPECT_EQ(form.state.mapDir, (install / "main/maps").string());
    const SettingsFile settings = SettingsFile::InFolder(working.path());
    EXPECT_EQ(settings.read("Path", "DefaultMapDir", "?"), form.state.mapDir);
    // Then the stock lists, which this folder lacks.
    ExpectOneStockListBox(form.dialogs, working.path());
}

TEST(StartUp, ClosingSetupDirectoriesAtTheFirstStartEndsTheProgramWritingNothing) {
    TempDir markers;
    TempDir working;
    {
        FormHarness form(working.path(), markers.path(), {}, [](ui::ScriptedDialogs& dialogs) {
            dialogs.queueModal([](QDialog& dialog) {
                dynamic_cast<ui::TFormPath&>(dialog).reject();  // Escape, the close box, Alt+F4
            });
        });
        EXPECT_TRUE(form.endRequested);
        // This instance is the first one and holds the marker; it ends because the dialog was
        // closed, not because another instance was found.
        EXPECT_TRUE(form->HoldsRunningMarker());
        // Start-up ran to its end without waiting for anyone.
        ExpectOneStockListBox(form.dialogs, working.path());
        for (const auto& message : form.dialogs.messages) EXPECT_TRUE(message.closedByEndRequest);
    }
    EXPECT_FALSE(fs::exists(working / "orbx.ini"));
    // The folder must stay quite empty, which also rules out files of any other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(working.path()), fs::directory_iterator()), 0);
}

TEST(StartUp, ListFilesGivenOnTheCommandLineLoadAsTheirLoadCommandsWould) {
    TempDir markers;
    Workspace ws;
    WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("", {}, {}));
    WriteBytes(ws.install / "readme.txt", "x");
    WriteBytes(ws.folder() / "first.dml", "dm9.bsp\r\n");
    WriteBytes(ws.folder() / "work.dml", "dm1.bsp\r\nmissing.bsp\r\n");
    WriteBytes(ws.folder() / "work.DIL", "/readme.txt\r\n/main/maps/<MAP>.txt\r\n");
    FormHarness form(ws.folder(), markers.path());
    // Without a normal start the later checks would say nothing about loading, so the test stops
    // here.
    ASSERT_FALSE(form.endRequested);
    ui::OpenListFiles(*form, form.dialogs,
                      {ws.folder() / "first.dml", ws.folder() / "gone.dil", ws.folder() / "work.dml",
                       ws.folder() / "work.DIL"},
                      {"notes.txt"});
    // A later map list replaces an earlier one, as a second Load would; the
    // scan reports what is missing; a file that cannot be read is told and
    // the next one still loads.
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(form.IncludeItems(), (QStringList{"/readme.txt", "/main/maps/<MAP>.txt"}));
    EXPECT_TRUE(form.state.packageList.contains("/readme.txt"));
    // <MAP> is replaced by the name of each listed map without its extension: with dm1.bsp the
    // line "/main/maps/<MAP>.txt" gives "/main/maps/dm1.txt".
    EXPECT_TRUE(form.state.packageList.contains("/main/maps/dm1.txt"));
    EXPECT_TRUE(Controls(*form).BtnSave->isEnabled());
    const QStringList texts = form.dialogs.texts();
    ASSERT_EQ(texts.size(), 4) << texts.join("|").toStdString();
    // The refused name comes first although it is passed last. After it the messages follow the
    // order of the files: dm9.bsp from first.dml, the unreadable gone.dil, then missing.bsp from
    // work.dml. work.DIL loads in silence, its extension in capitals.
    EXPECT_EQ(texts[0], "Only map lists (.dml) and include lists (.dil) can be opened:\r\nnotes.txt");
    EXPECT_EQ(texts[1], "dm9.bsp  not found and will be removed from map list.");
    EXPECT_EQ(texts[2], "Cannot open file " + QString::fromStdString((ws.folder() / "gone.dil").string()));
    EXPECT_EQ(texts[3], "missing.bsp  not found and will be removed from map list.");
}

TEST(StartUp, ASettingsFileWithoutPathSectionOpensNoDialog) {
    TempDir markers;
    Workspace ws;
    // The file is found under a name in capitals. That it exists is enough to skip Setup
    // Directories, even though it holds no paths, so the three directories stay empty and nothing
    // is asked.
    WriteBytes(ws.folder() / "ORBX.INI", "[SFX]\r\nCaption=x\r\n");
    fs::remove(ws.folder() / "orbx.ini");
    FormHarness form(ws.folder(), markers.path());
    EXPECT_EQ(form.state.installDir, "");
    EXPECT_EQ(form.state.mapDir, "");
    EXPECT_EQ(form.state.outputDir, "");
    EXPECT_EQ(form.dialogs.modalRuns, 0);
    EXPECT_TRUE(form.dialogs.folderRequests.empty());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

// A widget whose event handler fails.
class Failing final : public QObject {
public:
    // One event type throws a std::exception and the next an int, which has no text to show. An
    // event of another type is counted, so handled tells how many got past the throws.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Disk gone");
        if (e->type() == QEvent::User + 1) throw 42;
        handled++;
        return QObject::event(e);
    }
    int handled = 0;
};

TEST(UncaughtErrors, AreShownInTheErrorBoxAndTheProgramGoesOn) {
    // The test needs the running application object to be an OrbxApplication: sendEvent passes
    // through the application's virtual notify, where an exception can be caught before it reaches
    // the caller.
    auto* application = dynamic_cast<ui::OrbxApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ui::ScriptedDialogs dialogs;
    // The application keeps a pointer to this local object, so it must be set back to null before
    // the test ends, as is done after the last event.
    application->setErrorDialogs(&dialogs);
    Failing target;
    QEvent failure(QEvent::User);
    QEvent odd(QEvent::Type(QEvent::User + 1));
    QEvent fine(QEvent::Type(QEvent::User + 2));
    QCoreApplication::sendEvent(&target, &failure);
    QCoreApplication::sendEvent(&target, &odd);
    QCoreApplication::sendEvent(&target, &fine);
    application->setErrorDialogs(nullptr);
    // An exception derived from std::exception shows its own text, any other "Unknown error". The
    // third event was still delivered, so the count is 1.
    EXPECT_EQ(dialogs.messages, (std::vector<ui::ShownMessage>{{MessageKind::Error, "Disk gone", false},
                                                               {MessageKind::Error, "Unknown error", false}}));
    EXPECT_EQ(target.handled, 1);
}

#ifdef ORBANEX_PROGRAM

// The process holding an exclusive lock on the marker file, if any.
std::optional<long> MarkerHolder(const fs::path& marker) {
    struct stat info {};
    // Until the program has made the file there is no holder, so a caller may begin to ask before
    // the marker exists.
    if (::stat(marker.c_str(), &info) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, kind, advisory, mode, pid, where;
        // A line reads like "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF", so pid is 1234 and
        // the part after the last colon, 5678, is the inode. A process that waits for a lock has
        // "->" in the second field, so its line is passed over.
        fields >> id >> kind >> advisory >> mode >> pid >> where;
        if (kind != "FLOCK" || mode != "WRITE") continue;
        const std::string inode = where.substr(where.rfind(':') + 1);
        if (inode == std::to_string(info.st_ino)) return std::stol(pid);
    }
    return std::nullopt;
}

std::optional<long> WaitForHolder(const fs::path& marker, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Asking every 50 ms lets the test go on soon after the lock appears. When the time is up the
    // caller gets nullopt and must check for it before using the value.
    while (timer.elapsed() < milliseconds) {
        if (auto pid = MarkerHolder(marker)) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Runs the real program as a child process with a marker folder that belongs to the test. In the
// tests it is declared after the temporary folders, so it is destroyed first and the process has
// ended before its folders are removed.
class Program {
public:
    Program(const fs::path& workingFolder, const fs::path& runtimeFolder, const QStringList& arguments = {},
            const fs::path& messageLog = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The environment and the working folder must be set before start(). The offscreen
        // platform needs no display, and XDG_RUNTIME_DIR moves the marker into the test's folder,
        // away from a copy the user may have running.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeFolder.string()));
        if (!messageLog.empty()) environment.insert("ORBX_MESSAGE_LOG", QString::fromStdString(messageLog.string()));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        process.start(ORBANEX_PROGRAM, arguments);
    }
    ~Program() {
        // A test can stop at a failed assertion with the program still running. Killing it and
        // waiting for its end keeps it from holding files or the marker after the test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
};

TEST(Program, RunsOnceAtATimeAndACrashedInstanceBlocksNothing) {
    TempDir runtime;
    Workspace ws;
    TempDir bare;
    const fs::path marker = runtime / "ORBX_RUNNING";

    Program first(ws.folder(), runtime.path());
    ASSERT_TRUE(first.process.waitForStarted(10000));
    const auto holder = WaitForHolder(marker, 30000);
    ASSERT_TRUE(holder);
    EXPECT_EQ(*holder, first.process.processId());

    // The second start gets a folder without orbx.ini, where a full start would open Setup
    // Directories and wait. Ending by itself with code 0 shows that it did not.
    Program second(bare.path(), runtime.path());
    ASSERT_TRUE(second.process.waitForFinished(30000)) << "the second instance waited";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(fs::exists(bare / "orbx.ini"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // The lock is still with the first process, so the second start has not taken it over even for
    // its own end.
    EXPECT_EQ(MarkerHolder(marker), holder);

    // kill() gives the program no chance to tidy up. The system drops the lock with the process,
    // so a marker file left behind does not stop the third start.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(10000));

    Program third(ws.folder(), runtime.path());
    ASSERT_TRUE(third.process.waitForStarted(10000));
    const auto next = WaitForHolder(marker, 30000);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, third.process.processId());
}

TEST(Program, RunsWithoutTheGuardWhenTheRuntimeFolderCannotHoldTheMarker) {
    TempDir runtime;
    Workspace ws;
    const fs::path notAFolder = runtime / "file";
    // A plain file stands where the runtime folder should be, so no marker can be made inside it.
    WriteBytes(notAFolder, "x");
    Program program(ws.folder(), notAFolder);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    // False means the program was still running after three seconds, which is what is wanted here.
    // The time also lets it write its error line before that is read.
    EXPECT_FALSE(program.process.waitForFinished(3000)) << "the program ended at start";
    const QString errors = QString::fromLocal8Bit(program.process.readAllStandardError());
    EXPECT_EQ(errors.count("the single-instance guard is off"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromStdString(notAFolder.string()))) << errors.toStdString();
}

TEST(Program, LoadsTheListFilesItIsStartedWith) {
    TempDir runtime;
    Workspace ws;
    TempDir elsewhere;  // where a desktop starts it: the lists are named from there
    WriteBytes(elsewhere / "work.dml", "missing.bsp\r\n");
    const fs::path log = runtime / "messages.log";
    // A working folder of its own, and a list named from where it was started.
    Program program(elsewhere.path(), runtime.path(),
                    {QString::fromStdString("--workspace=" + ws.folder().string()), "work.dml"}, log);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    // The scan that follows the load reports the map the list names.
    const QStringList expected = {"information: missing.bsp  not found and will be removed from map list."};
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    // The file is read from its start in each round, so the lines are cleared first and none is
    // counted twice. The loop ends at the expected count or after 30 seconds, and the comparison
    // then shows what was there.
    while (timer.elapsed() < 30000 && lines.size() < expected.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream file(log);
        std::string line;
        lines.clear();
        while (std::getline(file, line)) lines << QString::fromStdString(line);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}

// Lines of the message log once it holds count of them, or what it holds
// when the time is up.
QStringList WaitForLogLines(const fs::path& log, qsizetype count) {
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    // Reaching the count ends the wait; a program that logs nothing gives an empty list after 30
    // seconds, which the caller's comparison reports.
    while (timer.elapsed() < 30000 && lines.size() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream file(log);
        std::string line;
        lines.clear();
        while (std::getline(file, line)) lines << QString::fromStdString(line);
    }
    return lines;
}

TEST(Program, ASecondStartHandsItsFilesToTheRunningWindowAndEnds) {
    TempDir runtime;
    Workspace ws;
    TempDir elsewhere;
    WriteBytes(elsewhere / "b.dml", "missing_b.bsp\r\n");
    const fs::path log = runtime / "messages.log";
    // Only the first program is given the log, so a line found there must have come from its
    // window and not from the second start.
    Program first(ws.folder(), runtime.path(), {}, log);
    ASSERT_TRUE(first.process.waitForStarted(10000));
    // The second program may start only once the first holds the marker, or it could win the place
    // and open the list itself.
    ASSERT_TRUE(WaitForHolder(runtime / "ORBX_RUNNING", 30000));

    // Named from where the second start runs, as a file manager starts it.
    Program second(elsewhere.path(), runtime.path(), {"b.dml"});
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(second.process.readAllStandardError(), "");
    // Loaded in the running window: the load's scan reports the map it names
    // (in a box that stays open, as nobody is there to close it).
    EXPECT_EQ(WaitForLogLines(log, 1),
              QStringList{"information: missing_b.bsp  not found and will be removed from map list."});
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(Program, HelpVersionAndUnknownOptions) {
    TempDir runtime;
    TempDir bare;
    // out and err are the beginnings of what each stream must hold, and an empty text means that
    // the stream must stay empty. In the second case "--help" after "--workspace" must be read as
    // an option and not as the folder.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "Usage: orbanex [--workspace [DIR]] [FILE...]", ""},
        {{"--workspace", "--help"}, 0, "Usage: orbanex", ""},
        {{"--version"}, 0, "orbanex 1.4\n", ""},
        {{"--frobnicate", "a.dml"}, 2, "", "orbanex: unknown option --frobnicate\nUsage: orbanex"},
    };
    for (const auto& c : cases) {
        Program program(bare.path(), runtime.path(), c.arguments);
        ASSERT_TRUE(program.process.waitForFinished(30000)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(program.process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(program.process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.process.readAllStandardError());
        // The first character tells an empty expectation from a real one. This matters because
        // startsWith with an empty text would be true for whatever was printed.
        EXPECT_TRUE(*c.out ? out.startsWith(QString::fromUtf8(c.out)) : out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(*c.err ? err.startsWith(QString::fromUtf8(c.err)) : err.isEmpty()) << err.toStdString();
        // None of them opened the window: no first-start dialog wrote anything.
        EXPECT_FALSE(fs::exists(bare / "orbx.ini"));
        EXPECT_FALSE(fs::exists(runtime / "ORBX_RUNNING"));
    }
    // Without any display: an unknown option is still a usage error, never
    // a start that the toolkit aborts; the toolkit's own options are left
    // for it to take.
    for (const QStringList& arguments :
         {QStringList{"--help=foo"}, QStringList{"-platform", "offscreen", "--frobnicate"}}) {
        // The Program class is not used here, as it would set the offscreen platform and so hide a
        // start that fails for want of a display.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(bare.path().string()));
        program.start(ORBANEX_PROGRAM, arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        // A program that the toolkit aborts would count as a crash, so a normal exit with code 2
        // shows that the option was refused before a display was needed.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 2) << arguments.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // The unknown option is the last argument in both lists. "--help=foo" does not pass as
        // "--help", and "-platform" with its value belongs to Qt, so only "--frobnicate" may be
        // named.
        EXPECT_TRUE(err.startsWith(QStringLiteral("orbanex: unknown option ") + arguments.last())) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("unknown option -platform"))) << err.toStdString();
        EXPECT_FALSE(fs::exists(bare / "orbx.ini"));
    }
}

#endif

}  // namespace
}  // namespace orbx::uitest
