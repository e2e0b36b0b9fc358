#pragma once
// The timer's skin: the style sheet "skin1.urf" and the pictures of the image buttons, all drawn
// for this program (resources/timer, compiled in under ":/timer/"). A picture is an SVG drawing
// whose colours are filled in per tone and button state; any bitmap is loaded with the colour
// RGB(255, 0, 255) made transparent.

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace timer {

// The button states the pictures exist in.
enum class SkinState { Normal = 0, Hover = 1, Pressed = 2 };

// Colour families of the pictures.
enum class SkinTone { Go, Hold, Reset, Log, Small, Face };

// The drawing `name` (":/timer/<name>.svg") in the tone and state, at its own size or the size
// given. A drawing that cannot be read gives an empty pixmap.
QPixmap SkinPicture(const QString& name, SkinTone tone, SkinState state, QSize size = {});

// A bitmap file with every RGB(255, 0, 255) pixel made fully transparent.
QImage LoadKeyedBitmap(const QString& path);
QImage MakeKeyColourTransparent(QImage image);

// The text of "skin1.urf", the style sheet of the timer window and its dialogs.
QString SkinStyleSheet();

// The window icon.
QPixmap SkinIcon(int size);

// The tray pictures a timer window asks for (their numbers are the icon ids of the tray).
enum class TrayIcon : int { Paused = 128, NotRunning = 157, RunningA = 158, RunningB = 159, Offline = 160 };

// The tray's picture of that state: an hourglass, its sand flowing while running (the two running
// pictures alternate), grey when not running, with an amber badge while paused and a red one
// online without a FreshBooks connection.
QPixmap TrayPicture(TrayIcon icon, int size);

}  // namespace timer
