#pragma once
// CPictureCtrl: a control that shows one of the program's pictures (an SVG drawing among the
// resources). The picture is drawn at its own size at the top left of the control; a picture
// larger than the control is squeezed into the control's area. A control without a picture
// (missing or unreadable resource) shows only its background.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

class QSvgRenderer;

// Where a picture of `picture` size is drawn in a control of `client` size: from the top left,
// its own size cut to the control's. Empty for an empty picture.
QRect PictureRect(const QSize& picture, const QSize& client);

// The picture at `resource` drawn at `size`, for window decorations; null when there is none.
QPixmap RenderPicture(const QString& resource, const QSize& size);

class CPictureCtrl : public QWidget {
    Q_OBJECT
public:
    // Loads the picture at `resource` (a Qt resource path such as ":/dialogs/x.svg"); empty: none.
    explicit CPictureCtrl(const QString& resource = {}, QWidget* parent = nullptr);
    ~CPictureCtrl() override;

    // Replaces the picture; false (and no picture) when the resource is missing or no picture.
    bool LoadPictureResource(const QString& resource);
    bool HasPicture() const;
    // The picture's own size in pixels; empty without one.
    QSize GetImageSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QSvgRenderer> picture_;
};
