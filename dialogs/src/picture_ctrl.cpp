/*
 * Loads an SVG resource into a widget that reports the picture's natural size as its size hint and
 * paints the picture into the part of that natural-size area, anchored top-left, that lies inside
 * the widget. A free helper also renders an SVG into a transparent pixmap of a given size.
 * LoadPictureResource keeps the renderer only when it parsed, so HasPicture, GetImageSize,
 * sizeHint and paintEvent all depend on whether picture_ is set.
 */
#include "dialogs/picture_ctrl.h"

#include <QPainter>
#include <QSvgRenderer>

// An empty picture gives an empty rect, so nothing is drawn. Otherwise the area is cut to the
// client: a 64x64 picture in a 40x100 widget gives a 40x64 rect, and render then fits the picture
// into that rect.
QRect PictureRect(const QSize& picture, const QSize& client) {
    if (picture.isEmpty())
        return {};
    return QRect(QPoint(0, 0), picture).intersected(QRect(QPoint(0, 0), client));
}

QPixmap RenderPicture(const QString& resource, const QSize& size) {
    QSvgRenderer picture(resource);
    if (!picture.isValid() || size.isEmpty())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    picture.render(&painter);
    return pixmap;
}

CPictureCtrl::CPictureCtrl(const QString& resource, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    if (!resource.isEmpty())
        LoadPictureResource(resource);
}

CPictureCtrl::~CPictureCtrl() = default;

bool CPictureCtrl::LoadPictureResource(const QString& resource) {
    // Scheduling the repaint first makes the old picture's area redraw even when the new resource
    // fails and picture_ is cleared.
    update();
    auto picture = std::make_unique<QSvgRenderer>(resource);
    if (picture->isValid())
        picture_ = std::move(picture);
    else
        picture_.reset();
    // Layouts are told that sizeHint may have changed, because it follows the loaded picture.
    updateGeometry();
    return HasPicture();
}

bool CPictureCtrl::HasPicture() const { return picture_ != nullptr; }

QSize CPictureCtrl::GetImageSize() const { return picture_ ? picture_->defaultSize() : QSize(); }

QSize CPictureCtrl::sizeHint() const { return HasPicture() ? GetImageSize() : QSize(0, 0); }

void CPictureCtrl::paintEvent(QPaintEvent*) {
    if (!picture_)
        return;
    const QRect target = PictureRect(GetImageSize(), size());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    picture_->render(&painter, QRectF(target));
}
