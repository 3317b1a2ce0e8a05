/*
 * Draws a picture shrunk to its area and plays sound files through QSoundEffect. The widget stores
 * a new picture and leaves the fitting to the next paint event. Playing first turns the file's
 * path into a name Qt can open, if need be through a symbolic link in a temporary folder, then
 * stops the old sound, sets the source and starts it. A load failure is told by a beep, from the
 * status signal or, on a repeat, from Play itself.
 */
#include "ui/preview.h"

#include <system_error>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include "ui/file_names.h"

namespace orbx::ui {

QRect FitPicture(QSize picture, QSize area) {
    if (picture.isEmpty() || area.isEmpty()) return {};
    qint64 width = picture.width();
    qint64 height = picture.height();
    const qint64 areaWidth = area.width();
    const qint64 areaHeight = area.height();
    if (width > areaWidth || height > areaHeight) {
        // Whichever side is tighter decides the scale.
        if (width * areaHeight > height * areaWidth) {
            height = height * areaWidth / width;
            width = areaWidth;
        } else {
            width = width * areaHeight / height;
            height = areaHeight;
        }
    }
    return QRect(int((areaWidth - width) / 2), int((areaHeight - height) / 2), int(width), int(height));
}

TImageArea::TImageArea(QWidget* parent) : QWidget(parent) {}

void TImageArea::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void TImageArea::Clear() { SetPicture(QImage()); }

void TImageArea::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    const QRect target = FitPicture(picture_.size(), size());
    // A very thin picture can shrink to nothing: 1000x1 in 100x100 gets the height 1*100/1000 = 0.
    if (target.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != picture_.size());
    painter.drawImage(target, picture_);
}

QString PlayableSoundName(const std::filesystem::path& file, const std::filesystem::path& linkFolder) {
    const QString text = NameToText(file.native());
    // The text must turn back into the very same bytes, or Qt would look for a different file. A
    // name that does not survive the round trip gets a link with a plain name.
    if (QFile::encodeName(text).toStdString() == file.native()) return text;
    std::error_code ec;
    std::filesystem::create_directories(linkFolder, ec);
    // A relative target would be looked up from the link's folder, not from the current one.
    const std::filesystem::path target = std::filesystem::absolute(file, ec);
    // A new name for each file: the player keeps what it loaded per name.
    for (int n = 1; n < 100000; ++n) {
        const std::filesystem::path link = linkFolder / ("sound-" + std::to_string(n) + ".wav");
        std::filesystem::create_symlink(target, link, ec);
        if (!ec) return NameToText(link.native());
        // Only a name already taken is worth another number; other errors would most likely
        // repeat.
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
    // The folder is made at the first sound and kept, so link names go on counting up.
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

}  // namespace orbx::ui
