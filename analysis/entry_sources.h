#pragma once
// Why each package list entry is there: the maps and include list entries
// that called for it, and where in each map.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbx {

enum class SourceKind { Map, Sky, Texture, Sound, Include, Rule };

struct EntrySource {
    SourceKind kind;
    std::string map;     // the map list entry; empty for an include entry
    std::string detail;  // the sky's name, the place in the map, the include entry or rule

    bool operator==(const EntrySource&) const = default;
};

// "map", "sky", "texture", "sound", "include", "rule"
const char* SourceKindName(SourceKind kind);

// The source in words: "map file dm1.bsp", "sky of dm1.bsp (night)",
// "texture of dm1.bsp (texture information record 3)", "sound of dm1.map
// (line 12)", "include entry /main/x.txt", "rule /main/maps/<MAP>.txt for
// dm1.bsp".
std::string DescribeSource(const EntrySource& source);

// The sources of the entries of one package list; entries are matched
// ignoring letter case, as the list matches them.
class EntrySources {
public:
    // A source equal to the entry's last one is not added again.
    void add(std::string_view entry, EntrySource source);
    // The entry's sources in the order they were found; empty when none.
    const std::vector<EntrySource>& of(std::string_view entry) const;
    void clear() { byEntry_.clear(); }

private:
    std::unordered_map<std::string, std::vector<EntrySource>> byEntry_;
};

// Adds the sources that the include list gives: each plain entry is the
// source of itself, each rule of its expansion for every map of mapList.
void AddIncludeSources(const std::vector<std::string>& includeList, const std::vector<std::string>& mapList,
                       EntrySources& sources);

}  // namespace orbx
