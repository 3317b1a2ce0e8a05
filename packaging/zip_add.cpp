// AddFiles: plans the entries, then lets libzip write the archive while our
// own sources feed it. Files are deflated ahead by a small pool of threads
// running libdeflate, small files whole and large ones in pieces that the
// threads share and that are joined into one stream; libzip receives the
// finished deflate streams (a source may hand over compressed data when its
// stat gives method, size and CRC) and only writes headers around them.
// Progress is reported on the calling thread, in entry order, while it
// waits for each file, a piece at a time.
//
// Everything that reaches the archive is settled by the files alone: entry
// order is the list's, times are the files' own (capped when asked), and
// attributes are fixed, so the same files give the same bytes.

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "common/file.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "common/text.h"
#include "packaging/archive_file.h"
#include "packaging/compressor.h"
#include "packaging/file_job.h"
#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"



namespace orbx {

namespace fs = std::filesystem;

namespace {

std::time_t ModificationTimeOrNow(const fs::path& path) { return ModificationTime(path).value_or(std::time(nullptr)); }

// The component's levels are the classic 1 to 9. Level 9 asks for the
// strongest compression the engine has, which for libdeflate is 12; the
// others keep their numbers.
int EngineLevel(int componentLevel) {
    const int level = std::clamp(componentLevel, 1, 9);
    return level == 9 ? 12 : level;
}

// Whether name ends in "." and one of the suffixes, ignoring case.
bool HasStoreSuffix(std::string_view name, const std::vector<std::string>& suffixes) {
    for (const auto& suffix : suffixes) {
        if (name.size() > suffix.size() && name[name.size() - suffix.size() - 1] == '.' &&
            EndsWithIgnoreCase(name, suffix))
            return true;
    }
    return false;
}

bool IsInside(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    const fs::path realFile = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path relative = realFile.lexically_relative(realRoot);
    if (relative.empty()) return false;
    const std::string first = relative.begin()->string();
    return first != ".." && first != "." && !relative.is_absolute();
}

std::string BareName(std::string_view name) {
    const auto cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// Where a name that is a path in its own right starts, and the rest of it:
// the top of the file system for a name that starts with a separator, the
// top of its drive for one like "C:\Temp\File_Id.diz" on Windows. Nothing
// for a relative name.
std::optional<std::pair<fs::path, std::string>> AbsoluteStart(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::pair{fs::path("/"), name};
    const fs::path path = PathFromBytes(name);
    if (path.has_root_name() && path.has_root_directory())
        return std::pair{path.root_path(), BytesOfPath(path.relative_path())};
    return std::nullopt;
}

}  // namespace

// One AddFiles: owns the file jobs, the compressor and the libzip handle.
class AddRun {
public:
    AddRun(const AddJob& job, const ZipRun& run)
        : add_(job), root_(RootDirWithSeparator(job.rootDir)), run_(run) {}

    AddReport run();

private:
    void plan();
    std::optional<FileJob> planFile(const std::string& name, bool dirNames,
                                    const std::optional<std::time_t>& latestTime, NamesReport& report) const;
    void announceBatch(std::size_t from, std::size_t to);
    void begin(std::size_t i);
    void reportBytes(std::uint64_t count);
    zip_int64_t source(std::size_t i, void* data, zip_uint64_t length, zip_source_cmd_t command);

    struct SourceContext {
        AddRun* run;
        std::size_t index;
    };
    static zip_int64_t SourceCallback(void* context, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* c = static_cast<SourceContext*>(context);
        return c->run->source(c->index, data, length, command);
    }

