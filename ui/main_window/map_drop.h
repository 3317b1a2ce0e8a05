#pragma once
// Maps dropped from a file manager onto the map list. The map list holds
// names in the map directory, so only files that lie there can join it;
// they join exactly as the map list's Add adds them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QUrl>

class QListView;

namespace orbx::ui {

struct DroppedMaps {
    std::vector<std::string> names;  // file names of maps in the map directory
    bool refused = false;            // some map lay in another folder
};

// Sorts dropped files: compiled maps and map sources (".bsp", ".map", any
// letter case) in mapDir give their names; those elsewhere are refused;
// anything else is passed over.
DroppedMaps SortDroppedMaps(const QList<QUrl>& urls, const std::filesystem::path& mapDir);

// The message for maps dropped from another folder.
std::string DropRefusedMessage(const std::filesystem::path& mapDir);

// Lets the map list view take drops of map files; a drop of any runs onDrop
// with every file dropped.
void AcceptMapDrops(QListView* list, std::function<void(const QList<QUrl>&)> onDrop);

}  // namespace orbx::ui
