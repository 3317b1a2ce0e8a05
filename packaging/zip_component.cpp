#include "packaging/zip_component.h"

#include <zip.h>

#include <system_error>

#include "common/files.h"
#include "common/path_bytes.h"
#include "common/system_places.h"
#include "common/text.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

}  // namespace

const std::vector<std::string>& DefaultStoreSuffixes() {
    static const std::vector<std::string> suffixes = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz",
                                                      "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
    return suffixes;
}

std::optional<std::string> ArchiveEntryName(std::string_view relative) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&]() -> bool {
        if (current.empty() || current == ".") {
            current.clear();
            return true;
        }
        if (current == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(current);
        }
        current.clear();
        return true;
    };
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            current += c;
        }
    }
    if (!flush() || parts.empty()) return std::nullopt;
    // A drive ("C:") makes the name absolute on the platform it came from.
    const std::string& first = parts.front();
    if (first.size() == 2 && first[1] == ':' && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z'))
        return std::nullopt;
    std::string name;
    for (const auto& part : parts) {
        if (!name.empty()) name += '/';
        name += part;
    }
    return name;
}

ZipComponent::ZipComponent() : addStoreSuffixes(DefaultStoreSuffixes()) {
    programFolder_ = RunningProgramFile().parent_path();
#ifndef _WIN32
    // Installed on Linux, the stub lives in the data folder beside bin/.
    if (!programFolder_.empty()) dataFolder_ = programFolder_.parent_path() / "share" / "orbanex";
#endif
}

std::vector<std::string> ZipComponent::directory() const {
    std::vector<std::string> names;
    if (zipFileName_.empty() || !IsRegularFile(zipFileName_)) return names;
    int code = 0;
    zip_t* archive = zip_open(BytesOfPath(zipFileName_).c_str(), ZIP_RDONLY, &code);
    if (!archive) return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            names.emplace_back(name);
    }
    zip_discard(archive);
    return names;
}

void ZipComponent::setRootDir(const std::string& folder) {
    rootDir_ = folder;
    if (!rootDir_.empty() && rootDir_.back() != '/' && rootDir_.back() != '\\')
        rootDir_ += static_cast<char>(fs::path::preferred_separator);
}

void ZipHooks::fail(ZipFailure& into, int number, const fs::path& archive, const std::string& additional) const {
    into.number = number;
    into.text = ZipFailureText(number) + additional;
    tell(into.text, archive);
}

AddJob ZipComponent::addJob() const {
    AddJob job;
    job.archive = zipFileName_;
    job.rootDir = rootDir_;
    job.names = fSpecArgs;
    job.level = addCompLevel;
    job.dirNames = addOptions.dirNames;
    job.storeSuffixes = addStoreSuffixes;
    job.latestEntryTime = latestEntryTime;
    job.threads = compressionThreads_;
    job.inMemoryLimit = inMemoryLimit_;
    job.pieceSize = pieceSize_;
    job.cache = deflateCache_;
    return job;
}

ConversionJob ZipComponent::conversionJob(bool emptyForm) const {
    ConversionJob job;
    job.archive = zipFileName_;
    job.emptyForm = emptyForm;
    job.sfx = sfx;
    job.programFolder = programFolder_;
    job.dataFolder = dataFolder_;
    job.howToDelete = howToDelete;
    job.trash = trash_;
    return job;
}

ZipHooks ZipComponent::hooks() const {
    ZipHooks hooks;
    hooks.progress = [this](ProgressKind kind, const std::string& fileName, std::int64_t value) {
        if (progress_) progress_(kind, fileName, value);
    };
    hooks.pump = [this] {
        if (pump_) pump_();
    };
    hooks.busyBegin = [this] {
        if (busyBegin_) busyBegin_();
    };
    hooks.busyEnd = [this] {
        if (busyEnd_) busyEnd_();
    };
    hooks.show = [this](const std::string& text, const fs::path& archive) {
        if (!unattended && messages_) messages_->showMessage(MessageKind::Error, text, archive.string());
    };
    hooks.showWarning = [this](const std::string& text, const fs::path& archive) {
        if (!unattended && messages_) messages_->showMessage(MessageKind::Warning, text, archive.string());
    };
    return hooks;
}

void ZipComponent::keep(const ZipFailure& failure) {
    if (failure.number == 0) return;
    lastErrorNumber_ = failure.number;
    lastErrorText_ = failure.text;
}

ConversionResult ZipComponent::convert(const ConversionJob& job) {
    ConversionResult result = RunConversion(job, hooks());
    if (result.stubPath) sfx.path = *result.stubPath;
    keep(result.failure);
    if (result.program) zipFileName_ = *result.program;
    return result;
}

int ZipComponent::convertToSfx() {
    // A failure recorded by an earlier use must not stand for this one's.
    lastErrorNumber_ = 0;
    lastErrorText_.clear();
    return convert(conversionJob(false)).result;
}

AddReport ZipComponent::addFiles() {
    using namespace zip_failure;
    if (busy_) {
        AddReport ignored;
        ignored.ignored = true;
        ignored.failure = "Another add was running; nothing was packed.";
        return ignored;
    }
    busy_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};

    const ZipHooks hooks = this->hooks();
    if (EndsWithIgnoreCase(zipFileName_.filename().string(), ".exe") && !IsRegularFile(zipFileName_)) {
        // Only what this attempt reports may explain its failure.
        lastErrorNumber_ = 0;
        lastErrorText_.clear();
        if (const int result = convert(conversionJob(true)).result; result != 0) {
            std::string why = SfxResultText(result, lastErrorNumber_);
            if (why.empty()) why = lastErrorText_;
            ZipFailure failure;
            hooks.fail(failure, kEmptySfxFailed, zipFileName_);
            keep(failure);
            AddReport report;
            report.failed = true;
            report.failure = ZipFailureText(kEmptySfxFailed) + " " + why;
            return report;
        }
    }
    ZipFailure failure;
    AddReport report = RunAdd(addJob(), hooks, failure);
    keep(failure);
    // Once the engine has run, whatever it achieved, the names are taken.
    if (failure.number != kEngineNotStarted) fSpecArgs.clear();
    return report;
}

}  // namespace orbx
