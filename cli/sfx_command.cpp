// orbx sfx: ConvertToSfx on an existing archive, with the [SFX] settings of
// a working folder.

#include <cstdio>
#include <filesystem>

#include "platform/path_bytes.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/scan_options.h"
#include "packaging/sfx_settings.h"
#include "platform/trash.h"
#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx sfx ARCHIVE [--workdir DIR] [--default-folder DIR]\n"
    "\n"
    "Turns the zip archive ARCHIVE (its name must end in .zip) into a\n"
    "self-extracting program of the same name ending in .exe, with the\n"
    "caption, message, command line, overwrite mode and icon of the [SFX]\n"
    "section of orbx.ini in the working folder. The stub ZipSFX.bin is looked\n"
    "for in the current folder, beside orbx, then in <prefix>/share/orbanex.\n"
    "On success the archive goes to the trash and the program's path is\n"
    "printed.\n"
    "\n"
    "The archive is first checked as orbx verify checks it, every entry's\n"
    "data included. One the stub would find damaged, or whose entries it\n"
    "would not all write in full (unsafe names, names that Windows takes for\n"
    "one file or for a file and a folder, bad CRCs, encrypted entries,\n"
    "methods other than stored and deflated), is not converted, and the\n"
    "reason names the entries. Data in front of the\n"
    "archive that its offsets do not count is kept, and every offset moves\n"
    "by it too.\n"
    "\n";

const char* kHelpTail =
    "\n"
    "Exit status: 0 converted; 1 the conversion failed (the reason is on\n"
    "standard error; the archive is left as it was); 2 a usage error.\n";

// Remembers whether a reason was printed, so the result's general text does
// not follow a refusal that already named the entries or the damage.
class TellingMessages final : public MessageSink {
public:
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override {
        // Only errors count; after a warning or a note the general reason is still due.
        if (kind == MessageKind::Error) errorTold = true;
        console.showMessage(kind, text, concerning);
    }
    bool errorTold = false;

private:
    ConsoleMessages console;
};

}  // namespace

int RunSfxCommand(const std::vector<std::string>& args) {
    std::optional<std::string> archive;
    std::filesystem::path workdir = ".";
    std::string defaultFolder;
    std::vector<Option> options = {
        {{}, "ARCHIVE", "", StoreOnly(archive, "one archive at a time (see orbx sfx --help)")},
        {{"--workdir"}, "DIR", "working folder with orbx.ini and orbx.ico (default: .)", StoreValue(workdir)},
        {{"--default-folder"}, "DIR",
         "folder it offers to install into; %NAME% is the installing machine's",
         StoreValue(defaultFolder)},
        HelpOption(),
    };
    if (const auto status = ParseCommandLine({"sfx", kHelpHead, std::move(options), kHelpTail}, args))
        return *status;
    if (const auto status = MissingArchive("sfx", archive)) return *status;

    TellingMessages messages;
    ConversionJob job;
    job.archive = *archive;
    job.settings = ZipPreferences().conversion;
    job.settings.trash = MoveToTrash;
    try {
        ApplySfxSettings(job.settings.sfx, std::filesystem::absolute(workdir).lexically_normal());
    } catch (const IconLoadError& error) {
        std::fprintf(stderr, "orbx sfx: %s; nothing was converted\n", error.what());
        return kExitFailure;
    }
    job.settings.sfx.defaultDir = defaultFolder;
    ZipRun run;
    run.messages = &messages;
    const ConversionResult converted = ConvertToSfx(job, run);
    if (converted.result != 0) {
        const bool toldAlready = ToldWhy(converted.result) && messages.errorTold;
        const std::string why = toldAlready ? std::string() : SfxResultText(converted.result, converted.failure.number);
        std::fprintf(stderr, "orbx sfx: conversion failed (%d). %s%sThe archive is left as it was.\n",
                     converted.result, why.c_str(), why.empty() ? "" : " ");
        return kExitFailure;
    }
    std::printf("%s\n", BytesOfPath(*converted.program).c_str());
    return kExitOk;
}

}  // namespace orbx::cli
