/*
 * Reads the folder of a game install, gathers its sky, sound and texture names and writes them as
 * lists into the working folder. The checks run before the first write, from the arguments to the
 * folder to its contents, so a refused run leaves existing lists as they were. Messages about
 * failures go to stderr and the closing counts to stdout.
 */
#include <cstdio>

#include "analysis/stock_lists.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "common/named_files.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx stock --from INSTALL_DIR [--workdir DIR]\n"
    "\n"
    "Writes skys.txt, sounds.txt and textures.txt into the working folder\n"
    "from what a clean install of the game holds: the sky names under\n"
    "main/env, the sound files under main/sound and the textures under\n"
    "main/textures.\n"
    "\n";

}  // namespace

int RunStockCommand(const std::vector<std::string>& args) {
    std::string from;
    std::string workdir = ".";
    std::vector<Option> options = {
        {{"--from"}, "INSTALL_DIR", "the clean install to read", StoreValue(from)},
        {{"--workdir"}, "DIR", "where to write the three lists (default: .)", StoreValue(workdir)},
    };
    // A status here ends the command; without one, from and workdir hold what the options stored.
    if (const auto status = ParseCommandLine({"stock", kHelpHead, std::move(options), ""}, args)) return *status;
    if (from.empty()) {
        std::fprintf(stderr, "orbx stock: --from INSTALL_DIR is required\n");
        return kExitUsage;
    }
    std::error_code ec;
    // The error_code form makes a path that does not exist or cannot be examined return false
    // instead of throwing.
    if (!std::filesystem::is_directory(from, ec)) {
        std::fprintf(stderr, "orbx stock: %s is not a folder\n", from.c_str());
        return kExitFailure;
    }
    // Lists taken from a folder that is not an install would be empty and
    // replace good ones.
    if (const auto missing = MissingStockFolders(from); !missing.empty()) {
        std::string names;
        // The separator is added only once names holds something, so two folders a and b give "a,
        // b".
        for (const auto& folder : missing) names += (names.empty() ? "" : ", ") + folder;
        std::fprintf(stderr, "orbx stock: %s is not a game install: it has no %s; no list was written\n",
                     from.c_str(), names.c_str());
        return kExitFailure;
    }
    const StockLists stock = CollectStockFromInstall(from);
    if (!WriteStockLists(workdir, stock)) {
        std::fprintf(stderr, "orbx stock: cannot write the stock lists into %s\n", workdir.c_str());
        return kExitFailure;
    }
    std::printf("%zu skies, %zu sounds, %zu textures\n", stock.skys.entries().size(), stock.sounds.entries().size(),
                stock.textures.entries().size());
    return kExitOk;
}

}  // namespace orbx::cli
