#include <cstdio>

#include "analysis/install_files.h"
#include "cli/commands.h"
#include "cli/scan_options.h"
#include "cli/scan_report.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx scan [options] [MAP...]\n"
    "\n"
    "Prints the package list of the given maps, one entry a line, as the\n"
    "main window's grid would hold it. A sky, sound or texture is left out\n"
    "when it is stock: named in the working folder's stock lists, or held by\n"
    "one of the install's game archives (main/*.pak), unless orbx.ini says\n"
    "[Stock] UseGameArchives=0.\n"
    "\n";

const char* kHelpTail =
    "\n"
    "Exit status: 0 all went well; 1 a map was missing or could not be read\n"
    "(the list is still printed); 2 a usage error.\n";

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
    ScanRequest request;
    std::vector<Option> options = ScanOptions(request);
    options.push_back({{"--exists"}, "", "add a tab and Yes or No: is the file under the install directory?",
                       SetFlag(request.exists)});
    bool why = false, json = false;
    options.push_back({{"--why"}, "",
                       "add a tab and the entry's sources, joined by \"; \": the map file,\n"
                       "sky, texture (its record or line) or sound (its line) of a map,\n"
                       "the include entry or the rule for a map",
                       SetFlag(why)});
    options.push_back({{"--json"}, "",
                       "print the entries, whether each exists, their sources, the\n"
                       "missing maps and the stock read, as one JSON document",
                       SetFlag(json)});
    options.push_back(HelpOption());
    if (const auto status = ParseCommandLine({"scan", kHelpHead, std::move(options), kHelpTail}, args))
        return *status;

    request.sources = why || json;
    ConsoleMessages messages;
    const ScanOutcome outcome = RunScan(request, messages);
    InstallFileFinder installFiles(outcome.installDir);
    if (json) {
        std::fputs(ScanJson(outcome, installFiles).c_str(), stdout);
        return outcome.missingMaps || outcome.readerFailed ? kExitFailure : kExitOk;
    }
    // Names are bytes: a zero byte in one is printed, not taken as its end.
    for (const auto& entry : outcome.packageList) {
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        if (request.exists) std::fputs(installFiles.Exists(entry) ? "\tYes" : "\tNo", stdout);
        if (why) {
            const std::string sources = "\t" + SourcesText(outcome.sources.of(entry));
            std::fwrite(sources.data(), 1, sources.size(), stdout);
        }
        std::fputc('\n', stdout);
    }
    return outcome.missingMaps || outcome.readerFailed ? kExitFailure : kExitOk;
}

}  // namespace orbx::cli
