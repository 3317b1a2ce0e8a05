#include "packaging/stub_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sfx/core/entry_name.h"
#include "sfx/core/entry_plan.h"
#include "sfx/core/zip_reader.h"

namespace orbx {
namespace {

// A message box names no more; the rest are counted.
constexpr std::size_t kNamedRefusals = 5;

// The archive read as the stub reads its own file: through a window, so a
// large archive is not loaded for a look at its directory.
class FileWindow final : public sfx::WindowSource {
public:
    FileWindow(int fd, std::uint64_t size) : WindowSource(size, 1 << 20), fd_(fd) {}

private:
    bool ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
        while (!out.empty()) {
            const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            out = out.subspan(static_cast<std::size_t>(n));
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    int fd_;
};

}  // namespace

std::optional<std::string> StubRefusal(const std::filesystem::path& archive) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return "The archive cannot be read (" + why + "), so it is not converted.";
    }
    FileWindow file(fd, static_cast<std::uint64_t>(st.st_size));
    const sfx::ArchiveResult read = sfx::ReadZipArchive(file, 0);
    ::close(fd);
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
