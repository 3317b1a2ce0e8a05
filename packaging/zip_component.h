#pragma once
// The zip component: packs lists of files into a zip archive through
// libzip, raising progress events as it goes, and turns a finished archive
// into a self-extracting program. It lives as long as the window that owns
// it; its settings carry over from one use to the next. The work itself is
// done by RunAdd and RunConversion (zip_jobs.h), on jobs the component
// builds from its properties; what a call did comes back in its result.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packaging/zip_jobs.h"

namespace orbx {

// Results of ConvertToSfx other than the numbered failures' -9.
namespace sfx_result {
inline constexpr int kOk = 0;
inline constexpr int kCannotCreateOutput = -1;
inline constexpr int kShortWrite = -2;
inline constexpr int kCannotRead = -3;
inline constexpr int kFailure = -9;
inline constexpr int kStubNotProgram = -10;
inline constexpr int kIconStepFailed = -11;
inline constexpr int kIconWrongSize = -12;
}  // namespace sfx_result

class ZipComponent {
public:
    ZipComponent();
    ZipComponent(const ZipComponent&) = delete;
    ZipComponent& operator=(const ZipComponent&) = delete;

    void setZipFileName(const std::filesystem::path& path) { zipFileName_ = path; }
    const std::filesystem::path& zipFileName() const { return zipFileName_; }
    // The entry names of the archive as it is on disk now, read when asked;
    // none when there is no readable archive of that name.
    std::vector<std::string> directory() const;

    // Kept with a trailing separator, unless empty or already ending in one.
    void setRootDir(const std::string& folder);
    const std::string& rootDir() const { return rootDir_; }

    std::vector<std::string> fSpecArgs;
    // OnProgress: the progress events of every add, set by the component's
    // owner for its lifetime and read at each event.
    ZipRun::ProgressHandler onProgress;
    AddSettings add;
    ConversionSettings conversion;
    // Failures are shown through the run's message sink unless unattended.
    bool unattended = false;

    // Packs every name of fSpecArgs into the archive, creating it when it
    // does not exist, and the companions after them in the same write (see
    // AddJob). Entries are read relative to RootDir. Once the engine has
    // run, fSpecArgs is empty. An add asked for while another runs packs
    // and reports nothing.
    AddReport addFiles(const ZipRun& run = {}, std::vector<std::string> companions = {});

    // The result's number is 0 on success, otherwise the failure code (see
    // sfx_result); on success it names the program. The component keeps the
    // program's name as its ZipFileName and the stub's as SFXPath.
    ConversionResult convertToSfx(const ZipRun& run = {});

    // The last numbered failure, as the component records it.
    int lastErrorNumber() const { return lastError_.number; }
    const std::string& lastErrorText() const { return lastError_.text; }
    bool busy() const { return busy_; }

    void setTrashFunction(TrashFunction trash) { conversion.trash = std::move(trash); }
    // By default the folder of the running executable and
    // <that folder>/../share/orbanex.
    void setStubFolders(std::filesystem::path programFolder, std::filesystem::path dataFolder) {
        conversion.programFolder = std::move(programFolder);
        conversion.dataFolder = std::move(dataFolder);
    }

private:
    ConversionResult convert(bool emptyForm, const ZipRun& run);
    // The run as the workers get it: the component's progress events, and
    // no messages when unattended.
    ZipRun workerRun(const ZipRun& run) const;
    void keep(const ZipFailure& failure);

    std::filesystem::path zipFileName_;
    std::string rootDir_;
    ZipFailure lastError_;
    bool busy_ = false;
};

// The default store-only suffixes, in the order they are handed over.
const std::vector<std::string>& DefaultStoreSuffixes();

// The archive entry name of a package entry: "/" between folders, no
// leading "/", "." dropped, ".." taking back one folder; a backslash counts
// as a separator. Nothing when the name climbs above its root, names a
// drive ("C:") or is empty.
std::optional<std::string> ArchiveEntryName(std::string_view relative);

}  // namespace orbx
