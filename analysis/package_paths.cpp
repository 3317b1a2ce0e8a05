/*
 * Turns a package list entry into a path under the install directory and tests whether a file is
 * there. A plain name goes straight to a regular-file check. For a name with wildcards, the folder
 * part is listed, its names are filtered by the matcher, and the smallest matching path decides
 * the answer.
 */
#include "analysis/package_paths.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "common/text.h"

namespace orbx {

std::filesystem::path PackageEntryPath(std::string_view installDir, std::string_view entry) {
    return ResolveUnder(std::string(installDir), entry, true);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matcher with one backtrack point for the last "*".
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The last star takes in one more character and the pattern resumes just after it:
            // "*ab" against "aab" fails at the second "a", restarts at n = 1 and matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool PackageEntryExists(std::string_view installDir, std::string_view entry) {
    const std::size_t cut = entry.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? entry : entry.substr(cut + 1);
    if (name.find_first_of("*?") == std::string_view::npos) return IsRegularFile(PackageEntryPath(installDir, entry));

    const auto folder = PackageEntryPath(installDir, cut == std::string_view::npos ? "" : entry.substr(0, cut));
    std::vector<std::filesystem::path> matches;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (WildcardMatch(name, it->path().filename().string())) matches.push_back(it->path());
    if (matches.empty()) return false;
    // Directory order is unspecified, so the smallest path is picked; if that is a folder, the
    // answer is false even when a later match is a file.
    return IsRegularFile(*std::min_element(matches.begin(), matches.end()));
}

}  // namespace orbx
