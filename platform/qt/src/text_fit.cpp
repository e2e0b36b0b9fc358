#include "platform/qt/text_fit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

namespace platform {
namespace {

constexpr int kFrameAllowance = 16;  // a window manager's frame on both sides

QStringList Lines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A break between words leaves the blank at the end of the line: it is not shown.
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            lines << part;
        }
        layout.endLayout();
        if (lines.size() == before)
            lines << QString();
    }
    return lines;
}

// The first and the last characters of `text`, `kept` of them together, with "…" between.
QString KeepEnds(const QString& text, qsizetype kept) {
    qsizetype head = kept / 2;
    qsizetype tail = kept - head;
    // A character outside the basic plane is two code units: never cut it in half.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

}  // namespace

QString FitTextInLines(const QString& text, const QFont& font, int width, int maxLines) {
    width = std::max(width, 1);
    maxLines = std::max(maxLines, 1);
    QStringList lines = Lines(text, font, width);
    if (lines.size() <= maxLines)
        return lines.join(QLatin1Char('\n'));
    // The most characters that, with "…" in the middle, still take no more than maxLines lines.
    qsizetype fits = 0;
    qsizetype tooMany = text.size();
    while (tooMany - fits > 1) {
        const qsizetype kept = fits + (tooMany - fits) / 2;
        (Lines(KeepEnds(text, kept), font, width).size() <= maxLines ? fits : tooMany) = kept;
    }
    return Lines(KeepEnds(text, fits), font, width).mid(0, maxLines).join(QLatin1Char('\n'));
}

QString ShortenMiddle(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, std::max(width, 1));
}

QString FitComposedText(const std::function<QString(int nameWidth)>& compose, const QFont& font, int width,
                        int maxLines) {
    width = std::max(width, 1);
    const auto fits = [&](int nameWidth) { return Lines(compose(nameWidth), font, width).size() <= maxLines; };
    // No name is wider than the lines it could fill.
    int widest = width * std::max(maxLines, 1);
    if (!fits(widest)) {
        int enough = 0;
        while (widest - enough > 1) {
            const int nameWidth = enough + (widest - enough) / 2;
            (fits(nameWidth) ? enough : widest) = nameWidth;
        }
        widest = enough;
    }
    return FitTextInLines(compose(widest), font, width, maxLines);
}

int WidthOnScreen(const QWidget* widget, int preferred) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int widest = screen ? std::min(preferred, screen->availableGeometry().width()) : preferred;
    return std::max(1, widest - kFrameAllowance);
}

}  // namespace platform
