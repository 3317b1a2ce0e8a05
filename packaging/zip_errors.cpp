/*
 * Turns failure numbers and conversion results into sentences for the user, and sorts them by what
 * they mean for a conversion. The two number ranges are separate: positive failure numbers go to
 * ZipFailureText, while zero and negative results go to SfxResultText. The latter asks
 * EndsConversion whether a -9 already has a numbered failure behind it, so the same trouble is not
 * explained twice.
 */
#include "packaging/zip_errors.h"

namespace orbx {

std::string ZipFailureText(int number) {
    using namespace zip_failure;
    switch (number) {
    case kEngineFailed:
        return "The zip engine stopped with an error while adding files; the archive was left as it was.";
    case kArchiveMissing:
        return "The archive to convert does not exist.";
    case kNoHeaderMemory:
        return "There is not enough memory for the self-extracting header.";
    case kDataAfterEnd:
        return "The archive has data after its end record; that data is not copied.";
    case kEmptySfxFailed:
        return "The empty self-extracting program could not be created, so no files were added.";
    case kEngineNotStarted:
        return "The zip engine could not be started on this archive; no files were added.";
    case kSfxTextTooLong:
        return "A self-extracting text (caption, folder, command line or message) is longer than 255 bytes.";
    case kStubNotFound:
        return "The self-extracting program ZipSFX.bin could not be found.";
    case kNotZipExtension:
        return "Only an archive whose name ends in .zip can be converted to a self-extracting program.";
    default:
        // A number without a sentence of its own still gives readable text, for example "Zip
        // component failure 7."
        return "Zip component failure " + std::to_string(number) + ".";
    }
}

bool EndsConversion(int number) {
    using namespace zip_failure;
    // A new failure number that stops a conversion must be added here, or SfxResultText will blame
    // the program's length for it. The number for data after the end record stays out because it
    // is only a warning.
    return number == kArchiveMissing || number == kNoHeaderMemory || number == kSfxTextTooLong ||
           number == kStubNotFound || number == kNotZipExtension;
}

bool ToldWhy(int sfxResult) { return sfxResult == -1 || sfxResult == -2 || sfxResult == -3; }

// With -9, number 10802 (stub not found) gives an empty string, while 10204 or 0 gives the
// sentence about the length. ZipComponent::addFiles falls back to the failure's own text when it
// gets the empty string.
std::string SfxResultText(int result, int lastErrorNumber) {
    // These literals match the constants in sfx_result, which this code does not use, so both
    // places must change together.
    switch (result) {
    case 0:
        return {};
    case -1:
        return "The self-extracting program could not be created.";
    case -2:
        return "Writing the self-extracting program failed, or the archive's directory is damaged.";
    case -3:
        return "The stub or the archive could not be read, or the archive has no end record.";
    case -10:
        return "The stub is not a program holding a 744-byte image of icon 1.";
    case -11:
        return "The icon could not be put into the self-extracting program.";
    case -12:
        return "The icon is not a single 32 x 32 image of 16 colours (766 bytes in icon-file form).";
    case -9:
        // Shown already when a numbered failure ended the conversion; any
        // other number (data after the end) was only a warning on the way.
        return EndsConversion(lastErrorNumber) ? std::string() : "The self-extracting program's length came out wrong.";
    default:
        return "The conversion failed.";
    }
}

}  // namespace orbx
