#pragma once
// What the zip component's two operations take and give: AddFiles and
// ConvertToSfx each take one job, a plain value holding every input of
// that call, and the run's own connections (progress, pending events,
// messages, the deflate cache) that their caller hands over with it, and
// return everything the call did in its outcome.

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
#include "platform/trash.h"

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

// What one run reports to and works with besides its files, handed to it
// with its job. Each may be empty.
struct ZipRun {
    using ProgressHandler = std::function<void(ProgressKind kind, const std::string& fileName, std::int64_t value)>;

    // The progress events of an add.
    ProgressHandler progress;
    // Lets pending events run, after each progress report and each copied
    // chunk (the windows plug in QCoreApplication::processEvents).
    std::function<void()> pump;
    // Called around a conversion (the windows show the busy cursor).
    std::function<void()> busyBegin;
    std::function<void()> busyEnd;
    // Where the component shows its failures; none shows nothing.
    MessageSink* messages = nullptr;
    // Streams are taken from this cache when it holds them and added to it
    // when not; none packs without one. It must outlive the run.
    DeflateCache* cache = nullptr;

    void report(ProgressKind kind, const std::string& fileName, std::int64_t value) const {
        if (progress) progress(kind, fileName, value);
        runPending();
    }
    void runPending() const {
        if (pump) pump();
    }
    void tell(const std::string& text, const std::filesystem::path& archive) const {
        if (messages) messages->showMessage(MessageKind::Error, text, archive.string());
    }
    void warn(const std::string& text, const std::filesystem::path& archive) const {
        if (messages) messages->showMessage(MessageKind::Warning, text, archive.string());
    }
    // Records failure number with its text and shows it.
    void fail(ZipFailure& into, int number, const std::filesystem::path& archive,
              const std::string& additional = {}) const;
};

// How an add packs.
struct AddSettings {
    int level = 9;                   // AddCompLevel: 0 stores everything; 1 to 9 deflate levels
    bool dirNames = false;           // AddDirNames: keep the folder part of each name
    // AddStoreSuffixes: names ending in "." and one of these are stored
    // without compression.
    std::vector<std::string> storeSuffixes;
    // Entries take their files' modification times, none later than this.
    std::optional<std::time_t> latestEntryTime;
    unsigned threads = 0;  // parallel compression; 0 takes the processors the process may run on
    // Files up to this size are deflated ahead in memory by the threads;
    // bigger ones are deflated by the threads too, and reach the archive a
    // piece at a time as the pieces are made.
    std::uint64_t inMemoryLimit = std::uint64_t{128} << 20;
    // Files larger than this are deflated in pieces of this size, which
    // the threads share and the progress reports one by one.
    std::uint64_t pieceSize = std::uint64_t{4} << 20;
};

// How a conversion writes the program, finds the stub and deletes files.
struct ConversionSettings {
    SfxParameters sfx;
    HowToDelete howToDelete = HowToDelete::AllowUndo;
    // Where files go that a conversion deletes with undo allowed; when it
    // returns false, or none was given, the file is deleted for good.
    TrashFunction trash;
    // The stub search's stand-ins for the system folders: the program's
    // own folder and its installed data folder.
    std::filesystem::path programFolder;
    std::filesystem::path dataFolder;
};

// One AddFiles.
struct AddJob {
    std::filesystem::path archive;  // ZipFileName
    // The archive is a new file in a folder nobody else can enter (one that
    // Make Zip staged): it is written under its own name at once, with no
    // temporary file and rename. Otherwise an existing archive is added to,
    // and whatever stands in front of it kept.
    bool inPrivateFolder = false;
    // RootDir: the folder the names are relative to; empty when they are
    // paths in their own right.
    std::string rootDir;
    std::vector<std::string> names;  // FSpecArgs
    AddSettings settings;
    // For an archive whose name ends in ".exe" and that does not exist yet:
    // the empty self-extracting program is made with these first.
    ConversionSettings emptyProgram;
    const DeflateEngine* engine = nullptr;  // libdeflate as loaded, unless a test stands in another
    // Files packed in the same write after the names, only when the names
    // pack something: each at the archive's top level, none later than the
    // newest of the names' entries. One whose entry the names packed already
    // takes that entry's place and name, as a second add would.
    std::vector<std::string> companions;
};

// One ConvertToSfx, or the empty program of an ".exe" add (emptyForm).
struct ConversionJob {
    std::filesystem::path archive;
    bool emptyForm = false;
    ConversionSettings settings;
};

struct ConversionResult {
    int result = 0;  // see sfx_result
    std::optional<std::string> stubPath;  // SFXPath: where the stub was last sought, when it was
    std::optional<std::filesystem::path> program;  // the archive's new name, on success
    ZipFailure failure;  // the last numbered failure the conversion raised
};

// What became of the names an add was given.
struct NamesReport {
    std::vector<std::string> packed;   // archive entry names, in order
    std::vector<std::string> missing;  // names whose file does not exist
    std::vector<std::string> refused;  // names that lead out of RootDir
    std::vector<std::string> duplicates;  // names that give an entry already packed
};

// What one AddFiles did with the names it was given.
struct AddReport : NamesReport {
    bool ignored = false;    // another add was running
    bool failed = false;     // a numbered failure was raised
    std::string failure;  // why the add failed, in the engine's words
    // The numbered failure it raised, if any; kEngineNotStarted: the engine
    // never ran, so none of the names was taken.
    ZipFailure numbered;
    // SFXPath after the empty program of an ".exe" add, when one was sought.
    std::optional<std::string> stubPath;
    // AddJob::companions, which share the names' write and its failure. One
    // that took the place of a names' entry is packed under that entry's
    // name, listed with the names' alone.
    NamesReport companions;
};

}  // namespace orbx
