#pragma once
// The preview: the image area at the bottom right of the main window, and
// the sound player for wave files (platform/window/sound_player.h).

#include <filesystem>
#include <memory>

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/window/sound_player.h"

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

}  // namespace orbx::ui
