#pragma once
// The window-free steps of Make Zip, shared by the windows and `orbx pack`:
// the temporary "File_Id.diz", the two adds, and the optional conversion.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "packaging/zip_component.h"

namespace orbx {

inline constexpr const char* kDescriptionFileName = "File_Id.diz";

// The description text as packed: CR LF between lines, none after the last.
std::string JoinDescriptionLines(const std::vector<std::string>& lines);

// The temporary description file: "File_Id.diz" in the system's temporary
// folder (trailing separators dropped), or in the working folder when the
// system reports none. tempFolder, when given, stands for the system's.
std::filesystem::path TemporaryDescriptionPath(const std::filesystem::path& workingFolder,
                                               const std::optional<std::filesystem::path>& tempFolder = std::nullopt);

// SOURCE_DATE_EPOCH as reproducible-build tools set it: seconds since 1970,
// in decimal. Nothing when it is unset or not such a number.
std::optional<std::time_t> SourceDateEpoch();

struct MakeZipRequest {
    std::filesystem::path archivePath;
    std::string installDir;                  // RootDir of the package
    std::vector<std::string> packageList;    // in its order
    std::optional<std::string> description;  // File_Id.diz text; nothing when off
    bool autoSfx = false;
    std::filesystem::path workingFolder;     // orbx.ini, orbx.ico
    std::optional<std::filesystem::path> tempFolder;
};

struct MakeZipOutcome {
    bool descriptionWriteFailed = false;  // nothing else was done
    AddReport package;
    std::optional<AddReport> description;
    bool iconFailed = false;       // the conversion was not attempted
    std::optional<int> sfxResult;  // ConvertToSfx's result when it ran

    // Everything listed went in, and the conversion (when asked) succeeded.
    bool complete() const;
};

// Make Zip's steps one by one, in their order. The windows run them with
// their own steps in between (the save chooser after the description file,
// the progress window around the adds) and read each switch where its step
// needs it; MakeZip below runs them back to back.

// Writes the text to the temporary description file, replacing it. On
// failure the error is shown and nothing else may follow.
bool WriteTemporaryDescription(const std::filesystem::path& file, const std::string& text, MessageSink& messages);

// The user agreed to replace it, so the new archive holds only new files.
void DeleteExistingArchive(const std::filesystem::path& archive);

// Packs the package list into the archive, each file under its path below
// installDir (the archive's RootDir).
AddReport AddPackage(ZipComponent& zip, const std::filesystem::path& archive, const std::string& installDir,
                     const std::vector<std::string>& packageList);

// Packs the description file at the archive's top level, dated like the
// package's newest file, then removes it.
AddReport AddDescription(ZipComponent& zip, const std::filesystem::path& file, const AddReport& package);

// ApplySfxSettings, then ConvertToSfx. An icon that cannot be loaded is
// shown here and stops the conversion.
void ConvertWithSettings(ZipComponent& zip, const std::filesystem::path& workingFolder, MessageSink& messages,
                         MakeZipOutcome& outcome);

// Writes the description file (a failure is shown and ends everything),
// deletes an existing archive of the chosen name, packs the package with
// folder names under installDir, then File_Id.diz at the top level, removes
// the temporary file, and converts when asked. Entry times are the files'
// own, capped by SOURCE_DATE_EPOCH; File_Id.diz takes the newest of them. Failures the zip component
// detects are shown by it; an icon that cannot be loaded is shown here.
MakeZipOutcome MakeZip(ZipComponent& zip, const MakeZipRequest& request, MessageSink& messages);

}  // namespace orbx
