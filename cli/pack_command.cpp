// orbx pack: the scan of `orbx scan`, then Make Zip without the windows.


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path_bytes.h"
#include "cli/commands.h"
#include "packaging/progress.h"
#include "packaging/zip_errors.h"
#include "cli/scan_options.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "common/text.h"
#include "packaging/make_zip_run.h"
#include "packaging/packing_cache.h"
#include "platform/trash.h"
#include "packaging/install_refusals.h"
#include "packaging/zip_component.h"
#include "platform/user_folders.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx pack [options] [MAP...] -o ARCHIVE\n"
    "\n"
    "Scans the maps as 'orbx scan' does, then packs every file of the package\n"
    "list from the install directory into a zip archive, each under its path\n"
    "below the install directory, as the windows program's Make Zip does.\n"
    "Stock skies, sounds and textures are left out as 'orbx scan' leaves them\n"
    "out: those the stock lists name and those the install's game archives\n"
    "(main/*.pak) hold, unless orbx.ini says [Stock] UseGameArchives=0.\n"
    "\n";

// The help after the options is joined from three pieces in RunPackCommand: this one, the lines
// about the cache folder, and kHelpCache, which continues the sentence those lines begin.
const char* kHelpTail =
    "\n"
    "Files that are missing, or whose path leads out of the install directory,\n"
    "are not packed; each is named on standard error. When none can be packed, no\n"
    "archive is written. Progress is shown on standard error when it is a\n"
    "terminal. The path of the finished archive is printed on standard output.\n"
    "\n"
    "Names that the self-extracting program, orbx verify and orbx sfx refuse\n"
    "(device names such as con.txt, names Windows takes for one file such as\n"
    "\"\u00c4.txt\" beside \"\u00e4.txt\", characters or endings Windows does not\n"
    "allow) are packed as they are, and named in a warning: the archive will\n"
    "not install on Windows.\n"
    "\n";

// After the cache folder's lines, which name it as this system does.
const char* kHelpCache =
    "deflate library that runs, so a file packed before is copied from there\n"
    "instead of deflated again, once it is checked against the file's bytes; the\n"
    "archive is the same byte for byte. Files stored without compression and\n"
    "files over 128 MiB are not cached. A cache folder that others may write to\n"
    "is not used. The cache holds at most 1024 MiB on disk, the least recently\n"
    "used files going first. It can be deleted at any time. --no-cache, or\n"
    "UseCache=0 in the [Cache] section of orbx.ini, turns it off; CacheSizeMB=N\n"
    "there sets its size.\n"
    "\n"
    "Exit status: 0 all went well; 1 a map or a file was missing, a file was\n"
    "refused, a name will not install on Windows, packing or the conversion\n"
    "failed (the reason is on standard error); 2 a usage error.\n";

// Names every file an add left out on standard error. True when none was.
bool ReportNames(const NamesReport& report) {
    for (const auto& name : report.missing)
        std::fprintf(stderr, "orbx pack: not packed, no such file: %s\n", name.c_str());
    for (const auto& name : report.refused)
        std::fprintf(stderr, "orbx pack: not packed, leads out of the install directory: %s\n", name.c_str());
    // A duplicate is told but does not make the result false: one entry of that name is in the
    // archive, so the exit status is not affected.
    for (const auto& name : report.duplicates)
        std::fprintf(stderr, "orbx pack: packed once, same archive name as an earlier entry: %s\n", name.c_str());
    return report.missing.empty() && report.refused.empty();
}

// Only for --verbose. Each state in which the cache is off returns from the switch, so the code
// after it runs with the cache on and may use cache.cache().
void ReportCache(const PackingCache& cache) {
    switch (cache.state()) {
    case PackingCache::State::OffByCaller:
        std::fprintf(stderr, "orbx pack: deflate cache off (--no-cache)\n");
        return;
    case PackingCache::State::OffBySetting:
        std::fprintf(stderr, "orbx pack: deflate cache off (UseCache in the [Cache] section of orbx.ini)\n");
        return;
    case PackingCache::State::NoFolder:
        return;  // already told
    case PackingCache::State::On:
        break;
    }
    const DeflateCache::Stats stats = cache.cache()->stats();
    std::fprintf(stderr, "orbx pack: %llu %s, %llu bytes, from the deflate cache in %s\n",
                 static_cast<unsigned long long>(stats.filesFound), stats.filesFound == 1 ? "file" : "files",
                 static_cast<unsigned long long>(stats.bytesFound), BytesOfPath(cache.cache()->folder()).c_str());
}

// The deflate cache writes on a thread of its own and can fail at any
// moment of the packing. What it says is told once the packing's own lines
// are out, so that their order does not depend on timing.
class LaterNotices {
public:
    // Copying is ruled out because each copy would print the same notices again when destroyed.
    LaterNotices() = default;
    LaterNotices(const LaterNotices&) = delete;
    LaterNotices& operator=(const LaterNotices&) = delete;
    // Reads the texts without the lock, so no thread may still call add when this object goes.
    // RunPackCommand sees to that by the order of its declarations.
    ~LaterNotices() {
        for (const std::string& text : texts_) std::fprintf(stderr, "orbx pack: %s\n", text.c_str());
    }

