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
        return "A self-extracting text (caption, folder, command line or message) is 256 characters or longer.";
    case kStubNotFound:
        return "The self-extracting program ZipSFX.bin could not be found.";
    case kNotZipExtension:
        return "Only an archive whose name ends in .zip can be converted to a self-extracting program.";
    default:
        return "Zip component failure " + std::to_string(number) + ".";
    }
}

}  // namespace orbx