    const AddJob& add_;
    const std::string root_;
    const ZipRun& run_;
    AddReport report_;
    std::vector<FileJob> jobs_;
    // The names' jobs come first; the companions' from here on, a batch of
    // their own in the progress reports.
    std::size_t firstCompanion_ = 0;
    std::vector<std::string> companionNames_;  // the entries the companions added
    std::vector<SourceContext> contexts_;
    std::unique_ptr<Compressor> compressor_;
    bool closing_ = false;
};

std::optional<FileJob> AddRun::planFile(const std::string& name, bool dirNames,
                                       const std::optional<std::time_t>& latestTime, NamesReport& report) const {
    const std::string& root = root_;
    FileJob job;
    job.specName = name;
    bool underRoot = false;
    if (dirNames) {
        const auto entry = ArchiveEntryName(name);
        if (!entry) {
            report.refused.push_back(name);
            return std::nullopt;
        }
        job.entryName = *entry;
        if (!root.empty()) {
            job.path = ResolveUnder(root, *entry, false);
            underRoot = true;
        } else {
            // Without a root folder the names are paths in their own right.
            const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
            job.path = ResolveUnder(absolute ? fs::path("/") : fs::current_path(), *entry, false);
        }
    } else {
        job.entryName = BareName(name);
        if (job.entryName.empty() || job.entryName == "." || job.entryName == "..") {
            report.missing.push_back(name);
            return std::nullopt;
        }
        if (const auto start = AbsoluteStart(name)) {
            job.path = ResolveUnder(start->first, start->second);
        } else if (!root.empty()) {
            const auto relative = ArchiveEntryName(name);
            if (!relative) {
                report.refused.push_back(name);
                return std::nullopt;
            }
            job.path = ResolveUnder(root, *relative, false);
            underRoot = true;
        } else {
            job.path = ResolveUnder(fs::current_path(), name);
        }
    }
    if (!IsRegularFile(job.path)) {
        report.missing.push_back(name);
        return std::nullopt;
    }
    // A link inside the install directory may still lead out of it.
    if (underRoot && !IsInside(job.path, root)) {
        report.refused.push_back(name);
        return std::nullopt;
    }
    std::error_code ec;
    job.size = fs::file_size(job.path, ec);
    if (ec) {
        report.missing.push_back(name);
        return std::nullopt;
    }
    job.mtime = ModificationTimeOrNow(job.path);
    if (latestTime) job.mtime = std::min(job.mtime, *latestTime);
    job.store = add_.settings.level <= 0 || job.size == 0 || HasStoreSuffix(job.entryName, add_.settings.storeSuffixes);
    job.parallel = !job.store;
    job.streamed = job.parallel && job.size > add_.settings.inMemoryLimit;
    return job;
}

void AddRun::plan() {
    // Entry names already planned, and the job of each.
    std::map<std::string, std::size_t, LessIgnoreCase> planned;
    std::optional<std::time_t> newestOfNames;
    for (const auto& name : add_.names) {
        auto job = planFile(name, add_.settings.dirNames, add_.settings.latestEntryTime, report_);
        if (!job) continue;
        if (!planned.emplace(job->entryName, jobs_.size()).second) {
            report_.duplicates.push_back(name);
            continue;
        }
        newestOfNames = std::max(newestOfNames.value_or(job->mtime), job->mtime);
        jobs_.push_back(std::move(*job));
    }
    firstCompanion_ = jobs_.size();
    if (jobs_.empty()) return;

    std::set<std::string, LessIgnoreCase> companionEntries;
    for (const auto& name : add_.companions) {
        auto job = planFile(name, false, newestOfNames, report_.companions);
        if (!job) continue;
        if (!companionEntries.insert(job->entryName).second) {
            report_.companions.duplicates.push_back(name);
            continue;
        }
        const auto [at, isNew] = planned.emplace(job->entryName, jobs_.size());
        if (isNew) {
            companionNames_.push_back(job->entryName);
            jobs_.push_back(std::move(*job));
        } else {
            FileJob& replaced = jobs_[at->second];
            job->entryName = replaced.entryName;
            replaced = std::move(*job);
        }
    }
}

void AddRun::reportBytes(std::uint64_t count) {
    // Reports go out in read-sized pieces so the bar moves as the file does.
    while (count > 0) {
        const std::uint64_t piece = std::min<std::uint64_t>(count, kReadChunk);
        run_.report(ProgressKind::BytesDone, {}, static_cast<std::int64_t>(piece));
        count -= piece;
    }
}

void AddRun::announceBatch(std::size_t from, std::size_t to) {
    std::int64_t total = 0;
    for (std::size_t i = from; i < to; ++i) total += static_cast<std::int64_t>(jobs_[i].size);
    run_.report(ProgressKind::FilesToDo, {}, static_cast<std::int64_t>(to - from));
    run_.report(ProgressKind::BytesToDo, {}, total);
}

void AddRun::begin(std::size_t i) {
    FileJob& job = jobs_[i];
    if (job.begun) return;
    job.begun = true;
    if (i == firstCompanion_) {
        run_.report(ProgressKind::BatchEnds, {}, 0);
        announceBatch(firstCompanion_, jobs_.size());
    }
    std::string shown = job.entryName;
    if constexpr (kShownSeparator != '/') std::replace(shown.begin(), shown.end(), '/', kShownSeparator);
    run_.report(ProgressKind::FileBegins, shown, static_cast<std::int64_t>(job.size));
    if (job.parallel && !job.streamed && compressor_) {
        compressor_->waitFor(i, [&](std::uint64_t n) { reportBytes(n); }, [&] { run_.runPending(); });
    }
}

zip_int64_t AddRun::source(std::size_t i, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    FileJob& job = jobs_[i];
    auto failWith = [&](int code, int system) -> zip_int64_t {
        zip_error_set(&job.error, code, system);
        return -1;
    };
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &job.error);
        if (!attributes) return -1;
        if (job.parallel) {
            // Data deflated here carries the level in bits 1 and 2, as
            // libzip's own deflate would set them.
            const int level = std::clamp(add_.settings.level, 1, 9);
            attributes->general_purpose_bit_flags = level >= 8 ? 0x0002 : level <= 2 ? 0x0006 : 0x0000;
            attributes->general_purpose_bit_mask = 0x0006;
            attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        }
        return 0;
    }
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &job.error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->mtime = job.mtime;
        st->size = job.size;
        if (closing_ && job.streamed) {
            // Its CRC-32 is known once libzip has read the stream, and asks
            // again.
            begin(i);
            st->comp_method = ZIP_CM_DEFLATE;
            st->valid |= ZIP_STAT_COMP_METHOD;
            if (job.streamEnded) {
                st->size = job.readSize;
                st->crc = job.crc;
                st->valid |= ZIP_STAT_CRC;
            }
        } else if (closing_ && job.parallel) {
            begin(i);
            if (job.failed) return failWith(ZIP_ER_READ, job.systemError);
            st->size = job.readSize;
            st->comp_size = job.compressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = job.crc;
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        begin(i);
        job.served = 0;
        job.servedPiece = 0;
        if (job.streamed) return 0;
        if (job.parallel) {
            if (job.failed) return failWith(ZIP_ER_READ, job.systemError);
            std::uint64_t held = 0;
            for (const auto& piece : job.compressed) held += piece.size();
            if (held != job.compressedSize) return failWith(ZIP_ER_INTERNAL, 0);
            return 0;
        }
        job.file = File::OpenForReading(job.path);
        return job.file.isOpen() ? 0 : failWith(ZIP_ER_OPEN, job.file.error());
    case ZIP_SOURCE_READ: {
        if (job.streamed) {
            const auto n = compressor_->readStreamed(
                i, {static_cast<unsigned char*>(data), static_cast<std::size_t>(length)},
                [&](std::uint64_t count) { reportBytes(count); }, [&] { run_.runPending(); });
            if (!n) return failWith(ZIP_ER_READ, job.systemError);
            if (*n == 0) job.streamEnded = true;
            return static_cast<zip_int64_t>(*n);
        }
        if (job.parallel) {
            auto* into = static_cast<unsigned char*>(data);
            std::size_t n = 0;
            while (n < length && job.servedPiece < job.compressed.size()) {
                const auto& piece = job.compressed[job.servedPiece];
                const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(length) - n, piece.size() - job.served);
                std::memcpy(into + n, piece.data() + job.served, take);
                n += take;
                job.served += take;
                if (job.served == piece.size()) {
                    ++job.servedPiece;
                    job.served = 0;
                }
            }
            return static_cast<zip_int64_t>(n);
        }
        const auto read = job.file.read({static_cast<std::byte*>(data), static_cast<std::size_t>(length)});
        if (!read) return failWith(ZIP_ER_READ, job.file.error());
        const std::size_t n = *read;
        job.served += n;
        if (n > 0) reportBytes(n);
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        job.file.close();
        // An empty file still fills its bar.
        if (job.size == 0 && job.reported == 0 && !job.parallel) run_.report(ProgressKind::BytesDone, {}, 0);
        if (job.parallel && compressor_) compressor_->release(i);
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&job.error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        return failWith(ZIP_ER_OPNOTSUPP, 0);
    }
}

