#include "packaging/make_zip.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/files.h"
#include "packaging/sfx_settings.h"

namespace orbx {

namespace fs = std::filesystem;

std::string JoinDescriptionLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

fs::path TemporaryDescriptionPath(const fs::path& workingFolder, const std::optional<fs::path>& tempFolder) {
    fs::path folder;
    if (tempFolder) {
        folder = *tempFolder;
    } else {
        std::error_code ec;
        folder = fs::temp_directory_path(ec);
        if (ec) folder.clear();
    }
    std::string text = folder.string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    if (text.empty()) text = workingFolder.string();
    return fs::path(text) / kDescriptionFileName;
}

std::optional<std::time_t> SourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    long long seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || stop != end || seconds < 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

namespace {

// The earliest time a zip entry can carry, 1980-01-01 00:00 local time.
std::time_t EarliestZipTime() {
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

bool MakeZipOutcome::complete() const {
    auto clean = [](const AddReport& r) {
        return !r.failed && !r.ignored && r.missing.empty() && r.refused.empty();
    };
    if (descriptionWriteFailed || iconFailed || !clean(package)) return false;
    if (description && !clean(*description)) return false;
    return !sfxResult || *sfxResult == 0;
}

MakeZipOutcome MakeZip(ZipComponent& zip, const MakeZipRequest& request, MessageSink& messages) {
    MakeZipOutcome outcome;
    std::optional<fs::path> descriptionFile;
    if (request.description) {
        descriptionFile = TemporaryDescriptionPath(request.workingFolder, request.tempFolder);
        if (!WriteFileAtomically(*descriptionFile, *request.description)) {
            messages.showMessage(MessageKind::Error, "Unable to write to " + descriptionFile->string(),
                                 descriptionFile->string());
            outcome.descriptionWriteFailed = true;
            return outcome;
        }
    }

    // The user agreed to replace it; the new archive holds only the new files.
    std::error_code ec;
    if (IsRegularFile(request.archivePath)) fs::remove(request.archivePath, ec);

    zip.setZipFileName(request.archivePath);
    zip.setRootDir(request.installDir);
    zip.addCompLevel = 9;
    zip.addOptions.dirNames = true;
    zip.fSpecArgs = request.packageList;
    const std::optional<std::time_t> timeLimit = SourceDateEpoch();
    zip.latestEntryTime = timeLimit;
    outcome.package = zip.addFiles();

    if (descriptionFile) {
        zip.addOptions.dirNames = false;
        zip.fSpecArgs.push_back(descriptionFile->string());
        zip.latestEntryTime = DescriptionTime(outcome.package, timeLimit);
        outcome.description = zip.addFiles();
        zip.latestEntryTime = timeLimit;
        fs::remove(*descriptionFile, ec);
    }

    if (request.autoSfx) {
        try {
            ApplySfxSettings(zip, request.workingFolder);
        } catch (const IconLoadError& error) {
            messages.showMessage(MessageKind::Error, error.what(), "");
            outcome.iconFailed = true;
            return outcome;
        }
        outcome.sfxResult = zip.convertToSfx();
    }
    return outcome;
}

}  // namespace orbx
