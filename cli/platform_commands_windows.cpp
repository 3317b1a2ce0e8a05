// orbx register and orbx unregister: the setup program's last step, and the
// Apps entry's uninstall. Both work on the folder orbx.exe runs from.

#include "cli/platform_commands.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "app/workspace.h"
#include "cli/commands.h"
#include "cli/installed_files.h"
#include "platform/setup_registration.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"

namespace orbx::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRegisterUsage =
    "usage: orbx register [--start]\n"
    "Makes the Orbanex beside this orbx.exe the user's installed Orbanex: the\n"
    "Start-menu entry \"Orbanex\" (started in %APPDATA%\\Orbanex), the .dml and .dil\n"
    "file types, and the entry under Apps that uninstalls it. No administrator\n"
    "rights are needed. --start then starts Orbanex as the Start-menu entry does,\n"
    "unless an unattended setup runs it (ORBX_SFX_UNATTENDED=1).\n";

constexpr const char* kUnregisterUsage =
    "usage: orbx unregister [--quiet] [--remove-settings]\n"
    "Removes the Orbanex beside this orbx.exe: the files its setup installed\n"
    "(setup-files.txt lists them), its Start-menu entry, file types and Apps\n"
    "entry. Your lists and settings in %APPDATA%\\Orbanex stay unless you ask:\n"
    "--remove-settings removes them too; without --quiet you are asked.\n"
    "--quiet asks nothing; a file in use then stops it before anything is removed.\n";

constexpr const wchar_t* kCaption = L"Orbanex";

std::wstring Wide(const std::string& text) { return fs::path(text).wstring(); }

int Fail(const std::string& what, bool quiet) {
    std::fprintf(stderr, "orbx: %s\n", what.c_str());
    if (!quiet) MessageBoxW(nullptr, Wide(what).c_str(), kCaption, MB_OK | MB_ICONERROR);
    return kExitFailure;
}

Installation ThisInstallation() {
    return {RunningProgramFile().parent_path(), DefaultWorkspaceFolder()};
}

std::optional<std::string> StartOrbanex(const Installation& installation) {
    const fs::path program = installation.folder / "Orbanex.exe";
    std::wstring command = L"\"" + program.wstring() + L"\" --workspace";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Detached from this console, which the setup's console window shows:
    // the window closes when orbx ends, not when Orbanex does.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        installation.workspace.c_str(), &startup, &process))
        return "cannot start " + BytesOfPath(program) + ": " + std::system_category().message(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

struct Switch {
    const char* name;
    bool* on;
};

// Sets the switches given; the exit status when the command ends here
// (its help asked for, or an unknown option).
std::optional<int> ReadSwitches(const char* command, const char* usage, const std::vector<std::string>& args,
                                std::initializer_list<Switch> switches) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return kExitOk;
        }
        const auto known = std::find_if(switches.begin(), switches.end(), [&](const Switch& s) { return arg == s.name; });
        if (known == switches.end()) {
            std::fprintf(stderr, "orbx %s: unknown option '%s'\n\n%s", command, arg.c_str(), usage);
            return kExitUsage;
        }
        *known->on = true;
    }
    return std::nullopt;
}

int RunRegister(const std::vector<std::string>& args) {
    bool start = false;
    if (auto ended = ReadSwitches("register", kRegisterUsage, args, {{"--start", &start}})) return *ended;
    const Installation installation = ThisInstallation();
    if (!IsRegularFile(installation.folder / "Orbanex.exe"))
        return Fail("register: Orbanex.exe is not in " + BytesOfPath(installation.folder), true);
    std::error_code error;
    fs::create_directories(installation.workspace, error);
    if (error)
        return Fail("register: cannot create the working folder " + BytesOfPath(installation.workspace) + ": " +
                        error.message(),
                    true);
    for (auto step : {MakeStartMenuEntry, RegisterFileTypes, RegisterUninstallEntry}) {
        if (auto failed = step(installation)) {
            // Half a registration would leave an Apps entry or a menu entry
            // to a program that is not set up: undo it all.
            RemoveStartMenuEntry();
            UnregisterFileTypes(installation);
            UnregisterUninstallEntry();
            return Fail("register: " + *failed, true);
        }
    }
    std::printf("Registered Orbanex in %s for this user: Start-menu entry, .dml and .dil files, Apps entry\n",
                BytesOfPath(installation.folder).c_str());
    if (start && !EnvironmentValue("ORBX_SFX_UNATTENDED"))
        if (auto failed = StartOrbanex(installation)) return Fail("register: " + *failed, true);
    return kExitOk;
}