AddReport AddRun::run() {
    using namespace zip_failure;
    const fs::path& archivePath = add_.archive;
    zip_error_t openError;
    zip_error_init(&openError);
    zip_t* archive = archivePath.empty()     ? nullptr
                     : add_.inPrivateFolder ? OpenNewArchiveInPrivateFolder(archivePath, &openError)
                                            : OpenArchiveForAdding(archivePath, &openError);
    if (!archive) {
        const std::string reason = archivePath.empty() ? "No archive name was given." : zip_error_strerror(&openError);
        zip_error_fini(&openError);
        run_.fail(report_.numbered, kEngineNotStarted, archivePath, "\n" + archivePath.string() + ": " + reason);
        report_.failed = true;
        report_.failure = reason;
        return report_;
    }
    zip_error_fini(&openError);

    plan();

    announceBatch(0, firstCompanion_);

    if (jobs_.empty()) {
        zip_discard(archive);
        run_.report(ProgressKind::BatchEnds, {}, 0);
        return report_;
    }

    unsigned threads = add_.settings.threads ? add_.settings.threads : UsableProcessorCount();
    threads = std::clamp(threads, 1u, 16u);
    compressor_ = std::make_unique<Compressor>(jobs_, EngineLevel(add_.settings.level), threads, add_.settings.pieceSize,
                                               run_.cache, add_.engine);

    contexts_.resize(jobs_.size());
    const bool hadEntries = zip_get_num_entries(archive, 0) > 0;
    bool added = true;
    for (std::size_t i = 0; i < jobs_.size() && added; ++i) {
        FileJob& job = jobs_[i];
        zip_error_init(&job.error);
        contexts_[i] = {this, i};
        zip_source_t* src = zip_source_function(archive, &AddRun::SourceCallback, &contexts_[i]);
        zip_int64_t index = -1;
        if (src) {
            // The planned names differ already, ignoring case: only an archive
            // that had entries can hold one of them (libzip's search goes
            // through every entry, for each name).
            const zip_int64_t existing =
                hadEntries ? zip_name_locate(archive, job.entryName.c_str(), ZIP_FL_NOCASE) : -1;
            if (existing >= 0) {
                index = zip_file_replace(archive, static_cast<zip_uint64_t>(existing), src, 0) == 0 ? existing : -1;
            } else {
                index = zip_file_add(archive, job.entryName.c_str(), src, ZIP_FL_ENC_GUESS);
            }
            if (index < 0) zip_source_free(src);
        }
        added = index >= 0 &&
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), job.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         job.store ? 0 : static_cast<zip_uint32_t>(std::clamp(add_.settings.level, 1, 9))) == 0 &&
                zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 std::uint32_t{0100644} << 16) == 0;
    }

    bool closed = false;
    std::string reason;
    if (added) {
        closing_ = true;
        closed = zip_close(archive) == 0;
        closing_ = false;
    }
    if (!closed) {
        reason = zip_strerror(archive);
        zip_discard(archive);
    }
    // The cache writes from the jobs' memory; the window keeps its turns.
    compressor_->waitForCache([&] { run_.runPending(); });
    compressor_.reset();
    for (auto& job : jobs_) {
        job.file.close();
        zip_error_fini(&job.error);
    }

    if (closed) {
        for (std::size_t i = 0; i < firstCompanion_; ++i) report_.packed.push_back(jobs_[i].entryName);
        report_.companions.packed = companionNames_;
    } else {
        run_.fail(report_.numbered, kEngineFailed, archivePath, "\n" + reason);
        report_.failed = true;
        report_.failure = reason;
    }
    run_.report(ProgressKind::BatchEnds, {}, 0);
    return report_;
}

