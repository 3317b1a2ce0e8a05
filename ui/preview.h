#pragma once
// The preview: the image area at the bottom right of the main window, and
// the sound player for wave files (Qt Multimedia on Linux, the system's
// own wave playback on Windows).

#include <filesystem>
#include <memory>

#include <QImage>
#include <QString>
#include <QWidget>

class QSoundEffect;
class QTemporaryDir;

namespace orbx::ui {

// Where a picture is drawn in an area: at its own size when it fits,
// otherwise at the largest size that fits with its proportions kept (sizes
// cut to whole pixels); centred, the offsets rounded down.
QRect FitPicture(QSize picture, QSize area);

// The image area ("Image"): holds at most one picture.
class TImageArea final : public QWidget {
    Q_OBJECT
public:
    explicit TImageArea(QWidget* parent = nullptr);

    void SetPicture(QImage picture);  // a null image empties the area
    void Clear();
    const QImage& Picture() const { return picture_; }
    bool IsEmpty() const { return picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// Plays one wave file at a time, asynchronously: a new sound replaces the
// one playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::filesystem::path& file) = 0;
    virtual void Stop() = 0;
};

// The player of this platform.
std::unique_ptr<SoundPlayer> MakeSoundPlayer();

#ifdef _WIN32

// Through the system's asynchronous wave playback. A file it cannot play
// gives the desktop's beep.
class WindowsSoundPlayer final : public SoundPlayer {
public:
    WindowsSoundPlayer() = default;
    ~WindowsSoundPlayer() override;
    void Play(const std::filesystem::path& file) override;
    void Stop() override;
};

#else

// The name under which Qt Multimedia can open a sound file. Qt opens files
// by text names, which cannot carry bytes that are not UTF-8; such a file
// gets a link of a plain name of its own in linkFolder.
QString PlayableSoundName(const std::filesystem::path& file, const std::filesystem::path& linkFolder);

// Through Qt Multimedia. A file it cannot play gives the desktop's beep.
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

#endif

}  // namespace orbx::ui
