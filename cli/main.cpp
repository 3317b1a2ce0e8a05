// orbx: the command-line companion of Orbanex, for map authors' build
// scripts and for checking a package without a display.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/system_places.h"

namespace {

const char* kUsage =
    "usage: orbx <command> [options]\n"
    "\n"
    "commands:\n"
    "  scan          print the package list of a set of maps\n"
    "  stock         write the stock lists from a clean install of the game\n"
    "  pack          scan, then pack the package into a zip archive\n"
    "  sfx           turn an existing zip archive into a self-extracting program\n"
    "  verify        check that a finished package is complete and intact\n"
    "  find-install  print the game's install folders found on this machine\n"
    "\n"
    "'orbx <command> --help' explains each command's options.\n";

}  // namespace

// The first argument picks the command and the rest are handed on without it. Whatever the command
// returns becomes the exit status.
int main(int argc, char** argv) {
    using namespace orbx::cli;
    // Comes before the first output, so the usage text, the error lines and a command's own output
    // are all written in the same stream mode.
    orbx::UseBytewiseStandardStreams();
    std::vector<std::string> args = orbx::CommandLineArguments(argc, argv);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // A copy, not a reference: the erase below shifts the remaining arguments down, and front()
    // would then name a different one.
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "scan") return RunScanCommand(args);
        if (command == "stock") return RunStockCommand(args);
        if (command == "find-install") return RunFindInstallCommand(args);
        if (command == "pack") return RunPackCommand(args);
        if (command == "sfx") return RunSfxCommand(args);
        if (command == "verify") return RunVerifyCommand(args);
        // Help that was asked for goes to standard output with success; a call without a command
        // above gets the same text on standard error with the usage status.
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orbx: %s\n", error.what());
        return kExitFailure;
    }
    // Reached only when no name matched, since each branch above returns.
    std::fprintf(stderr, "orbx: unknown command '%s'\n\n%s", command.c_str(), kUsage);
    return kExitUsage;
}
