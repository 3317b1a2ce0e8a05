/*
 * Packs a package and its optional description in one write to a staged file, commits that to the
 * destination, and converts the result when asked. Preferences come in a ZipPreferences, which the
 * steps also update, while a ZipRun carries the sinks of one run. PackIntoArchive redirects the
 * component's messages into the MakeZipOutcome, and the outcome's methods and the text functions
 * read success, entries and failure texts from there afterwards.
 */
#include "packaging/make_zip_run.h"


#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/file.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "packaging/sfx_settings.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

std::string JoinDescriptionLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // One line gets no break at all, and two lines "a" and "b" give "a\r\nb".
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

fs::path TemporaryFolder(const fs::path& workingFolder, const std::optional<fs::path>& tempFolder) {
    fs::path folder;
    if (tempFolder) {
        folder = *tempFolder;
    } else {
        std::error_code ec;
        folder = fs::temp_directory_path(ec);
        // An empty folder is the sign for a failed lookup and leads to the working folder below.
        if (ec) folder.clear();
    }
    // At least one character is kept, so "C:\temp\" loses its separator but "/" does not turn into
    // an empty path.
    std::string text = folder.string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    if (text.empty()) text = workingFolder.string();
    return fs::path(text);
}

std::optional<std::time_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    long long seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seconds);
    // The whole text must be the number: "100 " stops at the blank and is refused. "-5" parses,
    // and only the last test turns it away.
    if (error != std::errc() || stop != end || seconds < 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

// ---- The temporary description

std::optional<TemporaryDescription> TemporaryDescription::Write(const fs::path& temporaryFolder,
                                                                const std::string& text, std::string& error) {
    auto folder = PrivateFolder::Make(temporaryFolder, "orbx-", error);
    if (!folder) return std::nullopt;
    fs::path file = folder->path() / kDescriptionFileName;
    // The folder is new and ours, so the file cannot be there yet; a name
    // that is there after all is not written through.
    File out = File::CreateNew(file);
    // Later steps run only when the earlier ones succeeded, and a failure on closing counts like a
    // failed write.
    const bool written = out.isOpen() && out.write(text) && out.close();
    if (!written) {
        // Without an error number from the file, EIO gives the message a reason to name.
        const int failure = out.error() ? out.error() : EIO;
        error = file.string() + ": " + std::strerror(failure);
        return std::nullopt;
    }
    return TemporaryDescription(std::move(*folder), std::move(file));
}

// ---- The outcome

namespace {

// Looks at names only, so it serves the package and its companions alike. Whether the write itself
// failed is AddFailed's question, asked once for both because they share one write.
bool Clean(const NamesReport& r) { return r.missing.empty() && r.refused.empty(); }

bool AddFailed(const AddReport& r) { return r.failed || r.ignored; }

}  // namespace

// True only when every step up to the add went through and the package still gave no entry; a
// failed write is told differently.
bool MakeZipOutcome::nothingPacked() const {
    return !descriptionWriteFailed && buildError.empty() && !AddFailed(package) && package.packed.empty();
}

std::vector<std::string> MakeZipOutcome::leftOut() const {
    std::vector<std::string> names = package.missing;
    names.insert(names.end(), package.refused.begin(), package.refused.end());
    return names;
}

// The package's entries come first, then the description's, each in the order of its report.
std::vector<std::string> MakeZipOutcome::entries() const {
    std::vector<std::string> names = package.packed;
    if (description) names.insert(names.end(), description->packed.begin(), description->packed.end());
    return names;
}

bool MakeZipOutcome::complete() const {
    if (!written || iconFailed || AddFailed(package) || !Clean(package)) return false;
    if (description && !Clean(*description)) return false;
    // Without a conversion there is nothing to fail; an icon that stopped it was caught by
    // iconFailed above.
    return !conversion || conversion->result == 0;
}

// Gives the path to hand to the user: the program when the conversion made one, else the archive,
// and nothing when the commit was not reached or failed. A conversion that made no program thus
// still gives the archive.
std::optional<fs::path> MakeZipOutcome::result() const {
    if (!written) return std::nullopt;
    if (conversion && conversion->program) return conversion->program;
    return archive;
}

// Tells the first failure in the order of the steps, then what became of the destination. Empty
// when the archive was written, or when the description failed, which has its own message.
std::vector<std::string> NotWrittenParagraphs(const MakeZipOutcome& outcome) {
    if (outcome.written || outcome.descriptionWriteFailed) return {};
    std::vector<std::string> paragraphs;
    if (!outcome.buildError.empty()) {
        paragraphs.push_back("The archive cannot be made in the folder " + outcome.buildError + ".");
    } else if (AddFailed(outcome.package)) {
        // Named as the folder a refused staging folder names: where space
        // or rights must be found.
        const fs::path folder = outcome.archive.parent_path();
        // For a bare file name the parent path is empty, and the folder is shown as ".".
        paragraphs.push_back("The archive could not be written in the folder " +
                             BytesOfPath(folder.empty() ? fs::path(".") : folder) + ": " + outcome.package.failure + ".");
    } else if (outcome.package.packed.empty()) {
        paragraphs.push_back(
            "No file of the package could be packed (missing from the install directory, or outside it).");
    } else if (!outcome.commitError.empty()) {
        paragraphs.push_back("The new archive could not be put in place: " + outcome.commitError + ".");
    }
    paragraphs.push_back(outcome.archiveExisted ? outcome.archive.string() + " was left as it was."
                                                : "No archive was written to " + outcome.archive.string() + ".");
    return paragraphs;
}

// Empty when no conversion ran or it returned 0, so it can be called on any outcome; otherwise it
// always gives some text, if only the general sentence at the end.
std::string ConversionFailure(const MakeZipOutcome& outcome) {
    if (!outcome.conversion || outcome.conversion->result == 0) return {};
    const int code = outcome.conversion->result;
    std::string why;
    for (const auto& text : outcome.componentMessages) {
        if (!why.empty()) why += "\n";
        why += text;
    }
    // A refusal the component gave says more than the bare "cannot read".
    const std::string result = SfxResultText(code, outcome.conversion->failure.number);
    // The code's text is left out only when there are messages and ToldWhy says that this code
    // comes with its reason.
    if (!result.empty() && (why.empty() || !ToldWhy(code))) {
        if (!why.empty()) why += "\n";
        why += result;
    }
    return why.empty() ? std::string("The conversion failed.") : why;
}

// ---- The steps

std::optional<TemporaryDescription> WriteTemporaryDescription(const fs::path& temporaryFolder, const std::string& text,
                                                              MessageSink* messages) {
    std::string error;
    auto description = TemporaryDescription::Write(temporaryFolder, text, error);
    // messages may be null; the empty result is then the only sign of the failure.
    if (!description && messages)
        messages->showMessage(MessageKind::Error, "Unable to write to " + error, temporaryFolder.string());
    return description;
}

namespace {

// The zip component's messages, kept for the outcome instead of shown one
// by one: each failure is told once, with what became of the archive.
class GatheredMessages final : public MessageSink {
public:
    // Keeps only a reference, so the outcome that holds the vector must outlive the sink.
    explicit GatheredMessages(std::vector<std::string>& into) : into_(into) {}
    void showMessage(MessageKind, const std::string& text, const std::string&) override { into_.push_back(text); }

private:
    std::vector<std::string>& into_;
};

// The zip component's messages go to the outcome, and its progress to
// OnProgress, read at each event as its owner has it then.
ZipRun ComponentRun(const ZipPreferences& zip, const MakeZipJob& job, MessageSink& gathered) {
    // Works on a copy: the job keeps the caller's sink, which ConvertWithSettings still needs for
    // the icon message.
    ZipRun run = job.run;
    run.messages = &gathered;
    // Holds zip by reference, so the preferences must outlive the run. Without a handler the event
    // is dropped.
    run.progress = [&zip](ProgressKind kind, const std::string& fileName, std::int64_t value) {
        if (zip.onProgress) zip.onProgress(kind, fileName, value);
    };
    return run;
}

// The package, and File_Id.diz after it when given, in one write: the
// archive is made once, whole, in its staging folder.
AddReport AddPackage(ZipPreferences& zip, const fs::path& built, const MakeZipJob& job,
                     const TemporaryDescription* description, const ZipRun& run) {
    AddJob add;
    add.archive = built;
    add.inPrivateFolder = true;
    add.rootDir = job.installDir;
    add.names = job.packageList;
    // The level and folder names are set on this copy, so the owner's own add settings stay as
    // they were.
    add.settings = zip.add;
    add.settings.level = 9;
    add.settings.dirNames = true;
    add.settings.latestEntryTime = job.sourceDateEpoch;
    add.emptyProgram = zip.conversion;
    // The description is given by its full path and reported apart from the package, in the
    // report's companions.
    if (description) add.companions.push_back(description->path().string());
    AddReport report = AddFiles(add, run);
    // Done before the report is judged, so the path is handed on after a failed add as well.
    KeepStubPath(zip, report.stubPath);
    return report;
}

// ApplySfxSettings, then ConvertToSfx. An icon that cannot be loaded is
// shown here and stops the conversion.
void ConvertWithSettings(ZipPreferences& zip, const MakeZipJob& job, const ZipRun& run, MakeZipOutcome& outcome) {
    try {
        // Must come before the conversion below, which is given zip.conversion with the settings
        // filled in here.
        ApplySfxSettings(zip.conversion.sfx, job.workingFolder);
    } catch (const IconLoadError& error) {
        // Goes to the caller's sink, not to the gathered messages; with no sink, iconFailed alone
        // tells of it.
        if (job.run.messages) job.run.messages->showMessage(MessageKind::Error, error.what(), "");
        outcome.iconFailed = true;
        return;
    }
    outcome.conversion = ConvertToSfx({job.archivePath, false, zip.conversion}, run);
    KeepStubPath(zip, outcome.conversion->stubPath);
}

}  // namespace

MakeZipOutcome PackIntoArchive(ZipPreferences& zip, const MakeZipJob& job, const TemporaryDescription* description) {
    MakeZipOutcome outcome;
    outcome.archive = job.archivePath;
    // Taken before the commit, since afterwards a file is there in either case.
    outcome.archiveExisted = IsRegularFile(job.archivePath);
    GatheredMessages gathered(outcome.componentMessages);
    const ZipRun run = ComponentRun(zip, job, gathered);

    // What a pack killed here before left behind goes first.
    RemoveDeadStaging(job.archivePath.parent_path());
    auto build = StagedFile::Begin(job.archivePath, outcome.buildError);
    if (!build) return outcome;

    // Decided before the write, because the description goes in together with the package.
    // Dropping the pointer also keeps outcome.description empty further down.
    if (description && !job.choices.packDescription()) description = nullptr;
    outcome.package = AddPackage(zip, build->path(), job, description, run);
    // Returning before the commit leaves the destination as it was.
    if (AddFailed(outcome.package) || outcome.package.packed.empty()) return outcome;
    if (description) outcome.description = outcome.package.companions;

    if (!build->commit(outcome.commitError)) return outcome;
    outcome.written = true;
    // What the adds said about the built file is over and done with.
    outcome.componentMessages.clear();

    // The archive is in place by now, so a conversion that fails takes nothing back; it shows in
    // complete() and ConversionFailure.
    if (job.choices.convert()) ConvertWithSettings(zip, job, run, outcome);
    return outcome;
}

MakeZipOutcome MakeZip(ZipPreferences& zip, const MakeZipRequest& request) {
    std::optional<TemporaryDescription> description =
        request.description ? WriteTemporaryDescription(TemporaryFolder(request.workingFolder, request.tempFolder),
                                                        *request.description, request.run.messages)
                            : std::nullopt;
    // Nothing is packed without a description that was asked for. The fields the texts need are
    // set here, as PackIntoArchive does not run.
    if (request.description && !description) {
        MakeZipOutcome outcome;
        outcome.descriptionWriteFailed = true;
        outcome.archive = request.archivePath;
        outcome.archiveExisted = IsRegularFile(request.archivePath);
        return outcome;
    }
    // description is a local, so it outlives the pack that reads its file.
    return PackIntoArchive(zip, request, description ? &*description : nullptr);
}

}  // namespace orbx
