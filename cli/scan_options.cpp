#include "cli/scan_options.h"

#include <algorithm>
#include <cstdio>

#include "analysis/map_list.h"
#include "analysis/stock_lists.h"
#include "common/settings.h"
#include "common/named_files.h"
#include "common/text.h"
#include "zip/entry_name.h"

namespace orbx::cli {

namespace {

// Adds instead of replacing, so a repeated option or operand gathers entries. The list is held by
// reference and must outlive the handler.
auto AppendTo(std::vector<std::string>& into) {
    return [&into](const std::string& value, std::string&) {
        into.push_back(value);
        return true;
    };
}

// The file is read while the arguments are parsed. One that cannot be read is therefore a usage
// error before any scan, and its entries land between those given before and after it.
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
    // A reference into the request, not a copy, so that the switch handlers below change what
    // RunScan will read.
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

namespace {

// The length of the UTF-8 character at the start of text, by the rules the
// archive reader judges names by; 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size() || (length == 2 && c < 0xC2)) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    return length;
}

// A message's line breaks as blanks, so that it stays on its line, and the
// names in it shown as orbx verify shows names: a zero byte or another
// control character as \xNN, and each byte that is not part of UTF-8 as
// \xNN too, so no name cuts the line short or sends the terminal bytes of
// its own.
std::string ConsoleLine(std::string_view text) {
    std::string line;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\r' || text[i] == '\n') {
            line += ' ';
            ++i;
            continue;
        }
        const std::size_t length = Utf8Length(text.substr(i));
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            line += escaped;
            ++i;
            continue;
        }
        line += zip::ShownName(text.substr(i, length), length > 1);
        i += length;
    }
    return line;
}

}  // namespace

void ConsoleMessages::showMessage(MessageKind kind, const std::string& text, const std::string& concerning) {
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "note";
    if (concerning.empty())
        std::fprintf(stderr, "orbx: %s: %s\n", label, ConsoleLine(text).c_str());
    else
        std::fprintf(stderr, "orbx: %s: %s: %s\n", label, ConsoleLine(concerning).c_str(), ConsoleLine(text).c_str());
}

}  // namespace orbx::cli
