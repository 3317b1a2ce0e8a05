/*
 * Finds files whose names may differ in letter case from those on disk, and reads and writes whole
 * files. A lookup tries the path as written, then walks it name by name and lists a folder only
 * where a name is missing. FolderListings keeps those listings as long as it lives, so it does not
 * notice later changes to a listed folder; the free functions use a new one for each call. Writes
 * go through WriteReplacing, and the list functions put parsing or formatting on top of the
 * whole-file ones.
 */
#include "common/named_files.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

#include "common/file.h"
#include "platform/path_bytes.h"
#include "text.h"

#include <cerrno>
#include <cstdlib>

namespace orbx {

namespace fs = std::filesystem;

// Empty names are dropped, so "/maps//a\b" gives maps, a and b, or maps and "a\b" when the
// backslash is an ordinary character. A leading slash therefore cannot make the result absolute
// when it is joined to a base.
std::vector<std::string> SplitPathComponents(std::string_view relative, bool backslashIsSeparator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : relative) {
        if (c == '/' || (backslashIsSeparator && c == '\\')) {
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before it is used
            // again.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// The listing is made on the first question about a folder and kept even when the folder could not
// be read, so a missing folder is not tried again. The returned pointer stays good while this
// object lives, since entries are not removed and map nodes do not move.
const std::string* FolderListings::FindEntryIgnoringCase(const fs::path& folder, std::string_view name) {
    auto [it, added] = folders_.try_emplace(folder.native());
    auto& names = it->second;
    if (added) {
        std::error_code ec;
        fs::directory_iterator entries(folder, ec);
        for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
            std::string entry = FileNameBytes(entries->path());
            std::string key = ToLowerAscii(entry);
            names.try_emplace(std::move(key), std::move(entry));  // the first in directory order
        }
    }
    const auto found = names.find(ToLowerAscii(name));
    return found == names.end() ? nullptr : &found->second;
}

fs::path FolderListings::ResolveUnder(const fs::path& base, std::string_view relative, bool backslashIsSeparator) {
    fs::path current = base.empty() ? fs::path("/") : base;
    const auto parts = SplitPathComponents(relative, backslashIsSeparator);
    std::error_code ec;
    // Most names exist as written: one look at the whole path settles them.
    fs::path asWritten = current;
    for (const auto& part : parts) asWritten /= part;
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as
    // existing.
    if (fs::exists(fs::symlink_status(asWritten, ec))) return asWritten;
    bool lookingUp = true;
    for (const auto& part : parts) {
        fs::path exact = current / part;
        // Folder iteration leaves out "." and "..", so they are taken as written. After a name
        // without a match, lookingUp is false and the rest is joined without touching the disk.
        if (!lookingUp || fs::exists(fs::symlink_status(exact, ec)) || part == "." || part == "..") {
            current = std::move(exact);
            continue;
        }
        if (const std::string* found = FindEntryIgnoringCase(current, part)) {
            current /= *found;
        } else {
            current = std::move(exact);
            lookingUp = false;
        }
    }
    return current;
}

std::optional<fs::path> FolderListings::FindFileUnder(const fs::path& base, std::string_view relative,
                                                      bool backslashIsSeparator) {
    fs::path asWritten = base.empty() ? fs::path("/") : base;
    const auto parts = SplitPathComponents(relative, backslashIsSeparator);
    // A folder listed already answers for a name that it lacks in every
    // letter case, with no look at the disk: a scan of many missing maps
    // would otherwise ask three times for each.
    if (parts.size() == 1) {
        // Holds for a single name only, as a longer path ends in a folder other than base. A name
        // that is listed still goes through the checks below, since it may be a folder.
        const auto listed = folders_.find(asWritten.native());
        if (listed != folders_.end() && !listed->second.contains(ToLowerAscii(parts.front()))) return std::nullopt;
    }
    for (const auto& part : parts) asWritten /= part;
    if (IsRegularFile(asWritten)) return asWritten;
    fs::path found = ResolveUnder(base, relative, backslashIsSeparator);
    // An equal path has just failed the same test, so it is not looked at twice.
    if (found != asWritten && IsRegularFile(found)) return found;
    return std::nullopt;
}

fs::path ResolveUnder(const fs::path& base, std::string_view relative, bool backslashIsSeparator) {
    return FolderListings().ResolveUnder(base, relative, backslashIsSeparator);
}

std::optional<fs::path> FindFileUnder(const fs::path& base, std::string_view relative, bool backslashIsSeparator) {
    return FolderListings().FindFileUnder(base, relative, backslashIsSeparator);
}

std::optional<std::time_t> ModificationTime(const fs::path& path) {
    std::error_code ec;
    const auto changed = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    // floor rounds towards the past on both sides of 1970: half a second before it gives -1, where
    // a plain cast would give 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(changed));
    return static_cast<std::time_t>(seconds.time_since_epoch().count());
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    // Checked before opening, because opening a pipe could wait for a writer.
    if (!IsRegularFile(path)) return std::nullopt;
    File in = File::OpenForReading(path);
    if (!in.isOpen()) return std::nullopt;
    // Read straight into a string of the file's size: growing it as the
    // bytes come holds up to three times the file at once. A file that
    // grows meanwhile is read on to its end; one that shrank ends early.
    const auto size = in.size();
    std::string data;
    // With no size to be had, or one too large for a string, the loop below reads in pieces. A
    // size of 0 also ends up there, so a file that reports 0 but has content is read whole.
    if (size && *size <= data.max_size()) {
        try {
            data.resize(static_cast<std::size_t>(*size));
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        const auto read = in.read(std::as_writable_bytes(std::span(data)));
        if (!read) return std::nullopt;
        // read() stops short only at the end of the file, so the unfilled zero bytes are cut off
        // and no further read is needed.
        if (*read < data.size()) {
            data.resize(*read);
            return data;
        }
    }
    std::byte buffer[65536];
    for (;;) {
        const auto read = in.read(buffer);
        if (!read) return std::nullopt;
        if (*read == 0) return data;
        data.append(reinterpret_cast<const char*>(buffer), *read);
    }
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    const std::string_view parts[] = {bytes};
    return WriteReplacing(path, parts, AtALink::FollowOurs, true);
}

std::optional<std::vector<std::string>> ReadListFile(const fs::path& path) {
    auto text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    return ParseListText(*text);
}

bool WriteListFile(const fs::path& path, const std::vector<std::string>& entries) {
    return WriteFileAtomically(path, FormatListText(entries));
}

}  // namespace orbx
