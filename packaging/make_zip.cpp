/*
 * Builds an archive in a private folder beside its destination and renames it into place, so a
 * failed add leaves an existing archive untouched. MakeZip writes the description to a temporary
 * folder and hands over to PackIntoArchive, which adds the package, then the description, commits,
 * and only then converts. Each step leaves its result in a MakeZipOutcome, from which the text
 * functions work out what to tell the user. A private folder deletes itself with its contents when
 * its owner goes out of scope, which is how the early returns clean up.
 */
#include "packaging/make_zip.h"


#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/file.h"
#include "common/files.h"
#include "packaging/sfx_settings.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

std::string JoinDescriptionLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so "a", "", "b" give "a\r\n\r\nb", and an
        // empty list gives an empty text.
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
        if (ec) folder.clear();
    }
    // Trimming stops at one character, so "/tmp//" becomes "/tmp" while a bare "/" stays the root.
    std::string text = folder.string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    // Empty means that the lookup failed or that the caller gave an empty path; both lead to the
    // working folder.
    if (text.empty()) text = workingFolder.string();
    return fs::path(text);
}

std::optional<std::time_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    long long seconds = 0;
    const char* end = text + std::strlen(text);
    // from_chars skips no blanks and takes no plus sign. It stops at the first character that is
    // no digit, so "12x" ends before the end of the text and counts as not set, and a number too
    // large for long long comes back as an error.
    const auto [stop, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || stop != end || seconds < 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

namespace {

// The earliest time a zip entry can carry, 1980-01-01 00:00 local time.
std::time_t EarliestZipTime() {
    // tm_year counts from 1900 and tm_mon from 0, so 80, 0 and 1 are 1 January 1980. The -1 leaves
    // it to mktime whether daylight saving time applies.
    std::tm start{};
    start.tm_year = 80;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

// File_Id.diz is written at packing time, so its own time would make every
// archive differ; it takes the package's newest time instead.
std::time_t DescriptionTime(const AddReport& package, const std::optional<std::time_t>& limit) {
    if (package.newestTime) return *package.newestTime;
    if (limit) return *limit;
    return EarliestZipTime();
}

}  // namespace

// ---- Private folders and the files in them

std::optional<PrivateFolder> PrivateFolder::Make(const fs::path& parent, const std::string& prefix,
                                                 std::string& error) {
    // An archive given as a bare file name has an empty parent path, which stands for the current
    // folder.
    const fs::path in = parent.empty() ? fs::path(".") : parent;
    int failure = 0;
    auto folder = MakeUniqueFolder(in, prefix, failure);
    if (!folder) {
        error = in.string() + ": " + std::strerror(failure);
        return std::nullopt;
    }
    return PrivateFolder(std::move(*folder));
}

// Empties the source's path so that only the new owner deletes the folder. A plain move of a path
// promises nothing about what is left behind, and the source's destructor could then remove the
// folder while it is in use.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder::~PrivateFolder() {
    // Nobody else could enter the folder, so all it holds is ours; links
    // in it are removed, never followed.
    if (path_.empty()) return;
    // With an error code, remove_all reports file system errors there instead of throwing out of
    // the destructor. Nobody reads it: a folder that cannot be removed stays behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::optional<TemporaryDescription> TemporaryDescription::Write(const fs::path& temporaryFolder,
                                                                const std::string& text, std::string& error) {
    auto folder = PrivateFolder::Make(temporaryFolder, "orbx-", error);
    if (!folder) return std::nullopt;
    fs::path file = folder->path() / kDescriptionFileName;
    // The folder is new and ours, so the file cannot be there yet; a name
    // that is there after all is not written through.
    File out = File::CreateNew(file);
    // The chain stops at the first step that fails. Closing is part of it, so an error that shows
    // only then still counts as a failed write.
    const bool written = out.isOpen() && out.write(text) && out.close();
    if (!written) {
        // EIO stands in when the file has no error number to give, so the message never describes
        // error 0 as the reason.
        const int failure = out.error() ? out.error() : EIO;
        error = file.string() + ": " + std::strerror(failure);
        // Returning here destroys folder, and the partly written file goes with it.
        return std::nullopt;
    }
    return TemporaryDescription(std::move(*folder), std::move(file));
}

std::optional<ArchiveBuild> ArchiveBuild::Begin(const fs::path& archive, std::string& error) {
    // A path such as "out/" ends in a separator and leaves no name to build under or to rename to.
    if (archive.filename().empty()) {
        error = archive.string() + ": no file name";
        return std::nullopt;
    }
    // Beside the chosen name, so the rename stays within one file system.
    auto folder = PrivateFolder::Make(archive.parent_path(), ".orbx-", error);
    if (!folder) return std::nullopt;
    // The file keeps its final name: for out/a.zip it is a.zip inside a new folder in out whose
    // name starts with ".orbx-".
    fs::path built = folder->path() / archive.filename();
    return ArchiveBuild(std::move(*folder), archive, std::move(built));
}

bool ArchiveBuild::Commit(std::string& error) {
    // The archive it replaces may have been made private (600 stays 600).
    std::error_code ec;
    // status follows symbolic links, so the permissions taken are those of the file a link points
    // to. Without a regular file there, the built one keeps its own.
    const fs::file_status old = fs::status(archive_, ec);
    if (!ec && fs::is_regular_file(old)) fs::permissions(built_, old.permissions(), ec);
    // Permissions that could not be carried over do not stop the commit; the rename alone decides
    // the result.
    ec.clear();
    fs::rename(built_, archive_, ec);
    if (!ec) return true;
    error = archive_.string() + ": " + ec.message();
    return false;
}

// ---- The outcome

namespace {

// Clean asks that nothing was left out, AddFailed only whether the add broke down. A missing or
// refused name therefore makes the outcome incomplete but does not keep the archive from being
// written.
bool Clean(const AddReport& r) { return !r.failed && !r.ignored && r.missing.empty() && r.refused.empty(); }

bool AddFailed(const AddReport& r) { return r.failed || r.ignored; }

}  // namespace

// Tells an empty package from a failure: true only when neither the description, the folder nor
// the add failed and still no entry went in.
bool MakeZipOutcome::nothingPacked() const {
    return !descriptionWriteFailed && buildError.empty() && !AddFailed(package) && package.packed.empty();
}

std::vector<std::string> MakeZipOutcome::leftOut() const {
    std::vector<std::string> names = package.missing;
    names.insert(names.end(), package.refused.begin(), package.refused.end());
    return names;
}

bool MakeZipOutcome::complete() const {
    if (!written || iconFailed || !Clean(package)) return false;
    if (description && !Clean(*description)) return false;
    // No result means that no conversion ran. That counts as success here because the icon
    // failure, the other way to have none, was ruled out above.
    return !sfxResult || *sfxResult == 0;
}

// The tests follow the order of the steps, so the first failure is the one told, and the last
// paragraph says what became of the destination. A failed description gives no text here, since
// WriteTemporaryDescription has already shown it.
std::vector<std::string> NotWrittenParagraphs(const MakeZipOutcome& outcome) {
    if (outcome.written || outcome.descriptionWriteFailed) return {};
    std::vector<std::string> paragraphs;
    if (!outcome.buildError.empty()) {
        // buildError already holds the path and the reason, so the sentence only leads up to it.
        paragraphs.push_back("The archive cannot be made in the folder " + outcome.buildError + ".");
    } else if (AddFailed(outcome.package)) {
        paragraphs.push_back("The archive could not be written: " + outcome.package.failure + ".");
    } else if (outcome.package.packed.empty()) {
        paragraphs.push_back(
            "No file of the package could be packed (missing from the install directory, or outside it).");
    } else if (outcome.description && AddFailed(*outcome.description)) {
        paragraphs.push_back(std::string(kDescriptionFileName) + " could not be packed: " +
                             outcome.description->failure + ".");
    } else if (!outcome.commitError.empty()) {
        paragraphs.push_back("The new archive could not be put in place: " + outcome.commitError + ".");
    }
    paragraphs.push_back(outcome.archiveExisted ? outcome.archive.string() + " was left as it was."
                                                : "No archive was written to " + outcome.archive.string() + ".");
    return paragraphs;
}

// Joins the component's messages line by line and adds the text of the result code where they do
// not explain it. Empty when no conversion ran or when it returned 0.
std::string ConversionFailure(const MakeZipOutcome& outcome, int lastErrorNumber) {
    if (!outcome.sfxResult || *outcome.sfxResult == 0) return {};
    std::string why;
    for (const auto& text : outcome.componentMessages) {
        if (!why.empty()) why += "\n";
        why += text;
    }
    // A refusal the component gave says more than the bare "cannot read".
    const std::string result = SfxResultText(*outcome.sfxResult, lastErrorNumber);
    // With the message "A" and a code for which ToldWhy is true, the answer is "A" alone; when it
    // is false, the code's text follows on a line of its own. With no message, the code's text
    // stands by itself.
    if (!result.empty() && (why.empty() || !ToldWhy(*outcome.sfxResult))) {
        if (!why.empty()) why += "\n";
        why += result;
    }
    return why.empty() ? std::string("The conversion failed.") : why;
}

// ---- The steps

std::optional<TemporaryDescription> WriteTemporaryDescription(const fs::path& temporaryFolder, const std::string& text,
                                                              MessageSink& messages) {
    std::string error;
    auto description = TemporaryDescription::Write(temporaryFolder, text, error);
    if (!description) messages.showMessage(MessageKind::Error, "Unable to write to " + error, temporaryFolder.string());
    return description;
}

namespace {

// The zip component's messages, kept for the outcome instead of shown one
// by one: each failure is told once, with what became of the archive.
class GatheredMessages final : public MessageSink {
public:
    // Takes the place of the component's sink for as long as the object lives; the destructor puts
    // the earlier sink back, whichever return is taken. The component and the vector must outlive
    // it.
    GatheredMessages(ZipComponent& zip, std::vector<std::string>& into)
        : zip_(zip), previous_(zip.messageSink()), into_(into) {
        zip_.setMessageSink(this);
    }
    ~GatheredMessages() override { zip_.setMessageSink(previous_); }
    // A second object would put the earlier sink back too, while the first still counts on being
    // installed.
    GatheredMessages(const GatheredMessages&) = delete;
    GatheredMessages& operator=(const GatheredMessages&) = delete;

    void showMessage(MessageKind, const std::string& text, const std::string&) override { into_.push_back(text); }

private:
    ZipComponent& zip_;
    MessageSink* previous_;
    std::vector<std::string>& into_;
};

// The settings stay on the component after the call, and AddDescription relies on that: it sets
// neither the archive, the root folder nor the level again.
AddReport AddPackage(ZipComponent& zip, const fs::path& archive, const std::string& installDir,
                     const std::vector<std::string>& packageList, std::optional<std::time_t> timeLimit) {
    zip.setZipFileName(archive);
    zip.setRootDir(installDir);
    zip.addCompLevel = 9;
    zip.addOptions.dirNames = true;
    zip.fSpecArgs = packageList;
    zip.latestEntryTime = timeLimit;
    return zip.addFiles();
}

AddReport AddDescription(ZipComponent& zip, const fs::path& file, const AddReport& package,
                         std::optional<std::time_t> timeLimit) {
    // Without folder names the entry is plain File_Id.diz, and the path of the temporary folder
    // stays out of the archive.
    zip.addOptions.dirNames = false;
    zip.fSpecArgs.push_back(file.string());
    // The file was written moments ago, so its own time is normally later than the package's
    // newest. The cap brings it down to that time.
    zip.latestEntryTime = DescriptionTime(package, timeLimit);
    AddReport report = zip.addFiles();
    // Puts the package's limit back, so that a later add is not held to the description's time.
    zip.latestEntryTime = timeLimit;
    return report;
}

// ApplySfxSettings, then ConvertToSfx. An icon that cannot be loaded is
// shown here and stops the conversion.
void ConvertWithSettings(ZipComponent& zip, const fs::path& workingFolder, MessageSink& messages,
                         MakeZipOutcome& outcome) {
    // A bad icon arrives as an exception. Returning from the handler leaves sfxResult unset, which
    // together with iconFailed tells a conversion never tried from one that failed.
    try {
        ApplySfxSettings(zip, workingFolder);
    } catch (const IconLoadError& error) {
        // This is the caller's sink, not the gathering one, so the message appears at once and is
        // not repeated by ConversionFailure.
        messages.showMessage(MessageKind::Error, error.what(), "");
        outcome.iconFailed = true;
        return;
    }
    outcome.sfxResult = zip.convertToSfx();
}

}  // namespace

MakeZipOutcome PackIntoArchive(ZipComponent& zip, const fs::path& archive, const std::string& installDir,
                               const std::vector<std::string>& packageList, const TemporaryDescription* description,
                               const PackingChoices& choices, const fs::path& workingFolder, MessageSink& messages,
                               std::optional<std::time_t> sourceDateEpoch) {
    MakeZipOutcome outcome;
    outcome.archive = archive;
    // Must be read before the commit, after which the path names the new archive either way.
    outcome.archiveExisted = IsRegularFile(archive);
    GatheredMessages gathered(zip, outcome.componentMessages);

    // build owns the staging folder. Each return before the commit drops it with whatever was
    // packed so far, and the destination is never opened.
    auto build = ArchiveBuild::Begin(archive, outcome.buildError);
    if (!build) return outcome;

    outcome.package = AddPackage(zip, build->path(), installDir, packageList, sourceDateEpoch);
    if (AddFailed(outcome.package) || outcome.package.packed.empty()) return outcome;

    // The switch is asked only now, after the package went in, so a choice changed during that add
    // still counts.
    if (description && choices.packDescription()) {
        outcome.description = AddDescription(zip, description->path(), outcome.package, sourceDateEpoch);
        if (AddFailed(*outcome.description)) return outcome;
    }

    if (!build->Commit(outcome.commitError)) return outcome;
    outcome.written = true;
    // The component still points at the staging path, where the rename left nothing; the
    // conversion has to find the archive under its final name.
    zip.setZipFileName(archive);
    // What the adds said about the built file is over and done with.
    outcome.componentMessages.clear();

    // written is already true here, so a failed conversion still leaves a finished archive, and
    // complete() is what reports the difference.
    if (choices.convert()) ConvertWithSettings(zip, workingFolder, messages, outcome);
    return outcome;
}

MakeZipOutcome MakeZip(ZipComponent& zip, const MakeZipRequest& request, MessageSink& messages) {
    std::optional<TemporaryDescription> description =
        request.description ? WriteTemporaryDescription(TemporaryFolder(request.workingFolder, request.tempFolder),
                                                        *request.description, messages)
                            : std::nullopt;
    // A description that was asked for but could not be written ends the run. The outcome is
    // filled in here because PackIntoArchive, which otherwise does it, is not called.
    if (request.description && !description) {
        MakeZipOutcome outcome;
        outcome.descriptionWriteFailed = true;
        outcome.archive = request.archivePath;
        outcome.archiveExisted = IsRegularFile(request.archivePath);
        return outcome;
    }
    PackingChoices choices;
    choices.convert = [&] { return request.autoSfx; };
    // description is a local of this function, so its file exists until packing and conversion are
    // over.
    return PackIntoArchive(zip, request.archivePath, request.installDir, request.packageList,
                           description ? &*description : nullptr, choices, request.workingFolder, messages,
                           request.sourceDateEpoch);
}

}  // namespace orbx
