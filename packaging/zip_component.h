#pragma once
// The zip component: packs lists of files into a zip archive through
// libzip, raising progress events as it goes, and turns a finished archive
// into a self-extracting program. It lives as long as the window that owns
// it; its settings carry over from one use to the next. The work itself is
// done by RunAdd and RunConversion (zip_jobs.h), on jobs the component
// builds from its properties.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "packaging/progress.h"
#include "packaging/sfx_format.h"
#include "packaging/trash.h"
#include "packaging/zip_jobs.h"

namespace orbx {

struct AddOptions {
    bool dirNames = false;  // AddDirNames: keep the folder part of each name
};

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
    using ProgressHandler = std::function<void(ProgressKind kind, const std::string& fileName, std::int64_t value)>;
    using EventPump = std::function<void()>;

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

    int addCompLevel = 9;  // 0 stores everything; 1 to 9 deflate levels
    AddOptions addOptions;
    std::vector<std::string> fSpecArgs;
    // Names ending in "." and one of these are stored without compression.
    std::vector<std::string> addStoreSuffixes;
    // Entries take their files' modification times, none later than this.
    std::optional<std::time_t> latestEntryTime;

    SfxParameters sfx;
    HowToDelete howToDelete = HowToDelete::AllowUndo;
    // Failures are shown through the message sink unless unattended.
    bool unattended = false;

    // Packs every name of fSpecArgs into the archive, creating it when it
    // does not exist. Entries are read relative to RootDir. An add asked for
    // while another runs packs and reports nothing.
    AddReport addFiles();

    // 0 on success, otherwise the failure code; see sfx_result.
    int convertToSfx();

    // What an AddFiles, a ConvertToSfx and the empty program of an ".exe"
    // add are handed. The hooks pass each call on to the handler or sink the
    // component has at that moment.
    AddJob addJob() const;
    ConversionJob conversionJob(bool emptyForm) const;
    ZipHooks hooks() const;

    int lastErrorNumber() const { return lastErrorNumber_; }
    const std::string& lastErrorText() const { return lastErrorText_; }
    bool busy() const { return busy_; }

    // --- Where the component meets the rest of the program ---
    void setMessageSink(MessageSink* sink) { messages_ = sink; }
    MessageSink* messageSink() const { return messages_; }
    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    // Run after each progress report and each copied chunk, so windows stay
    // responsive (the windows plug in QCoreApplication::processEvents).
    void setEventPump(EventPump pump) { pump_ = std::move(pump); }
    // Called around a conversion (the windows show the busy cursor).
    void setBusyCursorHooks(std::function<void()> begin, std::function<void()> end) {
        busyBegin_ = std::move(begin);
        busyEnd_ = std::move(end);
    }
    // Where files go that a conversion deletes with undo allowed; when it
    // returns false, or none was given, the file is deleted for good.
    void setTrashFunction(TrashFunction trash) { trash_ = std::move(trash); }
    // The stub search's stand-ins for the system folders: the program's own
    // folder and its installed data folder. By default the folder of the
    // running executable and <that folder>/../share/orbanex.
    void setStubFolders(std::filesystem::path programFolder, std::filesystem::path dataFolder) {
        programFolder_ = std::move(programFolder);
        dataFolder_ = std::move(dataFolder);
    }
    // Parallel compression; 0 takes the processor count.
    void setCompressionThreads(unsigned threads) { compressionThreads_ = threads; }
    // Files up to this size are deflated ahead in memory by the threads;
    // bigger ones are streamed through libzip's own deflate.
    void setInMemoryCompressionLimit(std::uint64_t bytes) { inMemoryLimit_ = bytes; }
    // Files larger than this are deflated in pieces of this size, which
    // the threads share and the progress reports one by one.
    void setCompressionPieceSize(std::uint64_t bytes) { pieceSize_ = bytes; }
    // Streams are taken from this cache when it holds them and added to it
    // when not; none packs without one. It must outlive the adds.
    void setDeflateCache(DeflateCache* cache) { deflateCache_ = cache; }
    DeflateCache* deflateCache() const { return deflateCache_; }

private:
    // Runs a conversion and keeps what the component keeps of it.
    ConversionResult convert(const ConversionJob& job);
    void keep(const ZipFailure& failure);

    std::filesystem::path zipFileName_;
    std::string rootDir_;
    int lastErrorNumber_ = 0;
    std::string lastErrorText_;
    bool busy_ = false;

    MessageSink* messages_ = nullptr;
    ProgressHandler progress_;
    EventPump pump_;
    std::function<void()> busyBegin_;
    std::function<void()> busyEnd_;
    TrashFunction trash_;
    std::filesystem::path programFolder_;
    std::filesystem::path dataFolder_;
    unsigned compressionThreads_ = 0;
    std::uint64_t inMemoryLimit_ = std::uint64_t{128} << 20;
    std::uint64_t pieceSize_ = std::uint64_t{4} << 20;
    DeflateCache* deflateCache_ = nullptr;
};

// The default store-only suffixes, in the order they are handed over.
const std::vector<std::string>& DefaultStoreSuffixes();

// The archive entry name of a package entry: "/" between folders, no
// leading "/", "." dropped, ".." taking back one folder; a backslash counts
// as a separator. Nothing when the name climbs above its root, names a
// drive ("C:") or is empty.
std::optional<std::string> ArchiveEntryName(std::string_view relative);

}  // namespace orbx
