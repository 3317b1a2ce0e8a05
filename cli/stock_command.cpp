/*
 * Builds the stock lists from a game install and writes them into the working folder. The command
 * line fills three locals, which then pass a chain of checks: the folder must exist, and it must
 * look like an install by its game archives or its loose folders. Collecting starts only after
 * these, and a failed check or an unreadable archive returns before WriteStockLists is called.
 * Errors go to stderr, the summary line to stdout.
 */
#include <cstdio>

#include "analysis/stock_lists.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/scan_options.h"
#include "common/named_files.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx stock --from INSTALL_DIR [--archives-only] [--workdir DIR]\n"
    "\n"
    "Writes skys.txt, sounds.txt and textures.txt into the working folder\n"
    "from what an install of the game holds: the sky names, sound files and\n"
    "textures inside its game archives (main/*.pak, every one, in name\n"
    "order), and those of the loose folders main/env, main/sound and\n"
    "main/textures of a clean install. Prints one summary line.\n"
    "\n";

// The separator goes in only once text holds something, so "env" and "sound" give "env, sound", a
// single name stands alone and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

int RunStockCommand(const std::vector<std::string>& args) {
    std::string from;
    std::string workdir = ".";
    bool archivesOnly = false;
    std::vector<Option> options = {
        {{"--from"}, "INSTALL_DIR", "the install to read", StoreValue(from)},
        {{"--archives-only"}, "",
         "read the game archives alone, not the loose folders (for an\n"
         "install that holds custom maps)",
         SetFlag(archivesOnly)},
        {{"--workdir"}, "DIR", "where to write the three lists (default: .)", StoreValue(workdir)},
    };
    if (const auto status = ParseCommandLine({"stock", kHelpHead, std::move(options), ""}, args)) return *status;
    if (from.empty()) {
        std::fprintf(stderr, "orbx stock: --from INSTALL_DIR is required\n");
        return kExitUsage;
    }
    std::error_code ec;
    // With an error_code this returns false for a path that is missing or cannot be examined; the
    // overload without one could throw.
    if (!std::filesystem::is_directory(from, ec)) {
        std::fprintf(stderr, "orbx stock: %s is not a folder\n", from.c_str());
        return kExitFailure;
    }
    // Lists taken from a folder that is not an install would be empty and
    // replace good ones.
    const bool hasArchives = !FindGameArchives(from).empty();
    if (archivesOnly && !hasArchives) {
        std::fprintf(stderr, "orbx stock: %s has no game archives (main/*.pak); no list was written\n", from.c_str());
        return kExitFailure;
    }
    if (const auto missing = MissingStockFolders(from); !hasArchives && !missing.empty()) {
        std::fprintf(stderr, "orbx stock: %s is not a game install: it has no %s; no list was written\n",
                     from.c_str(), Joined(missing).c_str());
        return kExitFailure;
    }
    ConsoleMessages messages;
    const InstallStock stock = CollectInstallStock(from, {.archives = true, .looseFolders = !archivesOnly}, messages);
    // Lists that miss an archive's names would let its files into packages.
    if (stock.archiveFailed) {
        std::fprintf(stderr, "orbx stock: a game archive of %s cannot be read; no list was written\n", from.c_str());
        return kExitFailure;
    }
    if (!WriteStockLists(workdir, stock.lists)) {
        std::fprintf(stderr, "orbx stock: cannot write the stock lists into %s\n", workdir.c_str());
        return kExitFailure;
    }
    std::printf("%s\n", InstallStockSummary(stock).c_str());
    return kExitOk;
}

}  // namespace orbx::cli