std::optional<std::vector<std::string>> ReadInstalledFiles(const fs::path& folder, std::string& error) {
    const fs::path list = folder / kInstalledFilesName;
    const std::optional<std::string> text = ReadWholeFile(list);
    if (!text) {
        error = "cannot read " + BytesOfPath(list) + ", the list of the installed files";
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> files = ParseInstalledFiles(*text, error);
    if (!files) error = BytesOfPath(list) + ": " + error;
    return files;
}

// A file that another program has open (Orbanex.exe while Orbanex runs)
// cannot be removed now. The files this uninstall itself runs from are not
// asked about: they are moved aside instead.
bool InUse(const fs::path& file) {
    if (GetModuleHandleW(file.c_str())) return false;
    // An open handle refuses an open without sharing; a running program's
    // image refuses to be written.
    const struct {
        DWORD access;
        DWORD share;
    } opens[] = {{GENERIC_READ, 0}, {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}};
    for (const auto& open : opens) {
        HANDLE handle = CreateFileW(file.c_str(), open.access, open.share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            continue;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
    }
    return false;
}

// Waits, asking, until no listed file is in use; false when the user
// cancels or nobody can be asked.
bool NoneInUse(const fs::path& folder, const std::vector<std::string>& files, bool quiet) {
    for (const std::string& name : files) {
        const fs::path file = folder / name;
        while (InUse(file)) {
            const std::string what = BytesOfPath(file) + " is in use by another program (is Orbanex running?)";
            if (quiet) {
                std::fprintf(stderr, "orbx: unregister: %s; nothing was removed\n", what.c_str());
                return false;
            }
            const std::wstring text = Wide(what) + L".\n\nClose it, then choose Retry.";
            if (MessageBoxW(nullptr, text.c_str(), kCaption, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
                return false;
        }
    }
    return true;
}

// Removes a file; one this process runs from cannot be, and is moved to the
// temporary folder instead, to be deleted with it (at the next start when
// Windows allows).
bool RemoveInstalledFile(const fs::path& file, std::string& error) {
    if (DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    DWORD code = GetLastError();
    if (GetModuleHandleW(file.c_str())) {
        wchar_t temporary[MAX_PATH + 1] = {};
        wchar_t aside[MAX_PATH + 1] = {};
        if (GetTempPathW(MAX_PATH + 1, temporary) && GetTempFileNameW(temporary, L"orb", 0, aside) &&
            MoveFileExW(file.c_str(), aside, MOVEFILE_REPLACE_EXISTING)) {
            MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return true;
        }
        code = GetLastError();
    }
    error = "cannot remove " + BytesOfPath(file) + ": " + std::system_category().message(code);
    return false;
}

// Removes a folder tree without following a link or junction inside it
// (the link itself goes, never what it leads to).
void RemoveTree(const fs::path& folder, std::vector<std::string>& problems) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::error_code error;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            children.push_back(it->path());
        for (const fs::path& child : children) RemoveTree(child, problems);
    }
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(folder.c_str())
                                                                 : DeleteFileW(folder.c_str());
    if (!removed)
        problems.push_back("cannot remove " + BytesOfPath(folder) + ": " +
                           std::system_category().message(GetLastError()));
}

int RunUnregister(const std::vector<std::string>& args) {
    bool quiet = false;
    bool removeSettings = false;
    if (auto ended = ReadSwitches("unregister", kUnregisterUsage, args,
                                  {{"--quiet", &quiet}, {"--remove-settings", &removeSettings}}))
        return *ended;
    const Installation installation = ThisInstallation();
    std::string error;
    const std::optional<std::vector<std::string>> files = ReadInstalledFiles(installation.folder, error);
    if (!files) return Fail("unregister: " + error + "; nothing was removed", quiet);
    if (!quiet) {
        const std::wstring question = L"Remove Orbanex from this computer?\n\n" + installation.folder.wstring();
        if (MessageBoxW(nullptr, question.c_str(), kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return kExitFailure;
        const std::wstring settings = L"Remove your lists and settings in " + installation.workspace.wstring() +
                                      L" as well?\n\nChoose No to keep them for a later Orbanex.";
        removeSettings =
            removeSettings || MessageBoxW(nullptr, settings.c_str(), kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (!NoneInUse(installation.folder, *files, quiet)) return kExitFailure;

    std::vector<std::string> problems;
    for (auto step : {RemoveStartMenuEntry, UnregisterUninstallEntry})
        if (auto failed = step()) problems.push_back(*failed);
    if (auto failed = UnregisterFileTypes(installation)) problems.push_back(*failed);
    for (const std::string& name : *files)
        if (!RemoveInstalledFile(installation.folder / name, error)) problems.push_back(error);
    // Folders go only when empty: what the user put there stays.
    for (const std::string& name : FoldersOfInstalledFiles(*files)) RemoveDirectoryW((installation.folder / name).c_str());
    RemoveDirectoryW(installation.folder.c_str());
    if (removeSettings) RemoveTree(installation.workspace, problems);

    for (const std::string& problem : problems) std::fprintf(stderr, "orbx: unregister: %s\n", problem.c_str());
    if (!problems.empty()) return Fail("unregister: Orbanex was removed, but not all of it: " + problems.front(), quiet);
    std::printf("Removed Orbanex from %s%s\n", BytesOfPath(installation.folder).c_str(),
                removeSettings ? ", with the lists and settings" : "");
    if (!quiet) MessageBoxW(nullptr, L"Orbanex has been removed from this computer.", kCaption, MB_OK | MB_ICONINFORMATION);
    return kExitOk;
}

}  // namespace

bool RunPlatformCommand(const std::string& command, const std::vector<std::string>& args, int& status) {
    if (command == "register")
        status = RunRegister(args);
    else if (command == "unregister")
        status = RunUnregister(args);
    else
        return false;
    return true;
}

const char* PlatformCommandsUsage() {
    return "  register      make the Orbanex beside orbx.exe the user's installed Orbanex\n"
           "  unregister    remove that Orbanex again (the Apps entry's uninstall)\n";
}

}  // namespace orbx::cli
