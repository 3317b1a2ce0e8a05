#include "analysis/scan.h"

#include "analysis/include_rules.h"
#include "analysis/map_readers.h"
#include "common/files.h"
#include "common/text.h"

namespace orbx {

namespace {

constexpr const char* kSkyFaces[] = {"bk.tga", "dn.tga", "ft.tga", "lf.tga", "rt.tga", "up.tga"};

// Passes messages on and remembers whether a reader reported a failure.
class FailureWatch final : public MessageSink {
public:
    explicit FailureWatch(MessageSink& inner) : inner_(inner) {}
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override {
        if (kind == MessageKind::Error) failed = true;
        inner_.showMessage(kind, text, concerning);
    }
    bool failed = false;

private:
    MessageSink& inner_;
};

std::string_view Extension(std::string_view entry) {
    const auto dot = entry.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : entry.substr(dot);
}

// Adds prefix + name + suffix to the list, building it in a reused buffer:
// most of what a scan adds is already there.
void AddJoined(PackageList& list, std::string_view prefix, std::string_view name, std::string_view suffix = {}) {
    thread_local std::string joined;
    joined.assign(prefix);
    joined += name;
    joined += suffix;
    list.add(joined);
}

void AddMapResources(const std::string& entry, const std::filesystem::path& mapPath, const ScanInput& input,
                     PackageList& packageList, MapResourceSet& resources, MessageSink& messages) {
    const ScanSwitches& on = input.switches;
    const std::string base = BaseName(entry);
    if (on.bsp) AddJoined(packageList, "/main/maps/", base, ".bsp");
    if (on.map) AddJoined(packageList, "/main/maps/", base, ".map");

    resources.clear();
    const std::string_view extension = Extension(entry);
    if (EqualsIgnoreCase(extension, ".bsp"))
        ReadCompiledMap(mapPath, resources, messages);
    else if (EqualsIgnoreCase(extension, ".map"))
        ReadMapSource(mapPath, resources, messages);

    AddResourceEntries(resources, *input.stock, on, packageList);
}

}  // namespace

void AddResourceEntries(const MapResourceSet& resources, const StockLists& stock, const ScanSwitches& on,
                        PackageList& packageList) {
    if (!resources.sky.empty() && !stock.skys.contains(resources.sky) && on.sky)
        for (const char* face : kSkyFaces) AddJoined(packageList, "/main/env/", resources.sky, face);
    // Texture entries differ from each other ignoring case, and so do the
    // paths made from them: the order they go in cannot change the list.
    if (on.textures)
        resources.textures.forEachInAnyOrder([&](const std::string& texture) {
            if (!stock.textures.contains(texture)) AddJoined(packageList, "/main/textures/", texture);
        });
    for (const auto& sound : resources.sounds) {
        const std::string file = SoundFileName(sound);
        if (!stock.sounds.contains(file) && on.sounds) AddJoined(packageList, "/main/sound/", file);
    }
}

std::string SoundFileName(const std::string& sound) {
    return ContainsIgnoreCase(sound, ".wav") ? sound : sound + ".wav";
}

std::string MissingMapsMessage(const std::vector<std::string>& missingEntries) {
    std::string text;
    for (const auto& entry : missingEntries) {
        text += entry;
        text += ' ';
    }
    text += " not found and will be removed from map list.";
    return text;
}

ScanResult ScanMaps(const ScanInput& input, std::vector<std::string>& mapList, PackageList& packageList,
                    MapResourceSet& resources, BusyWindow& busy, MessageSink& messages) {
    static const StockLists kNoStock;
    ScanInput effective = input;
    if (!effective.stock) effective.stock = &kNoStock;

    ScanResult result;
    FailureWatch watch(messages);
    packageList.clear();

    busy.setCaption("Scanning Map Files");
    busy.setMsg1("Scanning file:");
    busy.setMaximum(static_cast<int>(mapList.size()));
    busy.show();

    std::vector<std::string> missingEntries;
    for (std::size_t i = 0; i < mapList.size(); ++i) {
        const std::string& entry = mapList[i];
        busy.setMsg2(entry);
        busy.setPosition(static_cast<int>(i + 1));
        busy.repaint();

        const auto mapPath = FindFileUnder(effective.mapDir, entry, false);
        if (!mapPath) {
            result.missing.push_back(i);
            missingEntries.push_back(entry);
            continue;
        }
        AddMapResources(entry, *mapPath, effective, packageList, resources, watch);
    }
    busy.hide();

    if (!missingEntries.empty()) {
        messages.showMessage(MessageKind::Information, MissingMapsMessage(missingEntries), "");
        for (auto it = result.missing.rbegin(); it != result.missing.rend(); ++it)
            mapList.erase(mapList.begin() + static_cast<std::ptrdiff_t>(*it));
    }

    for (const auto& entry : input.includeList) AddIncludeEntry(entry, mapList, packageList);
    result.readerFailed = watch.failed;
    return result;
}

}  // namespace orbx
