// The self-extracting stub: reads the header and archive appended to its own
// file and extracts them, with windows for a player or unattended for a
// script (see Usage below and sfx/README.md).

// windows.h first: the other system headers need its definitions.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "zip/payload.h"
#include "sfx/core/stub_arguments.h"
#include "sfx/win/extract.h"
#include "sfx/win/gui.h"
#include "sfx/win/in_use.h"
#include "sfx/win/run_command.h"
#include "sfx/win/winutil.h"

namespace orbx::sfx {
namespace {

// Exit codes, the same for both modes.
constexpr int kExitOk = 0;
// Also returned when a file to be replaced is in use, and when the command of /run cannot be
// started or ends with a code other than 0.
constexpr int kExitEntriesFailed = 1;  // refused, failed or cancelled entries
constexpr int kExitBadArchive = 2;     // no readable archive, or one of a kind not supported
constexpr int kExitBadUse = 3;         // bad switches, unusable folder, no room

constexpr wchar_t kUsage[] =
    L"Usage:\r\n"
    L"  <program>                     extract with windows\r\n"
    L"  <program> /auto <folder> [/overwrite:yes|no] [/run]\r\n"
    L"\r\n"
    L"/auto extracts into <folder> (created when missing) without any window and\r\n"
    L"prints one line per file (extracted, skipped, refused, failed) and a\r\n"
    L"summary. Existing files are replaced with /overwrite:yes and kept with\r\n"
    L"/overwrite:no; without the switch the package's own setting applies, and\r\n"
    L"\"ask\" keeps them. No message is shown; the package's command is run only\r\n"
    L"with /run, after every file was extracted, and waited for; it finds\r\n"
    L"ORBX_SFX_UNATTENDED=1 in its environment.\r\n"
    L"Exit codes: 0 all done, 1 some files refused or failed, 2 the archive is\r\n"
    L"damaged or of a kind not supported, 3 bad switches or the folder cannot be\r\n"
    L"used.\r\n";

// Drops the program's own name and copies the rest into strings before the array is freed. If the
// command line cannot be split, the list is empty, as if no switch had been given.
StubArguments ParseArguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv ? argv + 1 : nullptr, argv ? argv + count : nullptr);
    if (argv) LocalFree(argv);
    return ParseStubArguments(args);
}

// Prints one line for each finished entry and never cancels.
class ReportHost : public ExtractHost {
public:
    // RunUnattended passes Always or Never, not Confirm, so no question is expected; should one
    // come, the existing file is kept.
    OverwriteAnswer askOverwrite(const std::wstring&) override { return OverwriteAnswer::No; }
    void starting(const std::wstring&) override {}
    void finished(Outcome outcome, const std::wstring& name, const std::wstring& detail) override {
        // Indexed by the value of Outcome, so the words must keep the order of that enum. They are
        // padded to one width to line up the names.
        static constexpr const wchar_t* kWords[] = {L"extracted ", L"skipped   ", L"refused   ", L"failed    "};
        std::wstring line = kWords[static_cast<int>(outcome)] + name;
        if (!detail.empty()) line += L": " + detail;
        Console::Get().line(line);
    }
    bool progress(std::uint64_t, std::uint64_t) override { return true; }
};

// /run: the package's command line, as the windows run it after a clean
// extraction, waited for; its failure is the stub's.
int RunCommandAfter(const zip::Payload& payload, const std::wstring& folder) {
    const std::wstring command = FromHeaderText(payload.header.commandLine);
    const ExpandedCommand<wchar_t> run = ExpandCommandLine<wchar_t>(command, folder);
    // A package without a command counts as success, even with /run.
    if (run.program.empty()) return kExitOk;
    Console::Get().line(L"Running " + run.program + (run.arguments.empty() ? L"" : L" " + run.arguments));
    // The command learns that nobody watches, so that it asks nothing and
    // starts no window either.
    SetEnvironmentVariableW(L"ORBX_SFX_UNATTENDED", L"1");
    DWORD code = 0;
    std::wstring error;
    // Waits without a time limit. When the shell gives no process to wait for, code is 0 and the
    // run counts as a success.
    if (!StartCommand(run, folder, true, &code, &error)) {
        Console::Get().line(L"error: " + error);
        return kExitEntriesFailed;
    }
    // The command's own code is only printed; the stub ends with 1 for each nonzero value.
    if (code != 0) {
        Console::Get().line(L"error: " + run.program + L" ended with exit code " + Decimal(code));
        return kExitEntriesFailed;
    }
    return kExitOk;
}

