#pragma once
// Make Zip from the main window as the window benchmarks time it: the save
// chooser answered with the archive's name, and a 1 ms timer that notes
// every turn of the event loop, so the longest gap between two turns is how
// long the windows could not answer.

#include <chrono>
#include <filesystem>

namespace orbx::ui {
class ScriptedDialogs;
class TMainForm;
}  // namespace orbx::ui

namespace orbx::bench {

struct WindowPack {
    double seconds = 0;        // from the click until Make Zip is over
    int turns = 0;             // event-loop turns while it packed
    double longestGapMs = 0;   // while it packed
    double settleGapMs = 0;    // in the settle time after it
};

// Removes archive first. For settle after Make Zip is over the event loop
// runs on with the timer (the deflate cache finishing in the background).
// Says on standard error when the window told anything but a plain success.
WindowPack PackFromWindow(ui::TMainForm& form, ui::ScriptedDialogs& dialogs, const std::filesystem::path& archive,
                          std::chrono::milliseconds settle = std::chrono::milliseconds(0));

}  // namespace orbx::bench
