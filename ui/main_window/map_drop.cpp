/*
 * Sorts dropped files into maps that may join the list and maps that are refused, and makes a list
 * view take such drops. The event filter looks only at file name endings and passes the whole URL
 * list to its callback. SortDroppedMaps is the stricter pass over such a list: it also asks the
 * disk whether each file is regular and lies in the map directory.
 */
#include "ui/main_window/map_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>

#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/window/qt_names.h"
#include "common/text.h"
#include "ui/shared/file_names.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

bool IsMapName(std::string_view name) { return EndsWithIgnoreCase(name, ".bsp") || EndsWithIgnoreCase(name, ".map"); }

bool HasMapFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (IsMapName(FileNameBytes(LocalFileOfUrl(url)))) return true;
    return false;
}

bool IsInFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // Compares the folders on disk, not their spelling, so a symbolic link to the map directory
    // matches. An empty or missing folder gives false instead of throwing.
    return !folder.empty() && fs::equivalent(file.parent_path(), folder, ec) && !ec;
}

class MapDropFilter final : public QObject {
public:
    MapDropFilter(std::function<void(const QList<QUrl>&)> onDrop, QObject* parent)
        : QObject(parent), onDrop_(std::move(onDrop)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!HasMapFiles(drag->mimeData())) return false;
            // Copy tells the drag's source to keep its files; after a move it might delete them.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!HasMapFiles(drop->mimeData())) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            onDrop_(drop->mimeData()->urls());
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<void(const QList<QUrl>&)> onDrop_;
};

}  // namespace

DroppedMaps SortDroppedMaps(const QList<QUrl>& urls, const fs::path& mapDir) {
    DroppedMaps sorted;
    for (const QUrl& url : urls) {
        const fs::path file = LocalFileOfUrl(url);
        const std::string name = FileNameBytes(file);
        // With a.bsp in mapDir, b.MAP elsewhere and readme.txt, names holds a.bsp and refused is
        // true; a directory called x.bsp is passed over.
        if (!IsMapName(name) || !IsRegularFile(file)) continue;
        if (IsInFolder(file, mapDir))
            sorted.names.push_back(name);
        else
            sorted.refused = true;
    }
    return sorted;
}

std::string DropRefusedMessage(const fs::path& mapDir) {
    return "Only maps in the map directory can be added to the map list: " + BytesOfPath(mapDir);
}

void AcceptMapDrops(QListView* list, std::function<void(const QList<QUrl>&)> onDrop) {
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    // A scroll area's drag events arrive at its viewport, so the filter sits there. The list owns
    // it, so whatever onDrop captures must live as long as the list.
    list->viewport()->installEventFilter(new MapDropFilter(std::move(onDrop), list));
}

}  // namespace orbx::ui
