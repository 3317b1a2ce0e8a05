#include "verify/verify_archive.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "analysis/map_readers.h"
#include "analysis/scan.h"
#include "common/byte_source.h"
#include "common/named_files.h"
#include "common/text.h"
#include "zip/entry_check.h"
#include "zip/entry_name.h"
#include "zip/entry_plan.h"
#include "zip/payload.h"
#include "zip/pe_image.h"
#include "zip/decoded_name.h"
#include "zip/zip_reader.h"

namespace orbx::verify {

namespace {

using zip::ZipEntry;

// A name as the game looks it up: "/" between names, no "." names, lower case.
std::string FoldPath(std::string_view name) {
    std::string folded;
    for (const auto& part : SplitPathComponents(name, true)) {
        if (part == ".") continue;
        if (!folded.empty()) folded += '/';
        folded += ToLowerAscii(part);
    }
    return folded;
}

bool IsMapName(std::string_view folded) {
    return folded.starts_with("main/maps/") && (folded.ends_with(".bsp") || folded.ends_with(".map"));
}

struct OpenedArchive {
    std::optional<zip::ZipArchive> archive;
    std::string error;
    bool selfExtracting = false;
};

bool HasSfxHeaderAt(ByteSource& file, std::uint64_t offset) {
    SourceCursor in(file);
    in.seek(offset);
    return in.text(3) == "MPV" && in.ok();
}

bool StartsAsProgram(ByteSource& file) {
    SourceCursor in(file);
    return in.text(2) == "MZ" && in.ok();
}

// A program with our header behind its image is read exactly as its stub
// reads it, so anything the stub would refuse is refused here too. Any
// other file, another tool's self-extracting program included, is read as
// a zip archive that may have data in front of it.
OpenedArchive OpenArchive(ByteSource& file) {
    OpenedArchive opened;
    if (StartsAsProgram(file)) {
        const zip::ImageLengthResult image = zip::ImageLength(file);
        if (image.length && HasSfxHeaderAt(file, *image.length)) {
            opened.selfExtracting = true;
            zip::PayloadResult payload = zip::ReadPayload(file);
            if (payload.payload)
                opened.archive = std::move(payload.payload->archive);
            else
                opened.error = payload.error;
            return opened;
        }
    }
    zip::ArchiveResult archive = zip::ReadZipArchive(file, 0);
    opened.archive = std::move(archive.archive);
    opened.error = std::move(archive.error);
    return opened;
}

class MemorySink final : public zip::ByteSink {
public:
    bool write(std::span<const std::byte> chunk) override {
        if (chunk.size() > kMaxMapBytes - bytes.size()) {
            tooLarge = true;
            return false;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
    }
    std::vector<std::byte> bytes;
    bool tooLarge = false;
};

class Verifier final : public zip::EntryCheckListener {
public:
    Verifier(ByteSource& file, const StockLists& stock, InstallFileFinder* install, VerifyReport& report)
        : file_(file), stock_(stock), install_(install), report_(report) {}

    void Run(const std::vector<ZipEntry>& entries) {
        entries_ = &entries;
        // The stub's own plan: a name it refuses, or leaves to an earlier
        // entry that names the same file, is not what the player gets.
        const std::vector<zip::PlannedEntry> plan = zip::PlanEntries(entries);
        folded_.assign(entries.size(), {});
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const zip::CheckedName& checked = plan[i].name;
            if (checked.verdict == zip::NameVerdict::Refused) continue;
            folded_[i] = FoldPath(checked.relative);
            if (checked.verdict == zip::NameVerdict::File) packed_.insert(*folded_[i]);
        }
        // The converter's check, with the maps read on the way.
        zip::CheckEntries(file_, entries, plan, *this);
    }

    void finding(const zip::EntryFinding& found) override {
        static constexpr ProblemKind kKinds[] = {ProblemKind::Refused, ProblemKind::Damaged, ProblemKind::Unsupported};
        Add(kKinds[static_cast<int>(found.fault)], (*entries_)[found.entry], found.why);
    }

    zip::ByteSink* sinkFor(std::size_t i) override {
        if (!IsMapName(*folded_[i]) || (*entries_)[i].isDirectory()) return nullptr;
        ++report_.maps;
        map_ = MemorySink();
        return &map_;
    }

