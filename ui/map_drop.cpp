/*
 * Lets map files be dropped on the map list. An event filter on the list's viewport accepts a drag
 * that carries at least one map name and hands all the dropped URLs to the form. The form splits
 * them into names that lie in the map directory and a flag for the others, shows a single warning
 * if the flag is set, and adds the names.
 */
#include "ui/map_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>

#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "platform/window/qt_names.h"
#include "common/text.h"
#include "ui/file_names.h"
#include "ui/main_form.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

bool IsMapName(std::string_view name) { return EndsWithIgnoreCase(name, ".bsp") || EndsWithIgnoreCase(name, ".map"); }

// One map is enough to accept the whole drag: with a.bsp and notes.txt it returns true, and
// SortDroppedMaps later leaves notes.txt out.
bool HasMapFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (IsMapName(FileNameBytes(LocalFileOfUrl(url)))) return true;
    return false;
}

// Compares the folders themselves rather than their spelling, so a symbolic link to the map
// directory counts as that directory. Only the direct parent is looked at, so a map in a subfolder
// is outside. An empty folder or a failed comparison gives false.
bool IsInFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::equivalent(file.parent_path(), folder, ec) && !ec;
}

class MapDropFilter final : public QObject {
public:
    MapDropFilter(TMainForm& form, QObject* parent) : QObject(parent), form_(form) {}

    // Returning true keeps the event from the viewport, and so from the list view's own drop
    // handling; false passes it on unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
            // both.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!HasMapFiles(drag->mimeData())) return false;
            // Copy is set whatever the source proposed, so that a source offering a move is not
            // told to remove its files.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!HasMapFiles(drop->mimeData())) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            form_.ListBoxMapsDrop(drop->mimeData()->urls());
            return true;
        }
        default:
            return false;
        }
    }

private:
    TMainForm& form_;
};

}  // namespace

// Files that are not maps, or not regular files, are skipped without setting refused; that flag is
// for real maps lying elsewhere.
DroppedMaps SortDroppedMaps(const QList<QUrl>& urls, const fs::path& mapDir) {
    DroppedMaps sorted;
    for (const QUrl& url : urls) {
        const fs::path file = LocalFileOfUrl(url);
        const std::string name = FileNameBytes(file);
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

void AcceptMapDrops(TMainForm& form, QListView* list) {
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    // Qt delivers a scroll area's drag events to its viewport, so the filter sits there and not on
    // the list. The list owns the filter, while the form is held by reference and must outlive it.
    list->viewport()->installEventFilter(new MapDropFilter(form, list));
}

// One message if any map was refused, then the maps of the map directory
// go in as the map list's Add puts them in.
void TMainForm::ListBoxMapsDrop(const QList<QUrl>& urls) {
    const fs::path mapDir = State().mapDir;
    const DroppedMaps dropped = SortDroppedMaps(urls, mapDir);
    if (dropped.refused) context_.dialogs.showMessage(MessageKind::Warning, NameToText(DropRefusedMessage(mapDir)));
    if (!dropped.names.empty()) AddMapNames(dropped.names);
}

}  // namespace orbx::ui
