#pragma once
// The options that `orbx scan` and `orbx pack` share, and the scan they run:
// the same files as the windows program ("orbx.ini" and the stock lists in
// the working folder), the same switches and the same package list.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "analysis/name_list.h"
#include "analysis/scan.h"
#include "cli/options.h"

namespace orbx::cli {

struct ScanRequest {
    std::filesystem::path workdir = ".";
    std::optional<std::string> mapDir;  // overrides DefaultMapDir
    ScanSwitches switches;
    std::vector<std::string> includeList;
    std::vector<std::string> mapList;
    bool exists = false;
    bool sources = false;  // tell each entry's sources (ScanOutcome::sources)
};

// The shared options and the MAP operands, filling request.
std::vector<Option> ScanOptions(ScanRequest& request);

struct ScanOutcome {
    std::string installDir;         // DravikInstallDir of the working folder
    std::vector<std::string> mapList;  // after missing maps were dropped
    PackageList packageList;
    EntrySources sources;              // with ScanRequest::sources, the include list's too
    std::vector<std::string> missingMapNames;  // in map list order
    std::size_t stockListEntries = 0;          // names in the three stock lists
    std::vector<std::string> stockArchives;    // the game archives read for stock
    bool missingMaps = false;
    bool readerFailed = false;
};

// Loads the stock lists and settings of the working folder and scans.
ScanOutcome RunScan(const ScanRequest& request, MessageSink& messages);

// Prints messages on standard error, one line each, naming the file.
class ConsoleMessages final : public MessageSink {
public:
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override;
};

}  // namespace orbx::cli
