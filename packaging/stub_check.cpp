#include "packaging/stub_check.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "sfx/core/entry_check.h"
#include "sfx/core/entry_name.h"
#include "sfx/core/entry_plan.h"
#include "sfx/core/windows_name.h"
#include "sfx/core/zip_reader.h"

namespace orbx {
namespace {

// A message box names no more; the rest are counted.
constexpr std::size_t kNamedRefusals = 5;

// Every finding of the whole check, one at a time; events run while the
// data is read.
class Findings final : public sfx::EntryCheckListener {
public:
    explicit Findings(const std::function<void()>& pump) : pump_(pump), sink_(pump) {}
    void finding(const sfx::EntryFinding& found) override { all.push_back(found); }
    sfx::ByteSink* sinkFor(std::size_t) override { return pump_ ? &sink_ : nullptr; }
    std::vector<sfx::EntryFinding> all;

private:
    class PumpingSink final : public sfx::ByteSink {
    public:
        explicit PumpingSink(const std::function<void()>& pump) : pump_(pump) {}
        bool write(std::span<const std::byte>) override {
            pump_();
            return true;
        }

    private:
        const std::function<void()>& pump_;
    };
    const std::function<void()>& pump_;
    PumpingSink sink_;
};

}  // namespace

std::optional<std::string> StubRefusal(const std::filesystem::path& archive, const std::function<void()>& pump) {
    // Read as the stub reads its own file: through a window, so a large
    // archive is not loaded for a look at its directory.
    FileSource file(archive, 1 << 20);
    if (!file.isOpen())
        return "The archive cannot be read (" + std::string(std::strerror(file.error())) + "), so it is not converted.";
    const sfx::ArchiveResult read = sfx::ReadZipArchive(file, 0);
    if (!read.archive)
        return std::string(read.unsupported ? "The self-extracting program cannot extract this kind of archive: "
                                            : "The self-extracting program would find this archive damaged: ") +
               read.error + ". The archive is not converted.";

    // Entries the stub would refuse to write, or would find damaged: a
    // program made of them would end in a failure on every machine it is
    // run on. The check is orbx verify's, less the maps' contents.
    const std::vector<sfx::ZipEntry>& entries = read.archive->entries;
    Findings findings(pump);
    sfx::CheckEntries(file, entries, sfx::PlanEntries(entries), findings);
    file.close();
    std::string named;
    std::size_t refused = 0;
    for (const sfx::EntryFinding& found : findings.all) {
        if (++refused > kNamedRefusals) continue;
        const sfx::ZipEntry& entry = entries[found.entry];
        named += (refused > 1 ? "; " : "") + sfx::DisplayName(entry.name, entry.utf8) + " (" + found.why + ")";
    }
    if (refused == 0) return std::nullopt;
    if (refused > kNamedRefusals) named += "; and " + std::to_string(refused - kNamedRefusals) + " more";
    return "The self-extracting program would not extract " +
           (refused == 1 ? std::string("this entry") : "these " + std::to_string(refused) + " entries") +
           " of the archive: " + named + ". The archive is not converted.";
}

}  // namespace orbx
