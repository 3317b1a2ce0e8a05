#include "packaging/stub_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <libdeflate.h>

#include "common/file.h"
#include "platform/system_places.h"
#include "zip/decoded_name.h"
#include "zip/entry_check.h"
#include "zip/entry_name.h"
#include "zip/entry_plan.h"
#include "zip/zip_reader.h"

namespace orbx {
namespace {

// A message box names no more; the rest are counted.
constexpr std::size_t kNamedRefusals = 5;
constexpr std::size_t kWindow = 1 << 20;

// Entries of up to 4 MiB, decoded whole by libdeflate at about twice the
// stub decoder's speed; larger ones, and any it does not confirm, go
// through the stub's decoder. At most 8 MiB a reader.
class LibdeflateWhole final : public zip::WholeInflater {
public:
    LibdeflateWhole() : decompressor_(libdeflate_alloc_decompressor()) {}
    ~LibdeflateWhole() override { libdeflate_free_decompressor(decompressor_); }
    LibdeflateWhole(const LibdeflateWhole&) = delete;
    LibdeflateWhole& operator=(const LibdeflateWhole&) = delete;

    std::uint64_t largest() const override { return decompressor_ ? kLargest : 0; }
    std::vector<std::byte>& streamBuffer() override { return stream_; }
    std::optional<std::uint32_t> crcOf(std::span<const std::byte> stream, std::uint64_t size) override {
        output_.resize(static_cast<std::size_t>(size));
        std::size_t produced = 0;
        std::size_t consumed = 0;
        // A stream that would give more than size bytes has no room here,
        // and the stub's decoder says so in its own words.
        if (libdeflate_deflate_decompress_ex(decompressor_, stream.data(), stream.size(), output_.data(), output_.size(),
                                             &consumed, &produced) != LIBDEFLATE_SUCCESS ||
            produced != size)
            return std::nullopt;
        return static_cast<std::uint32_t>(libdeflate_crc32(0, output_.data(), produced));
    }

private:
    static constexpr std::uint64_t kLargest = 4 << 20;
    libdeflate_decompressor* decompressor_;
    std::vector<std::byte> stream_;
    std::vector<std::byte> output_;
};

// Every entry's data read through, several entries at once, each reader
// with its own window on the file: decoding, not the disk, is what a
// gigabyte costs. Entries are taken in the order of their data, so the
// readers move through the file together.
std::vector<std::optional<zip::ExtractResult>> ReadAll(const std::filesystem::path& archive,
                                                       const std::vector<zip::ZipEntry>& entries,
                                                       const std::vector<zip::PlannedEntry>& plan,
                                                       const std::function<void()>& pump) {
    const auto overlapped = zip::OverlappedBy(entries);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (plan[i].name.verdict != zip::NameVerdict::Refused && !overlapped[i]) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].localOffset < entries[b].localOffset; });

    std::vector<std::optional<zip::ExtractResult>> results(entries.size());
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> running{0};
    const auto work = [&] {
        FileSource file(archive, kWindow);
        // An entry read by none (no file to read it with, no memory for
        // it) stays for the check to read itself, where a failure is told.
        try {
            LibdeflateWhole whole;
            for (std::size_t k; file.isOpen() && (k = next.fetch_add(1)) < order.size();)
                results[order[k]] = zip::CheckEntry(file, entries[order[k]], whole);
        } catch (const std::exception&) {
        }
        running.fetch_sub(1);
    };
    const unsigned count = std::min<std::size_t>(UsableProcessorCount(), std::max<std::size_t>(order.size(), 1));
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < count; ++t) {
        running.fetch_add(1);
        try {
            readers.emplace_back(work);
        } catch (const std::system_error&) {  // fewer readers, the same work
            running.fetch_sub(1);
            break;
        }
    }
    if (readers.empty()) {
        running.fetch_add(1);
        work();
    }
    // The window's events go on while the readers work.
    while (pump && running.load() > 0) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread& reader : readers) reader.join();
    return results;
}

std::string CannotRead(const FileSource& file) {
    return "The archive cannot be read (" + std::string(std::strerror(file.error())) + "), so it is not converted.";
}

// Every finding of the whole check, one at a time.
class Findings final : public zip::EntryCheckListener {
public:
    explicit Findings(std::vector<std::optional<zip::ExtractResult>> results) : results_(std::move(results)) {}
    void finding(const zip::EntryFinding& found) override { all.push_back(found); }
    std::optional<zip::ExtractResult> readAlready(std::size_t i) override { return results_[i]; }
    std::vector<zip::EntryFinding> all;

private:
    std::vector<std::optional<zip::ExtractResult>> results_;
};

}  // namespace

StubReading ReadAsStub(const std::filesystem::path& archive) {
    // Read as the stub reads its own file: through a window, so a large
    // archive is not loaded for a look at its directory.
    StubReading reading;
    FileSource file(archive, kWindow);
    if (!file.isOpen()) {
        reading.refusal = CannotRead(file);
        return reading;
    }
    zip::ArchiveResult read = zip::ReadZipArchive(file, 0);
    if (!read.archive) {
        reading.refusal = read.unsupported ? "The self-extracting program cannot extract this kind of archive: "
                                           : "The self-extracting program would find this archive damaged: ";
        reading.refusal += read.error + ". The archive is not converted.";
    } else {
        reading.dataAfterEnd = zip::HasDataAfterEnd(file, read.archive->end);
    }
    reading.archive = std::move(read.archive);
    return reading;
}

std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const std::function<void()>& pump) {
    const StubReading reading = ReadAsStub(archive);
    if (!reading.archive) return reading.refusal;
    return StubRefusal(archive, *reading.archive, pump);
}

std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const zip::ZipArchive& read,
                                       const std::function<void()>& pump) {
    FileSource file(archive, kWindow);
    if (!file.isOpen()) return CannotRead(file);

    // Entries the stub would refuse to write, or would find damaged: a
    // program made of them would end in a failure on every machine it is
    // run on. The check is orbx verify's, less the maps' contents.
    const std::vector<zip::ZipEntry>& entries = read.entries;
    const std::vector<zip::PlannedEntry> plan = zip::PlanEntries(entries);
    Findings findings(ReadAll(archive, entries, plan, pump));
    zip::CheckEntries(file, entries, plan, findings);
    file.close();
    std::string named;
    std::size_t refused = 0;
    for (const zip::EntryFinding& found : findings.all) {
        if (++refused > kNamedRefusals) continue;
        const zip::ZipEntry& entry = entries[found.entry];
        named += (refused > 1 ? "; " : "") + zip::DisplayName(entry.name, entry.utf8) + " (" + found.why + ")";
    }
    if (refused == 0) return std::nullopt;
    if (refused > kNamedRefusals) named += "; and " + std::to_string(refused - kNamedRefusals) + " more";
    return "The self-extracting program would not extract " +
           (refused == 1 ? std::string("this entry") : "these " + std::to_string(refused) + " entries") +
           " of the archive: " + named + ". The archive is not converted.";
}

}  // namespace orbx
