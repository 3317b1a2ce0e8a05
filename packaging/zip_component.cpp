#include "packaging/zip_component.h"

#include <zip.h>

#include <system_error>

#include "common/files.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

fs::path RunningProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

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
    programFolder_ = RunningProgramFolder();
    if (!programFolder_.empty()) dataFolder_ = programFolder_.parent_path() / "share" / "orbanex";
}

void ZipComponent::setZipFileName(const fs::path& path) {
    zipFileName_ = path;
    directory_.clear();
    if (path.empty() || !IsRegularFile(path)) return;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            directory_.emplace_back(name);
    }
    zip_discard(archive);
}

void ZipComponent::setRootDir(const std::string& folder) {
    rootDir_ = folder;
    if (!rootDir_.empty() && rootDir_.back() != '/' && rootDir_.back() != '\\')
        rootDir_ += static_cast<char>(fs::path::preferred_separator);
}

void ZipComponent::fail(int number, const std::string& additional) {
    lastErrorNumber_ = number;
    lastErrorText_ = ZipFailureText(number) + additional;
    if (!unattended && messages_)
        messages_->showMessage(MessageKind::Error, lastErrorText_, zipFileName_.string());
}

void ZipComponent::report(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    if (progress_) progress_(kind, fileName, value);
    pump();
}

void ZipComponent::deleteWithUndo(const fs::path& file) {
    if (howToDelete == HowToDelete::AllowUndo && trash_ && trash_(file)) return;
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace orbx
