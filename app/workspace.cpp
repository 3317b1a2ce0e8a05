/*
 * Sorts the program's arguments into options, list files and refusals, and gives the program a
 * working folder that holds the shipped files it reads. ParseProgramArguments reports nothing
 * itself and leaves the caller to act on what it collected. EnterWorkspace changes the current
 * folder of the whole process, so list files are joined to the start folder while parsing and
 * still name the same files afterwards. The folders from ShippedFileFolders can serve both the
 * seeding and the later check whether the stock lists are unchanged.
 */
#include "app/workspace.h"

#include <cstdlib>
#include <system_error>

#include "common/file.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "platform/user_folders.h"
#include "common/text.h"

namespace orbx {

namespace fs = std::filesystem;

const std::vector<std::string>& ShippedWorkspaceFiles() {
    static const std::vector<std::string> files = {"skys.txt", "sounds.txt", "textures.txt", "orbx.ico", "sfx.ico"};
    return files;
}

// A program at /usr/bin/orbanex gives /usr/bin, then /usr/share/orbanex. An unknown program path
// gives no folders: EnterWorkspace then copies nothing and HoldsShippedStockLists answers false.
std::vector<fs::path> ShippedFileFolders() {
    const fs::path program = RunningProgramFile();
    if (program.empty()) return {};
    return {program.parent_path(), program.parent_path().parent_path() / "share" / "orbanex"};
}

bool HoldsShippedStockLists(const fs::path& workingFolder, const std::vector<fs::path>& shippedFolders) {
    for (const char* name : {"skys.txt", "sounds.txt", "textures.txt"}) {
        std::optional<std::string> shipped;
        // The condition assigns shipped, so the first folder with a readable copy wins, and a name
        // found in none leaves it empty.
        for (const auto& folder : shippedFolders)
            if ((shipped = ReadWholeFile(ResolveUnder(folder, name)))) break;
        if (!shipped) return false;
        // Made from an install, our lists run to thousands of names, while
        // the shipped ones hold a few: their sizes tell them apart without
        // reading ours at every start.
        const fs::path oursPath = ResolveUnder(workingFolder, name);
        const auto facts = FactsOf(oursPath, true);
        if (!facts || !facts->regular || facts->size != shipped->size()) return false;
        // Equal sizes are not enough: a list edited without changing its length differs only in
        // its bytes.
        const auto ours = ReadWholeFile(oursPath);
        if (!ours || *ours != *shipped) return false;
    }
    return true;
}

fs::path DefaultWorkspaceFolder() { return ProgramDataFolder(); }

bool IsMapListFile(const fs::path& file) { return EndsWithIgnoreCase(FileNameBytes(file), ".dml"); }

bool IsIncludeListFile(const fs::path& file) { return EndsWithIgnoreCase(FileNameBytes(file), ".dil"); }

std::string ProgramUsage() {
    return "Usage: orbanex [--workspace [DIR]] [FILE...]\n"
           "Packs custom Dravik maps with the skies, textures and sounds they need.\n"
           "\n" +
           std::string(WorkspaceOptionHelp()) +
           "  -h, --help         print this help and end\n"
           "  --version          print the version and end\n"
           "\n"
           "FILE: map lists (.dml) and include lists (.dil) to load. While Orbanex runs,\n"
           "a second start hands its files to the running window and ends.\n";
}

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args, const fs::path& startFolder) {
    ProgramArguments parsed;
    const auto isListFile = [](const std::string& arg) { return IsMapListFile(arg) || IsIncludeListFile(arg); };
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg.starts_with("--workspace=")) {
            parsed.workspace = fs::path(arg.substr(12));
        } else if (options && arg == "--workspace") {
            // The next argument is taken as the folder, and skipped by the ++i below, only when it
            // is neither an option nor a list file; "--workspace --version" leaves --version for
            // the next round.
            const bool folderFollows = i + 1 < args.size() && !args[i + 1].starts_with("-") && !isListFile(args[i + 1]);
            parsed.workspace = folderFollows ? fs::path(args[++i]) : DefaultWorkspaceFolder();
        } else if (options && (arg == "--help" || arg == "-h")) {
            parsed.help = true;
        } else if (options && arg == "--version") {
            // This test must follow the known options. A lone "-" passes it by and ends among the
            // refused files.
            parsed.version = true;
        } else if (options && arg.starts_with("-") && arg != "-") {
            parsed.unknownOptions.push_back(arg);
        } else if (isListFile(arg)) {
            // An absolute arg replaces startFolder in the join. The path is tidied as text only:
            // "../a.dml" from /home/u becomes /home/a.dml.
            parsed.listFiles.push_back((startFolder / arg).lexically_normal());
        } else {
            parsed.refused.push_back(arg);
        }
    }
    return parsed;
}

std::optional<std::string> EnterWorkspace(const fs::path& folder, const std::vector<fs::path>& shippedFolders) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        return "cannot create the folder " + folder.string() + (error ? ": " + error.message() : "");
    for (const std::string& name : ShippedWorkspaceFiles()) {
        if (FindFileUnder(folder, name, false)) continue;
        for (const fs::path& from : shippedFolders) {
            if (!IsRegularFile(from / name)) continue;
            // A failed copy leaves the file missing, which start-up reports
            // in its own words; nothing here is worth stopping for.
            fs::copy_file(from / name, folder / name, fs::copy_options::skip_existing, error);
            break;
        }
    }
    // A successful call clears error, so a failed copy above is not mistaken for a failure to
    // enter.
    fs::current_path(folder, error);
    if (error) return "cannot enter the folder " + folder.string() + ": " + error.message();
    return std::nullopt;
}

}  // namespace orbx
