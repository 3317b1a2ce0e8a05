#pragma once
// File access shared by the readers and writers: case-insensitive lookup on
// file systems that distinguish case, whole-file reads, and writes that go
// through a temporary file so a failure never leaves half a file.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbx {

// Joins `relative` to `base` and returns the path as it exists on disk. Each
// component that does not exist as written is matched ignoring letter case
// against the entries of its folder; when nothing matches, the rest is joined
// as written. With backslashIsSeparator, "\" splits folders as "/" does.
// An empty base stands for the root folder.
std::filesystem::path ResolveUnder(const std::filesystem::path& base, std::string_view relative, bool backslashIsSeparator = true);

// The non-empty names of a relative path split at "/" (and at "\" with
// backslashIsSeparator).
std::vector<std::string> SplitPathComponents(std::string_view relative, bool backslashIsSeparator = true);

// The same lookups, listing each folder at most once: looking up many names
// that do not exist as written in one folder would otherwise list it again
// for each. Make one per task, so it sees the disk as it is then.
class FolderListings {
public:
    std::filesystem::path ResolveUnder(const std::filesystem::path& base, std::string_view relative, bool backslashIsSeparator = true);
    std::optional<std::filesystem::path> FindFileUnder(const std::filesystem::path& base, std::string_view relative,
                                          bool backslashIsSeparator = true);
    // The name of the entry of folder that equals name ignoring case (the
    // first in directory order), or null.
    const std::string* FindEntryIgnoringCase(const std::filesystem::path& folder, std::string_view name);

private:
    // folder -> lower-cased name -> name
    std::unordered_map<std::filesystem::path::string_type, std::unordered_map<std::string, std::string>> folders_;
};

// The regular file (not a folder) that ResolveUnder finds, or nothing.
std::optional<std::filesystem::path> FindFileUnder(const std::filesystem::path& base, std::string_view relative,
                                      bool backslashIsSeparator = true);

// The file's last change in seconds since 1970, or nothing when it cannot be
// read.
std::optional<std::time_t> ModificationTime(const std::filesystem::path& path);

// True when a regular file (not a folder) is at path.
bool IsRegularFile(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes bytes to a new file of a unique name beside path, then renames it
// over path (see WriteReplacing). A symbolic link at path that the user made
// leads to the file replaced; anyone else's link is replaced itself. The
// file keeps its permissions. Returns false, leaving the old file untouched,
// when any step fails or the user may not write the file (one without any
// write permission counts as read-only for everyone).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A map list or include list file's entries (see ParseListText), or nothing
// when the file cannot be opened or read.
std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& path);

// Writes entries as a list file (see FormatListText) through a temporary
// file; false when it cannot be written, leaving any old file as it was.
bool WriteListFile(const std::filesystem::path& path, const std::vector<std::string>& entries);

}  // namespace orbx
