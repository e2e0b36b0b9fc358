/*
 * Draws the timer's pictures from SVG resources: a template read from ":/timer/<name>.svg" carries
 * placeholder tokens that are replaced, as text, with colour or opacity values before QSvgRenderer
 * paints it onto a transparent image. Button pictures take their colours from a palette chosen by
 * tone and state; tray pictures take a look chosen by the icon kind. A missing or unreadable
 * resource ends as an empty pixmap. Also loads bitmaps whose key colour becomes transparent, and
 * reads the style sheet text.
 */
#include "timer/skin.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace timer {

namespace {

// Colour strings written straight into the SVG in place of the tokens.
struct Palette {
    const char* top;
    const char* bottom;
    const char* edge;
    const char* glyph;
};

// Normal, hover and pressed colours of each tone: hover is lighter, pressed darker.
Palette PaletteOf(SkinTone tone, SkinState state) {
    // Rows are indexed by the SkinTone value and columns by the SkinState value, so the order of
    // rows and columns must follow those enums.
    static const Palette palettes[][3] = {
        // Go: green
        {{"#5cc46a", "#2f9a3f", "#237a31", "#ffffff"},
         {"#74d882", "#3bb04c", "#237a31", "#ffffff"},
         {"#2f9a3f", "#237a31", "#1a5c25", "#e6f5e8"}},
        // Hold: amber
        {{"#f4b942", "#d98c12", "#a96a08", "#ffffff"},
         {"#f8c962", "#e79c22", "#a96a08", "#ffffff"},
         {"#d98c12", "#a96a08", "#7e4f06", "#fff3dc"}},
        // Reset: slate
        {{"#9aa7b0", "#6d7b85", "#505c64", "#ffffff"},
         {"#b1bcc4", "#7f8d97", "#505c64", "#ffffff"},
         {"#6d7b85", "#505c64", "#3b454c", "#eef1f3"}},
        // Log: blue
        {{"#4f8fe0", "#2864b8", "#1c4b8c", "#ffffff"},
         {"#68a2ea", "#3674c8", "#1c4b8c", "#ffffff"},
         {"#2864b8", "#1c4b8c", "#143766", "#e3edfa"}},
        // Small: light grey with a dark glyph
        {{"#e9edf0", "#e9edf0", "#9aa5ad", "#104a56"},
         {"#ffffff", "#ffffff", "#5f6b73", "#1f7f93"},
         {"#cfd6db", "#cfd6db", "#5f6b73", "#0b3540"}},
        // Face: the clock's panel
        {{"#f4fbfc", "#dcebee", "#8fb3bb", "#104a56"},
         {"#ffffff", "#e6f3f5", "#5d95a1", "#104a56"},
         {"#dcebee", "#c9dde1", "#5d95a1", "#104a56"}},
    };
    return palettes[static_cast<int>(tone)][static_cast<int>(state)];
}

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    // A resource that cannot be opened gives an empty array, which callers treat as no picture.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The drawing at the size (its own size when the size is not valid); empty when it is no drawing.
QPixmap Render(const QByteArray& svg, QSize size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // A default QSize, as Picture passes when given no size, is invalid and takes the drawing's
    // own size.
    if (!size.isValid())
        size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent first, so areas the drawing leaves untouched stay see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap SkinPicture(const QString& name, SkinTone tone, SkinState state, QSize size) {
    QByteArray svg = ReadResource(QStringLiteral(":/timer/%1.svg").arg(name));
    if (svg.isEmpty())
        return {};
    const Palette p = PaletteOf(tone, state);
    // QByteArray::replace replaces every occurrence of a token, not just the first.
    svg.replace("@TOP@", p.top).replace("@BOTTOM@", p.bottom).replace("@EDGE@", p.edge).replace("@GLYPH@", p.glyph);
    return Render(svg, size);
}

QImage MakeKeyColourTransparent(QImage image) {
    // Converted so that each scan line holds one QRgb per pixel, as the cast below needs.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The mask drops alpha, so a key-coloured pixel clears whatever its alpha was.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

QImage LoadKeyedBitmap(const QString& path) {
    QImage image(path);
    // A file that fails to load comes back as the null image.
    return image.isNull() ? image : MakeKeyColourTransparent(image);
}

QString SkinStyleSheet() { return QString::fromUtf8(ReadResource(QStringLiteral(":/timer/skin1.urf"))); }

QPixmap TrayPicture(TrayIcon icon, int size) {
    struct Look {
        const char* glass;
        const char* sand;
        const char* top;
        const char* bottom;
        const char* badge;
        const char* badgeOn;
    };
    // Starting look, kept for any icon value the switch does not name.
    Look look{"#104a56", "#e0a030", "0.9", "0.9", "#e0a030", "0"};
    switch (icon) {
    case TrayIcon::RunningA:
        // RunningA and RunningB swap the top and bottom opacities; the window alternates them on
        // each shown second, so the tray icon flips.
        look = {"#2f9a3f", "#e0a030", "1", "0.35", "#2f9a3f", "0"};
        break;
    case TrayIcon::RunningB:
        look = {"#2f9a3f", "#e0a030", "0.35", "1", "#2f9a3f", "0"};
        break;
    case TrayIcon::Paused:
        // A badgeOn of "1" shows the badge, "0" hides it.
        look = {"#104a56", "#e0a030", "0.9", "0.9", "#d98c12", "1"};
        break;
    case TrayIcon::NotRunning:
        look = {"#6d7b85", "#9aa7b0", "0.9", "0.9", "#6d7b85", "0"};
        break;
    case TrayIcon::Offline:
        look = {"#6d7b85", "#9aa7b0", "0.9", "0.9", "#c80000", "1"};
        break;
    }
    QByteArray svg = ReadResource(QStringLiteral(":/timer/tray.svg"));
    svg.replace("@GLASS@", look.glass).replace("@SAND@", look.sand).replace("@TOP@", look.top);
    svg.replace("@BOTTOM@", look.bottom).replace("@BADGEON@", look.badgeOn).replace("@BADGE@", look.badge);
    // The tray picture is always square, size by size.
    return Render(svg, {size, size});
}

// The window icon uses the Face palette in its normal state.
QPixmap SkinIcon(int size) { return SkinPicture(QStringLiteral("icon"), SkinTone::Face, SkinState::Normal, {size, size}); }

}  // namespace timer
