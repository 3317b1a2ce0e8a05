// The sound player where Qt Multimedia is there (Linux).

#include <system_error>

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include "common/path_bytes.h"
#include "ui/file_names.h"
#include "ui/preview.h"

namespace orbx::ui {

QString PlayableSoundName(const std::filesystem::path& file, const std::filesystem::path& linkFolder) {
    const QString text = NameToText(BytesOfPath(file));
    if (QFile::encodeName(text).toStdString() == BytesOfPath(file)) return text;
    std::error_code ec;
    std::filesystem::create_directories(linkFolder, ec);
    const std::filesystem::path target = std::filesystem::absolute(file, ec);
    // A new name for each file: the player keeps what it loaded per name.
    for (int n = 1; n < 100000; ++n) {
        const std::filesystem::path link = linkFolder / ("sound-" + std::to_string(n) + ".wav");
        std::filesystem::create_symlink(target, link, ec);
        if (!ec) return NameToText(BytesOfPath(link));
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
    const QUrl source = QUrl::fromLocalFile(PlayableSoundName(file, TextToName(links_->path())));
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
