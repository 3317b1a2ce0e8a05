#pragma once
// The window-free steps of Make Zip, shared by the windows and `orbx pack`:
// the temporary "File_Id.diz", the add that writes the package and
// File_Id.diz into a new archive staged beside the chosen name (StagedFile),
// the one rename that puts it in place, and the optional conversion.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/messages.h"
#include "packaging/zip_component.h"

namespace orbx {

inline constexpr const char* kDescriptionFileName = "File_Id.diz";

// The description text as packed: CR LF between lines, none after the last.
std::string JoinDescriptionLines(const std::vector<std::string>& lines);

// Where the temporary description's own folder is made: the system's
// temporary folder (trailing separators dropped), or the working folder
// when the system reports none. tempFolder, when given, stands for the
// system's.
std::filesystem::path TemporaryFolder(const std::filesystem::path& workingFolder,
                                      const std::optional<std::filesystem::path>& tempFolder = std::nullopt);

// SOURCE_DATE_EPOCH as reproducible-build tools set it: seconds since 1970,
// in decimal. Nothing when it is unset or not such a number. Read once, by
// the program that runs Make Zip, and passed in.
std::optional<std::time_t> SourceDateEpoch();

// "File_Id.diz" in a private folder of its own in the temporary folder:
// nothing planted at a shared name is ever opened, and a file someone else
// left there is no obstacle. File and folder go when the object does.
class TemporaryDescription {
public:
    // On failure error names the folder or the file, and why.
    static std::optional<TemporaryDescription> Write(const std::filesystem::path& temporaryFolder,
                                                     const std::string& text, std::string& error);
    const std::filesystem::path& path() const { return file_; }

private:
    TemporaryDescription(PrivateFolder folder, std::filesystem::path file)
        : folder_(std::move(folder)), file_(std::move(file)) {}
    PrivateFolder folder_;
    std::filesystem::path file_;
};

// What the caller decides at the steps that read a switch.
struct PackingChoices {
    // Read as the archive's writing starts; the description is packed only
    // when one was written and this says yes.
    std::function<bool()> packDescription = [] { return true; };
    // Read after the archive is written: convert to a self-extracting program?
    std::function<bool()> convert = [] { return false; };
};

// One Make Zip from the chosen name on, with everything its run needs.
struct MakeZipJob {
    std::filesystem::path archivePath;       // the chosen name
    std::string installDir;                  // RootDir of the package
    std::vector<std::string> packageList;    // in its order
    std::filesystem::path workingFolder;     // orbx.ini, orbx.ico
    std::optional<std::time_t> sourceDateEpoch;  // see SourceDateEpoch
    PackingChoices choices;
    // Pending events and the deflate cache of the adds and the conversion;
    // the adds' progress goes to the preferences' OnProgress. Its messages
    // show what Make Zip itself has to say (a description or icon that
    // cannot be had); the zip component's own are gathered in the outcome
    // instead.
    ZipRun run;
};

// The whole of Make Zip without the windows: the job, and the description
// text to pack (nothing when File_Id.diz is off).
struct MakeZipRequest : MakeZipJob {
    std::optional<std::string> description;
    std::optional<std::filesystem::path> tempFolder;
};

struct MakeZipOutcome {
    bool descriptionWriteFailed = false;  // shown already; nothing else was done
    std::filesystem::path archive;        // the chosen name
    bool archiveExisted = false;          // a file of that name was there before
    std::string buildError;               // the archive could not be staged beside it
    AddReport package;
    std::optional<NamesReport> description;  // File_Id.diz, when the archive was to hold it
    std::string commitError;              // the new archive could not be put in place
    bool written = false;                 // the new archive stands under the chosen name
    // What the zip component reported while it worked, in order: the
    // outcome tells it once, with the rest of the story.
    std::vector<std::string> componentMessages;
    bool iconFailed = false;  // shown already; the conversion was not attempted
    std::optional<ConversionResult> conversion;  // ConvertToSfx's result when it ran

    // No file of the package could be packed, so nothing was written.
    bool nothingPacked() const;
    // The package's names that are not in the archive (missing, or outside
    // the install directory), in the package's order.
    std::vector<std::string> leftOut() const;
    // The archive's entry names, in its order.
    std::vector<std::string> entries() const;
    // Everything listed went in, and the conversion (when asked) succeeded.
    bool complete() const;
    bool converted() const { return conversion && conversion->result == 0; }
    // Where the package stands now: the self-extracting program when the
    // conversion made one, else the archive; nothing when none was written.
    std::optional<std::filesystem::path> result() const;
};

// When no archive was written: what went wrong and what became of the
// chosen name, one paragraph each, naming the file or folder. Empty when
// the archive was written, or when the description could not be written
// (which has been shown before the chooser).
std::vector<std::string> NotWrittenParagraphs(const MakeZipOutcome& outcome);

// Why a conversion failed: the component's own words when it had any,
// otherwise the sentence for its result.
std::string ConversionFailure(const MakeZipOutcome& outcome);

// Make Zip's steps one by one, in their order. The windows run them with
// their own steps in between (the save chooser after the description file,
// the progress window around the adds) and read each switch where its step
// needs it; MakeZip below runs them back to back.

// Writes the text to a temporary description file. On failure the error is
// shown and nothing else may follow.
std::optional<TemporaryDescription> WriteTemporaryDescription(const std::filesystem::path& temporaryFolder,
                                                              const std::string& text, MessageSink* messages);

// From the chosen name on: packs the package (files under installDir, with
// folder names) into a new archive beside the chosen name, with File_Id.diz
// after it at its top level when the package packed something; puts the
// archive in place only when the add succeeded; converts only an archive
// put in place. Entry times are the files' own, capped by sourceDateEpoch;
// File_Id.diz takes the newest of them. The add and the conversion start
// from the zip component's preferences; the conversion's self-extracting
// parameters and the stub path found stay in them for the next Make Zip.
// The zip component's own messages are gathered in the outcome; an icon
// that cannot be loaded is shown here.
MakeZipOutcome PackIntoArchive(ZipPreferences& zip, const MakeZipJob& job, const TemporaryDescription* description);

// The description file (a failure is shown and ends everything), then
// PackIntoArchive.
MakeZipOutcome MakeZip(ZipPreferences& zip, const MakeZipRequest& request);

}  // namespace orbx
