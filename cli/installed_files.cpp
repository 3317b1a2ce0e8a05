/*
 * Turns the text of an install list into checked relative paths, and derives from those paths the
 * folders that hold them. One bad line rejects the whole list, so a caller gets either every path
 * or a reason. The folder walk relies on that check, since it expects "/" between names and no
 * leading slash.
 */
#include "cli/installed_files.h"

#include <algorithm>
#include <set>

namespace orbx::cli {

namespace {

// Needs a line that is not empty, as front() requires; the caller skips blank ones. Each refusal
// sets why, then returns nothing through the comma operator.
std::optional<std::string> CheckedPath(std::string line, std::string& why) {
    std::replace(line.begin(), line.end(), '\\', '/');
    if (line.front() == '/') return why = "it starts at a root", std::nullopt;
    if (line.find(':') != std::string::npos) return why = "it holds a colon", std::nullopt;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused.
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return why = "it holds a control character", std::nullopt;
    std::size_t begin = 0;
    // For "a/" the second round starts at the end of the line, finds an empty name and refuses it.
    for (;;) {
        const std::size_t end = std::min(line.find('/', begin), line.size());
        const std::string_view name(line.data() + begin, end - begin);
        if (name.empty() || name == "." || name == "..")
            return why = "it has an empty, \".\" or \"..\" name", std::nullopt;
        if (end == line.size()) break;
        begin = end + 1;
    }
    return line;
}

}  // namespace

std::optional<std::vector<std::string>> ParseInstalledFiles(std::string_view text, std::string& error) {
    std::vector<std::string> files;
    std::size_t number = 0;
    while (!text.empty()) {
        // Blank lines count too, so the number in an error matches what an editor shows.
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string line(text.substr(0, end));
        // A last line without a line feed has end equal to the size; the min keeps the prefix
        // within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string why;
        std::optional<std::string> path = CheckedPath(std::move(line), why);
        if (!path) {
            error = "line " + std::to_string(number) + " names no file in the folder: " + why;
            return std::nullopt;
        }
        files.push_back(std::move(*path));
    }
    if (files.empty()) {
        error = "it lists no file";
        return std::nullopt;
    }
    return files;
}

std::vector<std::string> FoldersOfInstalledFiles(const std::vector<std::string>& files) {
    std::set<std::string> folders;
    // "a/b/c.txt" adds "a/b", then "a". The test for slash > 0 keeps slash - 1 from wrapping round
    // to npos, which would restart the search at the end.
    for (const std::string& file : files)
        for (std::size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0;
             slash = file.rfind('/', slash - 1))
            folders.insert(file.substr(0, slash));
    std::vector<std::string> deepestFirst(folders.begin(), folders.end());
    // More slashes means deeper; folders of equal depth keep the set's alphabetical order.
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    return deepestFirst;
}

}  // namespace orbx::cli
