#pragma once
// Opening an archive file for libzip so that whatever stands in front of
// its first entry (a self-extracting program's stub and header) survives
// an add. libzip writes a new archive from offset 0 and would drop those
// bytes; this source copies them into the new file first, so the offsets
// libzip records count from the start of the whole file.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <zip.h>

namespace orbx {

// The length of the bytes in front of the archive proper: the lowest
// local-header offset its directory gives, or the directory's offset when
// it has no entries. Nothing when the file is no readable archive.
std::optional<std::uint64_t> ArchivePrefixLength(const std::filesystem::path& path);

// Opens path for adding: a new or prefix-free file through libzip's own
// file access, a file with a prefix through a source that keeps it. On
// failure returns nullptr and fills error.
zip_t* OpenArchiveForAdding(const std::filesystem::path& path, zip_error_t* error);

// The same for an archive in a folder nobody else can enter: one that does
// not exist yet is written under its own name at once, with no temporary
// file and rename, so it is written only once.
zip_t* OpenNewArchiveInPrivateFolder(const std::filesystem::path& path, zip_error_t* error);

}  // namespace orbx
