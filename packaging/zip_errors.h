#pragma once
// The zip component's failure numbers. A failure is shown with the text of
// its number, followed by any additional text the failure carries.

#include <string>

namespace orbx {

namespace zip_failure {
inline constexpr int kEngineFailed = 10101;        // the engine stopped while adding
inline constexpr int kArchiveMissing = 10102;      // nothing to convert
inline constexpr int kNoHeaderMemory = 10103;      // the header could not be reserved
inline constexpr int kDataAfterEnd = 10204;        // bytes follow the end record
inline constexpr int kEmptySfxFailed = 10304;      // the empty program for an .exe add
inline constexpr int kEngineNotStarted = 10604;    // the archive could not be opened for adding
inline constexpr int kSfxTextTooLong = 10801;      // a header text of 256 bytes or more
inline constexpr int kStubNotFound = 10802;        // no ZipSFX.bin anywhere
inline constexpr int kNotZipExtension = 10803;     // only ".zip" archives are converted
}  // namespace zip_failure

// The text shown for a failure number (without its additional text).
std::string ZipFailureText(int number);

}  // namespace orbx

namespace orbx {

// True for the numbered failures that end a conversion with result -9.
bool EndsConversion(int failureNumber);

// A sentence on a ConvertToSfx result that the component does not show
// itself (the negative results); empty for 0 and for a -9 whose numbered
// failure was already shown. lastErrorNumber is the component's after that
// conversion.
std::string SfxResultText(int result, int lastErrorNumber);

// Whether the converter tells its own reason for this result when it knows
// one (naming the file and the system's words); the result's general
// sentence then adds nothing.
bool ToldWhy(int sfxResult);

}  // namespace orbx
