#pragma once
// The zip component: AddFiles packs a list of files into a zip archive
// through libzip, raising progress events as it goes, and ConvertToSfx
// turns a finished archive into a self-extracting program. Each takes one
// job (zip_jobs.h) and returns what it did; neither keeps anything for the
// next call. What must outlast a call, the settings its owner gives it
// once and the stub path a conversion found, is the owner's ZipPreferences.

#include <optional>
#include <string>
#include <string_view>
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

// What the zip component keeps for the life of its owner (the main window,
// one orbx command): the settings the owner gives it once, from which each
// call's job starts, and the self-extracting parameters as the last
// conversion left them, SFXPath among them.
struct ZipPreferences {
    // Compression level 9, the default store-only suffixes, the stub sought
    // beside the running program, the form's self-extracting parameters.
    ZipPreferences();

    // OnProgress: the progress events of every add, read at each event.
    ZipRun::ProgressHandler onProgress;
    AddSettings add;
    ConversionSettings conversion;
};

// A later conversion begins its search for the stub where the last one
// found or sought it.
void KeepStubPath(ZipPreferences& zip, const std::optional<std::string>& stubPath);

// Packs every name of the job into its archive, creating it when it does
// not exist (for an ".exe" name, as an empty self-extracting program
// first), and the companions after them in the same write (see AddJob).
// Entries are read relative to the job's RootDir. An add asked for while
// another runs on the same thread (from that one's progress events or the
// events they let run) packs and reports nothing.
AddReport AddFiles(const AddJob& job, const ZipRun& run);

// The result's number is 0 on success, otherwise the failure code (see
// sfx_result); on success it names the program, which has taken the
// archive's place.
ConversionResult ConvertToSfx(const ConversionJob& job, const ZipRun& run);

// The default store-only suffixes, in the order they are handed over.
const std::vector<std::string>& DefaultStoreSuffixes();

// RootDir as the component keeps it: with a trailing separator, unless
// empty or already ending in one.
std::string RootDirWithSeparator(std::string folder);

// The archive entry name of a package entry: "/" between folders, no
// leading "/", "." dropped, ".." taking back one folder; a backslash counts
// as a separator. Nothing when the name climbs above its root, names a
// drive ("C:") or is empty.
std::optional<std::string> ArchiveEntryName(std::string_view relative);

}  // namespace orbx
