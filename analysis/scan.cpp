/*
 * Rebuilds the package list from the map list. For each map, ScanMaps finds the file, adds the
 * map's own entries, lets a reader fill the resource set and turns that set into entries, leaving
 * out stock resources and kinds switched off. Missing maps are only noted inside the loop; they
 * are reported and taken out of the map list together afterwards, and the include entries come
 * last. The package list drops duplicates itself, so the steps add without asking first. One
 * resource set is cleared and refilled for each file read.
 */
#include "analysis/scan.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "analysis/include_rules.h"
#include "analysis/map_readers.h"
#include "common/named_files.h"
#include "common/text.h"
#include "platform/path_bytes.h"

namespace orbx {

namespace {

// Endings joined straight to the sky's name: "dune" gives "/main/env/dunebk.tga" and five more.
constexpr const char* kSkyFaces[] = {"bk.tga", "dn.tga", "ft.tga", "lf.tga", "rt.tga", "up.tga"};

// Passes messages on and remembers whether a reader reported a failure.
class FailureWatch final : public MessageSink {
public:
    explicit FailureWatch(MessageSink& inner) : inner_(inner) {}
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override {
        // Never set back to false, so one failing map marks the whole scan. Other kinds of message
        // pass through without counting.
        if (kind == MessageKind::Error) failed = true;
        inner_.showMessage(kind, text, concerning);
    }
    bool failed = false;

private:
    MessageSink& inner_;
};

// Keeps the dot and takes the last one: "dm1.v2.bsp" gives ".bsp". A name without a dot gives an
// empty view, which matches neither reader.
std::string_view Extension(std::string_view entry) {
    const auto dot = entry.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : entry.substr(dot);
}

void AddMapEntries(const std::string& entry, const ScanSwitches& on, PackageList& packageList,
                   EntrySources* sources) {
    const std::string base = BaseName(entry);
    // The switches decide, not the entry's own extension: with both on, base name "dm1" adds
    // "/main/maps/dm1.bsp" and "/main/maps/dm1.map", and neither is looked for on disk here.
    for (const auto& [wanted, extension] : {std::pair{on.bsp, ".bsp"}, std::pair{on.map, ".map"}}) {
        if (!wanted) continue;
        packageList.add("/main/maps/", base, extension);
        if (sources) sources->add("/main/maps/" + base + extension, {SourceKind::Map, entry, {}});
    }
}

void ReadMapResources(const std::string& entry, const std::filesystem::path& mapPath, const ScanInput& input,
                      PackageList& packageList, MapResourceSet& resources, MessageSink& messages,
                      EntrySources* sources) {
    const ScanSwitches& on = input.switches;
    // ReadMapSource returns without touching the set when the file cannot be read, and an entry
    // with another extension gets no reader. Without this clear, the previous map's resources
    // would be credited to this one.
    resources.clear();
    const std::string_view extension = Extension(entry);
    if (EqualsIgnoreCase(extension, ".bsp"))
        ReadCompiledMap(mapPath, resources, messages);
    else if (EqualsIgnoreCase(extension, ".map"))
        ReadMapSource(mapPath, resources, messages);

    // Runs after a failed read too, so whatever a reader kept still counts.
    AddResourceEntries(resources, *input.stock, on, packageList, sources, entry);
}

}  // namespace

void AddResourceEntries(const MapResourceSet& resources, const StockLists& stock, const ScanSwitches& on,
                        PackageList& packageList, EntrySources* sources, std::string_view map) {
    const ResourcePlaces& places = resources.places;
    auto add = [&](std::string_view folder, const std::string& name, std::string_view suffix, SourceKind kind,
                   const std::string& detail) {
        // The result of add is not looked at: a source is passed on even when the entry was listed
        // already, since several maps can call for the same file.
        packageList.add(folder, name, suffix);
        if (sources) sources->add(std::string(folder) + name + std::string(suffix), {kind, std::string(map), detail});
    };
    if (!resources.sky.empty() && !stock.isStockSky(resources.sky) && on.sky)
        for (const char* face : kSkyFaces) add("/main/env/", resources.sky, face, SourceKind::Sky, resources.sky);
    // Texture entries differ from each other ignoring case, and so do the
    // paths made from them: the order they go in cannot change the list.
    if (on.textures)
        resources.textures.forEachInAnyOrder([&](const std::string& texture) {
            if (!stock.isStockTexture(texture))
                add("/main/textures/", texture, {}, SourceKind::Texture,
                    sources ? places.placeOf(places.textures, texture) : std::string());
        });
    // Unlike textures, two sounds can become one file: "door" and "DOOR.wav" differ in the list
    // but both name door.wav. The package list keeps the first spelling, so walking in sorted
    // order keeps the result independent of the order the sounds were found in.
    for (const auto& sound : resources.sounds) {
        const std::string file = SoundFileName(sound);
        if (!stock.isStockSound(file) && on.sounds)
            add("/main/sound/", file, {}, SourceKind::Sound, sources ? places.placeOf(places.sounds, sound) : "");
    }
}

namespace {

// Removes the entries at the given ascending positions in one pass: one
// erase at a time moves the rest of the list for every missing map.
void RemovePositions(std::vector<std::string>& list, const std::vector<std::size_t>& positions) {
    // With five items and positions 1 and 3, items 0, 2 and 4 end up at 0, 1 and 2 and the list
    // shrinks to 3. Positions out of order would be passed over and their items kept.
    std::size_t next = 0, kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
}

}  // namespace

std::string SoundFileName(const std::string& sound) {
    // The ending is looked for anywhere in the name, in any letter case: "beep" becomes
    // "beep.wav", while "beep.WAV" stays as it is.
    return ContainsIgnoreCase(sound, ".wav") ? sound : sound + ".wav";
}

std::string MissingMapsMessage(const std::vector<std::string>& missingEntries, std::size_t named) {
    std::string text;
    for (std::size_t i = 0; i < missingEntries.size() && i < named; ++i) {
        text += missingEntries[i];
        text += ' ';
    }
    // With five missing and named at 2, two are listed and then "and 3 more". The test also keeps
    // the unsigned subtraction from wrapping.
    if (missingEntries.size() > named) text += "and " + std::to_string(missingEntries.size() - named) + " more ";
    text += " not found and will be removed from map list.";
    return text;
}

ScanResult ScanMaps(const ScanInput& input, std::vector<std::string>& mapList, PackageList& packageList,
                    MapResourceSet& resources, BusyWindow& busy, MessageSink& messages) {
    static const StockLists kNoStock;
    ScanInput effective = input;
    // AddResourceEntries takes the stock lists by reference, so the pointer must not be null by
    // the time a map is read.
    if (!effective.stock) effective.stock = &kNoStock;

    ScanResult result;
    FailureWatch watch(messages);
    packageList.clear();
    if (input.sources) input.sources->clear();
    // Must be set before the first read, as notes are dropped while it is false. Clearing the
    // resource set between maps leaves it as it is.
    resources.places.wanted = input.sources != nullptr;

    busy.setCaption("Scanning Map Files");
    busy.setMsg1("Scanning file:");
    busy.setMaximum(static_cast<int>(mapList.size()));
    busy.show();

    std::vector<std::string> missingEntries;
    // Maps not found as written are looked up ignoring case; the map folder
    // is listed once for the whole scan, not once for each of them.
    FolderListings mapFolder;
    // A map file named again (a list that holds one map many times) adds
    // what its first reading added: it is read once. The resources left at
    // the end are still the last map's.
    std::unordered_set<std::string> read;
    std::string lastRead;
    std::optional<std::pair<std::string, std::filesystem::path>> lastSkipped;
    for (std::size_t i = 0; i < mapList.size(); ++i) {
        const std::string& entry = mapList[i];
        busy.setMsg2(entry);
        busy.setPosition(static_cast<int>(i + 1));
        busy.repaint();

        const auto mapPath = mapFolder.FindFileUnder(effective.mapDir, entry, false);
        if (!mapPath) {
            // The map list is not changed inside the loop, so these positions, and the reference
            // to the entry, stay good until the removal below.
            result.missing.push_back(i);
            missingEntries.push_back(entry);
            continue;
        }
        // Done before the check for a repeated file, so an entry that names the same file again
        // still gets its own map entries and source.
        AddMapEntries(entry, effective.switches, packageList, input.sources);
        std::string key = SameNameKey(*mapPath);
        // A copy goes into the set because key is still compared or moved from below. A file whose
        // reading failed is in the set as well and is not tried again for a later entry.
        if (!read.insert(key).second) {
            if (key != lastRead) lastSkipped.emplace(entry, *mapPath);
            continue;
        }
        ReadMapResources(entry, *mapPath, effective, packageList, resources, watch, input.sources);
        lastRead = std::move(key);
        lastSkipped.reset();
    }
    if (lastSkipped) {
        // Its messages were told at its first reading.
        NullMessageSink quiet;
        // No sources are passed, so those recorded at the first reading are not recorded twice.
        ReadMapResources(lastSkipped->first, lastSkipped->second, effective, packageList, resources, quiet, nullptr);
    }
    busy.hide();

    if (!missingEntries.empty()) {
        messages.showMessage(MessageKind::Information, MissingMapsMessage(missingEntries, input.namedMissingMaps), "");
        // result.missing keeps the positions from before this removal. The message comes first and
        // uses the entries' own copies.
        RemovePositions(mapList, result.missing);
    }

    for (const auto& entry : input.includeList) AddIncludeEntry(entry, mapList, packageList);
    result.readerFailed = watch.failed;
    return result;
}

}  // namespace orbx
