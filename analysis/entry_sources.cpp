/*
 * Records why each package list entry is there and puts those reasons into words. Adding and
 * looking up both lower-case the entry before using it as a key, so its letter case does not
 * matter.
 */
#include "analysis/entry_sources.h"

#include "analysis/include_rules.h"
#include "common/text.h"

namespace orbx {

const char* SourceKindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::Map: return "map";
        case SourceKind::Sky: return "sky";
        case SourceKind::Texture: return "texture";
        case SourceKind::Sound: return "sound";
        case SourceKind::Include: return "include";
        case SourceKind::Rule: return "rule";
    }
    return "";
}

// The parentheses go with an empty detail, so a sky source without one reads "sky of dm1.bsp".
std::string DescribeSource(const EntrySource& source) {
    const std::string detail = source.detail.empty() ? std::string() : " (" + source.detail + ")";
    switch (source.kind) {
        case SourceKind::Map: return "map file " + source.map;
        case SourceKind::Sky: return "sky of " + source.map + detail;
        case SourceKind::Texture: return "texture of " + source.map + detail;
        case SourceKind::Sound: return "sound of " + source.map + detail;
        case SourceKind::Include: return "include entry " + source.detail;
        case SourceKind::Rule: return "rule " + source.detail + " for " + source.map;
    }
    return {};
}

void EntrySources::add(std::string_view entry, EntrySource source) {
    auto& list = byEntry_[ToLowerAscii(entry)];
    // Only the last source is compared: A, A is kept once, but A, B, A is kept as three.
    if (list.empty() || !(list.back() == source)) list.push_back(std::move(source));
}

const std::vector<EntrySource>& EntrySources::of(std::string_view entry) const {
    // One shared empty list lets a miss return a reference without inserting the entry.
    static const std::vector<EntrySource> kNone;
    const auto it = byEntry_.find(ToLowerAscii(entry));
    return it == byEntry_.end() ? kNone : it->second;
}

void AddIncludeSources(const std::vector<std::string>& includeList, const std::vector<std::string>& mapList,
                       EntrySources& sources) {
    for (const auto& entry : includeList) {
        if (!IsIncludeRule(entry)) {
            sources.add(entry, {SourceKind::Include, {}, entry});
            continue;
        }
        // The rule "/main/maps/<MAP>.txt" with map "dm1.bsp" files its source under
        // "/main/maps/dm1.txt", while the detail keeps the rule unexpanded.
        for (const auto& map : mapList) sources.add(ExpandIncludeRule(entry, BaseName(map)), {SourceKind::Rule, map, entry});
    }
}

}  // namespace orbx
