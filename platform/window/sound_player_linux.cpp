// The sound player through Qt Multimedia.

#include <system_error>

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/path_bytes.h"
#include "platform/window/sound_player.h"

namespace orbx::ui {

namespace {

// Through Qt Multimedia.
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void Play(const std::filesystem::path& file) override;
    void Stop() override;

private:
    std::unique_ptr<QSoundEffect> effect_;
    std::unique_ptr<QTemporaryDir> links_;
};

}  // namespace

QString PlayableSoundName(const std::filesystem::path& file, const std::filesystem::path& linkFolder) {
    // A name Qt's codec carries both ways is UTF-8, and shows as itself.
    const std::string bytes = BytesOfPath(file);
    const QString text = QFile::decodeName(QByteArray::fromStdString(bytes));
    if (QFile::encodeName(text).toStdString() == bytes) return text;
    std::error_code ec;
    std::filesystem::create_directories(linkFolder, ec);
    const std::filesystem::path target = std::filesystem::absolute(file, ec);
    // A new name for each file: the player keeps what it loaded per name.
    for (int n = 1; n < 100000; ++n) {
        const std::filesystem::path link = linkFolder / ("sound-" + std::to_string(n) + ".wav");
        std::filesystem::create_symlink(target, link, ec);
        if (!ec) return QFile::decodeName(QByteArray::fromStdString(BytesOfPath(link)));
        if (ec != std::errc::file_exists) break;
    }
    return text;  // unplayable: the player beeps
}

QtSoundPlayer::QtSoundPlayer() : effect_(std::make_unique<QSoundEffect>()) {
    QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [effect = effect_.get()] {
        if (effect->status() == QSoundEffect::Error) QApplication::beep();
    });
}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const std::filesystem::path& file) {
    if (!links_) links_ = std::make_unique<QTemporaryDir>();
    const QUrl source = QUrl::fromLocalFile(PlayableSoundName(file, PathFromBytes(QFile::encodeName(links_->path()).toStdString())));
    effect_->stop();
    if (effect_->source() == source && effect_->status() == QSoundEffect::Error) {
        // The same file failed before; setting it again loads nothing new.
        QApplication::beep();
        return;
    }
    effect_->setSource(source);
    effect_->play();
}

void QtSoundPlayer::Stop() { effect_->stop(); }

std::unique_ptr<SoundPlayer> MakeSoundPlayer() { return std::make_unique<QtSoundPlayer>(); }

}  // namespace orbx::ui