    void read(std::size_t i) override {
        if (IsMapName(*folded_[i]) && !(*entries_)[i].isDirectory()) CheckMap((*entries_)[i], *folded_[i]);
    }

private:
    // Names are shown as the stub shows them, so that none can break a
    // report line or forge another.
    void Add(ProblemKind kind, const ZipEntry& entry, std::string detail, std::string_view needed = {}) {
        report_.problems.push_back({kind, zip::DisplayName(entry.name, entry.utf8),
                                    zip::ShownName(needed, zip::IsNonAsciiUtf8(needed)), std::move(detail)});
    }

    void CheckMap(const ZipEntry& entry, const std::string& folded) {
        if (map_.tooLarge) {
            Add(ProblemKind::BadMap, entry, "the map is too large to read (over 256 MiB)");
            return;
        }
        MapResourceSet resources;
        if (folded.ends_with(".bsp")) {
            const CompiledMapStatus status = ParseCompiledMap(map_.bytes, resources);
            // The reader's "File I/O error." means here that the map's
            // own records reach past its bytes: the archive read well.
            if (status == CompiledMapStatus::InvalidMagic)
                Add(ProblemKind::BadMap, entry, kInvalidBspMessage);
            else if (status != CompiledMapStatus::Ok)
                Add(ProblemKind::BadMap, entry,
                    std::string(kFileIoErrorMessage) + " The map " + zip::DisplayName(entry.name, entry.utf8) +
                        " in the archive is damaged: its records do not fit its " + std::to_string(map_.bytes.size()) +
                        " bytes.");
        } else {
            ParseMapSource({reinterpret_cast<const char*>(map_.bytes.data()), map_.bytes.size()}, resources);
        }
        map_ = MemorySink();
        // What the map gathered before a failure is still what it needs.
        PackageList needed;
        AddResourceEntries(resources, stock_, ScanSwitches{}, needed);
        for (const std::string& path : needed) {
            if (packed_.contains(FoldPath(path))) continue;
            ProblemKind kind = ProblemKind::Missing;
            if (install_) kind = install_->Exists(path) ? ProblemKind::NotPacked : ProblemKind::Nowhere;
            Add(kind, entry, {}, std::string_view(path).substr(path.starts_with('/') ? 1 : 0));
        }
    }

    ByteSource& file_;
    const StockLists& stock_;
    InstallFileFinder* install_;
    VerifyReport& report_;
    const std::vector<ZipEntry>* entries_ = nullptr;
    std::vector<std::optional<std::string>> folded_;
    std::unordered_set<std::string> packed_;
    MemorySink map_;
};

}  // namespace

VerifyReport VerifyArchive(ByteSource& file, const StockLists& stock, InstallFileFinder* install) {
    VerifyReport report;
    OpenedArchive opened = OpenArchive(file);
    report.selfExtracting = opened.selfExtracting;
    if (!opened.archive) {
        report.error = opened.error;
        return report;
    }
    report.entries = opened.archive->entries.size();
    Verifier(file, stock, install, report).Run(opened.archive->entries);
    return report;
}

VerifyReport VerifyArchive(std::span<const std::byte> file, const StockLists& stock, InstallFileFinder* install) {
    SpanSource source(file);
    return VerifyArchive(source, stock, install);
}

std::string ProblemLine(const VerifyProblem& p) {
    switch (p.kind) {
    case ProblemKind::Damaged: return "damaged    " + p.entry + ": " + p.detail;
    case ProblemKind::Unsupported: return "unchecked  " + p.entry + ": " + p.detail;
    case ProblemKind::Refused: return "refused    " + p.entry + ": " + p.detail;
    case ProblemKind::BadMap: return "unreadable " + p.entry + ": " + p.detail;
    case ProblemKind::Missing: return "missing    " + p.needed + " (needed by " + p.entry + ")";
    case ProblemKind::NotPacked:
        return "not packed " + p.needed + " (needed by " + p.entry + "; it is in the install folder)";
    case ProblemKind::Nowhere:
        return "nowhere    " + p.needed + " (needed by " + p.entry + "; not in the install folder either)";
    }
    return {};
}

}  // namespace orbx::verify
