#include "cli/scan_options.h"

#include <algorithm>
#include <cstdio>

#include "analysis/map_list.h"
#include "analysis/stock_lists.h"
#include "app/settings.h"
#include "common/files.h"
#include "common/text.h"

namespace orbx::cli {

namespace {

bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value, std::string& error) {
    if (i + 1 >= args.size()) {
        error = "option " + args[i] + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

bool AppendListFile(const std::string& file, std::vector<std::string>& into, std::string& error) {
    auto lines = ReadListFile(file);
    if (!lines) {
        error = "cannot read list file " + file;
        return false;
    }
    into.insert(into.end(), lines->begin(), lines->end());
    return true;
}

}  // namespace

OptionResult ParseScanOption(const std::vector<std::string>& args, std::size_t& i, ScanRequest& request,
                             std::string& error) {
    const std::string& arg = args[i];
    std::string value;
    auto valued = [&](auto&& use) {
        if (!TakeValue(args, i, value, error)) return OptionResult::Error;
        return use() ? OptionResult::Consumed : OptionResult::Error;
    };
    if (arg == "--workdir") return valued([&] { request.workdir = value; return true; });
    if (arg == "--map-dir") return valued([&] { request.mapDir = value; return true; });
    if (arg == "--include") return valued([&] { request.includeList.push_back(value); return true; });
    if (arg == "--include-list") return valued([&] { return AppendListFile(value, request.includeList, error); });
    if (arg == "--map-list") return valued([&] { return AppendListFile(value, request.mapList, error); });
    const std::pair<const char*, bool*> switches[] = {
        {"--no-sky", &request.switches.sky},         {"--no-sounds", &request.switches.sounds},
        {"--no-textures", &request.switches.textures}, {"--no-bsp", &request.switches.bsp},
    };
    for (const auto& [name, flag] : switches) {
        if (arg == name) {
            *flag = false;
            return OptionResult::Consumed;
        }
    }
    if (arg == "--map") {
        request.switches.map = true;
        return OptionResult::Consumed;
    }
    if (arg == "--exists") {
        request.exists = true;
        return OptionResult::Consumed;
    }
    if (arg.size() > 1 && arg[0] == '-') return OptionResult::NotMine;
    request.mapList.push_back(arg);
    return OptionResult::Consumed;
}

const char* ScanOptionsHelp() {
    return "  MAP...               map file names in the map directory (the map list)\n"
           "  --workdir DIR        working folder with orbx.ini and the stock lists (default: .)\n"
           "  --map-dir DIR        map directory (default: DefaultMapDir of orbx.ini)\n"
           "  --map-list FILE      read more map list entries from a list file\n"
           "  --include ENTRY      add an include list entry (a path, or a rule with <MAP>)\n"
           "  --include-list FILE  read more include list entries from a list file\n"
           "  --no-sky             leave out sky faces       (Check For: Sky)\n"
           "  --no-sounds          leave out sounds          (Check For: Sounds)\n"
           "  --no-textures        leave out textures        (Check For: Textures)\n"
           "  --no-bsp             leave out the .bsp files  (Include: .bsp)\n"
           "  --map                add the .map sources      (Include: .map)\n";
}

ScanOutcome RunScan(const ScanRequest& request, MessageSink& messages) {
    ScanOutcome outcome;
    const auto workdir = std::filesystem::absolute(request.workdir);
    const auto settings = SettingsFile::InFolder(workdir);
    outcome.installDir = settings.read("Path", "DravikInstallDir", "");

    StockLists stock;
    LoadStockLists(workdir, stock, messages);

    ScanInput input;
    input.mapDir = request.mapDir ? *request.mapDir : settings.read("Path", "DefaultMapDir", "");
    input.switches = request.switches;
    input.stock = &stock;
    input.includeList = request.includeList;

    outcome.mapList = request.mapList;
    SortMapList(outcome.mapList);

    MapResourceSet resources;
    NoBusyWindow busy;
    const ScanResult result = ScanMaps(input, outcome.mapList, outcome.packageList, resources, busy, messages);
    outcome.missingMaps = !result.missing.empty();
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
