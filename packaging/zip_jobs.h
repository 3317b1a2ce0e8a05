#pragma once
// What the zip component hands its two workers, AddFiles' add and
// ConvertToSfx's conversion: plain values built from its properties for
// one run, and the hooks through which a run reports progress, shows its
// failures and lets pending events run. The workers change nothing in the
// component; what it keeps of a run comes back in their results.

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

namespace orbx {

class DeflateCache;
class DeflateEngine;

enum class HowToDelete { AllowUndo, Final };

// The self-extracting parameters, written into the program's header.
struct SfxParameters {
    std::string path = "ZipSFX.bin";  // SFXPath: where the stub was last sought
    std::string caption = "Self-extracting Archive";
    std::string defaultDir;
    std::string commandLine;
    std::string message;
    SfxOverwriteMode overwriteMode = SfxOverwriteMode::Confirm;
    SfxOptions options;
    // SFXIcon in icon-file form (for an icon loaded from a file, its bytes);
    // nothing keeps the stub's own icon.
    std::optional<std::string> icon;
};

// The last numbered failure of a run (number 0: none), in the component's
// words: its number's text and any additional text.
struct ZipFailure {
    int number = 0;
    std::string text;
};

// Each hook may be empty. The component's own hooks pass every call on to
// the handler it has at that moment, so one set while a run goes on takes
// effect at once.
struct ZipHooks {
    using ProgressHandler = std::function<void(ProgressKind kind, const std::string& fileName, std::int64_t value)>;

    ProgressHandler progress;
    std::function<void()> pump;
    std::function<void()> busyBegin;
    std::function<void()> busyEnd;
    // Shows a failure about archive to the user (or not, when unattended).
    std::function<void(const std::string& text, const std::filesystem::path& archive)> show;

    void report(ProgressKind kind, const std::string& fileName, std::int64_t value) const {
        if (progress) progress(kind, fileName, value);
        runPending();
    }
    void runPending() const {
        if (pump) pump();
    }
    void tell(const std::string& text, const std::filesystem::path& archive) const {
        if (show) show(text, archive);
    }
    // Records failure number with its text and shows it.
    void fail(ZipFailure& into, int number, const std::filesystem::path& archive,
              const std::string& additional = {}) const;
};

// One AddFiles.
struct AddJob {
    std::filesystem::path archive;
    std::string rootDir;
    std::vector<std::string> names;  // FSpecArgs
    int level = 9;                   // AddCompLevel
    bool dirNames = false;           // AddDirNames
    std::vector<std::string> storeSuffixes;
    std::optional<std::time_t> latestEntryTime;
    unsigned threads = 0;  // 0 takes the processor count
    std::uint64_t inMemoryLimit = 0;
    std::uint64_t pieceSize = 0;
    DeflateCache* cache = nullptr;
    const DeflateEngine* engine = nullptr;  // libdeflate as loaded, unless a test stands in another
};

// One ConvertToSfx, or the empty program of an ".exe" add (emptyForm).
struct ConversionJob {
    std::filesystem::path archive;
    bool emptyForm = false;
    SfxParameters sfx;
    // The stub search's stand-ins for the system folders.
    std::filesystem::path programFolder;
    std::filesystem::path dataFolder;
    HowToDelete howToDelete = HowToDelete::AllowUndo;
    TrashFunction trash;
};

struct ConversionResult {
    int result = 0;  // see sfx_result
    std::optional<std::string> stubPath;  // SFXPath: where the stub was last sought, when it was
    std::optional<std::filesystem::path> program;  // the archive's new name, on success
    ZipFailure failure;
};

// What one AddFiles did with the names it was given.
struct AddReport {
    bool ignored = false;    // another add was running
    bool failed = false;     // a numbered failure was raised
    std::vector<std::string> packed;   // archive entry names, in order
    std::vector<std::string> missing;  // names whose file does not exist
    std::vector<std::string> refused;  // names that lead out of RootDir
    std::vector<std::string> duplicates;  // names that give an entry already packed
    std::optional<std::time_t> newestTime;  // latest entry time packed, if any
    std::string failure;  // why the add failed, in the engine's words
};

// The two workers. failure.number stays as it was when the add raises no
// numbered failure; kEngineNotStarted means the names were not taken.
AddReport RunAdd(const AddJob& job, const ZipHooks& hooks, ZipFailure& failure);
ConversionResult RunConversion(const ConversionJob& job, const ZipHooks& hooks);

}  // namespace orbx
