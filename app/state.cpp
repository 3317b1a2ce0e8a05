/*
 * Keeps the one run-time state object, built on first use, and fills its directories from the
 * settings file.
 */
#include "app/state.h"

#include "common/settings.h"

namespace orbx {

RunTimeState& State() {
    static RunTimeState state;
    return state;
}

void ReadDirectorySettings(RunTimeState& state) {
    // workingFolder must be set before this call.
    const auto settings = SettingsFile::InFolder(state.workingFolder);
    state.installDir = settings.read("Path", "DravikInstallDir", "");
    state.outputDir = settings.read("Path", "DefaultOutputDir", "");
    state.mapDir = settings.read("Path", "DefaultMapDir", "");
}

}  // namespace orbx
