/*
 * Runs one Make Zip through the form with its save dialog answered in advance, while a 1 ms timer
 * records when the event loop gets to run. The click handler is called directly, so ticks land
 * only when it lets events through. The recorded moments are then reduced to gaps, for the packing
 * and the settle time separately.
 */
#include "bench/support/window_pack.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "bench/support/bench_support.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/main_form.h"

namespace orbx::bench {

namespace {

// The longest time between two of these moments, in milliseconds.
double LongestGapMs(const std::vector<Clock::time_point>& turns) {
    double longest = 0;
    // Fewer than two moments give 0, as when there was no settle time.
    for (std::size_t i = 1; i < turns.size(); ++i) longest = std::max(longest, 1000 * Seconds(turns[i] - turns[i - 1]));
    return longest;
}

}  // namespace

WindowPack PackFromWindow(ui::TMainForm& form, ui::ScriptedDialogs& dialogs, const std::filesystem::path& archive,
                          std::chrono::milliseconds settle) {
    std::filesystem::remove(archive);
    dialogs.messages.clear();
    dialogs.queueSaveFile(ui::ChosenFile{ui::NameToText(archive.string()), false});

    std::vector<Clock::time_point> during, after;
    during.reserve(100000);
    // The timer's lambda holds this pointer by reference, so repointing it later sends ticks to
    // the other list.
    std::vector<Clock::time_point>* noting = &during;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { noting->push_back(Clock::now()); });
    ticker.start();

    const auto start = Clock::now();
    // Start and end count as moments too, so a pack without a single tick shows its whole length
    // as the gap.
    during.push_back(start);
    form.MMFileZipClick();
    const auto end = Clock::now();
    during.push_back(end);

    if (settle.count() > 0) {
        noting = &after;
        after.push_back(end);
        QEventLoop loop;
        QTimer::singleShot(settle, &loop, &QEventLoop::quit);
        loop.exec();
        after.push_back(Clock::now());
    }
    ticker.stop();

    // Exactly this one text must match, letter for letter; otherwise it warns and still returns
    // the times.
    if (dialogs.texts() != QStringList{QStringLiteral("Files have been succssfully zipped.")})
        std::fprintf(stderr, "WARNING: the window said: %s\n",
                     dialogs.texts().join(QLatin1Char('|')).toUtf8().constData());

    WindowPack pack;
    pack.seconds = Seconds(end - start);
    // Leaves out the start and end marks: five moments mean three turns.
    pack.turns = static_cast<int>(during.size()) - 2;
    pack.longestGapMs = LongestGapMs(during);
    pack.settleGapMs = LongestGapMs(after);
    return pack;
}

}  // namespace orbx::bench
