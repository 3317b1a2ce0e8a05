/*
 * Plans an archive from its entry names alone and turns each entry the plan refuses into a name, a
 * reason and a clash mark. The two text functions share one formatter and differ in order and in
 * how many names they spell out.
 */
#include "packaging/install_refusals.h"

#include <algorithm>

#include "zip/entry_plan.h"
#include "zip/decoded_name.h"
#include "zip/zip_reader.h"

namespace orbx {
namespace {

std::string Listed(const std::vector<RefusedName>& refused, std::size_t named) {
    if (refused.empty()) return {};
    std::string text = "will not install on Windows: ";
    for (std::size_t i = 0; i < refused.size() && i < named; ++i)
        text += (i > 0 ? "; " : "") + refused[i].name + " (" + refused[i].reason + ")";
    // With 5 refused and named = 2, two are spelled out and "; and 3 more" follows.
    if (refused.size() > named) text += "; and " + std::to_string(refused.size() - named) + " more";
    return text;
}

}  // namespace

std::vector<RefusedName> RefusedOnWindows(const std::vector<std::string>& entryNames) {
    // As the archive's reader sees them: our writer flags a name as UTF-8
    // exactly when it is valid UTF-8 beyond ASCII.
    std::vector<zip::ZipEntry> entries(entryNames.size());
    for (std::size_t i = 0; i < entryNames.size(); ++i) {
        entries[i].name = entryNames[i];
        entries[i].utf8 = zip::IsNonAsciiUtf8(entryNames[i]);
    }
    // plan[i] is read below as the verdict on entries[i], so the plan must keep the entries' order
    // and count.
    const std::vector<zip::PlannedEntry> plan = zip::PlanEntries(entries);
    std::vector<RefusedName> refused;
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].name.verdict == zip::NameVerdict::Refused)
            refused.push_back({zip::DisplayName(entries[i].name, entries[i].utf8), zip::RefusalText(entries, plan[i]),
                               plan[i].clash != zip::Clash::None});
    return refused;
}

std::string WillNotInstallText(const std::vector<RefusedName>& refused) { return Listed(refused, refused.size()); }

std::string WillNotInstallSummary(const std::vector<RefusedName>& refused, std::size_t named) {
    // A copy is reordered, so the caller's list stays as it is. The partition is stable: clashes
    // and the rest each keep the archive's order.
    std::vector<RefusedName> clashesFirst = refused;
    std::stable_partition(clashesFirst.begin(), clashesFirst.end(), [](const RefusedName& r) { return r.clash; });
    return Listed(clashesFirst, named);
}

}  // namespace orbx
