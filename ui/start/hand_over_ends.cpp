/*
 * Passes the files of a second start to the running instance over a local socket. HandOverFiles
 * connects, sends one encoded message and waits for a fixed answer; HandOverReceiver collects the
 * message, answers and emits HandedOver. TakeHandOvers queues what arrives, and Deliver loads it
 * once the window is idle. The sender blocks in its waits, while the receiving side runs on the
 * event loop.
 */
#include "ui/start/hand_over_ends.h"

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/hand_over_message.h"
#include "app/workspace.h"
#include "platform/path_bytes.h"
#include "ui/main_window/main_form.h"
#include "ui/start/start_up.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// A second start sends a few hundred bytes at once; one that has not
// finished by then is not a second start.
constexpr int kReadTimeoutMs = 10000;
// How often files that wait for a running command look again.
constexpr int kRetryMs = 200;

// Clears only the minimised bit, so a window that was also maximised comes back maximised.
void BringToFront(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    // A dialog open over the window is what the user has to answer first.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace

HandOverReceiver::HandOverReceiver(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Limits access to the socket to this user. It has to be set before listen, which applies it.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandOverReceiver::Accept);
}

std::string HandOverReceiver::Listen(const std::string& address) {
    const QString name = QString::fromStdString(address);
    if (server_->listen(name)) return {};
    // Only the holder of the running marker gets here, so a socket already
    // at the address was left by an instance that ended without removing it.
    if (server_->serverError() == QAbstractSocket::AddressInUseError && QLocalServer::removeServer(name) &&
        server_->listen(name))
        return {};
    return "cannot listen at " + address + ": " + server_->errorString().toStdString();
}

void HandOverReceiver::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Checked before a byte is read, so another user's data never reaches the decoder.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A message may arrive in pieces, and each readyRead appends to this buffer and decodes it
        // from the start. The handler shares ownership, so the buffer lasts as long as the
        // connection.
        auto received = std::make_shared<std::string>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            const QByteArray bytes = socket->readAll();
            received->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            DecodedHandOver decoded = DecodeHandOver(*received);
            if (decoded.status == DecodedHandOver::Status::Incomplete) return;
            if (decoded.status == DecodedHandOver::Status::Refused) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            // The answer goes out before HandedOver is emitted, so the sender can end without
            // waiting for the files to load.
            socket->write(kHandOverTaken.data(), static_cast<qint64>(kHandOverTaken.size()));
            socket->flush();
            socket->disconnectFromServer();
            emit HandedOver(decoded.files);
        });
        // The socket is the timer's context: if it is deleted earlier, the timer never fires.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

HandOverResult HandOverFiles(const std::string& address, const std::vector<fs::path>& files, int waitMilliseconds) {
    QElapsedTimer clock;
    clock.start();
    // One budget covers connecting, sending and the answer: with 5000 given and 1200 spent
    // connecting, 3800 remain. It is held at 0 because Qt takes a negative wait as no limit.
    const auto left = [&] { return std::max(0, waitMilliseconds - static_cast<int>(clock.elapsed())); };
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(QString::fromStdString(address));
        if (socket.waitForConnected(left())) break;
        // Tested after the attempt, so even a wait of 0 tries once.
        if (left() == 0)
            return {false, "no running instance answers at " + address + ": " + socket.errorString().toStdString()};
        // Resets the socket so that connectToServer can be called on it again.
        socket.abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!PeerIsThisUser(socket.socketDescriptor()))
        return {false, "the instance at " + address + " runs as another user"};
    const std::string message = EncodeHandOver(files);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    QByteArray answer;
    while (answer.size() < static_cast<qsizetype>(kHandOverTaken.size()) && left() > 0) {
        // No event loop runs here; these waits are what move the data.
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(left());
        // A wait that fails while still connected just goes round again until time runs out. Once
        // the receiver has closed, the remaining bytes are read before leaving, since it
        // disconnects right after answering.
        if (!socket.waitForReadyRead(left()) && socket.state() != QLocalSocket::ConnectedState) {
            answer += socket.readAll();
            break;
        }
        answer += socket.readAll();
    }
    if (answer.toStdString() != kHandOverTaken)
        return {false, "the running instance at " + address + " did not take the files"};
    return {true, {}};
}

namespace {

// Files handed over, waiting for the window to be free.
struct Waiting {
    // Becomes null when the form is destroyed, which Deliver checks. The dialogs pointer has no
    // such guard, so the dialogs must outlive the deliveries.
    QPointer<TMainForm> window;
    UserDialogs* dialogs;
    std::function<bool()> idle;
    std::deque<std::vector<fs::path>> batches;
    bool scheduled = false;
};

void Deliver(const std::shared_ptr<Waiting>& waiting) {
    // Cleared first, so files arriving during a load can schedule a delivery of their own.
    waiting->scheduled = false;
    if (!waiting->window) return;
    if (!waiting->idle()) {
        waiting->scheduled = true;
        QTimer::singleShot(kRetryMs, waiting->window, [waiting] { Deliver(waiting); });
        return;
    }
    while (!waiting->batches.empty()) {
        // Taken off the queue before loading, so no later Deliver sees this batch again.
        const std::vector<fs::path> batch = std::move(waiting->batches.front());
        waiting->batches.pop_front();
        // Order is kept within each group: a, list, b gives the lists {list} and the others {a,
        // b}.
        std::vector<fs::path> lists;
        std::vector<std::string> others;
        for (const fs::path& file : batch) {
            if (IsMapListFile(file) || IsIncludeListFile(file))
                lists.push_back(file);
            else
                others.push_back(BytesOfPath(file));
        }
        OpenListFiles(*waiting->window, *waiting->dialogs, lists, others);
    }
}

}  // namespace

void TakeHandOvers(HandOverReceiver& receiver, TMainForm& form, UserDialogs& dialogs, std::function<bool()> idle) {
    // Shared by the connection and any pending timer, so the queue lives as long as either needs
    // it.
    auto waiting = std::make_shared<Waiting>(Waiting{&form, &dialogs, std::move(idle), {}, false});
    QObject::connect(&receiver, &HandOverReceiver::HandedOver, &form, [waiting](const std::vector<fs::path>& files) {
        if (!waiting->window) return;
        BringToFront(*waiting->window);
        // A second start without files only raises the window.
        if (files.empty()) return;
        waiting->batches.push_back(files);
        // At most one timer is pending; a batch added meanwhile is picked up by its Deliver.
        if (waiting->scheduled) return;
        waiting->scheduled = true;
        QTimer::singleShot(0, waiting->window, [waiting] { Deliver(waiting); });
    });
}

}  // namespace orbx::ui
