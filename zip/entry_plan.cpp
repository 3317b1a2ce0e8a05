#include "zip/entry_plan.h"

#include <cstdint>
#include <string_view>

#include "zip/decoded_name.h"

namespace orbx::zip {
namespace {

constexpr std::uint32_t kEmpty = UINT32_MAX;     // no node
constexpr std::uint32_t kRoot = UINT32_MAX - 1;  // the chosen folder
// UTF-16 units in one file or folder name on Windows' file systems.
constexpr std::size_t kLongestName = 255;

// The names written so far as a tree: one node per file or folder, found by
// its parent and its folded name. Each name is looked at once, so an
// archive of many deep names costs no more than its names' length.
class NameTree {
public:
    struct Node {
        std::uint32_t parent;
        std::wstring name;  // folded
        bool folder;
        std::size_t first;  // the entry that made or first needed it
    };

    std::uint32_t find(std::uint32_t parent, const std::wstring& name) const {
        if (slots_.empty()) return kEmpty;
        for (std::size_t at = Hash(parent, name) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t node = slots_[at];
            if (node == kEmpty) return kEmpty;
            if (nodes_[node].parent == parent && nodes_[node].name == name) return node;
        }
    }

    std::uint32_t add(std::uint32_t parent, std::wstring name, bool folder, std::size_t first) {
        if (2 * (nodes_.size() + 1) > slots_.size()) grow();
        const std::uint32_t node = static_cast<std::uint32_t>(nodes_.size());
        std::size_t at = Hash(parent, name) & (slots_.size() - 1);
        while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = node;
        nodes_.push_back({parent, std::move(name), folder, first});
        return node;
    }

    const Node& operator[](std::uint32_t node) const { return nodes_[node]; }

private:
    static std::size_t Hash(std::uint32_t parent, const std::wstring& name) {
        std::uint32_t h = 2166136261u ^ parent;
        for (wchar_t unit : name) h = (h ^ static_cast<std::uint32_t>(unit)) * 16777619u;
        return h;
    }

    void grow() {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), kEmpty);
        for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
            std::size_t at = Hash(nodes_[node].parent, nodes_[node].name) & (slots_.size() - 1);
            while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = node;
        }
    }

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> slots_;
};

// The UTF-16 units of a decoded name: a character outside the BMP is one
// wchar_t where wchar_t has 32 bits, and two units on Windows.
std::size_t Utf16Units(std::wstring_view text) {
    std::size_t units = 0;
    for (wchar_t unit : text) units += (static_cast<std::uint32_t>(unit) >> 16) != 0 ? 2 : 1;
    return units;
}

// The checked path's names, decoded and in upper case.
std::vector<std::wstring> FoldedParts(const std::string& relative, bool utf8) {
    std::vector<std::wstring> parts(1);
    for (wchar_t unit : DecodeEntryName(relative, utf8)) {
        if (unit == L'\\')
            parts.emplace_back();
        else
            parts.back() += UpcaseUnit(unit);
    }
    return parts;
}

// Why the path cannot be written below the folder; nothing when it can.
const char* LengthRefusal(const std::vector<std::wstring>& parts, std::size_t folderUnits) {
    std::size_t units = folderUnits + kWritingRoom + parts.size();  // a separator before each name
    for (const auto& part : parts) {
        const std::size_t length = Utf16Units(part);
        if (length > kLongestName) return "a name in the path is longer than 255 characters";
        units += length;
    }
    return units > kLongestPath ? kPathTooLong : nullptr;
}

}  // namespace

std::vector<PlannedEntry> PlanEntries(const std::vector<ZipEntry>& entries, std::size_t folderUnits) {
    std::vector<PlannedEntry> plan(entries.size());
    NameTree tree;
    std::vector<std::uint32_t> path;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PlannedEntry& planned = plan[i];
        planned.name = CheckEntryName(entries[i].name);
        if (planned.name.verdict == NameVerdict::Refused || planned.name.relative.empty()) continue;

        const bool folder = planned.name.verdict == NameVerdict::Directory;
        // Other readers write a file of that name (a file "dir\" on Linux);
        // the stub would make a folder and drop the data.
        if (folder && entries[i].size != 0) {
            planned.name = {NameVerdict::Refused, {}, "the name is a folder's, yet the entry holds data"};
            continue;
        }
        std::vector<std::wstring> parts = FoldedParts(planned.name.relative, entries[i].utf8);
        if (const char* refusal = LengthRefusal(parts, folderUnits)) {
            planned.name = {NameVerdict::Refused, {}, refusal};
            continue;
        }
        path.clear();
        std::uint32_t parent = kRoot;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            parent = tree.find(parent, parts[k]);
            if (parent == kEmpty) break;
            path.push_back(parent);
            const NameTree::Node& node = tree[parent];
            const bool last = k + 1 == parts.size();
            if (!node.folder) {
                planned.clash = last && !folder ? Clash::SameFile : Clash::FileInTheWay;
            } else if (last && !folder) {
                planned.clash = Clash::FolderTaken;
            } else {
                continue;
            }
            planned.earlier = node.first;
            break;
        }
        if (planned.clash != Clash::None) {
            static constexpr const char* kReasons[] = {
                "", "it names the same file as the earlier", "it names the folder made for the earlier",
                "a folder on its path is the earlier file"};
            planned.name.verdict = NameVerdict::Refused;
            planned.name.reason = kReasons[static_cast<int>(planned.clash)];
            planned.name.relative.clear();
            continue;
        }
        // What is not in the tree yet: the rest of the path, its last name a
        // file unless the entry is a folder.
        parent = path.empty() ? kRoot : path.back();
        for (std::size_t k = path.size(); k < parts.size(); ++k)
            parent = tree.add(parent, std::move(parts[k]), folder || k + 1 < parts.size(), i);
    }
    return plan;
}

std::string RefusalText(const std::vector<ZipEntry>& entries, const PlannedEntry& planned) {
    if (planned.clash == Clash::None) return planned.name.reason;
    const ZipEntry& earlier = entries[planned.earlier];
    return planned.name.reason + (" \"" + DisplayName(earlier.name, earlier.utf8) + "\"");
}

}  // namespace orbx::zip
