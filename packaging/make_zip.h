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

// Writes the description file (a failure is shown and ends everything),
// deletes an existing archive of the chosen name, packs the package with
// folder names under installDir, then File_Id.diz at the top level, removes
// the temporary file, and converts when asked. Entry times are the files'
// own, capped by SOURCE_DATE_EPOCH; File_Id.diz takes the newest of them. Failures the zip component
// detects are shown by it; an icon that cannot be loaded is shown here.
MakeZipOutcome MakeZip(ZipComponent& zip, const MakeZipRequest& request, MessageSink& messages);

}  // namespace orbx
