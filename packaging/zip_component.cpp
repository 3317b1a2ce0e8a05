/*
 * Holds the settings and names for packing files into a zip and for turning that zip into a
 * self-extracting program, and hands the work itself to RunAdd and RunConversion. Both paths first
 * wrap the caller's run in workerRun, so progress reaches the component's own handler, and both
 * record numbered failures through keep. Adding to an .exe that does not exist first runs a
 * conversion in its empty form, and the program it names becomes the archive the add writes to.
 * The archive name, stub path and last failure carry over from one call to the next.
 */
#include "packaging/zip_component.h"

#include <zip.h>

#include <system_error>

#include "common/named_files.h"
#include "common/path_bytes.h"
#include "common/system_places.h"
#include "common/text.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

}  // namespace

// The suffixes stand without their dot because the matching code checks for it separately: "z"
// matches "a.z" but not "xyz".
const std::vector<std::string>& DefaultStoreSuffixes() {
    static const std::vector<std::string> suffixes = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz",
                                                      "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
    return suffixes;
}

// Keeps a stack of folders while splitting at either slash: for a/./b/../c.txt it pushes a and b,
// drops b at the "..", and ends with a/c.txt. A ".." that finds the stack empty fails at once,
// even if later parts would lead down again.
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
    // The last part has no separator behind it, so it is flushed here. A name that cancels itself
    // out, such as a/.., leaves no parts and is refused.
    if (!flush() || parts.empty()) return std::nullopt;
    // A drive ("C:") makes the name absolute on the platform it came from.
    const std::string& first = parts.front();
    // Setting bit 0x20 folds capitals to lower case. Testing after the dots are resolved also
    // catches x/../C:/f.
    if (first.size() == 2 && first[1] == ':' && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z'))
        return std::nullopt;
    std::string name;
    for (const auto& part : parts) {
        if (!name.empty()) name += '/';
        name += part;
    }
    return name;
}

ZipComponent::ZipComponent() {
    add.storeSuffixes = DefaultStoreSuffixes();
    // Outside Windows, a program in /opt/app/bin gets /opt/app/share/orbanex as its data folder.
    conversion.programFolder = RunningProgramFile().parent_path();
#ifndef _WIN32
    // Installed on Linux, the stub lives in the data folder beside bin/.
    if (!conversion.programFolder.empty())
        conversion.dataFolder = conversion.programFolder.parent_path() / "share" / "orbanex";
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
        // Names are taken as the raw bytes stored in the archive, without conversion. An entry
        // whose name cannot be had is skipped, so the list may be shorter than the entry count.
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            names.emplace_back(name);
    }
    // Frees the handle without writing anything back.
    zip_discard(archive);
    return names;
}

void ZipComponent::setRootDir(const std::string& folder) {
    rootDir_ = folder;
    if (!rootDir_.empty() && rootDir_.back() != '/' && rootDir_.back() != '\\')
        rootDir_ += static_cast<char>(fs::path::preferred_separator);
}

void ZipRun::fail(ZipFailure& into, int number, const fs::path& archive, const std::string& additional) const {
    into.number = number;
    into.text = ZipFailureText(number) + additional;
    tell(into.text, archive);
}

void ZipComponent::keep(const ZipFailure& failure) {
    // Number 0 means no failure, so a success leaves an earlier failure standing; a caller that
    // must not see an old one resets lastError_ first.
    if (failure.number != 0) lastError_ = failure;
}

ConversionResult ZipComponent::convert(bool emptyForm, const ZipRun& run) {
    ConversionResult result = RunConversion({zipFileName_, emptyForm, conversion}, run);
    // The stub path is kept whenever the result carries one, whatever the outcome; the archive
    // name changes only when the result names a program.
    if (result.stubPath) conversion.sfx.path = *result.stubPath;
    keep(result.failure);
    if (result.program) zipFileName_ = *result.program;
    return result;
}

ZipRun ZipComponent::workerRun(const ZipRun& run) const {
    ZipRun worker = run;
    // Replaces the caller's progress handler. It captures this, so the returned run must not be
    // used after the component is gone.
    worker.progress = [this](ProgressKind kind, const std::string& fileName, std::int64_t value) {
        if (onProgress) onProgress(kind, fileName, value);
    };
    if (unattended) worker.messages = nullptr;
    return worker;
}

ConversionResult ZipComponent::convertToSfx(const ZipRun& run) {
    // A failure recorded by an earlier use must not stand for this one's.
    lastError_ = {};
    return convert(false, workerRun(run));
}

AddReport ZipComponent::addFiles(const ZipRun& run, std::vector<std::string> companions) {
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
        // Clears the flag on every way out, including the early return below and an exception.
        ~Release() { flag = false; }
    } release{busy_};

    const ZipRun shown = workerRun(run);
    if (EndsWithIgnoreCase(zipFileName_.filename().string(), ".exe") && !IsRegularFile(zipFileName_)) {
        // Only what this attempt reports may explain its failure.
        lastError_ = {};
        const ConversionResult empty = convert(true, shown);
        if (empty.result != 0) {
            std::string why = SfxResultText(empty.result, empty.failure.number);
            if (why.empty()) why = empty.failure.text;
            AddReport report;
            // The number kept is that of the empty program step, replacing the conversion's own;
            // the underlying reason survives only in report.failure. Returning here leaves
            // fSpecArgs filled.
            shown.fail(report.numbered, kEmptySfxFailed, zipFileName_);
            keep(report.numbered);
            report.failed = true;
            report.failure = ZipFailureText(kEmptySfxFailed) + " " + why;
            return report;
        }
    }
    ZipFailure failure;
    AddReport report = RunAdd({zipFileName_, rootDir_, fSpecArgs, add, nullptr, std::move(companions)}, shown, failure);
    report.numbered = failure;
    keep(failure);
    // Once the engine has run, whatever it achieved, the names are taken.
    if (report.numbered.number != kEngineNotStarted) fSpecArgs.clear();
    return report;
}

}  // namespace orbx
