/*
 * Prints the package list that a scan of the given maps yields, one entry a line on standard
 * output. The arguments fill a ScanRequest, RunScan turns that into an outcome, and messages go to
 * standard error, which leaves the list clean for a script to read.
 */
#include <cstdio>

#include "analysis/install_files.h"
#include "cli/commands.h"
#include "cli/scan_options.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx scan [options] [MAP...]\n"
    "\n"
    "Prints the package list of the given maps, one entry a line, as the\n"
    "main window's grid would hold it.\n"
    "\n";

const char* kHelpTail =
    "\n"
    "Exit status: 0 all went well; 1 a map was missing or could not be read\n"
    "(the list is still printed); 2 a usage error.\n";

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
    ScanRequest request;
    std::vector<Option> options = ScanOptions(request);
    // Only this command lists --exists; the table shared with pack does not have it.
    options.push_back({{"--exists"}, "", "add a tab and Yes or No: is the file under the install directory?",
                       SetFlag(request.exists)});
    options.push_back(HelpOption());
    if (const auto status = ParseCommandLine({"scan", kHelpHead, std::move(options), kHelpTail}, args))
        return *status;

    ConsoleMessages messages;
    const ScanOutcome outcome = RunScan(request, messages);
    InstallFileFinder installFiles(outcome.installDir);
    // Names are bytes: a zero byte in one is printed, not taken as its end.
    for (const auto& entry : outcome.packageList) {
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        // The answer follows the name after a tab, as in "a.wav", tab, "Yes".
        if (request.exists) std::fputs(installFiles.Exists(entry) ? "\tYes" : "\tNo", stdout);
        std::fputc('\n', stdout);
    }
    // Decided after the list is out, so an incomplete scan still prints what it found.
    return outcome.missingMaps || outcome.readerFailed ? kExitFailure : kExitOk;
}

}  // namespace orbx::cli
