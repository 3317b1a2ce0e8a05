#include "ui/chooser/folder_listing.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

namespace orbx::ui {

namespace {

// Long enough for a folder of a few thousand entries; a dialog has two
// lists that each wait, so a large folder costs the opening twice this.
std::chrono::milliseconds listingWait{10};

}  // namespace

std::chrono::milliseconds ListingWait() { return listingWait; }

void SetListingWait(std::chrono::milliseconds wait) { listingWait = wait; }

// What the reading thread and the window thread share. The thread may
// outlive the list (a folder on a server that does not answer): it holds
// this, never the list, and hands its result over only while the list
// still wants it, under the lock that the list takes to stop wanting it.
struct BackgroundListing::Shared {
    std::mutex lock;
    std::condition_variable finishedSignal;
    std::atomic<bool> stop{false};
    bool finished = false;  // under lock
    bool dropped = false;   // under lock: nobody wants the result, the owner may be gone
    bool delivered = false; // the window thread's own
    FolderListing result;
    BackgroundListing* owner = nullptr;
};

BackgroundListing::~BackgroundListing() { Drop(); }

void BackgroundListing::Drop() {
    if (!current_) return;
    current_->stop = true;
    {
        const std::lock_guard<std::mutex> guard(current_->lock);
        current_->dropped = true;
    }
    current_.reset();
    done_ = nullptr;
}

void BackgroundListing::Start(Reader read, std::function<void(FolderListing)> done) {
    Drop();
    auto shared = std::make_shared<Shared>();
    shared->owner = this;
    current_ = shared;
    done_ = std::move(done);
    const auto work = [shared, read = std::move(read)] {
        FolderListing result;
        try {
            result = read([&shared] { return shared->stop.load(); });
        } catch (const std::bad_alloc&) {
            result = {};
            result.error = std::make_error_code(std::errc::not_enough_memory);
        }
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->result = std::move(result);
        shared->finished = true;
        shared->finishedSignal.notify_all();
        if (!shared->dropped)
            QMetaObject::invokeMethod(
                shared->owner, [shared] { shared->owner->Deliver(shared); }, Qt::QueuedConnection);
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();  // no thread to be had: read here, as before there were threads
    }
    std::unique_lock<std::mutex> guard(shared->lock);
    if (!shared->finishedSignal.wait_for(guard, ListingWait(), [&] { return shared->finished; })) return;
    guard.unlock();
    Deliver(shared);
}

void BackgroundListing::Deliver(const std::shared_ptr<Shared>& shared) {
    // A reading dropped for a newer one, or handed over already (within
    // the wait, while its queued call was on the way).
    if (shared != current_ || shared->delivered) return;
    shared->delivered = true;
    FolderListing result;
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        result = std::move(shared->result);
    }
    current_.reset();
    // done may start the next reading.
    const std::function<void(FolderListing)> done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(result));
}

QString ReadingNotice() { return QStringLiteral("Reading this folder\u2026"); }

QString ReadErrorNotice(const std::error_code& error) {
    return error ? QStringLiteral("Cannot read this folder: %1").arg(QString::fromStdString(error.message())) : QString();
}

NoticeLine::NoticeLine(QAbstractScrollArea& list, std::function<void(int)> reserve)
    : QObject(&list), list_(list), reserve_(std::move(reserve)), label_(new QLabel(&list)) {
    label_->setObjectName(QStringLiteral("ListNotice"));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setContentsMargins(4, 2, 4, 2);
    QFont italic = list.font();
    italic.setItalic(true);
    label_->setFont(italic);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, list.palette().color(QPalette::PlaceholderText));
    label_->setPalette(palette);
    label_->hide();
    list.viewport()->installEventFilter(this);
}

void NoticeLine::Show(const QString& text) {
    if (text == label_->text() && label_->isVisible() == !text.isEmpty()) return;
    label_->setText(text);
    label_->setVisible(!text.isEmpty());
    Place();
}

QString NoticeLine::Text() const { return label_->isVisible() ? label_->text() : QString(); }

bool NoticeLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_.viewport() && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

void NoticeLine::Place() {
    const int height = label_->isVisible() ? label_->heightForWidth(list_.viewport()->width()) : 0;
    if (height != reserved_) {
        reserved_ = height;
        reserve_(height);  // lays the viewport out again, which places the line once more
        return;
    }
    const QRect rows = list_.viewport()->geometry();
    label_->setGeometry(rows.left(), rows.bottom() + 1, rows.width(), height);
}

}  // namespace orbx::ui
