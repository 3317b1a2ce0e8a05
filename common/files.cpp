/*
 * Looks files up under a base folder with letter case forgiven, and reads and writes whole files.
 * A lookup tries the path as written and, failing that, walks it one component at a time, listing
 * a folder where a name is missing. Writes fill a neighbouring file and rename it over the target;
 * the list-file functions put parsing and formatting on top of the whole-file read and write.
 * Nothing is kept between calls, so a repeated lookup lists its folders again.
 */
#include "files.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orbx {

namespace {

// The entry of folder whose name equals name ignoring case, if any.
std::optional<std::string> FindEntryIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (EqualsIgnoreCase(candidate, name)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> SplitPathComponents(std::string_view relative, bool backslashIsSeparator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : relative) {
        if (c == '/' || (backslashIsSeparator && c == '\\')) {
            // Empty names are dropped: "/maps//a.bsp" gives "maps" and "a.bsp". A leading slash
            // thus never reaches the join, where an absolute path would replace the base.
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

fs::path ResolveUnder(const fs::path& base, std::string_view relative, bool backslashIsSeparator) {
    fs::path current = base.empty() ? fs::path("/") : base;
    const auto parts = SplitPathComponents(relative, backslashIsSeparator);
    std::error_code ec;
    // Most names exist as written: one look at the whole path settles them.
    fs::path asWritten = current;
    for (const auto& part : parts) asWritten /= part;
    if (fs::exists(fs::symlink_status(asWritten, ec))) return asWritten;
    bool lookingUp = true;
    for (const auto& part : parts) {
        fs::path exact = current / part;
        // "." and ".." pass as they are, since a directory listing leaves them out.
        if (!lookingUp || fs::exists(fs::symlink_status(exact, ec)) || part == "." || part == "..") {
            current = std::move(exact);
            continue;
        }
        if (auto found = FindEntryIgnoringCase(current, part)) {
            current /= *found;
        } else {
            current = std::move(exact);
            // The folder just joined does not exist, so nothing below it can be listed; the
            // remaining names are joined as written.
            lookingUp = false;
        }
    }
    return current;
}

std::optional<fs::path> FindFileUnder(const fs::path& base, std::string_view relative, bool backslashIsSeparator) {
    fs::path asWritten = base.empty() ? fs::path("/") : base;
    for (const auto& part : SplitPathComponents(relative, backslashIsSeparator)) asWritten /= part;
    if (IsRegularFile(asWritten)) return asWritten;
    fs::path found = ResolveUnder(base, relative, backslashIsSeparator);
    // An unchanged path has already failed the test above, so only a different one is worth a
    // second look.
    if (found != asWritten && IsRegularFile(found)) return found;
    return std::nullopt;
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    if (!IsRegularFile(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    // The last block usually comes up short, which makes read() report failure, so gcount()
    // decides whether bytes arrived. A file of 70000 bytes comes as 65536 and then 4464.
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) data.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end also sets the fail bit; only bad() tells a real read error from it.
    if (in.bad()) return std::nullopt;
    return data;
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    fs::path temp = path;
    // The suffix goes on the full path, so both names lie in one folder and the rename need not
    // cross file systems.
    temp += ".orbx-tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
#ifndef _WIN32
    // Make the data durable before the rename replaces the old file.
    if (int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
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
