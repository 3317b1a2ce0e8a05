#pragma once
// A folder read on a thread of its own, so that a folder of hundreds of
// thousands of entries, or one on a slow or network file system, never
// keeps a chooser from answering. The window thread waits a moment for the
// answer, so a small folder fills at once as before; past that moment the
// answer comes later, through the event loop.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QObject>
#include <QString>

class QAbstractScrollArea;
class QLabel;

namespace orbx::ui {

struct ListedEntry {
    std::string bytes;  // the name, as it is on disk
    QString text;       // the name as shown
};

struct FolderListing {
    std::vector<ListedEntry> entries;  // in the order to show them
    std::error_code error;             // why the folder could not be read (in full)
};

// How long the window thread waits for a listing before it lets the
// listing come later. The window tests wait long, so each list is full
// when they look.
std::chrono::milliseconds ListingWait();
void SetListingWait(std::chrono::milliseconds wait);

// A line of its own at the foot of a list, inside its frame and above its
// scroll bar, that tells something about the list rather than naming a
// file or folder: the folder cannot be read, or is still being read. Its
// text wraps, so it shows whole however narrow the list; the rows above
// it are never covered. reserve is the list's setViewportMargins for the
// bottom margin (a protected call).
class NoticeLine final : public QObject {
public:
    NoticeLine(QAbstractScrollArea& list, std::function<void(int bottom)> reserve);
    // An empty text hides the line.
    void Show(const QString& text);
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    QAbstractScrollArea& list_;
    std::function<void(int)> reserve_;
    QLabel* label_;
    int reserved_ = 0;
};

// What the lists say while a folder is being read, and when it cannot be.
QString ReadingNotice();
QString ReadErrorNotice(const std::error_code& error);

class BackgroundListing final : public QObject {
    Q_OBJECT
public:
    // Whether to stop: the reader asks between entries.
    using Stop = std::function<bool()>;
    using Reader = std::function<FolderListing(const Stop& stop)>;

    explicit BackgroundListing(QObject* parent) : QObject(parent) {}
    // A reading still under way is dropped; its thread ends by itself.
    ~BackgroundListing() override;

    // Reads on a thread of its own and hands the result to done, on the
    // window thread: before Start returns when it comes within the wait,
    // else from the event loop. An earlier reading is dropped.
    void Start(Reader read, std::function<void(FolderListing)> done);
    // Drops the reading under way: its result is never handed over.
    void Drop();
    bool Busy() const { return current_ != nullptr; }

private:
    struct Shared;
    void Deliver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> current_;
    std::function<void(FolderListing)> done_;
};

}  // namespace orbx::ui
