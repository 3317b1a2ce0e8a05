/*
 * Shrinks a picture to fit an area and paints it centred in a widget. Setting or clearing the
 * picture just stores it and asks for a repaint; the paint event works out the target rectangle
 * from the widget's size at that moment, so a resize needs no bookkeeping.
 */
#include "ui/package/preview.h"

#include <QPainter>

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
            // A 400x200 picture in a 100x100 area comes here, as 400*100 > 200*100: the height
            // becomes 200*100/400 = 50 and the rectangle starts at (0, 25).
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
    if (target.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != picture_.size());
    painter.drawImage(target, picture_);
}

}  // namespace orbx::ui
