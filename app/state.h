#pragma once
// The program-wide run-time state, in one home. The windows read and write it;
// the core gets what it needs as arguments.

#include <filesystem>
#include <string>

#include "analysis/entry_sources.h"
#include "analysis/name_list.h"
#include "analysis/stock_lists.h"

namespace orbx {

struct RunTimeState {
    std::filesystem::path workingFolder;  // fixed at start-up, never re-read
    std::string installDir;
    std::string mapDir;
    std::string outputDir;
    std::string lastPreviewPath;
    std::string customIconPath;     // the SFX dialog's "Other" icon, kept across openings
    // Where a folder picker starts when its field names no folder: empty for
    // the current directory. A program started from the menu sets the home
    // folder, since its current directory is its hidden data folder.
    std::filesystem::path pickerHome;
    StockLists stock;               // SkyStock, SoundStock, TextureStock
    MapResourceSet mapResources;    // MapSky, MapSounds, MapTextures
    PackageList packageList;
    EntrySources packageSources;    // why each entry is there, as the last scan found
};

RunTimeState& State();

// Reads the three directories from the settings file of the working folder
// (section Path; a missing key reads as empty).
void ReadDirectorySettings(RunTimeState& state);

}  // namespace orbx
