#include "cli/scan_options.h"

#include <algorithm>
#include <cstdio>

#include "analysis/map_list.h"
#include "analysis/stock_lists.h"
#include "common/settings.h"
#include "common/named_files.h"
#include "common/text.h"

namespace orbx::cli {

namespace {

auto AppendTo(std::vector<std::string>& into) {
    return [&into](const std::string& value, std::string&) {
        into.push_back(value);
        return true;
    };
}

auto AppendListFileTo(std::vector<std::string>& into) {
    return [&into](const std::string& file, std::string& error) {
        auto lines = ReadListFile(file);
        if (!lines) {
            error = "cannot read list file " + file;
            return false;
        }
        into.insert(into.end(), lines->begin(), lines->end());
        return true;
    };
}

}  // namespace

std::vector<Option> ScanOptions(ScanRequest& request) {
    ScanSwitches& switches = request.switches;
    return {
        {{}, "MAP...", "map file names in the map directory (the map list)", AppendTo(request.mapList)},
        {{"--workdir"}, "DIR", "working folder with orbx.ini and the stock lists (default: .)",
         StoreValue(request.workdir)},
        {{"--map-dir"}, "DIR", "map directory (default: DefaultMapDir of orbx.ini)", StoreValue(request.mapDir)},
        {{"--map-list"}, "FILE", "read more map list entries from a list file", AppendListFileTo(request.mapList)},
        {{"--include"}, "ENTRY", "add an include list entry (a path, or a rule with <MAP>)",
         AppendTo(request.includeList)},
        {{"--include-list"}, "FILE", "read more include list entries from a list file",
         AppendListFileTo(request.includeList)},
        {{"--no-sky"}, "", "leave out sky faces       (Check For: Sky)", SetFlag(switches.sky, false)},
        {{"--no-sounds"}, "", "leave out sounds          (Check For: Sounds)", SetFlag(switches.sounds, false)},
        {{"--no-textures"}, "", "leave out textures        (Check For: Textures)", SetFlag(switches.textures, false)},
        {{"--no-bsp"}, "", "leave out the .bsp files  (Include: .bsp)", SetFlag(switches.bsp, false)},
        {{"--map"}, "", "add the .map sources      (Include: .map)", SetFlag(switches.map)},
    };
}

ScanOutcome RunScan(const ScanRequest& request, MessageSink& messages) {
    ScanOutcome outcome;
    const auto workdir = std::filesystem::absolute(request.workdir);
    const auto settings = SettingsFile::InFolder(workdir);
    outcome.installDir = settings.read("Path", "DravikInstallDir", "");

    StockLists stock;
    LoadStockLists(workdir, stock, messages);
    ReadArchiveStockForScan(workdir, outcome.installDir, stock, messages);

    ScanInput input;
    input.mapDir = request.mapDir ? *request.mapDir : settings.read("Path", "DefaultMapDir", "");
    input.switches = request.switches;
    input.stock = &stock;
    input.includeList = request.includeList;
    if (request.sources) input.sources = &outcome.sources;
    outcome.stockListEntries = stock.listEntries();
    outcome.stockArchives = stock.archives.archives;

    outcome.mapList = request.mapList;
    SortMapList(outcome.mapList);
    const std::vector<std::string> sortedMaps = outcome.mapList;

    MapResourceSet resources;
    NoBusyWindow busy;
    const ScanResult result = ScanMaps(input, outcome.mapList, outcome.packageList, resources, busy, messages);
    outcome.missingMaps = !result.missing.empty();
    for (const std::size_t position : result.missing) outcome.missingMapNames.push_back(sortedMaps[position]);
    if (request.sources) AddIncludeSources(input.includeList, outcome.mapList, outcome.sources);
    outcome.readerFailed = result.readerFailed;
    return outcome;
}

void ConsoleMessages::showMessage(MessageKind kind, const std::string& text, const std::string& concerning) {
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "note";
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    if (concerning.empty())
        std::fprintf(stderr, "orbx: %s: %s\n", label, oneLine.c_str());
    else
        std::fprintf(stderr, "orbx: %s: %s: %s\n", label, concerning.c_str(), oneLine.c_str());
}

}  // namespace orbx::cli
