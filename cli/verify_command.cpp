// orbx verify: is a finished package complete and intact?

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/scan_options.h"
#include "verify/verify_archive.h"
#include "common/file.h"
#include "common/named_files.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx verify ARCHIVE [--workdir DIR] [--install-dir DIR]\n"
    "\n"
    "Checks a finished package before it is handed out. ARCHIVE is a .zip, or\n"
    "a self-extracting .exe, read through its header as its stub reads it\n"
    "(whether the archive's offsets were moved or not); programs made by\n"
    "other tools are read as a zip archive with data in front.\n"
    "\n"
    "Every entry's data is checked against its CRC-32 and size, and every\n"
    "name as the stub would write it. Each map inside (an entry under\n"
    "main/maps ending in .bsp or .map, any letter case) is read from the\n"
    "archive with the same readers as the scan, and every sky face, texture\n"
    "and sound it needs must be in the archive (letter case ignored, \\ and /\n"
    "alike) or in the stock lists of the working folder; with --install-dir\n"
    "also what the install's game archives (main/*.pak) hold, unless\n"
    "[Stock] UseGameArchives=0 in orbx.ini.\n"
    "\n"
    "One line per problem, then a summary:\n"
    "  missing    FILE (needed by MAP)     not packed, not stock\n"
    "  not packed FILE (needed by MAP; ...) with --install-dir: the file is there\n"
    "  nowhere    FILE (needed by MAP; ...) with --install-dir: it is not there\n"
    "  damaged    ENTRY: why               wrong CRC-32 or size, bad data\n"
    "  unchecked  ENTRY: why               encrypted, Zip64 or unknown method\n"
    "  refused    ENTRY: why               the stub would not write this name: it is\n"
    "                                      unsafe, or on Windows it names the file or\n"
    "                                      folder of an earlier entry (letter case,\n"
    "                                      \\ and / and ./ alike); the stub says so too\n"
    "  unreadable MAP: why                 the map reader failed on it\n"
    "Names are shown with control characters escaped (\\x0A for a line break).\n"
    "\n";

// Keep these numbers in step with RunVerifyCommand: problems found and an archive that cannot be
// read both return kExitFailure, so only the printed text tells them apart.
const char* kHelpTail =
    "\n"
    "Exit status: 0 complete; 1 something is missing or damaged, or the\n"
    "archive cannot be read; 2 a usage error.\n";

// Large enough that the system's reads cost little next to the checking.
constexpr std::size_t kVerifyWindow = 1 << 20;

// Zero takes the plural, as in "0 maps"; only exactly 1 gives the singular.
const char* Plural(std::size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

// Opens the archive, gathers what counts as stock, has VerifyArchive compare the two and prints
// the findings. Past the command line, kExitOk needs three things: no read error, no error in the
// report and an empty problem list.
int RunVerifyCommand(const std::vector<std::string>& args) {
    std::optional<std::string> archive;
    std::filesystem::path workdir = ".";
    // Left unset without --install-dir, which later skips the game archives and hands
    // VerifyArchive a null finder.
    std::optional<std::filesystem::path> installDir;
    std::vector<Option> options = {
        {{}, "ARCHIVE", "", StoreOnly(archive, "one archive at a time (see orbx verify --help)")},
        {{"--workdir"}, "DIR", "working folder with the stock lists (default: .)", StoreValue(workdir)},
        {{"--install-dir"}, "DIR",
         "the game's install folder, to tell files that were\n"
         "left out of the archive from files that exist nowhere",
         StoreValue(installDir)},
        HelpOption(),
    };
    if (const auto status = ParseCommandLine({"verify", kHelpHead, std::move(options), kHelpTail}, args))
        return *status;
    if (const auto status = MissingArchive("verify", archive)) return *status;

    // Read through a window: the archive may be far larger than memory.
    std::optional<FileSource> file;
    // The type is checked before opening because opening a named pipe for reading can block until
    // a writer appears. When the check fails, file stays empty and the next test must look at that
    // before calling isOpen().
    if (IsRegularFile(*archive)) file.emplace(*archive, kVerifyWindow);
    if (!file || !file->isOpen()) {
        // A path that is not a regular file has no errno to show, so error is 0 and the message
        // ends after the name. A failed open adds its reason, such as ": Permission denied".
        const int error = file ? file->error() : 0;
        std::fprintf(stderr, "orbx verify: cannot read %s%s%s\n", archive->c_str(), error ? ": " : "",
                     error ? std::strerror(error) : "");
        return kExitFailure;
    }
    ConsoleMessages messages;
    StockLists stock;
    // The lists of the working folder go in first; with --install-dir the names from the game's
    // archives join the same stock object, so VerifyArchive gets one set to compare with.
    LoadStockLists(std::filesystem::absolute(workdir), stock, messages);
    std::optional<InstallFileFinder> install;
    if (installDir) {
        install.emplace(*installDir);
        // What the game's own archives hold, every player has.
        ReadArchiveStockForScan(std::filesystem::absolute(workdir), *installDir, stock, messages);
    }

    // The finder is passed as a plain pointer into the optional above, which outlives the call.
    // The archive is read through file during this call, so its error state means something only
    // afterwards.
    const verify::VerifyReport report = verify::VerifyArchive(*file, stock, install ? &*install : nullptr);
    // A read that failed part of the way is the disk's fault, not the archive's.
    if (file->error() != 0) {
        std::fprintf(stderr, "orbx verify: cannot read %s: %s\n", archive->c_str(), std::strerror(file->error()));
        return kExitFailure;
    }
    // Tested after the read error on purpose: a source answers a failed read with an empty view,
    // just as it does for bytes past the end, so a disk fault could otherwise be reported as a
    // broken archive.
    if (!report.error.empty()) {
        std::fprintf(stderr, "orbx verify: %s: %s\n", archive->c_str(), report.error.c_str());
        return kExitFailure;
    }
    for (const verify::VerifyProblem& problem : report.problems) std::printf("%s\n", verify::ProblemLine(problem).c_str());
    // Leaves the line open after the colon for the verdict, giving for example "pack.zip: 12
    // entries, 1 map: complete" or the same ending in "2 problems".
    std::printf("%s%s: %zu %s, %zu %s: ", archive->c_str(), report.selfExtracting ? " (self-extracting)" : "",
                report.entries, Plural(report.entries, "entry", "entries"), report.maps,
                Plural(report.maps, "map", "maps"));
    if (report.problems.empty()) {
        std::printf("complete\n");
        return kExitOk;
    }
    std::printf("%zu %s\n", report.problems.size(), Plural(report.problems.size(), "problem", "problems"));
    return kExitFailure;
}

}  // namespace orbx::cli
