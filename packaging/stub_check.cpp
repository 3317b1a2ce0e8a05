#include "packaging/stub_check.h"

#include <cstring>

#include "common/file.h"
#include "sfx/core/entry_name.h"
#include "sfx/core/entry_plan.h"
#include "sfx/core/zip_reader.h"

namespace orbx {
namespace {

// A message box names no more; the rest are counted.
constexpr std::size_t kNamedRefusals = 5;

}  // namespace

std::optional<std::string> StubRefusal(const std::filesystem::path& archive) {
    // Read as the stub reads its own file: through a window, so a large
    // archive is not loaded for a look at its directory.
    FileSource file(archive, 1 << 20);
    if (!file.isOpen())
        return "The archive cannot be read (" + std::string(std::strerror(file.error())) + "), so it is not converted.";
    const sfx::ArchiveResult read = sfx::ReadZipArchive(file, 0);
    file.close();
    if (!read.archive)
        return std::string(read.unsupported ? "The self-extracting program cannot extract this kind of archive: "
                                            : "The self-extracting program would find this archive damaged: ") +
               read.error + ". The archive is not converted.";

    // Entries the stub would refuse to write: a program made of them would
    // end in a failure on every machine it is run on.
    const std::vector<sfx::ZipEntry>& entries = read.archive->entries;
    const std::vector<sfx::PlannedEntry> plan = sfx::PlanEntries(entries);
    std::string named;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].name.verdict != sfx::NameVerdict::Refused) continue;
        if (++refused > kNamedRefusals) continue;
        named += (refused > 1 ? "; " : "") + sfx::ShownName(entries[i].name, entries[i].utf8) + " (" +
                 sfx::RefusalText(entries, plan[i]) + ")";
    }
    if (refused == 0) return std::nullopt;
    if (refused > kNamedRefusals) named += "; and " + std::to_string(refused - kNamedRefusals) + " more";
    return "The self-extracting program would not extract " +
           (refused == 1 ? std::string("this entry") : "these " + std::to_string(refused) + " entries") +
           " of the archive: " + named + ". The archive is not converted.";
}

}  // namespace orbx
