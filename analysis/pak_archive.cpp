/*
 * Reads the list of file names out of a PACK archive, either from any byte source or from a path.
 * The header is checked first, then the directory's place and size, then each entry in turn, and
 * the first failed check ends the reading with a reason. A refusal carries no names, even when
 * earlier entries were good, so callers tell success by the empty error string.
 */
#include "analysis/pak_archive.h"

#include <cstring>
#include <system_error>

#include "common/byte_reader.h"
#include "common/file.h"

namespace orbx {

namespace {

// Offsets and lengths are signed 32-bit fields in the format.
constexpr std::uint32_t kLargestField = 0x7FFFFFFF;

PakDirectory Refused(std::string why) {
    PakDirectory directory;
    directory.error = std::move(why);
    return directory;
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

}  // namespace

PakDirectory ReadPakDirectory(ByteSource& source) {
    const std::uint64_t fileSize = source.size();
    if (fileSize == 0) return Refused("the file is empty");
    std::byte header[kPakHeaderSize];
    if (fileSize < kPakHeaderSize || !source.CopyOut(0, header))
        return Refused("the file is too short for an archive header (" + Number(fileSize) + " bytes)");
    ByteReader head(header, sizeof header);
    if (head.text(4) != "PACK") return Refused("it is not a PACK archive");
    const std::uint32_t dirOffset = head.u32();
    const std::uint32_t dirLength = head.u32();
    // The fields are read as unsigned, so a negative number shows up as a value above 0x7FFFFFFF.
    if (dirOffset > kLargestField || dirLength > kLargestField)
        return Refused("the directory's offset or length is negative");
    // A length of 128 means two entries; 130 leaves 2 bytes over and is refused.
    if (dirLength % kPakEntrySize != 0)
        return Refused("the directory's length (" + Number(dirLength) + ") is not a whole number of entries");
    if (std::uint64_t{dirOffset} + dirLength > fileSize)
        return Refused("the directory (" + Number(dirLength) + " bytes at " + Number(dirOffset) +
                       ") runs past the end of the file (" + Number(fileSize) + " bytes)");

    // The length lies within the file, so the buffer is never larger than
    // the archive itself.
    std::vector<std::byte> bytes(dirLength);
    if (!source.CopyOut(dirOffset, bytes)) return Refused("its directory cannot be read");
    ByteReader reader(bytes);
    PakDirectory directory;
    const std::size_t count = dirLength / kPakEntrySize;
    directory.names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // These three reads must keep this order and add up to one entry (56 + 4 + 4 = 64), or
        // every later entry would be read out of step.
        const std::string_view field = reader.text(kPakNameSize);
        const std::uint32_t offset = reader.u32();
        const std::uint32_t length = reader.u32();
        if (!reader.ok()) return Refused("its directory cannot be read");
        // The name ends at its first zero byte and whatever follows in the field is ignored. An
        // entry that starts with a zero byte adds an empty name.
        const std::size_t nameLength = field.find('\0');
        if (nameLength == std::string_view::npos)
            return Refused("entry " + Number(i + 1) + " has a name with no zero byte at its end");
        if (offset > kLargestField || length > kLargestField)
            return Refused("entry " + Number(i + 1) + " has a negative offset or length");
        if (std::uint64_t{offset} + length > fileSize)
            return Refused("entry " + Number(i + 1) + " (" + Number(length) + " bytes at " + Number(offset) +
                           ") runs past the end of the file (" + Number(fileSize) + " bytes)");
        directory.names.emplace_back(field.substr(0, nameLength));
    }
    return directory;
}

PakDirectory ReadPakFile(const std::filesystem::path& path) {
    // With an error code the test does not throw for a path that cannot be examined; it gives
    // false, and the path is refused as not regular.
    std::error_code ec;
    // A pipe put where an archive belongs would hold the open forever.
    if (!std::filesystem::is_regular_file(path, ec)) return Refused("it is not a regular file");
    FileSource source(path);
    if (!source.isOpen()) return Refused(std::strerror(source.error()));
    PakDirectory directory = ReadPakDirectory(source);
    // A failed close discards names that seemed to read well, but never replaces a more exact
    // reason found earlier.
    if (!source.close() && directory.error.empty()) return Refused("it cannot be read to its end");
    return directory;
}

}  // namespace orbx