    // May be called from the cache's thread while the packing goes on, hence the lock.
    void add(const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// One self-rewriting status line on a terminal; nothing otherwise.
class TerminalProgress {
public:
    explicit TerminalProgress(bool enabled) : enabled_(enabled) {}

    // Feeds every event to the progress state, but draws only when a file begins or the whole
    // percent changes.
    void onProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
        if (!enabled_) return;
        // Comes before the filters below, so that the state also follows the kinds of event that
        // draw nothing.
        progress_.onProgress(kind, fileName, value);
        if (kind == ProgressKind::BatchEnds) {
            finish();
            return;
        }
        if (kind != ProgressKind::FileBegins && kind != ProgressKind::BytesDone) return;
        const auto& state = progress_.state();
        // The bar counts in hundredths of a percent above its minimum: 4250 above it gives 42.
        const int percent = (state.bar2 - kProgressBarMin) / 100;
        // Byte counts arrive far more often than the percentage moves, so those that would redraw
        // the same number are dropped. A new file is always drawn, since its name changes even if
        // the percentage does not.
        if (kind != ProgressKind::FileBegins && percent == shownPercent_) return;
        shownPercent_ = percent;
        // The carriage return goes back to the line's start and the escape sequence erases to its
        // end, so a shorter name leaves nothing of a longer one behind.
        std::fprintf(stderr, "\r\033[K[%3d%%] %s  %s", percent, state.panel1.c_str(), state.fileName.c_str());
        std::fflush(stderr);
        lineOpen_ = true;
    }

    // Erases the status line so that the next message starts on an empty one. It does nothing when
    // no line is open, so the call at the end of a batch and the one after MakeZip can both
    // happen.
    void finish() {
        if (!lineOpen_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        lineOpen_ = false;
        // No real percentage is -1, so the next byte count is drawn whatever its value.
        shownPercent_ = -1;
    }

private:
    bool enabled_;
    PackingProgress progress_;
    int shownPercent_ = -1;
    bool lineOpen_ = false;
};

}  // namespace

// Runs in a fixed order: options, description, scan, packing, then the reports. Failures before
// the packing return at once; after it, problems are gathered in flags so that all of them are
// told before the one exit status is worked out.
int RunPackCommand(const std::vector<std::string>& args) {
    ScanRequest request;
    std::optional<std::string> output;
    std::optional<std::string> installDir;
    std::optional<std::string> fileIdPath;
    bool sfx = false;
    bool useCache = true;
    bool verbose = false;
    // The entries write straight into request and the locals above, so those must stay in place
    // until ParseCommandLine has run.
    std::vector<Option> options = ScanOptions(request);
    options.insert(options.end(), {
        {{"-o", "--output"}, "ARCHIVE",
         "the archive to write. It is made beside that name and\n"
         "replaces an existing file of the name only once every\n"
         "file went in; after a failure, that file is left as it\n"
         "was. A name ending in .exe gives a self-extracting\n"
         "program with the built-in settings (caption\n"
         "\"Self-extracting Archive\", confirm before overwriting).",
         StoreValue(output)},
        {{"--install-dir"}, "DIR",
         "folder the package is read from\n"
         "(default: DravikInstallDir of orbx.ini)",
         StoreValue(installDir)},
        {{"--file-id"}, "FILE",
         "pack the text of FILE as File_Id.diz at the archive's top\n"
         "level (its lines joined with CR LF, none after the last)",
         StoreValue(fileIdPath)},
        {{"--sfx"}, "",
         "then turn the archive into a self-extracting program with\n"
         "the [SFX] settings of orbx.ini in the working folder;\n"
         "ZipSFX.bin is looked for in the current folder, beside\n"
         "orbx, then in <prefix>/share/orbanex. The .zip goes to\n"
         "the trash; the .exe stays.",
         SetFlag(sfx)},
        {{"--no-cache"}, "", "deflate every file, without the deflate cache (see below)", SetFlag(useCache, false)},
        {{"--verbose"}, "",
         "say on standard error how many files and bytes came from\n"
         "the deflate cache, and where it is",
         SetFlag(verbose)},
        HelpOption(),
        // A scan option that pack has always taken and has no use for; a
        // build script may pass it still.
        {{"--exists"}, "", "", SetFlag(request.exists)},
    });
    if (const auto status = ParseCommandLine({"pack", kHelpHead, std::move(options), kHelpTail + std::string(CacheFolderHelp()) + kHelpCache}, args))
        return *status;
    // Checked after the parsing, so that --help works without an archive. An empty name, as from
    // an unset variable in a script, counts as none.
    if (!output || output->empty()) {
        std::fprintf(stderr, "orbx pack: no archive given (-o ARCHIVE; see orbx pack --help)\n");
        return kExitUsage;
    }

    // Read before the scan, so that an unreadable description ends the command before any work is
    // done. Without --file-id it stays empty and no description is passed on.
    std::optional<std::string> description;
    if (fileIdPath) {
        auto text = ReadWholeFile(*fileIdPath);
        if (!text) {
            std::fprintf(stderr, "orbx pack: cannot read %s\n", fileIdPath->c_str());
            return kExitFailure;
        }
        description = JoinDescriptionLines(SplitListLines(*text));
    }

    ConsoleMessages messages;
    const ScanOutcome scan = RunScan(request, messages);
    // Only an empty list stops here. With a missing map but other files found, the packing goes on
    // and the scan's flags turn the exit status into 1 at the end.
    if (scan.packageList.empty()) {
        std::fprintf(stderr, "orbx pack: the package list is empty; nothing to pack\n");
        return kExitFailure;
    }

    ZipPreferences zip;
    zip.conversion.trash = MoveToTrash;
    TerminalProgress progress(StandardErrorIsTerminal());
    // Locals are destroyed in reverse order, so the cache declared further down goes first and can
    // still add notices while it shuts down. Declared after the cache, this object would be gone
    // by then and the callback would refer to a dead one.
    LaterNotices cacheNotices;  // told after the cache below is gone
    MakeZipRequest make;
    make.archivePath = *output;
    // The option wins over the folder the scan worked out.
    make.installDir = installDir ? *installDir : scan.installDir;
    make.packageList.assign(scan.packageList.begin(), scan.packageList.end());
    make.description = description;
    // The choice comes from --sfx alone, so a run never has to stop and ask.
    make.choices.convert = [sfx] { return sfx; };
    // Made absolute, so the path no longer depends on the current folder, and freed of "." and
    // ".." parts.
    make.workingFolder = std::filesystem::absolute(request.workdir).lexically_normal();
    make.sourceDateEpoch = SourceDateEpoch();
    make.run.messages = &messages;
    // Captures progress by reference, which holds because MakeZip is called in this function,
    // while progress is alive.
    zip.onProgress = [&](ProgressKind kind, const std::string& name, std::int64_t value) {
        progress.onProgress(kind, name, value);
    };
    PackingCache cache(make.workingFolder, useCache,
                       [&cacheNotices](const std::string& text) { cacheNotices.add(text); });
    make.run.cache = cache.cache();

    const MakeZipOutcome outcome = MakeZip(zip, make);
    // Clears a status line that is still open, as after a packing that broke off, before the
    // reports below write to the same terminal.
    progress.finish();
    if (verbose) ReportCache(cache);
    // The description's failure has been told; nothing else was done.
    if (outcome.descriptionWriteFailed) return kExitFailure;
    // ReportNames stands on the left so that it runs, and prints the names, even when the packing
    // failed; behind the && it would be skipped.
    bool reported = ReportNames(outcome.package) && !outcome.package.failed;
    // The same order matters here: the description's names are told even if reported is already
    // false.
    if (outcome.description) reported = ReportNames(*outcome.description) && reported;
    for (const auto& paragraph : NotWrittenParagraphs(outcome))
        std::fprintf(stderr, "orbx pack: %s\n", paragraph.c_str());
    if (outcome.conversion && outcome.conversion->result != 0) {
        std::string why = ConversionFailure(outcome);
        // A reason may span several lines; joined by spaces, it stays one message behind its "orbx
        // pack:" prefix.
        std::replace(why.begin(), why.end(), '\n', ' ');
        std::fprintf(stderr, "orbx pack: conversion failed (%d). %s The archive is left as it was.\n",
                     outcome.conversion->result, why.c_str());
    }

    // Names the installer would refuse: the zip is valid, but the package
    // will not install on Windows as it is.
    bool installable = true;
    // Without a written archive there are no names to judge, and installable stays true; the
    // failure then has to show in the other parts of the exit status.
    if (outcome.written) {
        const std::string refused = WillNotInstallText(RefusedOnWindows(outcome.entries()));
        installable = refused.empty();
        if (!installable) std::fprintf(stderr, "orbx pack: warning: %s %s\n", output->c_str(), refused.c_str());
    }

    // Warnings of a conversion that went through (an archive that stays).
    if (outcome.converted())
        for (const auto& text : outcome.componentMessages) std::fprintf(stderr, "orbx pack: %s\n", text.c_str());

    // The path is the only thing this function itself prints to standard output, so a script can
    // capture it. It can appear together with status 1, for example when the archive was written
    // but holds a name Windows refuses, so scripts must check the status too.
    if (const auto result = outcome.result()) std::printf("%s\n", BytesOfPath(*result).c_str());
    const bool mapsComplete = !scan.missingMaps && !scan.readerFailed;
    // Status 0 needs all four: the packing complete, no name missing or refused, every map read,
    // and names that Windows accepts. Duplicates and cache notices do not count against it.
    return outcome.complete() && reported && mapsComplete && installable ? kExitOk : kExitFailure;
}

}  // namespace orbx::cli