namespace {

// Set while an add runs on this thread.
thread_local bool addRunning = false;

// The add given up because the empty self-extracting program that an
// ".exe" add packs into could not be made.
AddReport WithoutEmptyProgram(const AddJob& job, const ZipRun& run, const ConversionResult& empty) {
    using namespace zip_failure;
    AddReport report;
    report.stubPath = empty.stubPath;
    std::string why = SfxResultText(empty.result, empty.failure.number);
    if (why.empty()) why = empty.failure.text;
    run.fail(report.numbered, kEmptySfxFailed, job.archive);
    report.failed = true;
    report.failure = ZipFailureText(kEmptySfxFailed) + " " + why;
    return report;
}

}  // namespace

AddReport AddFiles(const AddJob& job, const ZipRun& run) {
    if (addRunning) {
        AddReport ignored;
        ignored.ignored = true;
        ignored.failure = "Another add was running; nothing was packed.";
        return ignored;
    }
    addRunning = true;
    struct Release {
        ~Release() { addRunning = false; }
    } release;

    std::optional<std::string> stubPath;
    if (EndsWithIgnoreCase(job.archive.filename().string(), ".exe") && !IsRegularFile(job.archive)) {
        const ConversionResult empty = ConvertToSfx({job.archive, true, job.emptyProgram}, run);
        if (empty.result != 0) return WithoutEmptyProgram(job, run, empty);
        stubPath = empty.stubPath;
    }
    AddReport report = AddRun(job, run).run();
    report.stubPath = stubPath;
    return report;
}

}  // namespace orbx
