#include <cstdio>

#include "analysis/install_files.h"
#include "cli/commands.h"
#include "cli/scan_options.h"

namespace orbx::cli {

namespace {

void PrintScanHelp() {
    std::printf(
        "usage: orbx scan [options] [MAP...]\n"
        "\n"
        "Prints the package list of the given maps, one entry a line, as the\n"
        "main window's grid would hold it.\n"
        "\n"
        "%s"
        "  --exists             add a tab and Yes or No: is the file under the install directory?\n"
        "  --help               show this text\n"
        "\n"
        "Exit status: 0 all went well; 1 a map was missing or could not be read\n"
        "(the list is still printed); 2 a usage error.\n",
        ScanOptionsHelp());
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
    ScanRequest request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            PrintScanHelp();
            return kExitOk;
        }
        std::string error;
        switch (ParseScanOption(args, i, request, error)) {
        case OptionResult::Consumed:
            break;
        case OptionResult::Error:
            std::fprintf(stderr, "orbx scan: %s\n", error.c_str());
            return kExitUsage;
        case OptionResult::NotMine:
            std::fprintf(stderr, "orbx scan: unknown option %s (see orbx scan --help)\n", args[i].c_str());
            return kExitUsage;
        }
    }

    ConsoleMessages messages;
    const ScanOutcome outcome = RunScan(request, messages);
    InstallFileFinder installFiles(outcome.installDir);
    // Names are bytes: a zero byte in one is printed, not taken as its end.
    for (const auto& entry : outcome.packageList) {
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        if (request.exists) std::fputs(installFiles.Exists(entry) ? "\tYes" : "\tNo", stdout);
        std::fputc('\n', stdout);
    }
    return outcome.missingMaps || outcome.readerFailed ? kExitFailure : kExitOk;
}

}  // namespace orbx::cli
