#pragma once
// Names the user chose (projects, tasks, timer titles) in windows of a bounded width: a window
// keeps a sensible size and its buttons on the screen whatever the length of the names it shows.

#include <QString>

#include <functional>

class QFont;
class QWidget;

namespace platform {

// `text` in lines of at most `width` pixels in `font`, joined with "\n": each of its own lines is
// broken between words, and inside a word too long for a line. When that takes more than
// `maxLines` lines, the middle of the text gives way to "…", so its beginning and its end stay.
QString FitTextInLines(const QString& text, const QFont& font, int width, int maxLines);

// The text in one line of at most `width` pixels: its middle gives way to "…" when it is wider.
QString ShortenMiddle(const QString& text, const QFont& font, int width);

// A text made of fixed words and names, laid out as FitTextInLines does: `compose` makes it with
// each name shortened to at most the width it is given (ShortenMiddle), and the names get the
// most width with which the text takes no more than `maxLines` lines. The fixed words stay whole.
QString FitComposedText(const std::function<QString(int nameWidth)>& compose, const QFont& font, int width,
                        int maxLines);

// The width a window's contents may take so that the window, with its frame, is no wider than
// `preferred` and than the screen `widget` shows on (the primary screen when it has none yet).
int WidthOnScreen(const QWidget* widget, int preferred);

}  // namespace platform
