#pragma once
// The two ends of a hand-over. The running instance listens once it holds
// the running marker; a second start connects, sends its files and waits
// for the answer before it ends. Each end checks that the other runs as the
// same user: nothing is handed to, or taken from, another user's instance.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace orbx::ui {

class TMainForm;
class UserDialogs;

class HandOverReceiver final : public QObject {
    Q_OBJECT
public:
    explicit HandOverReceiver(QObject* parent = nullptr);

    // Listens at address, replacing a socket that an ended instance left
    // there (only the holder of the running marker listens). Empty when it
    // listens; else why not.
    std::string Listen(const std::string& address);

signals:
    // A second start handed these files over (none: it was started without
    // any), in the order it was given them.
    void HandedOver(const std::vector<std::filesystem::path>& files);

private:
    void Accept();
    void Read(QLocalSocket* socket);
    QLocalServer* server_;
};

struct HandOverResult {
    bool taken = false;
    std::string reason;  // why not, when not taken
};

// Sends files to the instance listening at address and waits for its
// answer. An instance that is still starting may not listen yet, so the
// connection is tried again until waitMilliseconds have passed.
HandOverResult HandOverFiles(const std::string& address, const std::vector<std::filesystem::path>& files,
                             int waitMilliseconds = 5000);

// Brings the window to the front and loads the handed-over files as their
// Load commands do, once no command is running and no dialog is open:
// files that arrive meanwhile wait their turn rather than change a list
// under a running scan or pack. idle says whether that is so.
void TakeHandOvers(HandOverReceiver& receiver, TMainForm& form, UserDialogs& dialogs, std::function<bool()> idle);

}  // namespace orbx::ui
