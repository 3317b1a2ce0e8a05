#pragma once
// The scan: rebuilds the package list from the map list, the five switches,
// the stock lists and the include list.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/messages.h"
#include "analysis/entry_sources.h"
#include "analysis/name_list.h"
#include "analysis/stock_lists.h"

namespace orbx {

struct ScanSwitches {
    bool sky = true;       // CBSky
    bool sounds = true;    // CBSounds
    bool textures = true;  // CBTextures
    bool bsp = true;       // CBBsp
    bool map = false;      // CBMap
};

struct ScanInput {
    std::filesystem::path mapDir;
    ScanSwitches switches;
    const StockLists* stock = nullptr;
    std::vector<std::string> includeList;
    // When given, filled with the sources each entry has in the maps (not
    // those of the include list: see AddIncludeSources).
    EntrySources* sources = nullptr;
    // How many missing maps the missing-maps message names; the rest are
    // counted. All by default: the windows name a box's worth.
    std::size_t namedMissingMaps = std::numeric_limits<std::size_t>::max();
};

struct ScanResult {
    // Map list positions (before removal) of the entries whose files were
    // missing; they have been removed from the map list.
    std::vector<std::size_t> missing;
    // True when a reader reported a failure for some map.
    bool readerFailed = false;
};

// ScanMaps. mapList is the map list in list order; missing entries leave it
// after the missing-maps message. resources is the map resource set the
// readers fill.
ScanResult ScanMaps(const ScanInput& input, std::vector<std::string>& mapList, PackageList& packageList,
                    MapResourceSet& resources, BusyWindow& busy, MessageSink& messages);

// Adds what one map's resources call for: its sky's six faces, its textures
// and its sounds, each when it is not stock and its switch is on. With
// sources, records each entry's source in map.
void AddResourceEntries(const MapResourceSet& resources, const StockLists& stock, const ScanSwitches& switches,
                        PackageList& packageList, EntrySources* sources = nullptr, std::string_view map = {});

// The missing-maps message for the given entries, naming at most `named`
// of them and counting the rest ("and 15 more").
std::string MissingMapsMessage(const std::vector<std::string>& missingEntries,
                               std::size_t named = std::numeric_limits<std::size_t>::max());

// The sound file name for a MapSounds entry.
std::string SoundFileName(const std::string& sound);

}  // namespace orbx
