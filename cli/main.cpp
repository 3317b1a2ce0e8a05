// orbx: the command-line companion of Orbanex, for map authors' build
// scripts and for checking a package without a display.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/platform_commands.h"
#include "platform/system_places.h"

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
    "  find-install  print the game's install folders found on this machine\n";
const char* kUsageEnd =
    "\n"
    "'orbx <command> --help' explains each command's options.\n";

// The platform's own lines go between the two halves, so they continue the list of commands.
void PrintUsage(std::FILE* to) {
    std::fputs(kUsage, to);
    std::fputs(orbx::cli::PlatformCommandsUsage(), to);
    std::fputs(kUsageEnd, to);
}

}  // namespace

// Takes the first argument as the command and hands the rest to its function, whose return value
// becomes the exit status.
int main(int argc, char** argv) {
    using namespace orbx::cli;
    // Comes before anything is printed, so that the usage text and all command output go through
    // streams already set up.
    orbx::UseBytewiseStandardStreams();
    std::vector<std::string> args = orbx::CommandLineArguments(argc, argv);
    // A bare call is a usage error, so the text goes to standard error with status 2; asking for
    // help prints the same text to standard output with status 0.
    if (args.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    // A copy, because the erase below shifts the elements of args.
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "scan") return RunScanCommand(args);
        if (command == "stock") return RunStockCommand(args);
        if (command == "find-install") return RunFindInstallCommand(args);
        if (command == "pack") return RunPackCommand(args);
        if (command == "sfx") return RunSfxCommand(args);
        if (command == "verify") return RunVerifyCommand(args);
        if (command == "--help" || command == "-h" || command == "help") {
            PrintUsage(stdout);
            return kExitOk;
        }
        // Asked last, so a name handled above never reaches the platform's commands. False means
        // the name is unknown here too, and control falls through to the usage error.
        if (int status = kExitOk; RunPlatformCommand(command, args, status)) return status;
    } catch (const std::exception& error) {
        // An exception that leaves a command ends as one line and status 1, not as an abort.
        std::fprintf(stderr, "orbx: %s\n", error.what());
        return kExitFailure;
    }
    std::fprintf(stderr, "orbx: unknown command '%s'\n\n", command.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
