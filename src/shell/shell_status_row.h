#pragma once

#include <QList>
#include <QUrl>

namespace tesk {

// The row of small status views at the shell's top right, under the clock bar: the
// views that later subsystems register, drawn left to right in the order of their
// slots (the update banner first, then the expiry badge). A view takes no focus.
class ShellStatusRow {
public:
    enum class Slot { updateBanner = 0, expiryBadge = 1 };

    // Registers the QML view of a slot; an empty address removes it.
    static void registerView(Slot slot, const QUrl &view);
    // The registered views, in slot order.
    static QList<QUrl> views();
};

} // namespace tesk
