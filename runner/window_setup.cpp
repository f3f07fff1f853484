/*
 * Computes the start-up rectangle, keeps the window transparent until it has content, and converts
 * the arguments for the application.
 */
#include "window_setup.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace tesk::runner {

QRect scaledWindowGeometry(qreal dpi)
{
    // A DPI of zero or less counts as unscaled. At 120 the scale is 1.25, so 10 becomes 12 (12.5
    // cut) and the size 1600 x 900.
    const qreal scale = dpi > 0 ? dpi / 96.0 : 1.0;
    auto scaled = [scale](int value) { return int(value * scale); };
    return QRect(scaled(10), scaled(10), scaled(1280), scaled(720));
}

void revealOnFirstFrame(QQuickWindow &window, std::function<void()> onRevealed)
{
    window.setOpacity(0.0);
    QQuickWindow *target = &window;
    // Shared because the lambda needs the handle that connect returns only after the lambda is
    // made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // frameSwapped comes from the render thread; the reveal runs on the window's thread.
    *connection = QObject::connect(
        target, &QQuickWindow::frameSwapped, target,
        [target, connection, onRevealed = std::move(onRevealed)] {
            // Frames queued before the disconnect can still arrive; the emptied handle turns them
            // away, so onRevealed runs once.
            if (!*connection || target->contentItem()->childItems().isEmpty())
                return; // the application has not put anything in the window yet
            QObject::disconnect(*connection);
            *connection = {};
            target->setOpacity(1.0);
            if (onRevealed)
                onRevealed();
        },
        Qt::QueuedConnection);
}

std::vector<QByteArray> commandLineArgumentsUtf8(const QStringList &arguments)
{
    std::vector<QByteArray> out;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        out.push_back(arguments[i].toUtf8());
    return out;
}

} // namespace tesk::runner
