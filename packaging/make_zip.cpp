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

bool WriteTemporaryDescription(const fs::path& file, const std::string& text, MessageSink& messages) {
    if (WriteFileAtomically(file, text)) return true;
    messages.showMessage(MessageKind::Error, "Unable to write to " + file.string(), file.string());
    return false;
}

void DeleteExistingArchive(const fs::path& archive) {
    std::error_code ec;
    if (IsRegularFile(archive)) fs::remove(archive, ec);
}

AddReport AddPackage(ZipComponent& zip, const fs::path& archive, const std::string& installDir,
                     const std::vector<std::string>& packageList) {
    zip.setZipFileName(archive);
    zip.setRootDir(installDir);
    zip.addCompLevel = 9;
    zip.addOptions.dirNames = true;
    zip.fSpecArgs = packageList;
    zip.latestEntryTime = SourceDateEpoch();
    return zip.addFiles();
}

AddReport AddDescription(ZipComponent& zip, const fs::path& file, const AddReport& package) {
    zip.addOptions.dirNames = false;
    zip.fSpecArgs.push_back(file.string());
    const std::optional<std::time_t> timeLimit = SourceDateEpoch();
    zip.latestEntryTime = DescriptionTime(package, timeLimit);
    AddReport report = zip.addFiles();
    zip.latestEntryTime = timeLimit;
    std::error_code ec;
    fs::remove(file, ec);
    return report;
}

void ConvertWithSettings(ZipComponent& zip, const fs::path& workingFolder, MessageSink& messages,
                         MakeZipOutcome& outcome) {
    try {
        ApplySfxSettings(zip, workingFolder);
    } catch (const IconLoadError& error) {
        messages.showMessage(MessageKind::Error, error.what(), "");
        outcome.iconFailed = true;
        return;
    }
    outcome.sfxResult = zip.convertToSfx();
}

MakeZipOutcome MakeZip(ZipComponent& zip, const MakeZipRequest& request, MessageSink& messages) {
    MakeZipOutcome outcome;
    std::optional<fs::path> descriptionFile;
    if (request.description) {
        descriptionFile = TemporaryDescriptionPath(request.workingFolder, request.tempFolder);
        if (!WriteTemporaryDescription(*descriptionFile, *request.description, messages)) {
            outcome.descriptionWriteFailed = true;
            return outcome;
        }
    }
    DeleteExistingArchive(request.archivePath);
    outcome.package = AddPackage(zip, request.archivePath, request.installDir, request.packageList);
    if (descriptionFile) outcome.description = AddDescription(zip, *descriptionFile, outcome.package);
    if (request.autoSfx) ConvertWithSettings(zip, request.workingFolder, messages, outcome);
    return outcome;
}

}  // namespace orbx
