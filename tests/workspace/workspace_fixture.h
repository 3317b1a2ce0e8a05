#pragma once
// A workspace model over a scratch install, with a view that records the
// steps the commands ask of the window.

#include <cstddef>
#include <string>
#include <vector>

#include "demo/mapgen.h"
#include "tests/support/compiled_map.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"
#include "workspace/workspace_model.h"

namespace orbx::test {

// Each step as one line: "map buttons", "include buttons", "refresh",
// "preview", "scanned", "include+ ENTRY", "include- ROW ROW".
class RecordingView final : public WorkspaceView {
public:
    ScanSwitches Switches() const override { return switches; }
    void UpdateMapButtons() override { steps.push_back("map buttons"); }
    void UpdateIncludeButtons() override { steps.push_back("include buttons"); }
    void RefreshPackageGrid() override { steps.push_back("refresh"); }
    void ClearPreviewIfNoMaps() override { steps.push_back("preview"); }
    void MapListScanned() override { steps.push_back("scanned"); }
    void IncludeEntryAdded(const std::string& entry) override { steps.push_back("include+ " + entry); }
    void IncludeRowsRemoved(const std::vector<std::size_t>& rows) override {
        std::string step = "include-";
        for (const std::size_t row : rows) step += " " + std::to_string(row);
        steps.push_back(step);
    }

    ScanSwitches switches;
    std::vector<std::string> steps;
};

// An install with two maps: dm1 has a sky, a stock and two custom textures
// and a sound; dm2 shares a texture and uses only stock sounds and sky.
struct WorkspaceFixture {
    WorkspaceFixture() {
        state.workingFolder = dir.path();
        state.installDir = (dir / "Dravik").string();
        state.mapDir = (dir / "Dravik/main/maps").string();
        state.outputDir = (dir / "out").string();
        state.stock.skys.assign({"stocksky"});
        state.stock.sounds.assign({"world/stock.wav"});
        state.stock.textures.assign({"e1/stock.tga"});
        mapgen::WriteFile(dir / "Dravik/main/maps/dm1.bsp", CompiledMapBytes("night", {"city/wall1", "e1/stock", "city/floor"},
                                                                 {"amb/wind"}));
        mapgen::WriteFile(dir / "Dravik/main/maps/dm2.bsp",
                          CompiledMapBytes("stocksky", {"city/wall1", "dm2/door"}, {"world/stock"}));
        mapgen::WriteFile(dir / "Dravik/main/textures/city/wall1.tga", "x");
        mapgen::WriteFile(dir / "Dravik/main/sound/amb/wind.wav", "x");
        // The packs of these tests leave the user's deflate cache alone.
        mapgen::WriteFile(dir / "orbx.ini", "[Cache]\r\nUseCache=0\r\n");
        model.SetBusyWindow(&busy);
    }

    std::vector<std::string> Packages() const { return {state.packageList.begin(), state.packageList.end()}; }
    bool Has(const std::string& entry) const { return state.packageList.contains(entry); }

    static std::vector<std::string> Dm1Packages() {
        return {"/main/env/nightbk.tga", "/main/env/nightdn.tga", "/main/env/nightft.tga",
                "/main/env/nightlf.tga", "/main/env/nightrt.tga", "/main/env/nightup.tga",
                "/main/maps/dm1.bsp",    "/main/sound/amb/wind.wav", "/main/textures/city/floor.tga",
                "/main/textures/city/wall1.tga"};
    }

    TempDir dir;
    RunTimeState state;
    RecordingView view;
    RecordingMessages messages;
    RecordingBusy busy;
    WorkspaceModel model{state, view, messages};
};

}  // namespace orbx::test
