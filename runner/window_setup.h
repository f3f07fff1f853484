#pragma once

#include <QByteArray>
#include <QRect>
#include <QStringList>

#include <functional>
#include <vector>

class QQuickWindow;

namespace tesk::runner {

// The window opens at (10, 10) with the size 1280 x 720, all four numbers scaled by
// the screen's DPI / 96 and cut to whole numbers. `dpi` is the screen's logical DPI:
// Qt applies its device-pixel ratio on top, so on a 144 DPI screen served at ratio 1.5
// the window covers 1920 x 1080 device pixels at (15, 15).
QRect scaledWindowGeometry(qreal dpi);

// The window must be mapped to draw, yet nothing half-drawn should be seen: it is
// made fully transparent, shown, and made opaque once the first frame that draws the
// application's content (an item in the window's content item) is on screen.
// `onRevealed` runs then (once).
void revealOnFirstFrame(QQuickWindow &window, std::function<void()> onRevealed = {});

// The command-line arguments after the program name, each as UTF-8, in order.
std::vector<QByteArray> commandLineArgumentsUtf8(const QStringList &arguments);

} // namespace tesk::runner