// Makes its checks in order, free space, folder, files in use, and ends at the first that fails,
// before any entry is extracted. What the windows would ask about is an error here.
int RunUnattended(ByteSource& file, const zip::Payload& payload, const StubArguments& args) {
    Console& out = Console::Get();
    zip::ExtractOverwrite mode = payload.header.overwrite();
    // The switch beats the package's setting. A package set to Confirm, without the switch, ends
    // up as Never and keeps existing files.
    if (args.overwrite) mode = *args.overwrite;
    if (mode == zip::ExtractOverwrite::Confirm) mode = zip::ExtractOverwrite::Never;  // nobody to ask

    const std::wstring folder = FullPath(args.folder);
    // Nobody can choose files here, so every entry is taken.
    const std::vector<bool> selected(payload.archive.entries.size(), true);
    if (!(payload.header.flags & zip::kFlagNoCheckSize)) {
        const std::uint64_t needed = ExtractedSize(payload.archive, selected);
        // Unknown free space is UINT64_MAX, so it never stops the extraction.
        if (needed > FreeSpace(folder)) {
            out.line(L"error: not enough free space in " + folder + L" (" + Decimal(needed) +
                     L" bytes needed)");
            return kExitBadUse;
        }
    }
    std::wstring error;
    if (!CreateFolderTree(folder, &error)) {
        out.line(L"error: " + error);
        return kExitBadUse;
    }

    // Confirm was already turned into Never, so Always is the only mode left that replaces files.
    if (mode == zip::ExtractOverwrite::Always) {
        const std::wstring inUse = FirstReplacedFileInUse(payload.archive, selected, folder);
        if (!inUse.empty()) {
            out.line(L"error: " + inUse + L" is in use by another program, so it cannot be replaced; nothing was "
                     L"extracted");
            return kExitEntriesFailed;
        }
    }

    out.line(L"Extracting " + Decimal(payload.archive.entries.size()) + L" entries to " + folder +
             (mode == zip::ExtractOverwrite::Always ? L" (replacing existing files)" : L" (keeping existing files)"));
    ReportHost host;
    const ExtractCounts counts = ExtractAll(file, payload.archive, selected, folder, mode, host);
    out.line(L"Done: " + Decimal(counts.extracted) + L" extracted, " + Decimal(counts.skipped) +
             L" skipped, " + Decimal(counts.refused) + L" refused, " + Decimal(counts.failed) +
             L" failed");
    // The command may depend on any of the files, so one refused or failed entry is enough to
    // leave it out.
    if (!counts.clean()) return kExitEntriesFailed;
    return args.run ? RunCommandAfter(payload, folder) : kExitOk;
}

int Run(HINSTANCE instance) {
    const StubArguments args = ParseArguments();
    // Stays null for a windowed run, and the code below takes that as the sign to show errors in a
    // box.
    Console* console = args.automatic || args.usage || !args.error.empty() ? &Console::Get() : nullptr;

    if (args.usage || !args.error.empty()) {
        // A bad switch puts its error above the usage text and returns 3; asking for the usage
        // alone returns 0. This condition is part of the one that sets console, so console is not
        // null here.
        std::wstring text = args.error.empty() ? std::wstring(kUsage) : args.error + L"\r\n\r\n" + kUsage;
        if (console->available())
            console->write(text);
        else
            MessageBoxW(nullptr, text.c_str(), L"Self-Extracting Archive", MB_OK | MB_ICONINFORMATION);
        return args.error.empty() ? kExitOk : kExitBadUse;
    }

    // Must outlive both modes, because ExtractAll reads the entries from it.
    SelfFile self;
    std::wstring error = self.error();
    zip::PayloadResult payload;
    // If the stub's own file cannot be opened, payload stays empty and error keeps that reason, so
    // the one test below covers both failures.
    if (self.ok()) {
        payload = zip::ReadPayload(self);
        if (!payload.payload)
            error = (payload.unsupported ? L"The archive in this program cannot be extracted: "
                                         : L"The archive in this program is damaged: ") +
                    FromAnsi(payload.error) + L".";
    }
    if (!payload.payload) {
        if (console)
            console->line(L"error: " + error);
        else
            MessageBoxW(nullptr, error.c_str(), L"Self-Extracting Archive", MB_OK | MB_ICONERROR);
        return kExitBadArchive;
    }

    // From here on a valid payload exists, and only the switch decides between the modes.
    if (args.automatic) return RunUnattended(self, *payload.payload, args);
    return RunWindowed(instance, self, *payload.payload, self.folder());
}

}  // namespace
}  // namespace orbx::sfx

// The command line parameter is ignored, as ParseArguments asks Windows for the full line.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return orbx::sfx::Run(instance); }
